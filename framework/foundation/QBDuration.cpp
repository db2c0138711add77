/*
 * Turns a unit and a count into date arithmetic, an ordering, display text and an archive map.
 * Date steps go through addToDate, which checks the amount before it reaches the calendar.
 * numberOfPeriodsBetweenDate calls it repeatedly and uses approximateLengthInDays to skip most of
 * a long walk, which works only while that length is never shorter than the real one. A unit
 * outside the enum is caught by a guard or a switch default before it can select anything.
 */
#include "foundation/QBDuration.h"

#include "foundation/QBCalendar.h"

#include "platform/QBLocalizedString.h"

#include <QHash>

#include <limits>

QBDateComponents QBDuration::components() const
{
    QBDateComponents c;
    switch (unit_) {
    case Day: c.day = numberOfUnits_; break;
    case Week: c.weekOfYear = numberOfUnits_; break;
    case Month: c.month = numberOfUnits_; break;
    case Year: c.year = numberOfUnits_; break;
    default: break;
    }
    return c;
}

QDateTime QBDuration::addToDate(const QDateTime& date, qint64 count) const
{
    if (!date.isValid())
        return {};
    if (!isKnownUnit())
        return date;
    qint64 amount = 0;
    // The product is checked in 64 bits before it is narrowed, so a huge count gives an invalid
    // date and not a wrapped one.
    if (__builtin_mul_overflow(numberOfUnits_, count, &amount))
        return {};
    // The calendar takes days, not weeks: 2 weeks with a count of -3 is -6 weeks, passed on as -42
    // days.
    if (unit_ == Week && __builtin_mul_overflow(amount, qint64(7), &amount))
        return {};
    // The calendar works with 32-bit amounts; anything larger is far beyond any calendar.
    if (amount > std::numeric_limits<int>::max() || amount < std::numeric_limits<int>::min())
        return {};
    const int n = static_cast<int>(amount);
    const QBCalendar& calendar = QBCalendar::threadSafeCalendar();
    switch (unit_) {
    case Day:
    case Week: return calendar.dateByAdding(date, 0, 0, n);
    case Month: return calendar.dateByAdding(date, 0, n, 0);
    case Year: return calendar.dateByAdding(date, n, 0, 0);
    default: return date;
    }
}

qint64 QBDuration::numberOfPeriodsBetweenDate(const QDateTime& a, const QDateTime& b, bool includingRemainingDays) const
{
    if (!isValid() || !isKnownUnit() || !a.isValid() || !b.isValid() || a == b)
        return 0;
    const qint64 s = a < b ? 1 : -1;
    // Start from a count that certainly stays on a's side of b: at most 366 days per year, 31 per
    // month, 7 per week, and a day short of a full day for daylight-saving changes. The steps
    // after it are those of counting one by one from a.
    const qint64 longest = approximateLengthInDays();
    const qint64 days = std::abs(a.msecsTo(b)) / 86400000;
    // Since longest overestimates, the quotient underestimates. From 1 January 2020 to 1 January
    // 2024 in months: 1461 days / 31 = 47, less 2 is 45, and the loop tries 46, 47 and 48, which
    // hits b. A shorter perUnit value could start the walk beyond b and give too high a count.
    qint64 n = longest > 0 ? std::max<qint64>(0, days / longest - 2) * s : 0;
    QDateTime c;
    while (true) {
        n += s;
        // Each candidate is computed from a, not from the previous one, so a day clamped in a
        // short month does not affect later steps.
        c = addToDate(a, n);
        if (!c.isValid())
            return n - s; // beyond the calendar: the whole periods that fit
        const bool stillBefore = s > 0 ? c < b : c > b;
        if (!stillBefore)
            break;
    }
    // Here n is the first count that reaches or passes b. From 1 January to 15 March in months, n
    // is 3 (1 April): the answer is 3 with the remaining days and 2 without. An exact hit needs no
    // correction.
    if (c == b || includingRemainingDays)
        return n;
    return n - s;
}

qint64 QBDuration::approximateLengthInDays() const
{
    qint64 perUnit = 0;
    switch (unit_) {
    case Day: perUnit = 1; break;
    case Week: perUnit = 7; break;
    case Month: perUnit = 31; break;
    case Year: perUnit = 366; break;
    default: return 0;
    }
    qint64 length = 0;
    // Saturates by sign on overflow, so compare still puts huge durations at the proper end.
    if (__builtin_mul_overflow(numberOfUnits_, perUnit, &length))
        return numberOfUnits_ > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return length;
}

int QBDuration::compare(const QBDuration& other) const
{
    const qint64 a = approximateLengthInDays(), b = other.approximateLengthInDays();
    // A result of 0 does not mean equal by operator==: 7 days and 1 week both have length 7 but
    // differ in unit.
    return a < b ? -1 : (a > b ? 1 : 0);
}

QString QBDuration::description() const
{
    static const char* const singular[] = {"DurationDay", "DurationWeek", "DurationMonth", "DurationYear"};
    static const char* const plural[] = {"DurationDays", "DurationWeeks", "DurationMonths", "DurationYears"};
    if (!isKnownUnit())
        return {};
    // The unit is the array index, so the check above must come first and both arrays must follow
    // the enum's order. Zero and negative counts take the singular.
    const char* key = numberOfUnits_ < 2 ? singular[unit_] : plural[unit_];
    return QStringLiteral("%1 %2").arg(numberOfUnits_).arg(QBFrameworkLocalizedString(QString::fromLatin1(key)));
}

void QBDuration::encodeWithCoder(QVariantMap& coder) const
{
    // An unknown unit is written as it is and survives a round trip; only its components map is
    // empty.
    coder.insert(QStringLiteral("unit"), static_cast<qint64>(unit_));
    coder.insert(QStringLiteral("numberOfUnits"), numberOfUnits_);
    QVariantMap components;
    const QBDateComponents c = this->components();
    if (c.day)
        components.insert(QStringLiteral("day"), *c.day);
    if (c.weekOfYear)
        components.insert(QStringLiteral("weekOfYear"), *c.weekOfYear);
    if (c.month)
        components.insert(QStringLiteral("month"), *c.month);
    if (c.year)
        components.insert(QStringLiteral("year"), *c.year);
    coder.insert(QStringLiteral("components"), components);
}

QBDuration QBDuration::initWithCoder(const QVariantMap& coder)
{
    const QVariant unit = coder.value(QStringLiteral("unit"));
    const QVariant number = coder.value(QStringLiteral("numberOfUnits"));
    if (unit.isValid() && number.isValid()) {
        const qint64 u = unit.toLongLong();
        // An out-of-range unit becomes the lowest value, which is unknown. A plain cast could turn
        // it into a real one: 4294967297 would become 1, a week.
        const std::int32_t unit32 = u > std::numeric_limits<std::int32_t>::max() || u < std::numeric_limits<std::int32_t>::min()
                                        ? std::numeric_limits<std::int32_t>::min()
                                        : static_cast<std::int32_t>(u);
        return QBDuration(unit32, number.toLongLong());
    }
    const QVariantMap components = coder.value(QStringLiteral("components")).toMap();
    const struct {
        const char* key;
        Unit unit;
    } fields[] = {{"day", Day}, {"weekOfYear", Week}, {"month", Month}, {"year", Year}};
    // Without the unit and number pair, the first non-zero field in this order wins and the others
    // are ignored; if there is none, the result is 0 days.
    for (const auto& field : fields) {
        const qint64 value = components.value(QString::fromLatin1(field.key)).toLongLong();
        if (value != 0)
            return QBDuration(field.unit, value);
    }
    return {};
}

std::size_t QBDuration::hashValue() const
{
    // Hashes the same two fields that operator== compares, so equal durations have equal hashes.
    return qHashMulti(0, unit_, numberOfUnits_);
}
