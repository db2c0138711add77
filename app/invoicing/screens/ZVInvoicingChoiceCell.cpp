/*
 * Shows a row's choice as text and builds the combo box that changes it, while subclasses supply
 * the choices, the current value and the write. A pick travels from the box's signal through pick,
 * which compares it with the current value and wraps apply in an undo group. The same comparison,
 * sameChoice, selects the box's first shown entry, so both steps agree on what counts as
 * unchanged.
 */
#include "ZVInvoicingChoiceCell.h"

#include "foundation/QBConstant.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBRuntimeObject.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>

ZVInvoicingChoiceCell::ZVInvoicingChoiceCell(const QString& actionKey, QWidget* parent)
    : QBStandardTableCellView(parent), actionKey_(actionKey)
{
}

void ZVInvoicingChoiceCell::setObjectValue(QBRuntimeObject* object)
{
    QBStandardTableCellView::setObjectValue(object);
    textField()->setText(object ? textFor(object) : QString());
}

bool ZVInvoicingChoiceCell::sameChoice(const QVariant& a, const QVariant& b)
{
    const QMetaType object = QMetaType::fromType<QBRuntimeObject*>();
    if (a.metaType() == object || b.metaType() == object)
        return qbUnwrap(a) == qbUnwrap(b);
    const QMetaType constant = QMetaType::fromType<const QBConstant*>();
    // A variant that holds no constant reads as null here, so a non-null constant never equals an
    // invalid value.
    if (a.metaType() == constant || b.metaType() == constant)
        return a.value<const QBConstant*>() == b.value<const QBConstant*>();
    return a == b;
}

QWidget* ZVInvoicingChoiceCell::createEditor(QWidget* parent, QBRuntimeObject* object) const
{
    auto* stored = dynamic_cast<QBDatabaseObject*>(object);
    if (!stored || !stored->databaseManager())
        return nullptr;
    auto* box = new QComboBox(parent);
    const QVariant current = currentValue(object);
    int selected = -1;
    for (const auto& [title, value] : choicesFor(object)) {
        // The count is read before addItem, so it is the index this entry is about to get; the
        // first match wins.
        if (selected < 0 && sameChoice(value, current))
            selected = box->count();
        box->addItem(title, value);
    }
    // Qt makes the first item added to an empty box current, so -1 has to be set when nothing
    // matched.
    box->setCurrentIndex(selected);
    // The row's object may go while the pop-up is open: it is found again by its identifier.
    QBDatabaseManager* manager = stored->databaseManager();
    const QString identifier = stored->ID();
    QPointer<const ZVInvoicingChoiceCell> self(this);
    connect(box, &QComboBox::activated, box, [self, box, manager, identifier](int index) {
        QBDatabaseObject* edited = manager->objectWithID(identifier);
        if (self && edited && !edited->isDeleted())
            self->pick(edited, box->itemData(index));
    });
    return box;
}

bool ZVInvoicingChoiceCell::pick(QBRuntimeObject* object, const QVariant& value) const
{
    // Leaving before the group opens keeps a repeated pick out of the undo history.
    if (!object || sameChoice(currentValue(object), value))
        return false;
    auto* stored = dynamic_cast<QBDatabaseObject*>(object);
    QBUndoManager* undo = stored && stored->databaseManager() ? stored->databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    apply(object, value);
    if (undo) {
        undo->setActionName(QBLocalizedString(actionKey_));
        undo->endUndoGrouping();
    }
    return true;
}
