#include "reports/ZVReport.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVReport, QBLibraryObject, [](QBStoredClassBuilder<ZVReport>& c) {
    c.property(QStringLiteral("currency"), &ZVReport::currency, &ZVReport::setCurrency);
})

ZVReport::ZVReport() = default;
ZVReport::~ZVReport() = default;

void ZVReport::setCurrency(ZVCurrency* currency)
{
    if (!currency) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    if (setStoredValue<&ZVReport::setCurrency>(currency_, currency)) {
    }
}
