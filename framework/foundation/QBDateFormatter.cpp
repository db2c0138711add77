/*
 * Turns instants into text and lenient text back into instants, using Unicode date patterns that
 * are translated to Qt's format syntax before QLocale does the work. A pattern is either set
 * directly or resolved by ICU from two styles and the locale. Reading goes through getObjectValue,
 * which tries the direct numeric reader, then QLocale with variants of the format, then digit runs
 * in the pattern's field order or the leading digits of a longer text. The static operations other
 * than the template one share cached formatters per thread, so they must put the settings in place
 * before each use.
 */
#include "foundation/QBDateFormatter.h"

#include "foundation/QBCalendar.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBStringExtensions.h"

#include <QHash>

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <memory>

namespace {

// UChar and QChar are both 16-bit UTF-16 units, so the cast only relabels the buffer. The QString
// copies the text, which lets callers pass a stack buffer.
QString fromICU(const UChar* text, int32_t length)
{
    return QString(reinterpret_cast<const QChar*>(text), length);
}

// The mapping is spelled out because ICU numbers its styles from full down to short, the reverse
// of Style; a cast would pick the wrong one.
UDateFormatStyle icuStyle(QBDateFormatter::Style style)
{
    switch (style) {
    case QBDateFormatter::NoStyle: return UDAT_NONE;
    case QBDateFormatter::ShortStyle: return UDAT_SHORT;
    case QBDateFormatter::MediumStyle: return UDAT_MEDIUM;
    case QBDateFormatter::LongStyle: return UDAT_LONG;
    case QBDateFormatter::FullStyle: return UDAT_FULL;
    }
    return UDAT_NONE;
}

// The locale's pattern for a pair of styles, from ICU's locale data.
QString stylePattern(QBDateFormatter::Style dateStyle, QBDateFormatter::Style timeStyle, const QLocale& locale)
{
    thread_local QHash<QString, QString> cache;
    // The key holds what the pattern depends on: the locale's name and both styles, as in
    // "de_DE/1/0" for a short date without a time.
    const QString key = locale.name() + u'/' + QString::number(dateStyle) + u'/' + QString::number(timeStyle);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    QString pattern;
    // Two NoStyles leave the pattern empty, and dateFromString answers none for an empty pattern.
    if (dateStyle != QBDateFormatter::NoStyle || timeStyle != QBDateFormatter::NoStyle) {
        UErrorCode status = U_ZERO_ERROR;
        const QByteArray localeName = locale.name().toLatin1();
        const UChar utc[] = {u'U', u'T', u'C'};
        // ICU takes the time style before the date style. The formatter is opened only to read its
        // pattern, so the UTC zone does not influence the result.
        UDateFormat* format = udat_open(icuStyle(timeStyle), icuStyle(dateStyle), localeName.constData(), utc, 3, nullptr, 0, &status);
        if (U_SUCCESS(status) && format) {
            UChar buffer[256];
            // A pattern longer than 256 units sets an error status, so it is dropped rather than
            // cut and the fallback below replaces it.
            const int32_t length = udat_toPattern(format, false, buffer, 256, &status);
            if (U_SUCCESS(status))
                pattern = fromICU(buffer, std::min<int32_t>(length, 256));
        }
        if (format)
            udat_close(format);
        if (pattern.isEmpty())
            pattern = QStringLiteral("y-MM-dd");
    }
    cache.insert(key, pattern);
    return pattern;
}

// Opens a generator on each call and caches nothing, unlike stylePattern. When ICU fails, the
// skeleton itself is the answer, so the requested fields are still there.
QString bestPattern(const QString& skeleton, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray localeName = locale.name().toLatin1();
    UDateTimePatternGenerator* generator = udatpg_open(localeName.constData(), &status);
    QString pattern = skeleton;
    if (U_SUCCESS(status) && generator) {
        UChar buffer[256];
        const int32_t length = udatpg_getBestPattern(generator, reinterpret_cast<const UChar*>(skeleton.utf16()),
                                                     static_cast<int32_t>(skeleton.size()), buffer, 256, &status);
        if (U_SUCCESS(status) && length > 0)
            pattern = fromICU(buffer, std::min<int32_t>(length, 256));
    }
    if (generator)
        udatpg_close(generator);
    return pattern;
}

// Walks the fields of a Unicode pattern: letter runs outside quotes.
template <typename Visit>
void forEachField(const QString& pattern, Visit visit)
{
    // The visits cover the pattern from left to right without gaps, so a visitor can rebuild the
    // text from positions and lengths. "d 'de' MMM" gives d at 0, a space at 1, a quoted run of
    // length 4 at 2, a space at 6 and M of length 3 at 7.
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < n && pattern[j] != u'\'')
                ++j;
            // A quoted run is reported with its quotes, so letters inside it are not taken for
            // fields. Without a closing quote it extends to the end, and the min keeps its length
            // within the pattern.
            visit(QChar(u'\''), std::min(j + 1, n) - i, i);
            i = j + 1;
            continue;
        }
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            qsizetype j = i;
            while (j < n && pattern[j] == c)
                ++j;
            visit(c, j - i, i);
            i = j;
            continue;
        }
        visit(QChar(u'\0'), 1, i);
        ++i;
    }
}

// The Qt forms of one Unicode pattern. In dateFromString, hasTime chooses between reading a date
// with time and a date alone, and the two year flags decide which other year width is tried as
// well.
struct QtPattern {
    QString format;
    QString lenientFormat; // numeric day, month and hour fields that take one or two digits
    bool hasTime = false;
    bool twoDigitYear = false;
    bool fourDigitYear = false;
};

// The Unicode pattern in Qt's format syntax. Qt has no single "y" (full year), no era and no
// stand-alone forms; those map to their nearest Qt forms.
QtPattern toQtPattern(const QString& pattern)
{
    QtPattern out;
    forEachField(pattern, [&](QChar letter, qsizetype length, qsizetype position) {
        if (letter == u'\'') {
            out.format += pattern.mid(position, length);
            return;
        }
        if (letter == u'\0') {
            out.format += pattern[position];
            return;
        }
        const int n = static_cast<int>(length);
        switch (letter.unicode()) {
        case u'y':
        case u'Y':
        case u'u':
        case u'r':
            // Only a run of exactly two letters is a short year; any other length becomes "yyyy",
            // so "dd.MM.y" turns into "dd.MM.yyyy".
            if (n == 2) {
                out.format += QStringLiteral("yy");
                out.twoDigitYear = true;
            } else {
                out.format += QStringLiteral("yyyy");
                out.fourDigitYear = true;
            }
            break;
        case u'M':
        case u'L':
            // Qt has no month form beyond four letters, so a narrow "MMMMM" comes out as the full
            // name.
            out.format += QString(std::min(n, 4), u'M');
            break;
        case u'd':
            out.format += QString(std::min(n, 2), u'd');
            break;
        case u'E':
        case u'c':
        case u'e':
            out.format += n >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        case u'h':
        case u'K':
            out.format += QString(std::min(n, 2), u'h');
            out.hasTime = true;
            break;
        case u'H':
        case u'k':
            out.format += QString(std::min(n, 2), u'H');
            out.hasTime = true;
            break;
        case u'm':
            out.format += QString(std::min(n, 2), u'm');
            out.hasTime = true;
            break;
        case u's':
            out.format += QString(std::min(n, 2), u's');
            out.hasTime = true;
            break;
        case u'S':
            out.format += QStringLiteral("zzz");
            out.hasTime = true;
            break;
        case u'a':
        case u'b':
        case u'B':
            out.format += QStringLiteral("AP");
            out.hasTime = true;
            break;
        case u'z':
        case u'Z':
        case u'v':
        case u'V':
        case u'O':
        case u'X':
        case u'x':
            out.format += u't';
            break;
        default:
            break; // era and other fields Qt cannot show
        }
    });
    // A dropped field can leave doubled or trailing spaces behind.
    out.format = out.format.trimmed();
    // Only two-letter day, month and hour fields shrink: "dd.MM.yy" becomes "d.M.yy", while "MMM",
    // minutes, seconds and quoted text are copied as they are.
    forEachField(out.format, [&](QChar letter, qsizetype length, qsizetype position) {
        if ((letter == u'd' || letter == u'M' || letter == u'h' || letter == u'H') && length == 2)
            out.lenientFormat += letter;
        else
            out.lenientFormat += out.format.mid(position, length);
    });
    return out;
}

// Returns a copy, so the caller's pattern stays valid when a later insertion moves the entries of
// the cache.
QtPattern cachedQtPattern(const QString& pattern)
{
    thread_local QHash<QString, QtPattern> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, toQtPattern(pattern));
    return *it;
}

// Position of the first field of that letter, or a position after all others when missing.
qsizetype fieldPosition(const QString& pattern, QChar letter)
{
    // One past the size sorts after any real position: in "MM/y" a missing day gets 5, behind the
    // month at 0. getObjectValue computes the same number to recognise a missing field, so the two
    // must change together.
    qsizetype found = pattern.size() + 1;
    forEachField(pattern, [&](QChar c, qsizetype, qsizetype position) {
        if (c == letter && found > pattern.size())
            found = position;
    });
    return found;
}

// Only '0' to '9' count; digits of other scripts and the empty text give false.
bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// Where the fields of a numeric Qt format sit: "dd", "MM" and "yyyy" once each
// between the separators "-", "/" and ".", nothing else.
struct NumericLayout {
    bool numeric = false;
    bool compact = false; // no separators
    qsizetype length = 0;
    // Offsets into the format that serve equally as offsets into the text, because each field is
    // exactly as wide as its digits; -1 means not found.
    qsizetype day = -1, month = -1, year = -1;
};

// "MM/dd/yyyy" gives month 0, day 3, year 6 and length 10; "yyyyMMdd" gives year 0, month 4, day 6
// and is compact.
NumericLayout numericLayout(const QString& format)
{
    NumericLayout layout;
    qsizetype i = 0;
    const qsizetype n = format.size();
    while (i < n) {
        const QChar c = format[i];
        if (c == u'-' || c == u'/' || c == u'.') {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && format[j] == c)
            ++j;
        qsizetype* field = nullptr;
        if (c == u'd' && j - i == 2)
            field = &layout.day;
        else if (c == u'M' && j - i == 2)
            field = &layout.month;
        else if (c == u'y' && j - i == 4)
            field = &layout.year;
        // Another letter, another width or a second field of the same kind yields the default
        // layout, whose numeric is false.
        if (!field || *field >= 0)
            return {};
        *field = i;
        i = j;
    }
    layout.numeric = layout.day >= 0 && layout.month >= 0 && layout.year >= 0;
    // The three fields take 2 + 2 + 4 = 8 characters, so a numeric format of length 8 has no
    // separators. The flag means something only together with numeric.
    layout.compact = n == 8;
    layout.length = n;
    return layout;
}

// The reference points into this thread's cache; a later insertion may move the entries, so finish
// with it before asking for another format.
const NumericLayout& cachedNumericLayout(const QString& format)
{
    thread_local QHash<QString, NumericLayout> cache;
    auto it = cache.constFind(format);
    if (it == cache.constEnd())
        it = cache.insert(format, numericLayout(format));
    return *it;
}

// The number of `length` ASCII digits from `from` (a few: a year, a month, a day), or -1.
int digitsAt(QStringView text, qsizetype from, qsizetype length)
{
    // The range must lie inside the text; numericPatternDate checks the length first. A -1 then
    // fails its year test or makes its QDate invalid.
    const std::optional<quint64> number = QB::decimalDigitsValue(text.sliced(from, length));
    return number ? int(*number) : -1;
}

// Read only by numericPatternDate; when false, getObjectValue falls through to the general
// reading.
thread_local bool numericPatternsReadDirectly = true;

// Each instance is created on its first use in a thread, and the slot must be 0 to 3. Separate
// slots keep a locale given for parsing out of the formatting ones, which set none and so follow
// the default locale.
QBDateFormatter& cachedFormatter(int slot)
{
    thread_local std::unique_ptr<QBDateFormatter> instances[4];
    if (!instances[slot])
        instances[slot] = std::make_unique<QBDateFormatter>();
    return *instances[slot];
}
enum Slot { FS = 0, FF = 1, PS = 2, PF = 3 };

} // namespace

QBDateFormatter::QBDateFormatter() = default;

QString QBDateFormatter::formatDate(const QDateTime& date, Style dateStyle)
{
    return formatDate(date, dateStyle, NoStyle);
}

QString QBDateFormatter::formatDate(const QDateTime& date, Style dateStyle, Style timeStyle)
{
    QBDateFormatter& formatter = cachedFormatter(FS);
    if (formatter.dateStyle_ != dateStyle)
        formatter.setDateStyle(dateStyle);
    if (formatter.timeStyle_ != timeStyle)
        formatter.setTimeStyle(timeStyle);
    return formatter.stringFromDate(date);
}

QString QBDateFormatter::formatDate(const QDateTime& date, const QString& dateFormat)
{
    QBDateFormatter& formatter = cachedFormatter(FF);
    if (formatter.pattern_ != dateFormat)
        formatter.setDateFormat(dateFormat);
    return formatter.stringFromDate(date);
}

QString QBDateFormatter::formatDateWithLocalizedDateFormatFromTemplate(const QDateTime& date, const QString& dateTemplate)
{
    QBDateFormatter formatter;
    formatter.setLocalizedDateFormatFromTemplate(dateTemplate);
    return formatter.stringFromDate(date);
}

std::optional<QDateTime> QBDateFormatter::parseString(const QString& text, Style dateStyle, Style timeStyle,
                                                      const std::optional<QLocale>& locale)
{
    QBDateFormatter& formatter = cachedFormatter(PS);
    // The slot keeps the state of the previous call, so pattern, styles and locale are all
    // overwritten; otherwise a locale passed once would apply to later calls without one.
    formatter.pattern_.clear();
    formatter.dateStyle_ = dateStyle;
    formatter.timeStyle_ = timeStyle;
    formatter.locale_ = locale;
    std::optional<QDateTime> value;
    if (!formatter.getObjectValue(&value, text))
        return std::nullopt;
    // The empty text is read successfully but without a date, so callers get the same empty
    // optional as for a failure.
    return value;
}

std::optional<QDateTime> QBDateFormatter::parseString(const QString& text, const QString& dateFormat, const std::optional<QLocale>& locale)
{
    QBDateFormatter& formatter = cachedFormatter(PF);
    // The styles can stay as they are because a non-empty pattern overrides them; an empty one
    // falls back to this slot's short date style.
    formatter.pattern_ = dateFormat;
    formatter.locale_ = locale;
    std::optional<QDateTime> value;
    if (!formatter.getObjectValue(&value, text))
        return std::nullopt;
    return value;
}

// The pattern has to go because dateFormat prefers it to the styles; a style set after a pattern
// therefore discards it.
void QBDateFormatter::setDateStyle(Style style)
{
    dateStyle_ = style;
    pattern_.clear();
}

void QBDateFormatter::setTimeStyle(Style style)
{
    timeStyle_ = style;
    pattern_.clear();
}

// Resolved on each call, so a changed style or locale takes effect at once as long as no pattern
// is set.
QString QBDateFormatter::dateFormat() const
{
    return pattern_.isEmpty() ? stylePattern(dateStyle_, timeStyle_, locale()) : pattern_;
}

void QBDateFormatter::setDateFormat(const QString& pattern)
{
    pattern_ = pattern;
}

// The template is resolved with the locale of this moment; a later setLocale leaves the resulting
// pattern unchanged.
void QBDateFormatter::setLocalizedDateFormatFromTemplate(const QString& dateTemplate)
{
    pattern_ = bestPattern(dateTemplate, locale());
}

QString QBDateFormatter::stringForObjectValue(const QVariant& value) const
{
    if (value.metaType().id() != QMetaType::QDateTime)
        return {};
    return stringFromDate(value.toDateTime());
}

// On failure the caller's value is left untouched, and the empty text stores an invalid QVariant.
// The error description is not filled in.
bool QBDateFormatter::getObjectValue(QVariant* value, const QString& text, QString* /*errorDescription*/) const
{
    std::optional<QDateTime> date;
    const bool ok = getObjectValue(&date, text);
    if (ok && value)
        *value = date ? QVariant(*date) : QVariant();
    return ok;
}

QString QBDateFormatter::stringFromDate(const QDateTime& date) const
{
    if (!date.isValid())
        return {};
    // QLocale prints the fields the QDateTime carries, so the instant is first moved to the
    // calendar's time zone.
    const QDateTime shown = QBCalendar::threadSafeCalendar().toCalendarTime(date);
    return locale().toString(shown, cachedQtPattern(dateFormat()).format);
}

std::optional<QDateTime> QBDateFormatter::dateFromString(const QString& text) const
{
    const QtPattern pattern = cachedQtPattern(dateFormat());
    if (pattern.format.isEmpty())
        return std::nullopt;
    const QLocale loc = locale();
    // Qt reads a two-digit year as 19xx; a year typed with two digits belongs to the 2000s here.
    // Both year widths are tried, so that "5/3/2012" reads with a "yy" pattern and "05/03/12"
    // with a "yyyy" one.
    // Days and months typed with one digit read too ("5.3.12" for "dd.MM.yy").
    QStringList formats;
    // For "dd.MM.yy" the list becomes "dd.MM.yy", "dd.MM.yyyy", "d.M.yy", "d.M.yyyy". The order
    // matters, since the first format that yields a valid date wins.
    for (const QString& base : {pattern.format, pattern.lenientFormat}) {
        if (formats.contains(base))
            continue;
        formats.append(base);
        // The replacement relies on the year being two letters wide: "yy" also matches twice
        // inside "yyyy" and would turn it into eight letters.
        if (pattern.twoDigitYear && !pattern.fourDigitYear)
            formats.append(QString(base).replace(QStringLiteral("yy"), QStringLiteral("yyyy")));
        if (pattern.fourDigitYear && !pattern.twoDigitYear)
            formats.append(QString(base).replace(QStringLiteral("yyyy"), QStringLiteral("yy")));
    }
    for (const QString& format : formats) {
        const bool twoDigits = format.contains(QStringLiteral("yy")) && !format.contains(QStringLiteral("yyyy"));
        QDate day;
        QTime time(0, 0);
        if (pattern.hasTime) {
            const QDateTime parsed = loc.toDateTime(text, format);
            if (!parsed.isValid())
                continue;
            day = parsed.date();
            time = parsed.time();
        } else {
            day = loc.toDate(text, format);
            if (!day.isValid())
                continue;
        }
        int year = day.year();
        // Only the last two digits of a short year count: 1912 gives 2000 + 12 = 2012. In a
        // four-digit format a literal year 12 also becomes 2012, while 1912 stays.
        if (twoDigits)
            year = 2000 + (year % 100);
        else if (year >= 0 && year <= 99)
            year += 2000; // a year read literally below 100
        const QDate adjusted(year, day.month(), std::min(day.day(), QDate(year, day.month(), 1).daysInMonth()));
        const QDateTime result = QBCalendar::threadSafeCalendar().fromCalendarTime(adjusted, time);
        if (result.isValid())
            return result;
    }
    return std::nullopt;
}

bool QBDateFormatter::readLeadingDigits(std::optional<QDateTime>* value, const QString& text) const
{
    // A format made of numeric fields alone ("yyyyMMdd") reads its date from the
    // leading digits of a longer text: OFX dates carry a time, a fraction and a
    // zone after them ("20240305120000.000[-5:EST]").
    const QString format = dateFormat();
    // The test looks at the Unicode pattern, not the Qt one, so "yyyyMMdd" and "yyMMdd" qualify,
    // while "yMMdd" with its five letters is too short.
    const bool compact = format.size() >= 6 && std::all_of(format.cbegin(), format.cend(), [](QChar c) {
        return c == u'y' || c == u'M' || c == u'd';
    });
    qsizetype run = 0;
    while (run < text.size() && text.at(run).isDigit() && text.at(run).unicode() < 128)
        ++run;
    // The text must be strictly longer than the format. This also ends the recursion: the
    // shortened text has exactly the format's length, so a second pass through here answers false.
    if (!compact || run < format.size() || text.size() <= format.size())
        return false;
    return getObjectValue(value, text.left(format.size()));
}

void QBDateFormatter::setNumericPatternsReadDirectly(bool direct)
{
    numericPatternsReadDirectly = direct;
}

qsizetype QBDateFormatter::numericPatternPrefixLength() const
{
    const QString pattern = dateFormat();
    const QtPattern& qt = cachedQtPattern(pattern);
    const NumericLayout& layout = cachedNumericLayout(qt.format);
    // The pattern must equal its Qt form because readLeadingDigits cuts by the Unicode pattern's
    // length. "yMMdd" becomes the compact "yyyyMMdd" in Qt, yet readLeadingDigits refuses it, so
    // the answer is 0.
    return layout.numeric && layout.compact && pattern == qt.format ? layout.length : 0;
}

std::optional<QDateTime> QBDateFormatter::numericPatternDate(QStringView text) const
{
    if (!numericPatternsReadDirectly)
        return std::nullopt;
    const QString pattern = dateFormat();
    const QtPattern& qt = cachedQtPattern(pattern);
    const NumericLayout& layout = cachedNumericLayout(qt.format);
    // The length check keeps the indexing and slicing below within the text.
    if (!layout.numeric || text.size() < layout.length)
        return std::nullopt;
    // A compact pattern reads the leading digits of a longer text (OFX dates
    // carry a time and a zone after them), as readLeadingDigits does.
    if (text.size() > layout.length && !(layout.compact && pattern == qt.format))
        return std::nullopt;
    // Only separators are compared here; the characters in field positions are checked when
    // digitsAt reads them.
    for (qsizetype i = 0; i < layout.length; ++i) {
        const QChar c = qt.format[i];
        if ((c == u'-' || c == u'/' || c == u'.') && text[i] != c)
            return std::nullopt;
    }
    const int year = digitsAt(text, layout.year, 4);
    const int month = digitsAt(text, layout.month, 2);
    const int day = digitsAt(text, layout.day, 2);
    // Years below 100 and impossible days take the general road.
    const QDate date(year, month, day);
    // A failed digitsAt ends here too, as its -1 is below 100 or makes the date invalid. Locales
    // whose zero is not "0" are left to QLocale, which knows their digits.
    if (year < 100 || !date.isValid() || locale().zeroDigit() != QStringLiteral("0"))
        return std::nullopt;
    const QDateTime result = QBCalendar::threadSafeCalendar().fromCalendarTime(date, QTime(0, 0));
    if (!result.isValid())
        return std::nullopt;
    return result;
}

bool QBDateFormatter::getObjectValue(std::optional<QDateTime>* value, const QString& text) const
{
    // Cleared before anything else, so a failed reading leaves no earlier date behind. The pointer
    // may be null when only the verdict matters.
    if (value)
        value->reset();
    if (text.isEmpty())
        return true;
    if (const std::optional<QDateTime> direct = numericPatternDate(text)) {
        if (value)
            *value = *direct;
        return true;
    }
    // A date whose own text cannot be read back is not accepted here; the input then goes on to
    // the digit rules below.
    if (const std::optional<QDateTime> parsed = dateFromString(text)) {
        // Formatting and reading again keeps only what the pattern shows.
        if (const std::optional<QDateTime> again = dateFromString(stringFromDate(*parsed))) {
            if (value)
                *value = *again;
            return true;
        }
    }
    const QString digits = text;
    if (!allDigits(digits))
        return readLeadingDigits(value, text);

    const QString pattern = dateFormat();
    // Only the relative order of these positions is used, apart from the check for missing fields.
    const qsizetype d = fieldPosition(pattern, u'd');
    const qsizetype m = fieldPosition(pattern, u'M');
    const qsizetype y = fieldPosition(pattern, u'y');
    const qsizetype missing = pattern.size() + 1;
    const QDateTime now = QB::today();
    // Fields that are not typed come from the current day: one or two digits set only the day,
    // four set day and month of this year.
    int day = 0, month = QB::monthOfYear(now), year = QB::yearOfCommonEra(now);
    auto number = [&](qsizetype from, qsizetype length) { return digits.mid(from, length).toInt(); };

    switch (digits.size()) {
    case 1:
    case 2:
        day = digits.toInt();
        break;
    case 4:
        if (d == missing && m == missing)
            return false;
        // "0503" is 5 March with "dd.MM.yy" and 3 May with "MM/dd/yy". A missing field sorts last,
        // so the one present is read first.
        if (d < m) {
            day = number(0, 2);
            month = number(2, 2);
        } else {
            month = number(0, 2);
            day = number(2, 2);
        }
        break;
    case 6:
    case 8: {
        // Day and month always take four digits, which leaves two for the year in a run of six and
        // four in a run of eight.
        const qsizetype yearLength = digits.size() - 4;
        // Three orders are understood. With "yy-MM-dd", "120305" splits into 12, 03 and 05, giving
        // 5 March 2012. A pattern such as "dd.MM" without a year still matches the first order,
        // because the missing year sorts last.
        if (d < m && m < y) {
            day = number(0, 2);
            month = number(2, 2);
            year = number(4, yearLength);
        } else if (m < d && d < y) {
            month = number(0, 2);
            day = number(2, 2);
            year = number(4, yearLength);
        } else if (y < m && m < d) {
            year = number(0, yearLength);
            month = number(yearLength, 2);
            day = number(yearLength + 2, 2);
        } else {
            return false;
        }
        if (yearLength == 2)
            year += 2000;
        break;
    }
    default:
        return readLeadingDigits(value, text);
    }
    // dateWithYear rolls fields over, so a month of 13 would silently become January of the next
    // year if it were not refused here.
    if (day < 1 || day > 31 || month < 1 || month > 12)
        return false;
    const QDateTime result = QB::dateWithYear(year, month, day);
    if (!result.isValid())
        return false;
    if (value)
        *value = result;
    return true;
}
