#pragma once

#include "platform/QBCurrencyProtocol.h"
#include "platform/QBDecimal.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <cstdint>

// A plain currency value: what a currency is when it is not a stored record.
class QBCurrency : public QBCurrencyProtocol {
public:
    QBCurrency() = default;
    // Stores the four values unchanged.
    QBCurrency(QString code, QString symbol, std::int16_t fractionDigits, QBDecimal changeRate);

    // The code and symbol of the user's current locale, 2 fraction digits, change rate 1.
    static QBCurrency defaultCurrency();

    QString code() const override { return code_; }
    QString symbol() const override { return symbol_; }
    std::int16_t fractionDigits() const override { return fractionDigits_; }
    QBDecimal changeRate() const override { return changeRate_; }
    // Computed on every call from fractionDigits(): plain rounding at that scale.
    QBDecimalBehavior behavior() const override { return QBDecimalBehavior::plain(fractionDigits_); }

    void setCode(const QString& code) { code_ = code; }
    void setSymbol(const QString& symbol) { symbol_ = symbol; }
    void setFractionDigits(std::int16_t digits) { fractionDigits_ = digits; }
    void setChangeRate(const QBDecimal& rate) { changeRate_ = rate; }

    // Archive form: "code", "symbol" (texts), "fractionDigits" (full-width integer, read back into
    // 16 bits), "changeRate" (decimal). Reading applies no defaults: a missing key leaves the field
    // empty (zero for the digits and the rate).
    void encodeWithCoder(QVariantMap& coder) const;
    static QBCurrency initWithCoder(const QVariantMap& coder);

    friend bool operator==(const QBCurrency& a, const QBCurrency& b)
    {
        return a.code_ == b.code_ && a.symbol_ == b.symbol_ && a.fractionDigits_ == b.fractionDigits_ && a.changeRate_ == b.changeRate_;
    }

private:
    std::int16_t fractionDigits_ = 0;
    QString code_;
    QString symbol_;
    QBDecimal changeRate_;
};

Q_DECLARE_METATYPE(QBCurrency)
