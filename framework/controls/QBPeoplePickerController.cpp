/*
 * Builds the content of a popover: a search field over a list of people, and a message with an
 * optional folder button when there is nobody to list. reload() copies the people from the source
 * into people_, and filter() rebuilds the rows from that copy. Each row stores an index into
 * people_, which selectPerson() and shownPeople() follow back. Replacing people_ therefore makes
 * the existing rows stale until filter() has run again.
 */
#include "controls/QBPeoplePickerController.h"

#include "controls/QBContactsSource.h"
#include "controls/QBPopover.h"
#include "platform/QBLocalizedString.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

QBPeoplePickerController::QBPeoplePickerController(std::shared_ptr<const QBContactsSource> source, Block block,
                                                   QObject* parent)
    : QBViewController(parent), source_(std::move(source)), block_(std::move(block))
{
}

QBPeoplePickerController::~QBPeoplePickerController() = default;

void QBPeoplePickerController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    searchField_ = new QLineEdit(view);
    searchField_->setPlaceholderText(QBFrameworkLocalizedString(QStringLiteral("Search")));
    searchField_->setClearButtonEnabled(true);
    pickerView_ = new QListWidget(view);
    pickerView_->setSelectionMode(QAbstractItemView::SingleSelection);
    emptyLabel_ = new QLabel(view);
    emptyLabel_->setTextFormat(Qt::PlainText);
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setWordWrap(true);
    layout->addWidget(searchField_);
    layout->addWidget(pickerView_);
    layout->addWidget(emptyLabel_);
    chooseFolderButton_ = new QPushButton(QBFrameworkLocalizedString(QStringLiteral("ChooseContactsFolder")), view);
    chooseFolderButton_->setObjectName(QStringLiteral("chooseFolder:"));
    layout->addWidget(chooseFolderButton_, 0, Qt::AlignCenter);
    view->resize(280, 320);
    setView(view);

    connect(chooseFolderButton_, &QPushButton::clicked, this, &QBPeoplePickerController::chooseFolder);
    connect(searchField_, &QLineEdit::textChanged, this, &QBPeoplePickerController::filter);
    connect(pickerView_, &QListWidget::itemActivated, this, [this] { selectPerson(); });
    // Lets eventFilter() act on Return and the arrows while the typing focus stays in the field.
    searchField_->installEventFilter(this);
    // Comes last because reload() uses the list, the label, the button and the search text.
    reload();
}

void QBPeoplePickerController::reload()
{
    people_ = source_ ? source_->people() : QList<QBAddressBookPerson>();
    emptyLabel_->setText(source_ ? source_->emptyListMessage() : QString(""));
    emptyLabel_->setVisible(people_.isEmpty());
    chooseFolderButton_->setVisible(people_.isEmpty() && source_ && source_->canChooseFolder());
    filter(searchField_->text());
}

void QBPeoplePickerController::chooseFolder()
{
    // Checked here too, since callers can reach this method without the button.
    if (!source_ || !source_->canChooseFolder())
        return;
    const QString path = folderChooser_
        ? folderChooser_(view())
        : QFileDialog::getExistingDirectory(view(), QBFrameworkLocalizedString(QStringLiteral("ChooseContactsFolder")));
    // A cancelled choice leaves the source's folder and the current list as they were.
    if (path.isEmpty())
        return;
    source_->setFolder(path);
    reload();
}

void QBPeoplePickerController::filter(const QString& search)
{
    pickerView_->clear();
    // A search made up of spaces counts as empty and shows everyone.
    const QString needle = search.trimmed();
    for (qsizetype i = 0; i < people_.size(); ++i) {
        const QString name = people_[i].name();
        const bool matches = needle.isEmpty() || name.contains(needle, Qt::CaseInsensitive)
                          || people_[i].organization.contains(needle, Qt::CaseInsensitive)
                          || people_[i].emails.join(' ').contains(needle, Qt::CaseInsensitive);
        if (!matches)
            continue;
        auto* item = new QListWidgetItem(name, pickerView_); // plain text: items never interpret markup
        // The index in people_, not the row: if people 1 and 3 of five match, row 1 stores 3.
        item->setData(Qt::UserRole, qlonglong(i));
    }
    // Clearing the list lost the current row. Making the first match current lets Return pick it
    // straight after typing.
    if (pickerView_->count() > 0)
        pickerView_->setCurrentRow(0);
}

QList<const QBAddressBookPerson*> QBPeoplePickerController::shownPeople() const
{
    // The pointers lead into people_ and hold until the next reload() replaces it. Before the view
    // is loaded the result is empty.
    QList<const QBAddressBookPerson*> shown;
    for (int row = 0; pickerView_ && row < pickerView_->count(); ++row)
        shown << &people_[pickerView_->item(row)->data(Qt::UserRole).toLongLong()];
    return shown;
}

bool QBPeoplePickerController::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the search field picks the highlighted person.
    if (watched == searchField_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            selectPerson();
            return true;
        }
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            // Steps past either end are swallowed without wrapping round. In an empty list the
            // current row is -1, so Down asks for row 0, which fails the count test.
            const int row = pickerView_->currentRow() + (key == Qt::Key_Down ? 1 : -1);
            if (row >= 0 && row < pickerView_->count())
                pickerView_->setCurrentRow(row);
            return true;
        }
    }
    return QBViewController::eventFilter(watched, event);
}

void QBPeoplePickerController::selectPerson()
{
    if (block_) {
        QListWidgetItem* item = pickerView_ ? pickerView_->currentItem() : nullptr;
        // Points into people_, so a block that wants to keep the person beyond a reload must copy
        // it.
        const QBAddressBookPerson* person = item ? &people_[item->data(Qt::UserRole).toLongLong()] : nullptr;
        block_(this, person);
    }
    if (popover_)
        popover_->close();
}
