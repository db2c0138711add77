/*
 * Builds the base class's colour picker, then gives it the transaction highlight colours as its
 * items, each wrapped in a QVariant because setItems takes a variant list.
 */
#include "library/ZVColorActionTemplate.h"

#include "transactions/ZVAbstractTransaction.h"

QB_DEFINE_RUNTIME_CLASS(ZVColorActionTemplate, QBColorActionTemplate, [](QBClassBuilder<ZVColorActionTemplate>&) {})

QBTemplateWidgetPointer ZVColorActionTemplate::createWidgetForObject(QBAction* action) const
{
    QBTemplateWidgetPointer picker = QBColorActionTemplate::createWidgetForObject(action);
    QVariantList colors;
    for (const QColor& color : ZVAbstractTransaction::highlightColors())
        colors.append(color);
    picker->setItems(colors);
    return picker;
}
