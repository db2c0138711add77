/*
 * Offers the library's securities as the values an investment transaction's security can be
 * compared with in a rule. A factory registered during static initialization builds the template
 * for its key path. The template then creates the pop-up, shows the condition's current security
 * in it, and clears a parameter of another kind.
 */
#include "securities/ZVSecurityConditionTemplate.h"

#include "library/ZVLibrary.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBReferenceParameter.h"
#include "transactions/ZVConditionTemplateSlots.h"

namespace {

ZVTemplateWidgets::PopUp securitiesPopUp()
{
    ZVTemplateWidgets::PopUp popUp;
    popUp.observedKeyPath = QStringLiteral("securities");
    popUp.titleKeyPath = QStringLiteral("name");
    popUp.emptyTitleKey = QStringLiteral("NoSecurity");
    popUp.roots = [](const ZVLibrary& library) { return qbWrapList(ZVLibrarySecurities::of(library).securities()); };
    return popUp;
}

// The transactions' condition list compares with this feature's objects here.
const bool slotFilled = [] {
    // Registered under the exact key path the condition compares, and built anew on each call, so
    // the caller owns the template it gets.
    ZVConditionTemplateSlots::add(QStringLiteral("investmentTransactionInfo.security"), [](const QString& keyPath) {
        return std::make_unique<ZVSecurityConditionTemplate>(keyPath);
    });
    return true;
}();

} // namespace

QB_DEFINE_RUNTIME_CLASS(ZVSecurityConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVSecurityConditionTemplate>&) {})

const QBClass* ZVSecurityConditionTemplate::parameterClass() const
{
    return &QBReferenceParameter::staticClass();
}

void ZVSecurityConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    // The base class updates the object first, so the check below sees the parameter it leaves.
    QBListConditionTemplate::updateObject(object);
    if (auto* condition = dynamic_cast<QBComparisonCondition*>(object))
        ZVTemplateWidgets::clearUnlessKindOf<ZVSecurity>(condition->parameter());
}

QBTemplateWidgetPointer ZVSecurityConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    ZVTemplateWidgets::PopUp popUp = securitiesPopUp();
    // A null condition gives a pop-up with no database manager and no parameter. The lambda reads
    // the parameter anew at each call through a bare pointer, so the condition must outlive those
    // calls.
    return ZVTemplateWidgets::libraryPopUp(condition ? condition->databaseManager() : nullptr, popUp,
                                           [condition] { return condition ? condition->parameter() : nullptr; });
}

void ZVSecurityConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    ZVTemplateWidgets::selectValue(
        widget, qbWrap(condition ? ZVTemplateWidgets::referencedObject<ZVSecurity>(condition->parameter()) : nullptr));
}
