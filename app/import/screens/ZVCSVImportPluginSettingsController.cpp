/*
 * Builds the form for a CSV configuration and carries values both ways between its widgets and the
 * plugin. User edits go through undoStep() and are written only when they differ from the stored
 * value; showValues() fills the widgets from the plugin. The signals used for the separator and
 * the check box come from user actions, not from setting a value in code, so refreshing the form
 * does not write back.
 */
#include "import/screens/ZVCSVImportPluginSettingsController.h"

#include "foundation/QBCharacterSeparator.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "platform/QBLocalizedString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>


ZVCSVImportPluginSettingsController::ZVCSVImportPluginSettingsController(ZVImportPlugin* plugin)
    : ZVImportPluginCustomSettingsController(plugin)
{
}

ZVCSVImportPluginSettingsController::~ZVCSVImportPluginSettingsController() = default;

// The order matters: showValues() uses the three widgets without a null check, so they must exist
// before anything can call it.
void ZVCSVImportPluginSettingsController::loadView()
{
    QFormLayout* form = beginForm();
    separatorButton_ = new QComboBox(form->parentWidget());
    separatorButton_->setObjectName(QStringLiteral("separatorButton"));
    // The item data is the separator's address as a const void pointer. It must be stored and read
    // back as exactly that type, or the variant finds no match.
    for (const QBCharacterSeparator* separator : ZVCSVImportPlugin::availableSeparators())
        separatorButton_->addItem(separator->description(), QVariant::fromValue(static_cast<const void*>(separator)));
    form->addRow(text(QStringLiteral("Separator")) + QStringLiteral(" :"), separatorButton_);
    // Also emitted when the user picks the current entry again, hence the comparison before an
    // undo step is made. With no entry selected the data gives a null pointer and nothing is
    // written.
    connect(separatorButton_, &QComboBox::activated, this, [this] {
        auto* csv = dynamic_cast<ZVCSVImportPlugin*>(plugin());
        const auto* chosen = static_cast<const QBCharacterSeparator*>(separatorButton_->currentData().value<const void*>());
        if (csv && chosen && chosen != csv->separator())
            undoStep(text(QStringLiteral("Separator")), [csv, chosen] { csv->setSeparator(chosen); });
    });
    firstLineField_ = new QLineEdit(form->parentWidget());
    firstLineField_->setObjectName(QStringLiteral("firstLineField"));
    form->addRow(text(QStringLiteral("FirstLine")) + QStringLiteral(" :"), firstLineField_);
    // Runs on Return and on loss of focus, so it may come without any change to the text.
    connect(firstLineField_, &QLineEdit::editingFinished, this, [this] { writeFirstLine(); });
    hasHeaderButton_ = new QCheckBox(text(QStringLiteral("HasHeader")), form->parentWidget());
    hasHeaderButton_->setObjectName(QStringLiteral("hasHeaderButton"));
    form->addRow(QString(), hasHeaderButton_);
    connect(hasHeaderButton_, &QCheckBox::clicked, this, [this](bool checked) {
        if (auto* csv = dynamic_cast<ZVCSVImportPlugin*>(plugin()); csv && csv->hasHeader() != checked)
            undoStep(hasHeaderButton_->text(), [csv, checked] { csv->setHasHeader(checked); });
    });
    using C = ZVCSVImportPlugin;
    addTextField<C>(form, text(QStringLiteral("AccountNameColumn")), QStringLiteral("accountNameColumn"), &C::accountNameColumn,
                    &C::setAccountNameColumn);
    addTextField<C>(form, text(QStringLiteral("AccountNumberColumn")), QStringLiteral("accountNumberColumn"),
                    &C::accountNumberColumn, &C::setAccountNumberColumn);
    addTextField<C>(form, text(QStringLiteral("SplitsCountColumn")), QStringLiteral("splitsCountColumn"), &C::splitsCountColumn,
                    &C::setSplitsCountColumn);
    // The three properties with hand-built widgets are observed by name. The names are looked up
    // from their setters, so they need not be repeated here, and a setter without a property is
    // passed over.
    QStringList keys;
    for (const QByteArray& setter : {qbSetterIdentity(&C::setSeparator), qbSetterIdentity(&C::setFirstLine),
                                     qbSetterIdentity(&C::setHasHeader)})
        if (const QBProperty* property = C::staticClass().propertySetBy(setter))
            keys << property->name;
    setExtraObservedKeys(keys);
    observe();
    showValues();
}

// If the plugin is not a CSV configuration, the form shows no separator, an empty line number and
// a cleared box.
void ZVCSVImportPluginSettingsController::showValues()
{
    ZVImportPluginCustomSettingsController::showValues();
    const auto* csv = dynamic_cast<const ZVCSVImportPlugin*>(plugin());
    // Separators are matched by address, not by character. One that is not among the listed
    // objects gives index -1, which leaves the box without a selection.
    separatorButton_->setCurrentIndex(csv ? separatorButton_->findData(QVariant::fromValue(static_cast<const void*>(csv->separator()))) : -1);
    firstLineField_->setText(csv ? QString::number(csv->firstLine()) : QString());
    hasHeaderButton_->setChecked(csv && csv->hasHeader());
}

// Accepts a whole decimal number with spaces around it: " 3 " writes 3, while "1.5", "abc" and an
// empty field write nothing.
void ZVCSVImportPluginSettingsController::writeFirstLine()
{
    auto* csv = dynamic_cast<ZVCSVImportPlugin*>(plugin());
    if (!csv)
        return;
    bool ok = false;
    const qint64 line = firstLineField_->text().trimmed().toLongLong(&ok);
    // Not a number: the configuration keeps its line; its own limits apply to numbers.
    if (ok && line != csv->firstLine())
        undoStep(text(QStringLiteral("FirstLine")), [csv, line] { csv->setFirstLine(line); });
    // Refreshed in either case, so rejected text gives way to the stored line, and an accepted
    // number is shown as the configuration holds it.
    showValues();
}
