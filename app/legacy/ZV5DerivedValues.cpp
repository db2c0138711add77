/*
 * Computes what v5 objects leave unstored: amounts with and without taxes, tax rates, owners'
 * shares, colours, icons and filters-bar dates. A stored value wins; otherwise the value is worked
 * out from the related attributes, with products and net amounts computed for the account's
 * currency through ZV5CurrencyValue. The tax methods and the owner methods build on amount(),
 * which itself reads stored attributes alone, so they cannot call each other in a circle. Nothing
 * is cached or written back, except by setFiltersBarValues().
 */
#include "legacy/ZV5DerivedValues.h"

#include "foundation/QBColorExtensions.h"
#include "foundation/QBImageExtensions.h"

namespace {

const QString Amount = QStringLiteral("amount");
const QString AmountWithoutTaxes = QStringLiteral("amountWithoutTaxes");
const QString TaxesRate = QStringLiteral("taxesRate");

} // namespace

QString ZV5CurrencyValue::code() const { return currency_ ? currency_->text(QStringLiteral("code")) : QString(); }
QString ZV5CurrencyValue::symbol() const { return currency_ ? currency_->text(QStringLiteral("symbol")) : QString(); }
// Stored digits are clamped to 0 to 10 before narrowing to 16 bits: 12 gives 10 and -1 gives 0.
std::int16_t ZV5CurrencyValue::fractionDigits() const
{
    // No currency: amounts keep two decimals, the common case.
    return currency_ && currency_->hasValue(QStringLiteral("fractionDigits"))
               ? std::int16_t(std::clamp<qint64>(currency_->integer(QStringLiteral("fractionDigits")), 0, 10))
               : 2;
}
QBDecimal ZV5CurrencyValue::changeRate() const
{
    // A missing currency or rate counts as one, which leaves a converted amount unchanged.
    return currency_ ? currency_->decimal(QStringLiteral("changeRate")).value_or(QBDecimal::one()) : QBDecimal::one();
}

// Goes from split to transaction to account to currency, starting at the transaction for anything
// that is not a split. A gap anywhere on the way gives nullptr, which ZV5CurrencyValue accepts.
const ZV5ManagedObject* ZV5DerivedValues::currency(const ZV5ManagedObject& object)
{
    const ZV5ManagedObject* transaction = object.isKindOf(QStringLiteral("AbstractTransactionSplit"))
                                              ? object.object(QStringLiteral("transaction"))
                                              : &object;
    const ZV5ManagedObject* account = transaction ? transaction->object(QStringLiteral("account")) : nullptr;
    return account ? account->object(QStringLiteral("currency")) : nullptr;
}

QBDecimal ZV5DerivedValues::amount(const ZV5ManagedObject& object)
{
    if (const auto stored = object.decimal(Amount))
        return *stored;
    if (const auto withoutTaxes = object.decimal(AmountWithoutTaxes)) {
        if (const auto rate = object.decimal(TaxesRate)) {
            const ZV5CurrencyValue currency(ZV5DerivedValues::currency(object));
            // The rate is a fraction: 100 without taxes at 0.2 gives 100 × 1.2 = 120.
            return withoutTaxes->decimalNumberByMultiplyingBy(QBDecimal::one() + *rate, &currency);
        }
        // Without a rate the net amount stands for the whole amount.
        return *withoutTaxes;
    }
    return QBDecimal::zero();
}

std::optional<QBDecimal> ZV5DerivedValues::amountWithoutTaxes(const ZV5ManagedObject& object)
{
    if (const auto stored = object.decimal(AmountWithoutTaxes))
        return stored;
    if (const auto rate = object.decimal(TaxesRate)) {
        const ZV5CurrencyValue currency(ZV5DerivedValues::currency(object));
        // The reverse of amount(): 120 at a rate of 0.2 gives 120 / 1.2 = 100.
        return amount(object).decimalNumberByDividingBy(QBDecimal::one() + *rate, &currency);
    }
    return std::nullopt;
}

std::optional<QBDecimal> ZV5DerivedValues::taxesRate(const ZV5ManagedObject& object)
{
    if (const auto stored = object.decimal(TaxesRate))
        return stored;
    const auto withoutTaxes = object.decimal(AmountWithoutTaxes);
    // A zero net amount would be the divisor below, so no rate can be derived from it.
    if (!withoutTaxes || withoutTaxes->isZero())
        return std::nullopt;
    // 120 with taxes and 100 without give 120 / 100 - 1 = 0.2.
    if (const auto stored = object.decimal(Amount))
        return *stored / *withoutTaxes - QBDecimal::one();
    // With the net amount alone stored, amount() returns that same figure, and a rate of zero
    // agrees with it.
    return QBDecimal::zero();
}

QString ZV5DerivedValues::project(const ZV5ManagedObject& transaction)
{
    const QList<ZV5ManagedObject*>& splits = transaction.objects(QStringLiteral("splits"));
    if (splits.isEmpty())
        return QString();
    const QString first = splits.first()->text(QStringLiteral("project"));
    // A split without a project counts as different: one split with "House" and one with none give
    // empty text.
    for (const ZV5ManagedObject* split : splits)
        if (split->text(QStringLiteral("project")) != first)
            return QString();
    return first;
}

QColor ZV5DerivedValues::highlightColor(const ZV5ManagedObject& transaction)
{
    const QString text = transaction.text(QStringLiteral("highlightColorData"));
    return text.isEmpty() ? QColor() : QB::colorWithComponents(text);
}

std::optional<QBDecimal> ZV5DerivedValues::ownerRatio(const ZV5ManagedObject& owner)
{
    if (const auto stored = owner.decimal(QStringLiteral("ratio")))
        return stored;
    const ZV5ManagedObject* split = owner.object(QStringLiteral("split"));
    const QBDecimal splitAmount = split ? amount(*split) : QBDecimal::zero();
    // Covers a missing split as well as a zero amount, neither of which can be divided by.
    if (splitAmount.isZero())
        return std::nullopt;
    // An owner amount of 30 in a split of 120 gives 0.25. With neither ratio nor amount stored,
    // the owner holds the whole split.
    if (const auto ownerAmount = owner.decimal(Amount))
        return *ownerAmount / splitAmount;
    return QBDecimal::one();
}

std::optional<QBDecimal> ZV5DerivedValues::ownerAmount(const ZV5ManagedObject& owner)
{
    if (const auto stored = owner.decimal(Amount))
        return stored;
    const auto ratio = owner.decimal(QStringLiteral("ratio"));
    const ZV5ManagedObject* split = owner.object(QStringLiteral("split"));
    // With neither amount nor ratio stored there is no result here, although ownerRatio() may
    // answer one.
    if (!ratio || !split)
        return std::nullopt;
    const ZV5CurrencyValue currency(ZV5DerivedValues::currency(*split));
    // A ratio of 0.25 on a split of 120 gives 30.
    return amount(*split).decimalNumberByMultiplyingBy(*ratio, &currency);
}

QImage ZV5DerivedValues::icon(const ZV5ManagedObject& object)
{
    const QByteArray data = object.bytes(QStringLiteral("iconData"));
    if (data.isEmpty())
        return QImage();
    return QB::imageWithData(data, object.isKindOf(QStringLiteral("Category")) ? 2 : 1);
}

QColor ZV5DerivedValues::color(const ZV5ManagedObject& object)
{
    const QString text = object.text(QStringLiteral("colorData"));
    return text.isEmpty() ? QColor() : QB::colorWithComponents(text);
}

ZV5ManagedObject* ZV5DerivedValues::loanSplit(const ZV5ManagedObject& loanInfo, int position, const ZV5ManagedObject* schedule)
{
    if (!schedule)
        schedule = loanInfo.object(QStringLiteral("linkedTransaction"));
    if (!schedule)
        return nullptr;
    const QList<ZV5ManagedObject*>& splits = schedule->objects(QStringLiteral("splits"));
    // The size and range are tested before the list is indexed, so any position may be passed.
    return splits.size() == 3 && position >= 0 && position < 3 ? splits[position] : nullptr;
}

QVariantMap ZV5DerivedValues::filtersBarValues(const ZV5ManagedObject& data)
{
    QVariantMap values = data.value(QStringLiteral("values")).toMap();
    // The day is taken in UTC: 23:30 on 5 March 2024 at two hours behind UTC becomes "2024-03-06".
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key().endsWith(QLatin1String("Date")) && it.value().typeId() == QMetaType::QDateTime)
            it.value() = it.value().toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd"));
    return values;
}

void ZV5DerivedValues::setFiltersBarValues(ZV5ManagedObject& data, const QVariantMap& values)
{
    QVariantMap stored = values;
    // Midnight UTC makes the round trip exact: "2024-03-05" comes back from filtersBarValues() as
    // the same day. Text that does not parse becomes an invalid date.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (it.key().endsWith(QLatin1String("Date")) && it.value().typeId() == QMetaType::QString)
            it.value() = QDateTime(QDate::fromString(it.value().toString(), QStringLiteral("yyyy-MM-dd")), QTime(0, 0), Qt::UTC);
    data.setValue(QStringLiteral("values"), stored);
}
