#include "invoicing/ZVInvoice.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVInvoice, QBDatabaseObject, [](QBStoredClassBuilder<ZVInvoice>& c) {
    c.property(QStringLiteral("currency"), &ZVInvoice::currency, &ZVInvoice::setCurrency);
})

ZVInvoice::ZVInvoice() = default;
ZVInvoice::~ZVInvoice() = default;

void ZVInvoice::setCurrency(ZVCurrency* currency)
{
    if (!currency) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    if (setStoredValue<&ZVInvoice::setCurrency>(currency_, currency)) {
        invalidateAmounts();
    }
}
