/*
 * Lets a rule set a transaction's category from the reference in parameter2. The widget methods
 * edit and show that reference, while setValue receives the category as a value and applies it to
 * the transaction.
 */
#include "library/ZVCategoryActionTemplate.h"

#include "accounts/ZVCategory.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBAction.h"
#include "rules/QBReferenceParameter.h"
#include "transactions/ZVAbstractTransaction.h"

QB_DEFINE_RUNTIME_CLASS(ZVCategoryActionTemplate, QBListActionTemplate, [](QBClassBuilder<ZVCategoryActionTemplate>&) {})

const QBClass* ZVCategoryActionTemplate::parameterClass() const
{
    return &QBReferenceParameter::staticClass();
}

void ZVCategoryActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBListActionTemplate::updateObject(object);
    if (auto* action = dynamic_cast<QBAction*>(object))
        ZVTemplateWidgets::clearUnlessKindOf<ZVCategory>(action->parameter2());
}

QBTemplateWidgetPointer ZVCategoryActionTemplate::categoriesPopUp(QBDatabaseManager* manager,
                                                                  const std::function<QBParameter*()>& parameter)
{
    // Takes the parameter as a function, so an action that keeps its category in another parameter
    // can share this pop-up.
    return ZVTemplateWidgets::libraryPopUp(manager, ZVTemplateWidgets::categoriesPopUp(), parameter);
}

QBTemplateWidgetPointer ZVCategoryActionTemplate::createWidgetForObject(QBAction* action) const
{
    return categoriesPopUp(action ? action->databaseManager() : nullptr,
                           [action] { return action ? action->parameter2() : nullptr; });
}

void ZVCategoryActionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const
{
    ZVTemplateWidgets::selectValue(
        widget, qbWrap(action ? ZVTemplateWidgets::referencedObject<ZVCategory>(action->parameter2()) : nullptr));
}

void ZVCategoryActionTemplate::setValue(const QVariant& value, QBRuntimeObject* object) const
{
    auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object);
    if (!transaction)
        return;
    auto* category = qbUnwrap<ZVCategory>(value);
    // A deleted category counts as none, so it clears the transaction's category instead of being
    // assigned.
    if (category && category->isDeleted())
        category = nullptr;
    // The category is stored on the splits, so one must exist before setCategory. With no splits,
    // a real category makes one, while a null category makes none.
    if (category && transaction->splits().isEmpty())
        transaction->addSplit();
    transaction->setCategory(category);
}
