/*
 * Lets a condition on transactions pick one of the library's invoices as the value to compare
 * with. While the program's static objects are set up, a factory for the template is registered
 * under the key path "ANY splits.invoice". The widget it creates is a pop-up of the invoices by
 * full title; selecting its value and cleaning the condition both work on the condition's
 * parameter.
 */
#include "invoicing/ZVInvoiceConditionTemplate.h"

#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"
#include "library/ZVTemplateWidgets.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBReferenceParameter.h"
#include "transactions/ZVConditionTemplateSlots.h"

namespace {

ZVTemplateWidgets::PopUp invoicesPopUp()
{
    ZVTemplateWidgets::PopUp popUp;
    popUp.observedKeyPath = QStringLiteral("invoices");
    popUp.titleKeyPath = QStringLiteral("fullTitle");
    popUp.emptyTitleKey = QStringLiteral("NoInvoice");
    popUp.roots = [](const ZVLibrary& library) { return qbWrapList(ZVLibraryInvoicing::of(library).invoices()); };
    return popUp;
}

// The transactions' condition list compares with this feature's objects here.
const bool slotFilled = [] {
    ZVConditionTemplateSlots::add(QStringLiteral("ANY splits.invoice"), [](const QString& keyPath) {
        return std::make_unique<ZVInvoiceConditionTemplate>(keyPath);
    });
    return true;
}();

} // namespace

QB_DEFINE_RUNTIME_CLASS(ZVInvoiceConditionTemplate, QBListConditionTemplate, [](QBClassBuilder<ZVInvoiceConditionTemplate>&) {})

const QBClass* ZVInvoiceConditionTemplate::parameterClass() const
{
    return &QBReferenceParameter::staticClass();
}

void ZVInvoiceConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    // The base class updates first, so the check sees the parameter it leaves behind.
    QBListConditionTemplate::updateObject(object);
    if (auto* condition = dynamic_cast<QBComparisonCondition*>(object))
        ZVTemplateWidgets::clearUnlessKindOf<ZVInvoice>(condition->parameter());
}

QBTemplateWidgetPointer ZVInvoiceConditionTemplate::createWidgetForObject(QBComparisonCondition* condition) const
{
    ZVTemplateWidgets::PopUp popUp = invoicesPopUp();
    // The callback holds the plain condition pointer and reads the parameter when called, so it
    // finds one replaced since; the condition must still exist at that moment.
    return ZVTemplateWidgets::libraryPopUp(condition ? condition->databaseManager() : nullptr, popUp,
                                           [condition] { return condition ? condition->parameter() : nullptr; });
}

void ZVInvoiceConditionTemplate::updateWidgetForObject(QBTemplateWidget& widget, QBComparisonCondition* condition) const
{
    // Without a condition a null invoice is selected.
    ZVTemplateWidgets::selectValue(
        widget, qbWrap(condition ? ZVTemplateWidgets::referencedObject<ZVInvoice>(condition->parameter()) : nullptr));
}
