#include "invoicing/ZVCompany.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVCompany, QBDatabaseObject, [](QBStoredClassBuilder<ZVCompany>& c) {
    c.property(QStringLiteral("currency"), &ZVCompany::currency, &ZVCompany::setCurrency);
})

ZVCompany::ZVCompany() = default;
ZVCompany::~ZVCompany() = default;

void ZVCompany::setCurrency(ZVCurrency* currency)
{
    if (!currency) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    if (setStoredValue<&ZVCompany::setCurrency>(currency_, currency)) {
    }
}
