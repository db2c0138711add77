#pragma once

#include "foundation/QBFormatter.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

// Formats and reads dates in the locale's styles or in a pattern, in the calendar's time zone.
// Patterns use the Unicode date field symbols ("dd.MM.y", "MMM d, y", "EEEE", "HH:mm").
//
// Reading is lenient: besides the locale's own date texts it accepts a run of digits typed in
// the order of the pattern's day, month and year (5 = the 5th of this month, 0503 = 5 March,
// 050312 or 05032012 = 5 March 2012). A year read with two digits is in the 2000s.
//
// Instances are not shared between threads: the class operations use per-thread cached instances.
class QBDateFormatter : public QBFormatter {
public:
    enum Style { NoStyle = 0, ShortStyle = 1, MediumStyle = 2, LongStyle = 3, FullStyle = 4 };

    QBDateFormatter(); // short date style, no time style

    static QString formatDate(const QDateTime& date, Style dateStyle);
    static QString formatDate(const QDateTime& date, Style dateStyle, Style timeStyle);
    static QString formatDate(const QDateTime& date, const QString& dateFormat);
    // With the pattern the locale prefers for the template's fields ("MMMy" -> "MMM y" in English).
    static QString formatDateWithLocalizedDateFormatFromTemplate(const QDateTime& date, const QString& dateTemplate);
    // The date read leniently, or none (also for the empty text).
    static std::optional<QDateTime> parseString(const QString& text, Style dateStyle, Style timeStyle = NoStyle,
                                                const std::optional<QLocale>& locale = std::nullopt);
    static std::optional<QDateTime> parseString(const QString& text, const QString& dateFormat,
                                                const std::optional<QLocale>& locale = std::nullopt);

    // QBFormatter: dates (QDateTime) only; a parsed value is a QDateTime in UTC.
    QString stringForObjectValue(const QVariant& value) const override;
    bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription = nullptr) const override;
    // The lenient rule: true on success (the empty text succeeds with no date).
    bool getObjectValue(std::optional<QDateTime>* value, const QString& text) const;

    QString stringFromDate(const QDateTime& date) const;
    // Only the locale texts of the pattern, without the digit runs.
    std::optional<QDateTime> dateFromString(const QString& text) const;

    Style dateStyle() const { return dateStyle_; }
    Style timeStyle() const { return timeStyle_; }
    void setDateStyle(Style style);
    void setTimeStyle(Style style);
    // The pattern in use: the one set, else the locale's pattern for the styles.
    QString dateFormat() const;
    // Sets a pattern; an empty one returns to the styles.
    void setDateFormat(const QString& pattern);
    void setLocalizedDateFormatFromTemplate(const QString& dateTemplate);

    QLocale locale() const { return locale_ ? *locale_ : QLocale(); }
    void setLocale(const std::optional<QLocale>& locale) { locale_ = locale; }

    // Texts of a pattern made of two-digit days and months, four-digit years and
    // separators ("yyyyMMdd", "MM/dd/yyyy") are read without the locale's parser,
    // with the same results; tests turn that off in the calling thread to compare.
    static void setNumericPatternsReadDirectly(bool direct);
    // The date of a text in the shape of a numeric pattern, or none when the
    // general reading must decide. Where it answers, getObjectValue answers the same.
    std::optional<QDateTime> numericPatternDate(QStringView text) const;
    // For a compact numeric pattern ("yyyyMMdd"), the number of leading characters
    // numericPatternDate reads of any text at least that long (OFX dates carry a time
    // and a zone after them): texts that share them share its answer. 0 for other patterns.
    qsizetype numericPatternPrefixLength() const;

private:
    // The date of the leading digits of a longer text, for a numeric-only format.
    bool readLeadingDigits(std::optional<QDateTime>* value, const QString& text) const;
    Style dateStyle_ = ShortStyle;
    Style timeStyle_ = NoStyle;
    QString pattern_;
    std::optional<QLocale> locale_;
};
