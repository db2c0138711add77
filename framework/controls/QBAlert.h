#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QBActivityQueue;
class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

// A question or message with buttons, answered through one block that gets
// the chosen button's index (0 for the first button added). Shown modally,
// as a window-modal sheet, or as a sheet queued among a document's
// activities. Texts are always shown as plain text: they carry outside
// text (payees, file names, server messages).
class QBAlert : public QDialog {
    Q_OBJECT
public:
    using Block = std::function<void(QBAlert* alert, qint64 index)>;

    // Buttons answer with return codes from 1000 upwards, as the platform's alerts do.
    static constexpr int FirstButtonReturn = 1000;
    // The code a sheet ended by the program answers with.
    static constexpr int StopReturn = -1000;
    // The index a dismissed sheet gives its block: never a button's index,
    // so a dismissal is not mistaken for the cancel button.
    static constexpr qint64 DismissedIndex = StopReturn - FirstButtonReturn;

    // A null title or message gives an empty text; the cancel button, when
    // titled, comes last and answers Escape.
    QBAlert(const QString& title, const QString& message, const QString& cancelButtonTitle,
            const QStringList& otherButtonTitles, QWidget* parent = nullptr);
    ~QBAlert() override;

    QString messageText() const;
    QString informativeText() const;
    QList<QPushButton*> buttons() const { return buttons_; }
    QPushButton* addButtonWithTitle(const QString& title);

    qint64 cancelButtonIndex() const { return cancelButtonIndex_; }
    void setCancelButtonIndex(qint64 index) { cancelButtonIndex_ = index; }
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }

    QWidget* accessoryView() const { return accessoryView_; }
    // The alert takes ownership; a null view removes the accessory.
    void setAccessoryView(QWidget* view);
    // The view inside a scroll area min(view height, maximum) high (the
    // maximum when the view's height is not a number), its top visible.
    void setAccessoryView(QWidget* view, double maxHeight);
    // A busy indicator, already running, as the accessory.
    void addActivityIndicator();

    // Runs modally; the block stays set.
    void showUsingBlock(Block block);
    // A window-modal sheet on the window; the block runs once when it ends.
    void showInWindow(QWidget* window, Block block);
    // Queued behind the document's activities: the next one waits for the answer.
    void showInWindow(QWidget* window, QBActivityQueue& activities, Block block);
    // Ends the sheet from the program; the block gets DismissedIndex.
    void dismiss();

    // Escape presses the cancel button when there is one, else does nothing.
    void reject() override;

private:
    void updateWindowTitle(const QWidget* about);
    void ensureButton();
    void buttonPressed(qint64 index);
    void alertDidEnd(int returnCode);
    void focusTextAccessory();

    QLabel* messageLabel_;
    QLabel* informativeLabel_;
    QVBoxLayout* accessoryLayout_;
    QHBoxLayout* buttonsLayout_;
    QWidget* accessoryView_ = nullptr;
    QList<QPushButton*> buttons_;
    qint64 cancelButtonIndex_ = 0;
    bool hasCancelButton_ = false;
    bool sheetPending_ = false;
    Block block_;
};
