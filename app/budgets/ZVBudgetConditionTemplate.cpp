/*
 * Offers a comparison with a budget in the condition list of transactions. A static initializer
 * registers a factory under the key path that leads from a transaction's splits to their budget,
 * and the template it makes shows the library's budget tree in a pop-up. The chosen node lives in
 * the condition's reference parameter: the pop-up is built around that parameter, its selection is
 * read back from it, and an update clears it when it holds something other than a budget node.
 */
#include "budgets/ZVBudgetConditionTemplate.h"

#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudgetsGroup.h"
#include "budgets/ZVLibraryBudgets.h"
#include "library/ZVLibrary.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBReferenceParameter.h"
#include "transactions/ZVConditionTemplateSlots.h"

namespace {

ZVTemplateWidgets::PopUp budgetsPopUp()
{
    ZVTemplateWidgets::PopUp popUp;
    popUp.observedKeyPath = QStringLiteral("budgets");
    popUp.childrenKeyPath = QStringLiteral("budgets");
    popUp.leafKeyPath = QStringLiteral("leaf");
    popUp.titleKeyPath = QStringLiteral("name");
    popUp.imageKeyPath = QStringLiteral("roundedIcon");
    popUp.emptyTitleKey = QStringLiteral("NoBudget");
    popUp.roots = [](const ZVLibrary& library) { return qbWrapList(ZVLibraryBudgets::of(library).budgets()); };
    // A node that is not a group unwraps to null and gives an empty list, which ends the descent
    // there.
    popUp.children = [](const QVariant& node) {
        const auto* group = qbUnwrap<ZVBudgetsGroup>(node);
        return group ? qbWrapList(group->budgetNodes()) : QVariantList();
    };
    return popUp;
}

// The transactions' condition list compares with this feature's objects here.
const bool slotFilled = [] {
    ZVConditionTemplateSlots::add(QStringLiteral("ANY splits.budgetItemPeriod.item.budget"), [](const QString& keyPath) {
        return std::make_unique<ZVBudgetConditionTemplate>(keyPath);
    });
    return true;
}();

} // namespace

QB_DEFINE_RUNTIME_CLASS(ZVBudgetConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVBudgetConditionTemplate>&) {})

const QBClass* ZVBudgetConditionTemplate::parameterClass() const
{
    return &QBReferenceParameter::staticClass();
}

void ZVBudgetConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    // The base goes first, so that the kind check sees the parameter as the base left it.
    QBListConditionTemplate::updateObject(object);
    if (auto* condition = dynamic_cast<QBComparisonCondition*>(object))
        ZVTemplateWidgets::clearUnlessKindOf<ZVAbstractBudget>(condition->parameter());
}

QBTemplateWidgetPointer ZVBudgetConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    ZVTemplateWidgets::PopUp popUp = budgetsPopUp();
    // The lambda keeps the bare condition pointer and reads the parameter at each call, so the
    // condition must still exist whenever the widget asks.
    return ZVTemplateWidgets::libraryPopUp(condition ? condition->databaseManager() : nullptr, popUp,
                                           [condition] { return condition ? condition->parameter() : nullptr; });
}

void ZVBudgetConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    ZVTemplateWidgets::selectValue(
        widget, qbWrap(condition ? ZVTemplateWidgets::referencedObject<ZVAbstractBudget>(condition->parameter()) : nullptr));
}
