/*
 * Turns decimals into locale text and typed arithmetic back into decimals. Parsing splits the text
 * into operands, operators and nested lists, reduces that list in place to one value, and rounds
 * only the end result. Formatting scales percentages, rounds, groups the integer digits and wraps
 * them in the affixes of the style and locale. Locale symbols, affixes and the two formatters
 * behind the static calls are kept per thread, and each static call sets the option it depends on
 * first. The currency style fixes its fraction digits when it is set, so locale and currency code
 * must be set before it.
 */
#include "foundation/QBNumberFormatter.h"

#include <QHash>

#include <unicode/ucurr.h>

#include <memory>

namespace {

// The splitter ends an operand at any of these characters. The Unicode minus U+2212 is not among
// them, so it stays inside the operand and readNumber takes it as a sign.
const QString kOperators = QStringLiteral("()*/+-");
// Placeholder for the currency symbol in the cached affixes. stringFromNumber swaps in the real
// symbol at the end, so one cache entry serves whatever symbol is in use.
const QChar kCurrencyMarker = QChar(0x00A4); // "¤"

// The type is tested before the text, so a decimal or a nested list in the component list never
// counts as an operator.
bool isOperatorText(const QVariant& element, QStringView op)
{
    return element.metaType().id() == QMetaType::QString && element.toString() == op;
}

// Parentheses are absent here because the splitter has already turned them into nested lists.
bool isAnyOperator(const QVariant& element)
{
    if (element.metaType().id() != QMetaType::QString)
        return false;
    const QString text = element.toString();
    return text == u"/" || text == u"*" || text == u"-" || text == u"+";
}

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The symbols of a locale, kept per thread for the locale last asked for: reading typed numbers
// asks for them several times per operand.
struct LocaleSymbols {
    QLocale locale{QLocale::c()};
    // Needed because the slot starts out as the C locale: a first request for that locale would
    // otherwise match and return empty symbols.
    bool filled = false;
    QString decimal, group, minus, plus;
};

// The reference points at the thread's single slot, and a call with another locale overwrites it.
// Copy what you need before asking for a different locale.
const LocaleSymbols& symbolsOf(const QLocale& locale)
{
    thread_local LocaleSymbols symbols;
    if (!symbols.filled || !(symbols.locale == locale)) {
        symbols.locale = locale;
        symbols.decimal = locale.decimalPoint();
        symbols.group = locale.groupSeparator();
        symbols.minus = locale.negativeSign();
        symbols.plus = locale.positiveSign();
        symbols.filled = true;
    }
    return symbols;
}

// Prefix and suffix around the digits of a formatted sample.
void splitAroundDigits(const QString& sample, QString* prefix, QString* suffix)
{
    // Everything between the first and last digit counts as the number, including its separator:
    // "¤1.00" gives the prefix "¤" and an empty suffix, "1.00 ¤" an empty prefix and the suffix "
    // ¤". isDigit() also accepts digits of other scripts, so locales with their own digits split
    // the same way.
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < sample.size(); ++i) {
        if (sample[i].isDigit()) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0) {
        *prefix = sample;
        suffix->clear();
        return;
    }
    *prefix = sample.left(first);
    *suffix = sample.mid(last + 1);
}

// Affixes of a style in a locale, with the negative-format check applied: a negative form in
// parentheses or with a trailing minus becomes a leading minus before the positive form.
QBNumberFormatter::Affixes computeAffixes(QBNumberFormatter::NumberStyle style, const QLocale& locale)
{
    QBNumberFormatter::Affixes a;
    const QString minus = locale.negativeSign();
    switch (style) {
    case QBNumberFormatter::CurrencyStyle: {
        // Qt's own currency layout is sampled with 1 and -1, which shows where the locale puts
        // symbol, space and sign.
        const QString marker(kCurrencyMarker);
        splitAroundDigits(locale.toCurrencyString(1.0, marker, 2), &a.positivePrefix, &a.positiveSuffix);
        splitAroundDigits(locale.toCurrencyString(-1.0, marker, 2), &a.negativePrefix, &a.negativeSuffix);
        break;
    }
    case QBNumberFormatter::PercentStyle:
        a.positiveSuffix = a.negativeSuffix = locale.percent();
        a.negativePrefix = minus;
        break;
    case QBNumberFormatter::DecimalStyle:
    case QBNumberFormatter::NoStyle:
        a.negativePrefix = minus;
        break;
    }
    const bool parentheses = a.negativePrefix.contains(u'(') || a.negativePrefix.contains(u')') || a.negativeSuffix.contains(u'(')
                             || a.negativeSuffix.contains(u')');
    const bool trailingMinus = a.negativeSuffix.contains(u'-') || (!minus.isEmpty() && a.negativeSuffix.contains(minus));
    const bool hasMinus = a.negativePrefix.contains(u'-') || (!minus.isEmpty() && a.negativePrefix.contains(minus));
    // A sample such as "(¤1.00)" gives the prefix "(¤" and the suffix ")". Both are replaced, so
    // the negative form becomes "-¤" before the digits and the positive suffix after them. A
    // negative form without any minus is rebuilt too, otherwise it would look positive.
    if (parentheses || trailingMinus || !hasMinus) {
        a.negativePrefix = (minus.isEmpty() ? QStringLiteral("-") : minus) + a.positivePrefix;
        a.negativeSuffix = a.positiveSuffix;
    }
    return a;
}

// The style is part of the key because one locale has different affixes for each style. The result
// is returned by value, since a later insert may move the entries of the hash.
QBNumberFormatter::Affixes cachedAffixes(QBNumberFormatter::NumberStyle style, const QLocale& locale)
{
    thread_local QHash<QString, QBNumberFormatter::Affixes> cache;
    const QString key = locale.name() + u'/' + QString::number(style);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, computeAffixes(style, locale));
    return *it;
}

// Falls back to the code itself when it is not three characters long or ICU gives no name, so a
// code that was set still shows as something.
QString icuCurrencySymbol(const QString& code, const QLocale& locale)
{
    if (code.size() != 3)
        return code;
    // ICU expects a zero-terminated UTF-16 code, hence the fourth element.
    UChar isoCode[4] = {code[0].unicode(), code[1].unicode(), code[2].unicode(), 0};
    // ICU calls return at once if the status already holds a failure, so it must start as
    // U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoiceFormat = false;
    int32_t length = 0;
    const QByteArray localeName = locale.name().toLatin1();
    const UChar* name = ucurr_getName(isoCode, localeName.constData(), UCURR_SYMBOL_NAME, &isChoiceFormat, &length, &status);
    if (U_FAILURE(status) || !name || length <= 0)
        return code;
    return QString(reinterpret_cast<const QChar*>(name), length);
}

// Reads a whole text as one number with the given separators: an optional sign, digits with
// grouping marks between them, at most one decimal separator. Exact: the digits go straight into
// the decimal. None unless the whole text is consumed.
std::optional<QBDecimal> readNumber(const QString& text, const QString& decimalSep, const QString& groupSep, const QLocale& locale)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    const LocaleSymbols& symbols = symbolsOf(locale);
    const QString& localeMinus = symbols.minus;
    const QString& localePlus = symbols.plus;
    // At most one sign is taken. Text from componentsFromString has already lost its ASCII signs
    // as operators, so they matter here for direct calls, while U+2212 and a locale's own signs
    // can arrive either way. A locale sign may be longer than one character, so its size is what
    // gets skipped.
    if (i < n && (text[i] == u'-' || text[i] == QChar(0x2212))) {
        negative = true;
        ++i;
    } else if (i < n && text[i] == u'+') {
        ++i;
    } else if (!localeMinus.isEmpty() && QStringView(text).mid(i).startsWith(localeMinus)) {
        negative = true;
        i += localeMinus.size();
    } else if (!localePlus.isEmpty() && QStringView(text).mid(i).startsWith(localePlus)) {
        i += localePlus.size();
    }
    // Rebuilt in plain notation for QBDecimal::fromString: with "," as decimal and "." as grouping
    // mark, "-1.234,5" becomes "-1234.5".
    QString digits;
    digits.reserve(n + 2);
    if (negative)
        digits += u'-';
    bool anyDigit = false;
    bool seenDecimal = false;
    bool lastWasDigit = false;
    while (i < n) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digits += c;
            anyDigit = true;
            lastWasDigit = true;
            ++i;
            continue;
        }
        const QStringView rest = QStringView(text).mid(i);
        // Tested before the grouping mark, so if both separators are the same text it is read as
        // the decimal one. A second decimal separator falls through to the refusal below.
        if (!seenDecimal && !decimalSep.isEmpty() && rest.startsWith(decimalSep)) {
            digits += u'.';
            seenDecimal = true;
            lastWasDigit = false;
            i += decimalSep.size();
            continue;
        }
        // A grouping mark is skipped only between two digits and before the decimal separator. The
        // width of the groups is not checked, so "12,34,567" reads as 1234567.
        if (!seenDecimal && lastWasDigit && !groupSep.isEmpty() && rest.startsWith(groupSep)) {
            const qsizetype next = i + groupSep.size();
            if (next < n && text[next] >= u'0' && text[next] <= u'9') {
                i = next;
                continue;
            }
        }
        return std::nullopt;
    }
    if (!anyDigit)
        return std::nullopt;
    bool ok = false;
    const QBDecimal value = QBDecimal::fromString(digits, &ok);
    if (!ok || value.isNaN())
        return std::nullopt;
    return value;
}

// For "1.234" with the dot at position 1, characters 2 to 4 are digits and the answer is true.
// "1.23" ends too early and answers false.
bool followedByThreeDigits(const QString& text, qsizetype position, qsizetype separatorLength)
{
    const qsizetype start = position + separatorLength;
    if (start + 3 > text.size())
        return false;
    for (qsizetype k = start; k < start + 3; ++k) {
        if (text[k] < u'0' || text[k] > u'9')
            return false;
    }
    return true;
}

QString groupDigits(const QString& digits, const QString& separator)
{
    if (separator.isEmpty() || digits.size() <= 3)
        return digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    // Length of the short first group: 7 digits give 1, so separators go in before indexes 1 and 4
    // and "1234567" becomes "1,234,567". With 6 digits it is 0, and the i > 0 test keeps a
    // separator from leading the text.
    const qsizetype lead = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - lead) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

QBNumberFormatter::QBNumberFormatter() = default;
QBNumberFormatter::~QBNumberFormatter() = default;

namespace {
QBNumberFormatter& formattingInstance()
{
    // Reused by all static formatting calls on this thread, so options outlive a call. formatValue
    // must set the maximum digits each time; locale and style are left alone, so the output
    // follows the default locale at the time of the call.
    thread_local std::unique_ptr<QBNumberFormatter> instance = std::make_unique<QBNumberFormatter>();
    return *instance;
}
QBNumberFormatter& parsingInstance()
{
    thread_local std::unique_ptr<QBNumberFormatter> instance = std::make_unique<QBNumberFormatter>();
    return *instance;
}
} // namespace

QString QBNumberFormatter::formatValue(const QBDecimal& value)
{
    // Zero digits round half to even, so 2.5 shows as "2" and 3.5 as "4".
    return formatValue(value, 0);
}

QString QBNumberFormatter::formatValue(const QVariant& value)
{
    return formatValue(value, 0);
}

QString QBNumberFormatter::formatValue(const QBDecimal& value, int maximumFractionDigits)
{
    QBNumberFormatter& formatter = formattingInstance();
    formatter.setMaximumFractionDigits(maximumFractionDigits);
    return formatter.stringFromNumber(value);
}

QString QBNumberFormatter::formatValue(const QVariant& value, int maximumFractionDigits)
{
    QBNumberFormatter& formatter = formattingInstance();
    formatter.setMaximumFractionDigits(maximumFractionDigits);
    return formatter.stringForObjectValue(value);
}

std::optional<QBDecimal> QBNumberFormatter::parseString(const QString& text, std::optional<QBDecimalBehavior> behavior)
{
    QBNumberFormatter& formatter = parsingInstance();
    // Set even when there is no behaviour, which clears the one left by the previous call on this
    // thread.
    formatter.setDecimalNumberBehavior(behavior);
    std::optional<QBDecimal> value;
    // An empty text succeeds with no value, so callers of this function see the same result for
    // empty and for refused text. Use getObjectValue to tell them apart.
    if (!formatter.getObjectValue(&value, text))
        return std::nullopt;
    return value;
}

QString QBNumberFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const int type = value.metaType().id();
    // Only these types are formatted. A text such as "12" or a bool gives an empty result instead
    // of being converted.
    const bool numeric = value.metaType() == QMetaType::fromType<QBDecimal>() || type == QMetaType::Int || type == QMetaType::UInt
                         || type == QMetaType::LongLong || type == QMetaType::ULongLong || type == QMetaType::Double
                         || type == QMetaType::Float || type == QMetaType::Long || type == QMetaType::ULong
                         || type == QMetaType::Short || type == QMetaType::UShort;
    if (!numeric)
        return {};
    const QBDecimal number = QBDecimal::decimalNumber(value);
    if (number.isNaN())
        return QStringLiteral("NaN");
    return stringFromNumber(number);
}

// Runs the virtual overload, so a subclass that overrides that one changes both. On refusal the
// target is left as it was, while an empty text stores an invalid QVariant.
bool QBNumberFormatter::getObjectValue(QVariant* value, const QString& text, QString* /*errorDescription*/) const
{
    std::optional<QBDecimal> number;
    const bool ok = getObjectValue(&number, text);
    if (ok && value)
        *value = number ? QVariant::fromValue(*number) : QVariant();
    return ok;
}

bool QBNumberFormatter::getObjectValue(std::optional<QBDecimal>* value, const QString& text) const
{
    // Cleared up front, so a refused text never leaves an old value behind. The pointer may be
    // null when only the validity matters.
    if (value)
        value->reset();
    // Only a truly empty text succeeds without a value. A text of blanks splits into an empty
    // list, which evaluateArray refuses.
    if (text.isEmpty())
        return true;
    std::optional<QVariantList> components = componentsFromString(text);
    if (!components)
        return false;
    const std::optional<QBDecimal> result = evaluateArray(*components);
    if (!result || result->isNaN())
        return false;
    // Rounding happens once, on the final result: with two digits "1.004 + 1.004" gives 2.008 and
    // then 2.01, where rounding each operand first would give 2.00.
    const QBDecimal rounded = result->decimalNumberByRoundingAccordingToBehavior(decimalNumberBehavior());
    if (rounded.isNaN())
        return false;
    if (value)
        *value = rounded;
    return true;
}

QString QBNumberFormatter::stringFromNumber(const QBDecimal& value) const
{
    if (value.isNaN())
        return QStringLiteral("NaN");
    const QLocale loc = locale();
    QBDecimal number = value;
    // Scaled before rounding, so the digit limits apply to the percentage: 0.125 becomes 12.5, and
    // with no fraction digits it shows as 12.
    if (style_ == PercentStyle)
        number = number.decimalNumberByMultiplyingByPowerOf10(2);
    const int maxDigits = std::clamp(maximumFractionDigits_, 0, 100);
    number = number.decimalNumberByRoundingAccordingToBehavior({QBDecimalBehavior::Bankers, static_cast<std::int16_t>(maxDigits)});
    if (number.isNaN())
        return QStringLiteral("NaN");
    QString plain = number.toString();
    // Read after rounding, so the chosen affixes match the digits shown. The minus is cut from the
    // plain text because the negative prefix brings its own.
    const bool negative = number.isNegative();
    if (negative)
        plain.remove(0, 1);
    const qsizetype point = plain.indexOf(u'.');
    QString integerPart = point < 0 ? plain : plain.left(point);
    QString fraction = point < 0 ? QString() : plain.mid(point + 1);
    // Kept within the maximum, so padding cannot add more digits than rounding allows. With a
    // minimum of 2, "1.5" is padded to "1.50".
    const int minDigits = std::clamp(minimumFractionDigits_, 0, maxDigits);
    if (fraction.size() < minDigits)
        fraction += QString(minDigits - fraction.size(), u'0');
    if (usesGroupingSeparator_ && style_ != NoStyle)
        integerPart = groupDigits(integerPart, groupingSeparator());
    QString digits = integerPart;
    if (!fraction.isEmpty())
        digits += decimalSeparator() + fraction;

    const Affixes a = affixes();
    QString prefix = negative ? a.negativePrefix : a.positivePrefix;
    QString suffix = negative ? a.negativeSuffix : a.positiveSuffix;
    if (style_ == CurrencyStyle) {
        const QString symbol = effectiveCurrencySymbol();
        if (symbol.isEmpty()) {
            // No symbol: drop it with the space that kept it apart from the digits.
            prefix.remove(kCurrencyMarker);
            suffix.remove(kCurrencyMarker);
            prefix = prefix.trimmed();
            suffix = suffix.trimmed();
            if (prefix.endsWith(QChar(0x00A0)) || prefix.endsWith(QChar(0x202F)))
                prefix.chop(1);
        } else {
            prefix.replace(kCurrencyMarker, symbol);
            suffix.replace(kCurrencyMarker, symbol);
        }
    }
    return prefix + digits + suffix;
}

QBNumberFormatter::Affixes QBNumberFormatter::affixes() const
{
    return cachedAffixes(style_, locale());
}

// Overwrites both digit limits and the grouping flag, so custom values must be set after the
// style.
void QBNumberFormatter::setNumberStyle(NumberStyle style)
{
    style_ = style;
    switch (style) {
    case NoStyle:
        minimumFractionDigits_ = maximumFractionDigits_ = 0;
        usesGroupingSeparator_ = false;
        break;
    case DecimalStyle:
        minimumFractionDigits_ = 0;
        maximumFractionDigits_ = 3;
        usesGroupingSeparator_ = true;
        break;
    // The digits come from ICU for the currency in use now, for example 0 for JPY, with 2 as the
    // fallback. A later change of locale or code does not update them; the style must be set
    // again.
    case CurrencyStyle: {
        UChar isoCode[4] = {0, 0, 0, 0};
        const QString code = effectiveCurrencyCode();
        int digits = 2;
        if (code.size() == 3) {
            for (int i = 0; i < 3; ++i)
                isoCode[i] = code[i].unicode();
            UErrorCode status = U_ZERO_ERROR;
            const int32_t d = ucurr_getDefaultFractionDigits(isoCode, &status);
            if (U_SUCCESS(status) && d >= 0)
                digits = d;
        }
        minimumFractionDigits_ = maximumFractionDigits_ = digits;
        usesGroupingSeparator_ = true;
        break;
    }
    case PercentStyle:
        minimumFractionDigits_ = maximumFractionDigits_ = 0;
        usesGroupingSeparator_ = true;
        break;
    }
    currentLocaleDidChange();
}

void QBNumberFormatter::currentLocaleDidChange()
{
    // Affixes are derived per locale with the negative-format check applied; dropping nothing
    // here is enough because they are looked up by the locale in use at each call.
}

// Passing no locale makes the formatter follow the default locale again. Separators set explicitly
// stay in force.
void QBNumberFormatter::setLocale(const std::optional<QLocale>& locale)
{
    locale_ = locale;
    currentLocaleDidChange();
}

QString QBNumberFormatter::decimalSeparator() const
{
    return decimalSeparator_ ? *decimalSeparator_ : symbolsOf(locale()).decimal;
}

QString QBNumberFormatter::groupingSeparator() const
{
    return groupingSeparator_ ? *groupingSeparator_ : symbolsOf(locale()).group;
}

// Both setters keep 0 <= minimum <= maximum by moving the other limit, so the last call wins: a
// minimum of 4 lifts a maximum of 3 to 4, and a maximum of 2 then lowers both to 2.
void QBNumberFormatter::setMinimumFractionDigits(int digits)
{
    minimumFractionDigits_ = std::max(0, digits);
    if (maximumFractionDigits_ < minimumFractionDigits_)
        maximumFractionDigits_ = minimumFractionDigits_;
}

void QBNumberFormatter::setMaximumFractionDigits(int digits)
{
    maximumFractionDigits_ = std::max(0, digits);
    if (minimumFractionDigits_ > maximumFractionDigits_)
        minimumFractionDigits_ = maximumFractionDigits_;
}

QString QBNumberFormatter::effectiveCurrencySymbol() const
{
    // An empty symbol that was set still counts as set, and makes stringFromNumber drop the
    // marker.
    if (platformCurrencySymbol_)
        return *platformCurrencySymbol_;
    if (!platformCurrencyCode_.isEmpty())
        return icuCurrencySymbol(platformCurrencyCode_, locale());
    return locale().currencySymbol(QLocale::CurrencySymbol);
}

QString QBNumberFormatter::effectiveCurrencyCode() const
{
    return platformCurrencyCode_.isEmpty() ? locale().currencySymbol(QLocale::CurrencyIsoCode) : platformCurrencyCode_;
}

// Walks the text once, with one open list per nesting level on the stack. "2 * (1 + 3)" gives "2",
// "*" and a nested list of "1", "+", "3". Operand texts are not checked here; evaluateString
// judges them later.
std::optional<QVariantList> QBNumberFormatter::componentsFromString(const QString& text) const
{
    QList<QVariantList> stack;
    stack.append(QVariantList());
    qsizetype pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        while (pos < n && isSpace(text[pos]))
            ++pos;
        if (pos >= n)
            break;
        // Operand: everything up to the next operator character.
        const qsizetype operandStart = pos;
        while (pos < n && !kOperators.contains(text[pos]))
            ++pos;
        const QString operand = text.mid(operandStart, pos - operandStart).trimmed();
        // Operator: only the first character of a run counts.
        QChar op;
        // One operator is taken per round, so in "3--2" the second minus gets a round of its own
        // with an empty operand, and evaluateArray can treat it as a sign.
        if (pos < n) {
            op = text[pos];
            ++pos;
        }
        if (op.isNull()) {
            if (!operand.isEmpty())
                stack.last().append(operand);
        } else if (op == u'(') {
            if (!operand.isEmpty())
                return std::nullopt;
            stack.append(QVariantList());
        } else if (op == u')') {
            if (operand.isEmpty() || stack.size() < 2)
                return std::nullopt;
            stack.last().append(operand);
            const QVariantList closed = stack.takeLast();
            // The explicit QVariant keeps the closed list as one nested element. Appending the
            // list directly would pour its elements into the outer one.
            stack.last().append(QVariant(closed));
        } else {
            if (!operand.isEmpty())
                stack.last().append(operand);
            stack.last().append(QString(op));
        }
    }
    // More than one list left means a "(" was never closed.
    if (stack.size() != 1)
        return std::nullopt;
    return stack.first();
}

std::optional<QBDecimal> QBNumberFormatter::evaluateObject(const QVariant& object) const
{
    if (object.metaType() == QMetaType::fromType<QBDecimal>())
        return object.value<QBDecimal>();
    if (object.metaType().id() == QMetaType::QString)
        return evaluateString(object.toString());
    if (object.metaType().id() == QMetaType::QVariantList) {
        // evaluateArray consumes the list it is given, so it works on a copy and the element in
        // the outer list stays intact.
        QVariantList list = object.toList();
        return evaluateArray(list);
    }
    return std::nullopt;
}

// The list is left partly reduced when evaluation fails, so callers must not use it afterwards.
std::optional<QBDecimal> QBNumberFormatter::evaluateArray(QVariantList& list) const
{
    if (list.isEmpty())
        return std::nullopt;

    // Unary minus: first, or right after another operator.
    if (list.size() > 1) {
        // In "3 - -2" the second minus follows an operator and merges with its operand, leaving 3,
        // "-", -2. The last element is skipped, as nothing follows it to negate.
        for (qsizetype i = 0; i < list.size() - 1; ++i) {
            if (!isOperatorText(list[i], u"-"))
                continue;
            if (i != 0 && !isAnyOperator(list[i - 1]))
                continue;
            const std::optional<QBDecimal> operand = evaluateObject(list[i + 1]);
            // Happens for "--2", where the first minus is followed by another one. It stays in the
            // list, and the subtraction pass below applies it to the -2 made from the second.
            if (!operand)
                continue;
            list.removeAt(i);
            list[i] = QVariant::fromValue(operand->oppositeDecimalNumber());
        }
    }

    // Binary operators in a fixed order: all divisions, multiplications, subtractions, additions.
    for (const QChar opChar : {QChar(u'/'), QChar(u'*'), QChar(u'-'), QChar(u'+')}) {
        const QString op(opChar);
        // Each pass takes just the two neighbours of its operator, so subtracting before adding
        // still gives the right sum: "1 + 5 - 2" becomes 1 + 3, and "10 - 2 + 3 - 1" becomes 8 +
        // 2.
        qsizetype j = 0;
        while (j < list.size()) {
            if (!isOperatorText(list[j], op)) {
                ++j;
                continue;
            }
            if (j == 0) {
                if (list.size() < 2 || op == u"*" || op == u"/")
                    break;
                const std::optional<QBDecimal> operand = evaluateObject(list[1]);
                if (!operand)
                    break;
                list.removeAt(0);
                list[0] = QVariant::fromValue(op == u"+" ? *operand : operand->oppositeDecimalNumber());
                j = 1;
                continue;
            }
            if (j >= list.size() - 1) {
                ++j;
                continue;
            }
            const std::optional<QBDecimal> left = evaluateObject(list[j - 1]);
            const std::optional<QBDecimal> right = left ? evaluateObject(list[j + 1]) : std::nullopt;
            // The operator stays in the list, so the size test at the end refuses the text.
            if (!left || !right)
                break;
            QBDecimal result;
            if (op == u"/")
                result = left->decimalNumberByDividingBy(*right);
            else if (op == u"*")
                result = left->decimalNumberByMultiplyingBy(*right);
            else if (op == u"-")
                result = left->decimalNumberBySubtracting(*right);
            else
                result = left->decimalNumberByAdding(*right);
            if (result.isNaN())
                return std::nullopt; // division by zero or overflow: the whole text is invalid
            // Left operand and operator go, and the result replaces the right operand. j then
            // points at the next operator, so chains run left to right: "8 / 4 / 2" becomes 2 / 2,
            // then 1.
            list.removeAt(j - 1);
            list.removeAt(j - 1);
            list[j - 1] = QVariant::fromValue(result);
        }
    }

    // Leftovers such as the trailing plus of "5 +" or two operands without an operator, as in
    // "(1+2)3", end here.
    if (list.size() != 1)
        return std::nullopt;
    const std::optional<QBDecimal> value = evaluateObject(list.first());
    if (value && value->isNaN())
        return std::nullopt;
    return value;
}

std::optional<QBDecimal> QBNumberFormatter::evaluateString(const QString& text) const
{
    return numberFromOperand(text);
}

bool QBNumberFormatter::containsDecimalSeparator(const QString& text) const
{
    // Tests presence only. Which of the two marks is the decimal one is decided in
    // numberFromOperand.
    if (guessesSeparators_)
        return text.contains(u'.') || text.contains(u',');
    const QString d = decimalSeparator();
    return !d.isEmpty() && text.contains(d);
}

std::optional<QBDecimal> QBNumberFormatter::numberFromOperand(const QString& rawText) const
{
    const QString text = rawText.trimmed();
    const QLocale loc = locale();
    QString d = decimalSeparator_ ? *decimalSeparator_ : symbolsOf(loc).decimal;
    QString g = groupingSeparator_ ? *groupingSeparator_ : symbolsOf(loc).group;
    // Every branch below sets the decimal separator anew, so one set explicitly matters for
    // reading only when guessing is off. The grouping separator still serves as a hint through
    // own.
    if (guessesSeparators_) {
        const qsizetype lastDot = text.lastIndexOf(u'.');
        const qsizetype lastComma = text.lastIndexOf(u',');
        const QString own = g;
        auto isGroupingMark = [&](QChar sep, qsizetype position) {
            // A mark that occurs twice can only be grouping, as in "1.234.567". A single one
            // counts as grouping only if it is the formatter's own grouping mark and three digits
            // follow: "1.234" is 1234 where "." groups and 1.234 elsewhere.
            if (text.indexOf(sep) < position)
                return true; // occurs earlier too
            return followedByThreeDigits(text, position, 1) && own == QString(sep);
        };
        if (lastDot >= 0 && lastComma >= 0) {
            // With both marks present the later one is the decimal separator: "1.234,56" and
            // "1,234.56" both read as 1234.56.
            d = lastDot > lastComma ? QStringLiteral(".") : QStringLiteral(",");
            g = lastDot > lastComma ? QStringLiteral(",") : QStringLiteral(".");
        } else {
            // Marks that can only be grouping. In "1 234,5" the space settles the grouping, which
            // leaves the comma as decimal separator and gives 1234.5.
            QStringList candidates{QStringLiteral(" "), QStringLiteral("'")};
            if (own != u"." && own != u"," && !own.isEmpty() && !candidates.contains(own))
                candidates.append(own);
            QString found;
            for (const QString& candidate : candidates) {
                if (text.contains(candidate)) {
                    found = candidate;
                    break;
                }
            }
            if (!found.isEmpty()) {
                g = found;
                d = lastComma >= 0 ? QStringLiteral(",") : QStringLiteral(".");
            } else if (lastDot >= 0) {
                if (isGroupingMark(u'.', lastDot)) {
                    g = QStringLiteral(".");
                    d = QStringLiteral(",");
                } else {
                    d = QStringLiteral(".");
                    // An empty grouping separator switches grouping off in readNumber.
                    g.clear();
                }
            } else if (lastComma >= 0) {
                if (isGroupingMark(u',', lastComma)) {
                    g = QStringLiteral(",");
                    d = QStringLiteral(".");
                } else {
                    d = QStringLiteral(",");
                    g.clear();
                }
            } else {
                d = QStringLiteral(".");
                g.clear();
            }
        }
    }
    return readNumber(text, d, g, loc);
}
