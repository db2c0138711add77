#pragma once

#include "legacy/ZV5ManagedObject.h"

#include "platform/QBCurrencyProtocol.h"

#include <QColor>
#include <QTimeZone>
#include <QImage>

#include <optional>

// A v5 currency as the decimal operations want it: its fraction digits.
class ZV5CurrencyValue : public QBCurrencyProtocol {
public:
    explicit ZV5CurrencyValue(const ZV5ManagedObject* currency) : currency_(currency) {}
    QString code() const override;
    QString symbol() const override;
    std::int16_t fractionDigits() const override;
    QBDecimal changeRate() const override;

private:
    const ZV5ManagedObject* currency_;
};

// The values v5 objects derive from what they store, computed at each call.
class ZV5DerivedValues {
public:
    // The currency of a transaction's account, or of a split's transaction's account.
    static const ZV5ManagedObject* currency(const ZV5ManagedObject& transactionOrSplit);

    // Transactions and splits alike.
    static QBDecimal amount(const ZV5ManagedObject& object);
    static std::optional<QBDecimal> amountWithoutTaxes(const ZV5ManagedObject& object);
    static std::optional<QBDecimal> taxesRate(const ZV5ManagedObject& object);
    // The project all of a transaction's splits share; empty when they differ.
    static QString project(const ZV5ManagedObject& transaction);
    static QColor highlightColor(const ZV5ManagedObject& transaction);

    // Split owners.
    static std::optional<QBDecimal> ownerRatio(const ZV5ManagedObject& owner);
    static std::optional<QBDecimal> ownerAmount(const ZV5ManagedObject& owner);

    // Images and colours made of the stored data (categories at scale 2).
    static QImage icon(const ZV5ManagedObject& object);
    static QColor color(const ZV5ManagedObject& object);

    // Loans: the first, second and third split of the schedule (the linked
    // transaction by default) when it has exactly three; nullptr otherwise.
    static ZV5ManagedObject* loanSplit(const ZV5ManagedObject& loanInfo, int position,
                                       const ZV5ManagedObject* schedule = nullptr);

    // Filters-bar values: dates of keys ending with "Date" as "yyyy-MM-dd" text.
    static QVariantMap filtersBarValues(const ZV5ManagedObject& data);
    static void setFiltersBarValues(ZV5ManagedObject& data, const QVariantMap& values);
};
