#pragma once

#include <QDateTime>
#include <QStringList>

#include <optional>

#include "foundation/QBDuration.h"
#include "rules/QBParameter.h"

// A date operand, absolute or relative to the moment it is read: `type`
// "value" holds `date`; any other type names a date boundary of "now"
// ("startOfMonth" ...), optionally moved by `duration` forwards ("plus") or
// backwards ("minus"). Kept in "dateType", "date" (a calendar day),
// "dateOperator", "dateDuration" and "dateDurationUnit".
class QBDateParameter : public QBParameter {
    QB_RUNTIME_CLASS(QBDateParameter)
public:
    // "value", "startOfDay", "startOfWeek", "endOfWeek", "startOfMonth",
    // "endOfMonth", "startOfYear", "endOfYear".
    static const QStringList& types();
    // "plus", "minus".
    static const QStringList& operators();

    QBDateParameter();

    const QString& type() const { return type_; }
    void setType(const QString& type);
    const QDateTime& date() const { return date_; }
    void setDate(const QDateTime& date);
    const QString& dateOperator() const { return operator_; }
    void setOperator(const QString& dateOperator);
    const std::optional<QBDuration>& duration() const { return duration_; }
    void setDuration(const std::optional<QBDuration>& duration);
    // The duration as the property "duration" holds it (none: an invalid variant).
    QVariant durationValue() const;
    void setDurationValue(const QVariant& value);

    // Computed at each read (never cached): the date for "value"; otherwise the
    // boundary of now, moved by the duration for "plus" and "minus". A type
    // outside types() has no anchor and gives none.
    QVariant value() const override;
    // Makes the parameter absolute ("value") holding the date.
    void setValue(const QVariant& value) override;

    // The short date for "value"; otherwise the type's text, then the
    // operator's and the duration's when there is a duration.
    QString description() const override;

private:
    QString type_;
    QDateTime date_;
    QString operator_;
    std::optional<QBDuration> duration_;
};
