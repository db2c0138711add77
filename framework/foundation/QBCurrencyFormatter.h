#pragma once

#include "platform/QBCurrencyProtocol.h"
#include "foundation/QBNumberFormatter.h"

#include <QList>
#include <QString>

#include <optional>

// Formats amounts in a currency and reads typed amounts, which may name another currency by
// its symbol or code ("$10", "10 USD": converted by the change rates), carry the symbol before
// the minus sign ("$-10"), or, when the user asked for it, leave out the decimal separator
// (1250 reads as 12.50 in a currency of 2 fraction digits).
//
// The currencies are not owned: they must outlive their use by the formatter.
class QBCurrencyFormatter : public QBNumberFormatter {
public:
    QBCurrencyFormatter(); // currency style

    // User default that turns on the automatic decimal separator (off when unset).
    static inline const QString AutomaticallyInsertDecimalSeparatorKey = QStringLiteral("QBCurrencyFormatterAutomaticallyInsertDecimalSeparator");

    // The amount in the currency (none: without a currency), on this thread's cached instance.
    static QString formatValue(const QBDecimal& value, const QBCurrencyProtocol* currency);
    static QString formatValue(const QVariant& value, const QBCurrencyProtocol* currency);

    const QBCurrencyProtocol* currency() const { return currency_; }
    // Stores the currency and sets the code, symbol, fraction digits and rounding from it.
    void setCurrency(const QBCurrencyProtocol* currency);
    QList<const QBCurrencyProtocol*> currencies() const { return currencies_; }
    void setCurrencies(const QList<const QBCurrencyProtocol*>& currencies) { currencies_ = currencies; }

    bool canInsertDecimalSeparatorAutomatically() const { return canInsertDecimalSeparatorAutomatically_; }
    void setCanInsertDecimalSeparatorAutomatically(bool can) { canInsertDecimalSeparatorAutomatically_ = can; }

    QString currencyCode() const { return currencyCode_; }
    // When the code differs: stores it and lets the symbol follow the code again.
    void setCurrencyCode(const QString& code);
    QString currencySymbol() const { return currencySymbol_.value_or(QString()); }
    void setCurrencySymbol(const QString& symbol);

    // The split, then a symbol typed before a minus sign is moved onto the number.
    std::optional<QVariantList> componentsFromString(const QString& text) const override;
    // The currency operand: a symbol, then a code, converts by the change rates; else a number.
    std::optional<QBDecimal> evaluateString(const QString& text) const override;

    // The user default, read on the main thread and remembered for the others.
    static bool automaticallyInsertsDecimalSeparator();

private:
    void moveSymbolsOntoNumbers(QVariantList& list) const;

    QString currencyCode_;
    std::optional<QString> currencySymbol_;
    bool canInsertDecimalSeparatorAutomatically_ = true;
    const QBCurrencyProtocol* currency_ = nullptr;
    QList<const QBCurrencyProtocol*> currencies_;
};
