/*
 * Adjusts one object in place, in four steps that test its entity or attributes and leave the
 * object alone when they do not apply, so any object of a store can be passed in. Some steps look
 * beyond the object itself: the investment step follows the link to its transaction. Relationships
 * must therefore be resolved before normalize runs. Values are read and written through the
 * object's named accessors, where null stands for absent.
 */
#include "legacy/ZV5FetchNormalization.h"

#include "legacy/ZV5DerivedValues.h"
#include "legacy/ZV5ManagedObjectContext.h"
#include "legacy/ZV5ValueTransformer.h"

#include "foundation/QBCalendar.h"
#include "foundation/QBDateExtensions.h"

#include <QUrl>

namespace {

// The kinds with two dates or a differently named one are tested first; another entity with a
// timeZoneName falls back to its date attribute.
QStringList dateKeys(const ZV5ManagedObject& object)
{
    if (object.isKindOf(QStringLiteral("AbstractTransaction")))
        return {QStringLiteral("date"), QStringLiteral("valueDate")};
    if (object.isKindOf(QStringLiteral("BudgetItem")) || object.isKindOf(QStringLiteral("BudgetItemPeriod")))
        return {QStringLiteral("startDate"), QStringLiteral("endDate")};
    if (object.isKindOf(QStringLiteral("Report")))
        return {QStringLiteral("startDate")};
    if (object.entity()->attribute(QStringLiteral("timeZoneName")))
        return {QStringLiteral("date")};
    return {};
}

QString currentZoneName()
{
    // The calendar's zone wins; the system zone stands in when the calendar has none.
    const std::optional<QTimeZone> zone = QBCalendar::threadSafeCalendar().timeZone();
    return QString::fromUtf8((zone ? *zone : QTimeZone::systemTimeZone()).id());
}

} // namespace

void ZV5FetchNormalization::normalize(ZV5ManagedObject& object) const
{
    normalizeDates(object);
    roundAmounts(object);
    normalizeInvestment(object);
    normalizeMappedValues(object);
}

void ZV5FetchNormalization::normalizeDates(ZV5ManagedObject& object) const
{
    // A bank statement returns here, so its date is cut to the day without a zone conversion.
    if (object.isKindOf(QStringLiteral("BankStatement"))) {
        if (object.hasValue(QStringLiteral("date")))
            object.setValue(QStringLiteral("date"), QB::startOfDay(object.date(QStringLiteral("date"))));
        return;
    }
    if (!object.entity()->attribute(QStringLiteral("timeZoneName")))
        return;
    const QString zone = currentZoneName();
    const QString stored = object.text(QStringLiteral("timeZoneName"));
    const QStringList keys = dateKeys(object);
    // The conversion must come before the cut to the start of the day below, which would otherwise
    // pick the day before the stored zone was taken into account. Storing the current zone's name
    // afterwards keeps a second run from shifting the dates again.
    if (!stored.isEmpty() && stored != zone) {
        for (const QString& key : keys)
            if (object.hasValue(key))
                object.setValue(key, QB::updateFromTimeZoneWithName(object.date(key), stored));
        object.setValue(QStringLiteral("timeZoneName"), zone);
    }
    for (const QString& key : keys)
        if (object.hasValue(key))
            object.setValue(key, QB::startOfDay(object.date(key)));
}

void ZV5FetchNormalization::roundAmounts(ZV5ManagedObject& object) const
{
    if (!object.isKindOf(QStringLiteral("AbstractTransaction")) && !object.isKindOf(QStringLiteral("AbstractTransactionSplit")))
        return;
    const ZV5CurrencyValue currency(ZV5DerivedValues::currency(object));
    // A missing or NaN amount yields no decimal and stays as it is.
    for (const QString key : {QStringLiteral("amount"), QStringLiteral("amountWithoutTaxes")})
        if (const auto value = object.decimal(key))
            object.setDecimal(key, value->decimalNumberByRoundingAccordingToBehavior(currency.behavior()));
}

void ZV5FetchNormalization::normalizeInvestment(ZV5ManagedObject& object) const
{
    if (!object.isKindOf(QStringLiteral("InvestmentTransactionInfo")))
        return;
    const QString type = QStringLiteral("type");
    const QVariant stored = object.value(type);
    if (stored.canConvert<ZV5Constant>() && stored.value<ZV5Constant>().name == QLatin1String("MoveTransaction")) {
        const ZV5ManagedObject* transaction = object.object(QStringLiteral("transaction"));
        // An investment without a transaction counts as one with a zero amount.
        const bool zero = !transaction || ZV5DerivedValues::amount(*transaction).isZero();
        const auto sharesIn = object.decimal(QStringLiteral("sharesIn"));
        // With a zero amount the shares decide: sharesIn of 5 gives AddTransaction with value 2,
        // while sharesIn of zero or none gives RemoveTransaction with value 3. With any other
        // amount the type is cleared.
        if (zero) {
            const bool add = sharesIn && !sharesIn->isZero();
            const ZV5Constant constant{QStringLiteral("ZVInvestmentTransactionType"),
                                       add ? QStringLiteral("AddTransaction") : QStringLiteral("RemoveTransaction"), add ? 2 : 3};
            object.setValue(type, QVariant::fromValue(constant));
        } else {
            object.setValue(type, QVariant());
        }
    }
    const auto sharesIn = object.decimal(QStringLiteral("sharesIn"));
    const auto sharesOut = object.decimal(QStringLiteral("sharesOut"));
    // With both counts the difference is stored without its sign: 4 in and 10 out give 6 shares.
    // With one count that one is taken, and with neither the existing shares stay.
    if (sharesIn && sharesOut)
        object.setDecimal(QStringLiteral("shares"), (*sharesIn - *sharesOut).absoluteDecimalNumber());
    else if (sharesIn || sharesOut)
        object.setDecimal(QStringLiteral("shares"), sharesIn ? sharesIn : sharesOut);
    // The two counts are cleared last, because the type and the shares above are derived from
    // them.
    object.setValue(QStringLiteral("sharesIn"), QVariant());
    object.setValue(QStringLiteral("sharesOut"), QVariant());
}

void ZV5FetchNormalization::normalizeMappedValues(ZV5ManagedObject& object) const
{
    if (!object.isKindOf(QStringLiteral("ImportPlugin")) || !object.hasValue(QStringLiteral("mappedValues")))
        return;
    QVariantMap values;
    const QVariantMap stored = object.value(QStringLiteral("mappedValues")).toMap();
    // URL entries are dropped, a constant is reduced to its name, and other values are copied
    // unchanged.
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.value().typeId() == QMetaType::QUrl)
            continue;
        values.insert(it.key(), it.value().canConvert<ZV5Constant>() && it.value().typeId() == qMetaTypeId<ZV5Constant>()
                                    ? QVariant(it.value().value<ZV5Constant>().name)
                                    : it.value());
    }
    object.setValue(QStringLiteral("mappedValues"), values);
    (void)context_;
}
