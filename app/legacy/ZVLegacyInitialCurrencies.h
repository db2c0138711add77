#pragma once

#include <QList>
#include <QString>

class ZVCurrency;
class ZVLibrary;

// The currencies a new document starts with, while a legacy document's own come
// in. A currency's code and symbol are made unique among the library's, so the
// initial ones step aside (placeholder texts) until the imported ones are in:
// otherwise a converted "EUR" would read "EUR2" beside the initial "EUR". They
// are removed once the document's currencies are in, or given their texts back
// when it had none (the library never goes without a currency).
class ZVLegacyInitialCurrencies {
public:
    explicit ZVLegacyInitialCurrencies(ZVLibrary* library);

    // After the import: removes the initial currencies when imported ones took
    // their place, else restores their texts.
    void settle(const QList<ZVCurrency*>& imported);

private:
    struct Initial {
        ZVCurrency* currency;
        QString code;
        QString symbol;
    };
    QList<Initial> initial_;
};
