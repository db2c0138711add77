#pragma once

#include "foundation/QBAddressBookPerson.h"
#include "window/QBViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class QBContactsSource;
class QBPopover;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Lets the user choose one contact in a popover: a searchable list of the
// source's people; a double click (or Return) hands the person to the
// block and closes the popover.
class QBPeoplePickerController : public QBViewController {
    Q_OBJECT
public:
    using Block = std::function<void(QBPeoplePickerController*, const QBAddressBookPerson* person)>;

    QBPeoplePickerController(std::shared_ptr<const QBContactsSource> source, Block block, QObject* parent = nullptr);
    ~QBPeoplePickerController() override;

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    QBPopover* popover() const { return popover_; }
    void setPopover(QBPopover* popover) { popover_ = popover; }

    QLineEdit* searchField() const { return searchField_; }
    QListWidget* pickerView() const { return pickerView_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    // Shown with an empty list when the source can read another folder.
    QPushButton* chooseFolderButton() const { return chooseFolderButton_; }
    // Asks for the contacts folder (a folder dialog unless replaced); empty: cancelled.
    using FolderChooser = std::function<QString(QWidget* parent)>;
    void setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
    // Lets the user choose the folder, then reads the people again.
    void chooseFolder();
    // The people the search keeps, in name order.
    QList<const QBAddressBookPerson*> shownPeople() const;

    // Calls the block with the selected person (none when nothing is
    // selected), then closes the popover.
    void selectPerson();

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter(const QString& search);
    void reload();

    std::shared_ptr<const QBContactsSource> source_;
    QList<QBAddressBookPerson> people_;
    Block block_;
    QPointer<QBPopover> popover_;
    QLineEdit* searchField_ = nullptr;
    QListWidget* pickerView_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QPushButton* chooseFolderButton_ = nullptr;
    FolderChooser folderChooser_;
};
