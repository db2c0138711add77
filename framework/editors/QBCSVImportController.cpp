/*
 * Runs a CSV import in two steps: a sheet with a file path and reading settings, then an alert
 * that pairs key paths with columns. The settings controls are the state the steps share:
 * openFile() parses by them, saveSettings() stores them and finishWithRows() makes the formatters
 * from them, so the settings view has to be loaded before reading and has to outlive the first
 * sheet. What was read passes through setTable(), which keeps it as a flat table until rows() is
 * asked for values. The run ends in finishWithRows() or finishEmpty(), and the flag they share
 * lets the block run at most once per controller.
 */
#include "editors/QBCSVImportController.h"

#include "controls/QBAlert.h"
#include "controls/QBPopUpButton.h"
#include "controls/QBTextField.h"
#include "foundation/QBCSVReader.h"
#include "foundation/QBCSVRowConverter.h"
#include "foundation/QBCSVStreamReader.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "platform/QBUserDefaults.h"
#include "window/QBEditViewControllerLabel.h"
#include "window/QBMenuItem.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Keys inside the saved settings map. saveSettings() writes them and loadSettings() reads them
// back, so renaming one loses the values already stored under it.
const QString EncodingKey = QStringLiteral("encoding");
const QString DateFormatKey = QStringLiteral("dateFormat");
const QString DecimalSeparatorKey = QStringLiteral("decimalSeparator");
const QString GroupingSeparatorKey = QStringLiteral("groupingSeparator");
const QString SeparatorKey = QStringLiteral("separator");
const QString FirstLineKey = QStringLiteral("firstLine");
const QString HasHeaderKey = QStringLiteral("hasHeader");
const QString MappingKey = QStringLiteral("mapping");
// Not an entry of that map but a user default of its own, read and observed for the fonts of the
// mapping view.
const QString LabelFontSizeKey = QStringLiteral("QBEditingPanelLabelFontSize");

QString text(const char* key)
{
    return QBFrameworkLocalizedString(QString::fromLatin1(key));
}

// The item shows the constant's description but carries its name as data, and selecting and saving
// go by that name alone. A null constant makes an item with empty title and data, which stands for
// "no choice".
QAction* addConstantItem(QBPopUpButton* button, const QBConstant* constant)
{
    QAction* item = button->itemsMenu()->addAction(constant ? constant->description() : QString());
    item->setData(constant ? constant->name() : QString());
    return item;
}

// A missing button, a pop-up without a selection and the empty item all give an empty name, so
// callers treat the three alike.
QString selectedName(const QBPopUpButton* button)
{
    const QAction* item = button ? button->selectedItem() : nullptr;
    return item ? item->data().toString() : QString();
}

// Selects the first item whose data equals the name. Where the first item is not an empty one, an
// unknown name leaves the current selection alone, which lets a default set earlier survive a
// saved name that no longer exists.
void selectName(QBPopUpButton* button, const QString& name)
{
    if (!button)
        return;
    for (qsizetype index = 0; index < button->numberOfItems(); ++index) {
        if (button->itemAtIndex(index)->data().toString() == name) {
            button->selectItemAtIndex(index);
            return;
        }
    }
    // An unknown name clears the choice: the empty item where there is one.
    if (button->numberOfItems() > 0 && button->itemAtIndex(0)->data().toString().isEmpty())
        button->selectItemAtIndex(0);
}

// Position just after the (count)th line feed, or -1 when the text has fewer.
qsizetype offsetAfterLines(const QString& text, qint64 count)
{
    // With "a\nb\nc" and a count of 2, the line feeds are found at 1 and 3 and the result is 4,
    // the index of "c"; a count of 3 gives -1. A count of 0 gives 0. When the last line feed
    // counted ends the text, the result is the text's length, which is a valid offset with nothing
    // after it.
    qsizetype offset = 0;
    for (qint64 line = 0; line < count; ++line) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), offset);
        if (end < 0)
            return -1;
        offset = end + 1;
    }
    return offset;
}

// Lists ".csv" files and files without extension (and folders, to move through them).
class CSVFilesProxyModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // Column 0 of the file system model holds the file name, which is what the name test below
        // needs.
        const QModelIndex index = sourceModel()->index(row, 0, parent);
        // With another kind of source model the cast gives null, and rows are then judged by their
        // name alone.
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files && files->isDir(index))
            return true;
        return QBCSVImportController::isOfferedFileName(index.data().toString());
    }
};
} // namespace

QBCSVImportController::QBCSVImportController(Block block, QObject* parent)
    : QBEditViewController(parent), block_(std::move(block))
{
}

// The observer's callback captures this controller, so it has to be removed before the object goes
// away. A negative token means that no mapping view was made and nothing was registered.
QBCSVImportController::~QBCSVImportController()
{
    if (fontSizeToken_ >= 0)
        QBUserDefaults::standardUserDefaults()->removeObserver(fontSizeToken_);
    // Both members are QPointers: a sheet already destroyed reads as null, and deleting null does
    // nothing.
    delete openPanel_;
    delete mappingAlert_;
}

QString QBCSVImportController::settingsKey(const QString& autosaveName)
{
    return QStringLiteral("QBCSVImportController %1").arg(autosaveName);
}

// Only the part after the last dot counts: "a.CSV", "README" and "notes." pass, while "a.csv.txt"
// does not.
bool QBCSVImportController::isOfferedFileName(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.suffix().isEmpty() || info.suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
}

// MARK: Settings view

void QBCSVImportController::loadView()
{
    buildSettingsView();
}

// Creates the controls with their defaults and lets the saved settings replace them at the end.
// The date and number flags are read here to show or hide rows, so changing them later does not
// alter the form.
void QBCSVImportController::buildSettingsView()
{
    auto* view = new QWidget;
    settingsLayout_ = new QFormLayout(view);
    settingsLayout_->setContentsMargins(0, 0, 0, 0);

    encodingButton_ = new QBPopUpButton(false, view);
    for (const QBStringEncoding* encoding : QBStringEncoding::constants())
        addConstantItem(encodingButton_, encoding);
    // Stays in force when no encoding, or an unknown one, was saved.
    selectEncoding(QBStringEncoding::UTF8StringEncoding());
    settingsLayout_->addRow(new QBEditViewControllerLabel(text("Encoding") + QStringLiteral(" :")), encodingButton_);

    dateFormatField_ = new QBTextField(view);
    QBDateFormatter dayFormatter;
    dayFormatter.setLocalizedDateFormatFromTemplate(QStringLiteral("yyyyMMdd"));
    // The formatter turns the template into a pattern, shown here as editable text.
    // finishWithRows() hands whatever the field then holds to the date formatter.
    dateFormatField_->setStringValue(dayFormatter.dateFormat());
    settingsLayout_->addRow(new QBEditViewControllerLabel(text("DateFormat") + QStringLiteral(" :")), dateFormatField_);
    // The row must have been added before it can be hidden. Hiding it keeps the field and its
    // text, so saving and finishing can read it even when the caller has no dates.
    settingsLayout_->setRowVisible(dateFormatField_, hasDates_);

    decimalSeparatorButton_ = new QBPopUpButton(false, view);
    // The empty item has to come first: selectName() looks for it at index 0 when it clears a
    // choice.
    addConstantItem(decimalSeparatorButton_, nullptr);
    addConstantItem(decimalSeparatorButton_, QBCharacterSeparator::dotSeparator());
    addConstantItem(decimalSeparatorButton_, QBCharacterSeparator::commaSeparator());
    decimalSeparatorButton_->selectItemAtIndex(0);
    settingsLayout_->addRow(new QBEditViewControllerLabel(text("DecimalSeparator") + QStringLiteral(" :")),
                            decimalSeparatorButton_);

    groupingSeparatorButton_ = new QBPopUpButton(false, view);
    addConstantItem(groupingSeparatorButton_, nullptr);
    // noSeparator() is a constant with an item of its own, distinct from the empty item above,
    // which stands for no choice at all.
    for (const QBCharacterSeparator* separator :
         {QBCharacterSeparator::noSeparator(), QBCharacterSeparator::spaceSeparator(),
          QBCharacterSeparator::dotSeparator(), QBCharacterSeparator::commaSeparator(),
          QBCharacterSeparator::quoteSeparator()})
        addConstantItem(groupingSeparatorButton_, separator);
    groupingSeparatorButton_->selectItemAtIndex(0);
    settingsLayout_->addRow(new QBEditViewControllerLabel(text("GroupingSeparator") + QStringLiteral(" :")),
                            groupingSeparatorButton_);
    settingsLayout_->setRowVisible(decimalSeparatorButton_, hasNumbers_);
    settingsLayout_->setRowVisible(groupingSeparatorButton_, hasNumbers_);

    // The button selects the item first (its own connection), then the other pop-up is kept filled.
    connect(decimalSeparatorButton_->itemsMenu(), &QMenu::triggered, this,
            [this] { chooseDecimalSeparator(selectedDecimalSeparator()); });
    connect(groupingSeparatorButton_->itemsMenu(), &QMenu::triggered, this,
            [this] { chooseGroupingSeparator(selectedGroupingSeparator()); });

    separatorButton_ = new QBPopUpButton(false, view);
    for (const QBCharacterSeparator* separator : {QBCharacterSeparator::commaSeparator(),
                                                  QBCharacterSeparator::semicolonSeparator(),
                                                  QBCharacterSeparator::tabSeparator()})
        addConstantItem(separatorButton_, separator);
    // Matches the ";" that reading falls back to when no field separator is selected.
    selectSeparator(QBCharacterSeparator::semicolonSeparator());
    settingsLayout_->addRow(new QBEditViewControllerLabel(text("FieldSeparator") + QStringLiteral(" :")),
                            separatorButton_);

    firstLineField_ = new QBTextField(view);
    firstLineField_->setStringValue(QStringLiteral("1"));
    settingsLayout_->addRow(new QBEditViewControllerLabel(text("FirstLine") + QStringLiteral(" :")), firstLineField_);

    hasHeaderButton_ = new QCheckBox(text("HasHeader"), view);
    settingsLayout_->addRow(QString(), hasHeaderButton_);

    setView(view);
    // Comes last because it writes into the controls made above, over their defaults.
    loadSettings();
}

// The pop-up stores only a name, so this and the three methods below look the constant up again.
// The result can be null, and callers supply their own fallback.
const QBStringEncoding* QBCSVImportController::selectedEncoding() const
{
    return QBStringEncoding::constantWithName(selectedName(encodingButton_));
}

const QBCharacterSeparator* QBCSVImportController::selectedDecimalSeparator() const
{
    return QBCharacterSeparator::constantWithName(selectedName(decimalSeparatorButton_));
}

const QBCharacterSeparator* QBCSVImportController::selectedGroupingSeparator() const
{
    return QBCharacterSeparator::constantWithName(selectedName(groupingSeparatorButton_));
}

const QBCharacterSeparator* QBCSVImportController::selectedSeparator() const
{
    return QBCharacterSeparator::constantWithName(selectedName(separatorButton_));
}

void QBCSVImportController::selectEncoding(const QBStringEncoding* encoding)
{
    selectName(encodingButton_, encoding ? encoding->name() : QString());
}

// Null selects the empty item. Unlike chooseDecimalSeparator(), this leaves the grouping pop-up
// untouched.
void QBCSVImportController::selectDecimalSeparator(const QBCharacterSeparator* separator)
{
    selectName(decimalSeparatorButton_, separator ? separator->name() : QString());
}

void QBCSVImportController::selectGroupingSeparator(const QBCharacterSeparator* separator)
{
    selectName(groupingSeparatorButton_, separator ? separator->name() : QString());
}

void QBCSVImportController::selectSeparator(const QBCharacterSeparator* separator)
{
    selectName(separatorButton_, separator ? separator->name() : QString());
}

// The locale's separator fills the empty pop-up, unless it is the other pop-up's choice:
// equal decimal and grouping characters would misread every amount.
void QBCSVImportController::fillSeparatorFromLocale(QBPopUpButton* target, const QBCharacterSeparator* other,
                                                    const QString& character)
{
    // The shared pointer keeps the constant alive while it is compared and its name is read.
    const std::shared_ptr<const QBCharacterSeparator> local = QBCharacterSeparator::constantWithCharacter(character);
    // Characters are compared as well as pointers, since two distinct constants could stand for
    // the same character. For example, with a comma chosen as decimal separator in a locale that
    // groups by comma, the grouping pop-up stays empty.
    if (!local || local.get() == other || (other && local->character() == other->character()))
        return;
    // If the target has no item of that name, selectName() falls back to the empty item, which is
    // already the selected one whenever this method is called.
    selectName(target, local->name());
}

// Tries to keep the two pop-ups both filled or both empty, because finishWithRows() uses the
// separators only as a pair. A first choice here fills an empty grouping pop-up from the locale,
// and clearing this one clears the other. If both are already filled, the other is left alone even
// when the characters are equal; settingsProblem() reports that case.
void QBCSVImportController::chooseDecimalSeparator(const QBCharacterSeparator* separator)
{
    selectDecimalSeparator(separator);
    const QBCharacterSeparator* grouping = selectedGroupingSeparator();
    if (separator && !grouping)
        fillSeparatorFromLocale(groupingSeparatorButton_, separator, QLocale().groupSeparator());
    else if (!separator && grouping)
        selectGroupingSeparator(nullptr);
}

// Mirror of chooseDecimalSeparator(). The other pop-up is set through its select method and not
// its choose method, so filling it does not apply the pairing rule a second time.
void QBCSVImportController::chooseGroupingSeparator(const QBCharacterSeparator* separator)
{
    selectGroupingSeparator(separator);
    const QBCharacterSeparator* decimal = selectedDecimalSeparator();
    if (separator && !decimal)
        fillSeparatorFromLocale(decimalSeparatorButton_, separator, QLocale().decimalPoint());
    else if (!separator && decimal)
        selectDecimalSeparator(nullptr);
}

// Text that is not a number, is out of range or is below 1 counts as 1, and so does a field not
// yet created: ok then stays false. " 12 " gives 12; "", "abc", "0" and "-3" give 1.
qint64 QBCSVImportController::firstLine() const
{
    bool ok = false;
    const qint64 line = firstLineField_ ? firstLineField_->stringValue().trimmed().toLongLong(&ok) : 1;
    return ok && line > 1 ? line : 1;
}

QString QBCSVImportController::settingsProblem() const
{
    const QBCharacterSeparator* decimal = selectedDecimalSeparator();
    const QBCharacterSeparator* grouping = selectedGroupingSeparator();
    // Checked only when the number rows are shown: otherwise a saved pair of equal separators
    // would block the import over pop-ups the user cannot see. A pair with one side empty passes.
    if (hasNumbers_ && decimal && grouping && decimal->character() == grouping->character())
        return text("SameDecimalAndGroupingSeparators");
    return {};
}

// MARK: Saved settings

void QBCSVImportController::loadSettings()
{
    // Without a name nothing is loaded. With one, the controls must already exist, as they are
    // written to directly below.
    if (autosaveName_.isEmpty())
        return;
    const QVariant saved = QBUserDefaults::standardUserDefaults()->objectForKey(settingsKey(autosaveName_));
    // A value that is missing or not a map leaves all the defaults in place.
    if (saved.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap settings = saved.toMap();
    // Each entry of the wrong type is ignored on its own; the others still apply.
    auto textEntry = [&](const QString& key) -> std::optional<QString> {
        // An absent entry gives an invalid variant and is passed over silently; only an entry that
        // is present with another type is logged.
        const QVariant value = settings.value(key);
        if (value.typeId() == QMetaType::QString)
            return value.toString();
        if (value.isValid())
            qCWarning(lcQBFoundation) << "CSV import setting" << key << "ignored: not a text";
        return std::nullopt;
    };
    if (const auto name = textEntry(EncodingKey))
        selectName(encodingButton_, *name);
    if (const auto format = textEntry(DateFormatKey))
        dateFormatField_->setStringValue(*format);
    // A missing separator entry clears that choice.
    selectName(decimalSeparatorButton_, textEntry(DecimalSeparatorKey).value_or(QString()));
    // saveSettings() omits a separator that is not chosen, so absence has a meaning here, unlike
    // for the encoding or the date format. No locale filling takes place: a pair saved half empty
    // comes back half empty.
    selectName(groupingSeparatorButton_, textEntry(GroupingSeparatorKey).value_or(QString()));
    if (const auto name = textEntry(SeparatorKey))
        selectName(separatorButton_, *name);
    bool ok = false;
    // A missing entry fails the conversion and leaves "1" in the field, as do 0 and negative
    // numbers.
    const qint64 line = settings.value(FirstLineKey).toLongLong(&ok);
    if (ok && line >= 1)
        firstLineField_->setStringValue(QString::number(line));
    // The conversion sets ok afresh, so the outcome for the first line does not carry over.
    const qint64 hasHeader = settings.value(HasHeaderKey).toLongLong(&ok);
    if (ok)
        hasHeaderButton_->setChecked(hasHeader != 0);
    // Saved entries are merged into the mapping: they replace those with the same key path and
    // leave others alone. A mapping set by the caller before the view loads can thus be overridden
    // here; one set afterwards is not.
    const QVariant savedMapping = settings.value(MappingKey);
    if (savedMapping.typeId() == QMetaType::QVariantMap) {
        const QVariantMap entries = savedMapping.toMap();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry.value().typeId() == QMetaType::QString)
                mapping_.insert(entry.key(), entry.value());
        }
    }
}

void QBCSVImportController::saveSettings()
{
    // Before the view is loaded there are no controls to read, and writing then would replace good
    // settings with blanks.
    if (autosaveName_.isEmpty() || !isViewLoaded())
        return;
    QVariantMap settings;
    settings.insert(EncodingKey, selectedName(encodingButton_));
    settings.insert(DateFormatKey, dateFormatField_->stringValue());
    if (const QBCharacterSeparator* decimal = selectedDecimalSeparator())
        settings.insert(DecimalSeparatorKey, decimal->name());
    if (const QBCharacterSeparator* grouping = selectedGroupingSeparator())
        settings.insert(GroupingSeparatorKey, grouping->name());
    settings.insert(SeparatorKey, selectedName(separatorButton_));
    // Stores the number in effect and not the typed text, so "abc" in the field is saved as 1.
    settings.insert(FirstLineKey, firstLine());
    settings.insert(HasHeaderKey, hasHeaderButton_->isChecked() ? 1 : 0);
    settings.insert(MappingKey, mapping_);
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setObject(settings, settingsKey(autosaveName_));
    // A failed write is only logged; the import itself goes on.
    QBError error;
    if (!defaults->synchronize(&error))
        qCWarning(lcQBFoundation) << "CSV import settings not written:" << error.message();
}

// MARK: Reading

bool QBCSVImportController::openFile(const QUrl& url, QBError* error)
{
    // Called for its effect: it makes sure the controls, and with them the saved settings, exist
    // before they are read below.
    view();
    const QBStringEncoding* encoding = selectedEncoding();
    const qint64 encodingValue = encoding ? encoding->value() : QBStringEncodingValue::UTF8;
    // With nothing to skip, the file can be parsed while it is read. Otherwise the whole text is
    // needed, because the skipped lines are cut off before any parsing.
    if (firstLine() <= 1)
        return streamFile(url.toLocalFile(), encodingValue, error);
    std::optional<QString> contents = QB::CSVTextFromFile(url.toLocalFile(), encodingValue, error);
    if (!contents)
        return false;
    QString& textRead = *contents;
    // Done before lines are counted and fields are split, so that line breaks inside quoted fields
    // become "\n" too, as they do in streamFile().
    textRead.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Physical lines, whatever the quoting; the text is cut once, not once per line.
    const qsizetype start = offsetAfterLines(textRead, firstLine() - 1);
    // A file with too few lines is read as an empty text and not reported as an error.
    if (start < 0)
        textRead.clear();
    else if (start > 0)
        textRead.remove(0, start);
    const QBCharacterSeparator* separator = selectedSeparator();
    // The text has been cut by now, so the header setting applies to the first line kept, not to
    // the first line of the file.
    setTable(QB::CSVTableWithSeparator(textRead, separator ? separator->character() : QStringLiteral(";"),
                                       hasHeaderButton_->isChecked(), true));
    return true;
}

// The one place where the result of a read is taken over, so that table, header and cached rows
// stay in step. Without a header the column list is empty, and the mapping pop-ups then offer just
// their empty item.
void QBCSVImportController::setTable(QBCSVTable table)
{
    table_ = std::move(table);
    header_ = table_.hasHeader() ? table_.header() : QStringList();
    rows_.clear();
    // Without this, rows() would go on returning the list emptied above instead of building the
    // new one.
    rowsMade_ = false;
}

const QVariantList& QBCSVImportController::rows() const
{
    // The flag starts out true, so before any file is read this returns the empty list without
    // consulting the table. After a read, the first call builds the list and later calls reuse it.
    if (!rowsMade_) {
        rows_ = table_.rowValues();
        rowsMade_ = true;
    }
    return rows_;
}

// No line to skip: the rows come straight from the file, a chunk at a time, as they would
// from its whole text with its "\r\n" made "\n".
bool QBCSVImportController::streamFile(const QString& path, qint64 encoding, QBError* error)
{
    const QBCharacterSeparator* separator = selectedSeparator();
    QBCSVRowConverter converter(hasHeaderButton_->isChecked(), true);
    // Rows are gathered in a local table that is handed over only on success. If reading fails
    // halfway, the header and rows of an earlier read remain untouched.
    QBCSVTable table;
    // The table has to know how its rows are to be presented before the first one is appended.
    table.setMapsRows(converter.mapsRows());
    // Declared outside the callback so that the string views passed to appendRow() still have
    // their text behind them while it runs.
    std::vector<QString> joinedLineEnds;
    std::vector<QStringView> joinedFields;
    const auto onRow = [&](std::span<const QStringView> fields) {
        converter.appendRow(QBCSVStreamReader::withUnixLineEnds(fields, joinedLineEnds, joinedFields), &table);
        return true;
    };
    if (!QBCSVStreamReader::readFile(path, encoding, separator ? separator->character() : QStringLiteral(";"), onRow,
                                     error))
        return false;
    setTable(std::move(table));
    return true;
}

// MARK: Mapping view

QWidget* QBCSVImportController::mappingView()
{
    auto* container = new QWidget;
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Each pop-up writes straight into mapping_ when an item is picked. Cancelling the alert does
    // not undo that, but nothing is saved and the block receives no mapping.
    for (const QString& keyPath : keyPaths_) {
        auto* label = new QBEditViewControllerLabel(QBLocalizedString(keyPath) + QStringLiteral(" :"), container);
        auto* button = new QBPopUpButton(false, container);
        // The key path is captured by copy, since the callback runs long after this loop has
        // ended. Picking the empty item removes the entry instead of storing an empty column name.
        auto* none = new QBMenuItem(QString(), [this, keyPath](QBMenuItem*) { mapping_.remove(keyPath); },
                                    QKeySequence(), button->itemsMenu());
        button->itemsMenu()->addAction(none);
        // Stays selected unless one of this file's columns matches the mapped name below.
        button->selectItem(none);
        const QString mapped = mapping_.value(keyPath).toString();
        for (const QString& column : header_) {
            auto* item = new QBMenuItem(column, [this, keyPath, column](QBMenuItem*) { mapping_.insert(keyPath, column); },
                                        QKeySequence(), button->itemsMenu());
            button->itemsMenu()->addAction(item);
            // If two columns share the mapped name, the later one ends up selected; both store the
            // same text.
            if (!mapped.isEmpty() && column == mapped)
                button->selectItem(item);
        }
        grid->addWidget(label, row, 0, Qt::AlignBaseline);
        grid->addWidget(button, row, 1, Qt::AlignBaseline);
        ++row;
    }
    // One observer serves the controller however many mapping views are made. It only emits a
    // signal that each view listens to, and its token is kept for the destructor.
    if (fontSizeToken_ < 0) {
        fontSizeToken_ = QBUserDefaults::standardUserDefaults()->addObserver(
            LabelFontSizeKey, [this](const QVariant&) { Q_EMIT fontSizeChanged(); });
    }
    QPointer<QWidget> guarded(container);
    // With the container as context, the connection ends when that view is destroyed, so old views
    // are not updated.
    connect(this, &QBCSVImportController::fontSizeChanged, container, [this, guarded] {
        if (guarded)
            updateMappingFont(guarded, QBUserDefaults::standardUserDefaults()->objectForKey(LabelFontSizeKey));
    });
    // The signal reports later changes only, so the current size is applied once here, before
    // adjustSize() measures the view.
    updateMappingFont(container, QBUserDefaults::standardUserDefaults()->objectForKey(LabelFontSizeKey));
    container->adjustSize();
    return container;
}

void QBCSVImportController::updateMappingFont(QWidget* view, const QVariant& size)
{
    bool ok = false;
    const double points = size.toDouble(&ok);
    // A size that is missing, not a number or not positive leaves the fonts as they are.
    if (!ok || points <= 0)
        return;
    for (QBPopUpButton* button : view->findChildren<QBPopUpButton*>()) {
        // Changing a copy of the button's own font keeps its family and style and replaces only
        // the size.
        QFont font = button->font();
        font.setPointSizeF(points);
        button->setFont(font);
    }
}

// MARK: The import run

void QBCSVImportController::showOpenPanelInWindow(QWidget* window)
{
    view();
    // Has to be set before the sheet opens: the handler for its end uses this member to release
    // the settings view and delete the sheet.
    openPanel_ = makeOpenPanel(window);
    openPanel_->open();
}

QDialog* QBCSVImportController::makeOpenPanel(QWidget* window)
{
    auto* panel = new QDialog(window, Qt::Sheet);
    panel->setWindowModality(Qt::WindowModal);
    panel->setWindowTitle(text("Import"));
    auto* layout = new QVBoxLayout(panel);

    auto* fileRow = new QHBoxLayout;
    auto* pathField = new QLineEdit(panel);
    pathField->setObjectName(QStringLiteral("QBCSVImportControllerPath"));
    auto* chooseButton = new QPushButton(text("ChooseFile"), panel);
    fileRow->addWidget(pathField, 1);
    fileRow->addWidget(chooseButton);
    layout->addLayout(fileRow);

    auto* disclosure = new QToolButton(panel);
    disclosure->setCheckable(true);
    disclosure->setArrowType(Qt::RightArrow);
    disclosure->setText(text("Options"));
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(disclosure);
    QWidget* settings = view();
    // The sheet only borrows the settings view. As a child it would be destroyed with the sheet,
    // so the handler for finished takes it out again.
    settings->setParent(panel);
    layout->addWidget(settings);
    settings->setVisible(false);
    connect(disclosure, &QToolButton::toggled, panel, [disclosure, settings](bool shown) {
        disclosure->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
        settings->setVisible(shown);
    });

    auto* problem = new QLabel(panel);
    problem->setObjectName(QStringLiteral("QBCSVImportControllerProblem"));
    problem->setTextFormat(Qt::PlainText);
    problem->setVisible(false);
    layout->addWidget(problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, panel);
    buttons->button(QDialogButtonBox::Ok)->setText(text("Import"));
    buttons->button(QDialogButtonBox::Cancel)->setText(text("Cancel"));
    layout->addWidget(buttons);
    QPushButton* okButton = buttons->button(QDialogButtonBox::Ok);
    // Import is possible only for an existing, readable file. Its name does not matter here: a
    // path typed by hand may have any extension, as the name filter applies to the file chooser
    // alone.
    auto updateOK = [pathField, okButton] {
        const QFileInfo info(pathField->text());
        okButton->setEnabled(info.isFile() && info.isReadable());
    };
    connect(pathField, &QLineEdit::textChanged, panel, updateOK);
    // No text has changed yet, so this first call is what disables the button for the empty path.
    updateOK();

    connect(chooseButton, &QPushButton::clicked, panel, [panel, pathField] {
        auto* dialog = new QFileDialog(panel, text("Import"));
        // The proxy model filters the views of Qt's own dialog, so the native dialog has to be
        // turned off for it to take effect.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setProxyModel(new CSVFilesProxyModel(dialog));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Setting the text also triggers updateOK, so a chosen file enables the button just as a
        // typed one does.
        connect(dialog, &QFileDialog::fileSelected, pathField, &QLineEdit::setText);
        dialog->open();
    });

    // Becomes null if the window is destroyed while the sheet is up, instead of dangling in the
    // handler below.
    QPointer<QWidget> parentWindow(window);
    // The button does not accept the sheet directly: with unusable settings the reason is shown
    // and the sheet stays open for a correction. Once the settings are usable, the label is hidden
    // again.
    connect(buttons, &QDialogButtonBox::accepted, panel, [this, panel, pathField, problem] {
        const QString reason = settingsProblem();
        problem->setText(reason);
        problem->setVisible(!reason.isEmpty());
        if (reason.isEmpty())
            panel->accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, panel, &QDialog::reject);
    // Reached for both accepting and rejecting, so the clean-up is the same and only the flag
    // passed on differs.
    connect(panel, &QDialog::finished, this, [this, parentWindow, pathField](int result) {
        const QString path = pathField->text();
        // The settings view outlives the sheet: the mapping and saving still read it.
        if (view()->parentWidget() == openPanel_)
            view()->setParent(nullptr);
        // Deletion is deferred because this runs inside a signal of the sheet itself, and the path
        // field read above belongs to it.
        openPanel_->deleteLater();
        openPanelDidEnd(parentWindow, result == QDialog::Accepted, path);
    });
    return panel;
}

// Decides what follows the first sheet: cancelling ends the run, a failed read shows its message
// and then ends it, and a successful read leads to the mapping.
void QBCSVImportController::openPanelDidEnd(QWidget* window, bool confirmed, const QString& path)
{
    if (!confirmed) {
        finishEmpty();
        return;
    }
    QBError error;
    if (!openFile(QUrl::fromLocalFile(path), &error)) {
        showReadingError(window, error);
        return;
    }
    showMappingAlert(window);
}

void QBCSVImportController::showReadingError(QWidget* window, const QBError& error)
{
    auto* alert = new QBAlert(text("Error"), error.message(), QString(),
                              {text("OK")}, window);
    // The error alert uses the same member as the mapping alert, so mappingAlert() returns it and
    // the destructor cleans it up too.
    mappingAlert_ = alert;
    alert->showInWindow(window, [this](QBAlert* shown, qint64) {
        shown->deleteLater();
        finishEmpty();
    });
}

void QBCSVImportController::showMappingAlert(QWidget* window)
{
    auto* alert = new QBAlert(text("Import"), text("ChooseImportMapping"), text("Cancel"), {text("OK")}, window);
    // Requires a finished read, since the pop-ups are filled from header_ once, when the view is
    // made.
    alert->setAccessoryView(mappingView());
    mappingAlert_ = alert;
    alert->showInWindow(window, [this](QBAlert* shown, qint64 index) {
        shown->deleteLater();
        // Only the confirming button imports; Cancel and a dismissed sheet do not.
        if (index == 0)
            finishWithRows();
        else
            finishEmpty();
    });
}

void QBCSVImportController::finishWithRows()
{
    // The exchange sets the flag and returns its old value, so the first ending wins and any later
    // one returns here without saving or calling the block.
    if (std::exchange(finished_, true))
        return;
    saveSettings();
    QBDateFormatter dateFormatter;
    dateFormatter.setDateFormat(dateFormatField_->stringValue());
    QBNumberFormatter numberFormatter;
    const QBCharacterSeparator* decimal = selectedDecimalSeparator();
    const QBCharacterSeparator* grouping = selectedGroupingSeparator();
    // The separators are applied only as a pair. With a comma as decimal and a dot as grouping
    // separator both are set and guessing is turned off; with either one missing, the formatter
    // keeps its own defaults.
    if (decimal && grouping) {
        numberFormatter.setGuessesSeparators(false);
        numberFormatter.setDecimalSeparator(decimal->character());
        numberFormatter.setGroupingSeparator(grouping->character());
    }
    // The formatters are locals and the other pointers lead to members of this controller, so the
    // block must copy what it wants to keep after it returns.
    if (block_)
        block_(this, &rows(), &mapping_, &dateFormatter, &numberFormatter);
}

// Null rows tell the caller that nothing was imported. A confirmed import of a file without rows
// is different: it passes a pointer to an empty list. Settings are not saved on this path.
void QBCSVImportController::finishEmpty()
{
    if (std::exchange(finished_, true))
        return;
    if (block_)
        block_(this, nullptr, nullptr, nullptr, nullptr);
}
