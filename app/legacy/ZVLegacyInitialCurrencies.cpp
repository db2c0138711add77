/*
 * Records and blanks the library's currencies on construction, then deletes them or restores their
 * texts in settle, according to what was imported.
 */
#include "legacy/ZVLegacyInitialCurrencies.h"

#include "accounts/ZVCurrency.h"
#include "library/ZVLibrary.h"

ZVLegacyInitialCurrencies::ZVLegacyInitialCurrencies(ZVLibrary* library)
{
    if (!library)
        return;
    for (ZVCurrency* currency : library->currencies())
        initial_.append({currency, currency->code(), currency->symbol()});
    // Blanking starts only once every text has been recorded.
    for (const Initial& entry : std::as_const(initial_)) {
        entry.currency->setCode(QString());
        entry.currency->setSymbol(QString());
    }
}

void ZVLegacyInitialCurrencies::settle(const QList<ZVCurrency*>& imported)
{
    if (imported.isEmpty()) {
        for (const Initial& entry : std::as_const(initial_)) {
            entry.currency->setCode(entry.code);
            entry.currency->setSymbol(entry.symbol);
        }
    } else {
        for (const Initial& entry : std::as_const(initial_))
            entry.currency->deleteObject();
    }
    // Drops the pointers, some perhaps to deleted currencies, so a second call does nothing.
    initial_.clear();
}
