#include "budgets/ZVAbstractBudget.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAbstractBudget, QBLibraryObject, [](QBStoredClassBuilder<ZVAbstractBudget>& c) {
    c.property(QStringLiteral("currency"), &ZVAbstractBudget::currency, &ZVAbstractBudget::setCurrency);
})

ZVAbstractBudget::ZVAbstractBudget() = default;
ZVAbstractBudget::~ZVAbstractBudget() = default;

void ZVAbstractBudget::setCurrency(ZVCurrency* currency)
{
    if (!currency) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    if (setStoredValue<&ZVAbstractBudget::setCurrency>(currency_, currency)) {
        currencyDidChange();
    }
}
