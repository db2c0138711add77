/*
 * Converts a currency value to and from an archive map and builds the default one from the locale.
 * encodeWithCoder and initWithCoder share four literal keys, so a key changed in one must change
 * in the other, or that field stops surviving the round trip.
 */
#include "foundation/QBCurrency.h"

#include <QLocale>

#include <utility>

QBCurrency::QBCurrency(QString code, QString symbol, std::int16_t fractionDigits, QBDecimal changeRate)
    : fractionDigits_(fractionDigits), code_(std::move(code)), symbol_(std::move(symbol)), changeRate_(changeRate)
{
}

QBCurrency QBCurrency::defaultCurrency()
{
    const QLocale locale;
    return QBCurrency(locale.currencySymbol(QLocale::CurrencyIsoCode), locale.currencySymbol(QLocale::CurrencySymbol), 2,
                      QBDecimal(1));
}

void QBCurrency::encodeWithCoder(QVariantMap& coder) const
{
    coder.insert(QStringLiteral("code"), code_);
    coder.insert(QStringLiteral("symbol"), symbol_);
    coder.insert(QStringLiteral("fractionDigits"), static_cast<qint64>(fractionDigits_));
    coder.insert(QStringLiteral("changeRate"), QVariant::fromValue(changeRate_));
}

QBCurrency QBCurrency::initWithCoder(const QVariantMap& coder)
{
    QBCurrency currency;
    currency.code_ = coder.value(QStringLiteral("code")).toString();
    currency.symbol_ = coder.value(QStringLiteral("symbol")).toString();
    currency.fractionDigits_ = static_cast<std::int16_t>(coder.value(QStringLiteral("fractionDigits")).toLongLong());
    const QVariant rate = coder.value(QStringLiteral("changeRate"));
    // Without this test a missing rate would go through decimalNumber. Skipping it keeps the
    // member's own default, while the three reads above rely on an invalid variant converting to
    // an empty text or 0.
    if (rate.isValid())
        currency.changeRate_ = QBDecimal::decimalNumber(rate);
    return currency;
}
