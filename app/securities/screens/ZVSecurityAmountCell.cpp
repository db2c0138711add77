/*
 * Shows one amount of a row's object in a frameless currency field and builds a similar field as
 * the row's editor. Both are filled by configure, so they agree on colours, currency, accepted
 * currencies and value. The editor keeps the object's identifier rather than the object itself;
 * its action finds the object again and writes the new amount through the key path inside one undo
 * group.
 */
#include "ZVSecurityAmountCell.h"

#include "accounts/ZVCurrency.h"
#include "controls/QBCurrencyField.h"
#include "platform/QBKeyValueCoding.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

#include <QHBoxLayout>

ZVSecurityAmountCell::ZVSecurityAmountCell(QWidget* parent)
    : QBStandardTableCellView(parent), field_(new QBCurrencyField(this))
{
    textField()->hide();
    field_->setObjectName(QStringLiteral("amountField"));
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setBezeled(false);
    field_->setShowsAccessoryView(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(field_);
    setControl(field_);
}

ZVSecurityAmountCell::~ZVSecurityAmountCell() = default;

ZVCurrency* ZVSecurityAmountCell::currencyOfObject(QBRuntimeObject* object) const
{
    auto* security = dynamic_cast<ZVSecurity*>(object);
    return security ? security->currency() : nullptr;
}

void ZVSecurityAmountCell::configure(QBCurrencyField* field, QBRuntimeObject* object) const
{
    // Both signs in the text colour.
    const QColor text = palette().color(QPalette::Text);
    field->setDebitColor(text);
    field->setCreditColor(text);
    field->setCurrency(currencyOfObject(object));
    QList<const QBCurrencyProtocol*> currencies;
    // Only a stored object can lead to a library; for any other the list stays empty and the field
    // still gets its value.
    auto* stored = dynamic_cast<QBDatabaseObject*>(object);
    if (const ZVLibrary* library = stored ? ZVLibrary::libraryOf(stored->databaseManager()) : nullptr)
        for (ZVCurrency* currency : library->currencies())
            currencies << currency;
    field->setCurrencies(currencies);
    // Set even without an object or key path: the invalid QVariant then replaces the amount of the
    // row the cell showed before.
    field->setObjectValue(object && !valueKeyPath().isEmpty() ? qbValueForKeyPath(object, valueKeyPath()) : QVariant());
}

void ZVSecurityAmountCell::setObjectValue(QBRuntimeObject* object)
{
    QBStandardTableCellView::setObjectValue(object);
    configure(field_, object);
}

QWidget* ZVSecurityAmountCell::createEditor(QWidget* parent, QBRuntimeObject* object) const
{
    auto* stored = dynamic_cast<QBDatabaseObject*>(object);
    if (!stored || valueKeyPath().isEmpty())
        return nullptr;
    auto* editor = new QBCurrencyField(parent);
    editor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    editor->setShowsAccessoryView(false);
    configure(editor, object);
    QBDatabaseManager* manager = stored->databaseManager();
    const QString keyPath = valueKeyPath();
    // The action can come after the object has gone, so the lambda looks it up by identifier and
    // does nothing when the lookup gives null.
    const QString identifier = stored->ID();
    connect(editor, &QBTextField::action, editor, [editor, manager, identifier, keyPath](QBTextField*) {
        QBDatabaseObject* edited = manager ? manager->objectWithID(identifier) : nullptr;
        const QVariant value = editor->objectValue();
        // Unreadable text leaves the stored amount.
        if (!edited || value.metaType() != QMetaType::fromType<QBDecimal>() || qbValueForKeyPath(edited, keyPath) == value)
            return;
        // Reached only with a changed, readable amount: confirming 12.5 over a stored 12.5 has
        // returned above and leaves no empty undo group.
        QBUndoManager* undo = manager->undoManager();
        if (undo)
            undo->beginUndoGrouping();
        qbSetValueForKeyPath(edited, value, keyPath);
        if (undo) {
            undo->setActionName(QBLocalizedString(QStringLiteral("ChangeValue")));
            undo->endUndoGrouping();
        }
    });
    return editor;
}
