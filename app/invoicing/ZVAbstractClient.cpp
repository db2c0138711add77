#include "invoicing/ZVAbstractClient.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAbstractClient, QBLibraryObject, [](QBStoredClassBuilder<ZVAbstractClient>& c) {
    c.property(QStringLiteral("currency"), &ZVAbstractClient::currency, &ZVAbstractClient::setCurrency);
})

ZVAbstractClient::ZVAbstractClient() = default;
ZVAbstractClient::~ZVAbstractClient() = default;

void ZVAbstractClient::setCurrency(ZVCurrency* currency)
{
    if (!currency) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    if (setStoredValue<&ZVAbstractClient::setCurrency>(currency_, currency)) {
    }
}
