/*
 * Builds the CSV writer's pane, a pop-up for the separator and two text fields for the account
 * column titles, and ties each control to the writer through the binder. The binder keeps the
 * current object and passes it to small getter and setter functions, so the controls themselves
 * hold no writer. Each function casts that object first and copes with one that is not a CSV
 * writer.
 */
#include "export/screens/ZVCSVExportPluginSettingsController.h"

#include "export/screens/ZVExportPaneBinder.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "foundation/QBCharacterSeparator.h"
#include "platform/QBLocalizedString.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

namespace {

QString label(const QString& key)
{
    return QBLocalizedString(key, QStringLiteral("Synchronization"));
}

ZVCSVExportPlugin* csv(QBRuntimeObject* object)
{
    // Gives null for a null object or another kind of writer; the getters below then return an
    // invalid value and the setters do nothing.
    return dynamic_cast<ZVCSVExportPlugin*>(object);
}

} // namespace

void ZVCSVExportPluginSettingsController::loadView()
{
    // The controls are children of this widget and go with it; the QPointer members then turn null
    // instead of dangling.
    auto* root = new QWidget;
    auto* form = new QFormLayout(root);
    form->setContentsMargins(0, 0, 0, 0);
    separatorButton_ = new QComboBox(root);
    separatorButton_->setObjectName(QStringLiteral("separatorButton"));
    // Each entry carries its separator as item data, in the same constantData form that the getter
    // below returns, so an entry is matched by the separator itself and not by its displayed text.
    for (const QBCharacterSeparator* separator : ZVCSVExportPlugin::availableSeparators())
        separatorButton_->addItem(separator->description(), ZVExportPaneBinder::constantData(separator));
    accountNameColumnField_ = new QLineEdit(root);
    accountNameColumnField_->setObjectName(QStringLiteral("accountNameColumnField"));
    accountNumberColumnField_ = new QLineEdit(root);
    accountNumberColumnField_->setObjectName(QStringLiteral("accountNumberColumnField"));
    const QString separatorKey = QStringLiteral("CSVExportPlugin.separator");
    const QString nameKey = QStringLiteral("CSVExportPlugin.accountNameColumn");
    const QString numberKey = QStringLiteral("CSVExportPlugin.accountNumberColumn");
    form->addRow(label(separatorKey), separatorButton_);
    form->addRow(label(nameKey), accountNameColumnField_);
    form->addRow(label(numberKey), accountNumberColumnField_);

    binder()->bindChoice(
        separatorButton_, QStringLiteral("CSV_separator"), label(separatorKey),
        [](QBRuntimeObject* o) { return csv(o) ? ZVExportPaneBinder::constantData(csv(o)->separator()) : QVariant(); },
        [](QBRuntimeObject* o, const QVariant& v) {
            // constantOf turns the item data back into the separator that constantData wrapped.
            if (csv(o))
                csv(o)->setSeparator(ZVExportPaneBinder::constantOf<QBCharacterSeparator>(v));
        });
    binder()->bindText(
        accountNameColumnField_, QStringLiteral("CSV_accountNameColumn"), label(nameKey),
        [](QBRuntimeObject* o) { return csv(o) ? QVariant(csv(o)->accountNameColumn()) : QVariant(); },
        [](QBRuntimeObject* o, const QVariant& v) {
            if (csv(o))
                csv(o)->setAccountNameColumn(v.toString());
        });
    binder()->bindText(
        accountNumberColumnField_, QStringLiteral("CSV_accountNumberColumn"), label(numberKey),
        [](QBRuntimeObject* o) { return csv(o) ? QVariant(csv(o)->accountNumberColumn()) : QVariant(); },
        [](QBRuntimeObject* o, const QVariant& v) {
            if (csv(o))
                csv(o)->setAccountNumberColumn(v.toString());
        });
    // Comes last, when the controls are both laid out and bound.
    setView(root);
}
