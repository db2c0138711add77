#include "securities/ZVSecurity.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVSecurity, QBDatabaseObject, [](QBStoredClassBuilder<ZVSecurity>& c) {
    c.property(QStringLiteral("currency"), &ZVSecurity::currency, &ZVSecurity::setCurrency);
})

ZVSecurity::ZVSecurity() = default;
ZVSecurity::~ZVSecurity() = default;

void ZVSecurity::setCurrency(ZVCurrency* currency)
{
    if (!currency) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    if (setStoredValue<&ZVSecurity::setCurrency>(currency_, currency)) {
    }
}
