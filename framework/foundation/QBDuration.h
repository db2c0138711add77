#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <optional>

// Calendar amounts with any of four fields set.
struct QBDateComponents {
    std::optional<qint64> day;
    std::optional<qint64> weekOfYear;
    std::optional<qint64> month;
    std::optional<qint64> year;

    bool isEmpty() const { return !day && !weekOfYear && !month && !year; }
    friend bool operator==(const QBDateComponents&, const QBDateComponents&) = default;
};

// A whole number of one calendar unit: n days, weeks, months or years.
//
// Units outside 0-3 (as a damaged or hostile document may hold) are kept but act as nothing:
// no components, a zero approximate length, no description; adding one leaves a date unchanged
// and counting periods with one answers 0 at once.
class QBDuration {
public:
    enum Unit : std::int32_t { Day = 0, Week = 1, Month = 2, Year = 3 };

    QBDuration() = default; // 0 days
    QBDuration(std::int32_t unit, qint64 numberOfUnits) : unit_(unit), numberOfUnits_(numberOfUnits) {}

    static QBDuration durationWithDays(qint64 n) { return {Day, n}; }
    static QBDuration durationWithWeeks(qint64 n) { return {Week, n}; }
    static QBDuration durationWithMonths(qint64 n) { return {Month, n}; }
    static QBDuration durationWithYears(qint64 n) { return {Year, n}; }

    std::int32_t unit() const { return unit_; }
    void setUnit(std::int32_t unit) { unit_ = unit; }
    qint64 numberOfUnits() const { return numberOfUnits_; }
    void setNumberOfUnits(qint64 n) { numberOfUnits_ = n; }

    qint64 days() const { return unit_ == Day ? numberOfUnits_ : 0; }
    qint64 weeks() const { return unit_ == Week ? numberOfUnits_ : 0; }
    qint64 months() const { return unit_ == Month ? numberOfUnits_ : 0; }
    qint64 years() const { return unit_ == Year ? numberOfUnits_ : 0; }
    bool isKnownUnit() const { return unit_ >= Day && unit_ <= Year; }

    // numberOfUnits > 0.
    bool isValid() const { return numberOfUnits_ > 0; }
    QBDateComponents components() const;

    // The date moved by count times the duration with the calendar (the day of month kept where
    // it can, clamped to a shorter month's last day); a negative count moves back. An invalid
    // QDateTime when the amount does not fit the calendar.
    QDateTime addToDate(const QDateTime& date, qint64 count) const;
    // Signed number of whole durations from a to b; with includingRemainingDays a started
    // period counts too. 0 for an invalid duration, an unknown unit or equal instants.
    qint64 numberOfPeriodsBetweenDate(const QDateTime& a, const QDateTime& b, bool includingRemainingDays) const;

    // years x 366 + months x 31 + weeks x 7 + days.
    qint64 approximateLengthInDays() const;
    // -1, 0 or 1 by the approximate lengths.
    int compare(const QBDuration& other) const;

    // "3 months", with the unit name from the framework's strings ("DurationMonths"); empty for an
    // unknown unit.
    QString description() const;

    // Archive form: "unit", "numberOfUnits" and, for older readers, "components" (a map with the
    // keys "day", "weekOfYear", "month", "year").
    void encodeWithCoder(QVariantMap& coder) const;
    static QBDuration initWithCoder(const QVariantMap& coder);

    std::size_t hashValue() const;
    friend bool operator==(const QBDuration& a, const QBDuration& b)
    {
        return a.unit_ == b.unit_ && a.numberOfUnits_ == b.numberOfUnits_;
    }

private:
    std::int32_t unit_ = Day;
    qint64 numberOfUnits_ = 0;
};

inline std::size_t qHash(const QBDuration& duration, std::size_t seed = 0) noexcept
{
    return duration.hashValue() ^ seed;
}

Q_DECLARE_METATYPE(QBDuration)
