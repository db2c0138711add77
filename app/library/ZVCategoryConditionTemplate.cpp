/*
 * Lets a rule condition test a category for equality, inequality or descent from another category.
 * The descent test is a custom comparison registered with QBPredicate during static
 * initialization, and operators() offers it under the same selector. The category compared against
 * is the one referenced by the condition's parameter.
 */
#include "library/ZVCategoryConditionTemplate.h"

#include "accounts/ZVCategory.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBReferenceParameter.h"
#include "platform/QBPredicate.h"

QB_DEFINE_RUNTIME_CLASS(ZVCategoryConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVCategoryConditionTemplate>&) {})

namespace {

// At start-up, so that stored conditions may name the comparison.
const bool descendantComparisonRegistered = [] {
    QBPredicate::registerCustomComparison(ZVCategoryConditionTemplate::DescendantSelector,
                                          [](const QVariant& left, const QVariant& right) {
                                              // The left side is the category tested and the right
                                              // side the ancestor, so swapping them would reverse
                                              // the question. A null on either side gives false,
                                              // so a missing category never counts as a
                                              // descendant.
                                              const auto* category = qbUnwrap<ZVCategory>(left);
                                              const auto* ancestor = qbUnwrap<ZVCategory>(right);
                                              return category && ancestor && category->isDescendantOfCategory(ancestor);
                                          });
    // The value only gives the constant something to be initialized with; the registration is the
    // point.
    return true;
}();

} // namespace

QStringList ZVCategoryConditionTemplate::operators() const
{
    // The selector must be the registered one, or a condition using it would not reach the lambda
    // above.
    return {QStringLiteral("="), QStringLiteral("!="), DescendantSelector};
}

const QBClass* ZVCategoryConditionTemplate::parameterClass() const
{
    return &QBReferenceParameter::staticClass();
}

void ZVCategoryConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBListConditionTemplate::updateObject(object);
    // Runs after the base update, so it checks the parameter that update leaves in place.
    if (auto* condition = dynamic_cast<QBComparisonCondition*>(object))
        ZVTemplateWidgets::clearUnlessKindOf<ZVCategory>(condition->parameter());
}

QBTemplateWidgetPointer ZVCategoryConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    ZVTemplateWidgets::PopUp popUp = ZVTemplateWidgets::categoriesPopUp();
    // The lambda keeps a bare pointer to the condition, which must outlive its use.
    return ZVTemplateWidgets::libraryPopUp(condition ? condition->databaseManager() : nullptr, popUp,
                                           [condition] { return condition ? condition->parameter() : nullptr; });
}

void ZVCategoryConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    ZVTemplateWidgets::selectValue(
        widget, qbWrap(condition ? ZVTemplateWidgets::referencedObject<ZVCategory>(condition->parameter()) : nullptr));
}
