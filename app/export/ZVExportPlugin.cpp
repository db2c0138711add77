#include "export/ZVExportPlugin.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "export/ZVExportDecimalDigits.h"
#include "export/ZVExportLine.h"
#include "export/ZVExportLogging.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVExportProgress.h"
#include "export/ZVExportTextSink.h"
#include "export/ZVExportedValueSlots.h"
#include "export/ZVUnmappedExportedValue.h"
#include "foundation/QBCalendar.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBConstant.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBStringEncoding.h"
#include "library/ZVConfiguredPluginFields.h"
#include "library/ZVModelSupport.h"
#include "platform/QBClass.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBKeyPathReader.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

Q_LOGGING_CATEGORY(lcZVExport, "zelvano.export")

using P = ZVExportPlugin;
using namespace ZVModelSupport;

namespace {

const QStringList ArrayColumns{QStringLiteral("transactionsFields"), QStringLiteral("splitsFields")};
const QStringList MapColumns{QStringLiteral("transactionsMapping"), QStringLiteral("splitsMapping"),
                             QStringLiteral("mappedValues")};

bool isText(const QVariant& value)
{
    return value.metaType() == QMetaType::fromType<QString>();
}

// Texts only; anything else from a document is dropped and logged.
QStringList sanitizedFields(const QVariantList& list, const QString& what)
{
    QStringList kept;
    for (const QVariant& value : list) {
        if (isText(value))
            kept.append(value.toString());
        else
            qCWarning(lcZVExport) << "Ignored a field name that is not text in" << what;
    }
    return kept;
}

QVariantMap sanitizedMapping(const QVariantMap& mapping, const QString& what)
{
    QVariantMap kept;
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
        if (isText(it.value()))
            kept.insert(it.key(), it.value());
        else
            qCWarning(lcZVExport) << "Ignored a mapping entry that is not text in" << what << ":" << it.key();
    }
    return kept;
}

QStringList withoutSignKeyPaths(QStringList keyPaths)
{
    for (const char* dropped : {"amountSign", "debit", "credit"})
        keyPaths.removeAll(QLatin1String(dropped));
    return keyPaths;
}

// The constant a value holds, whatever pointer type the property gave.
const QBConstant* constantOf(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<const QBConstant*>())
        return *static_cast<const QBConstant* const*>(value.constData());
    if (value.canConvert<const QBConstant*>())
        return value.value<const QBConstant*>();
    return nullptr;
}

QString textOfValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.metaType() == QMetaType::fromType<QBDecimal>())
        return value.value<QBDecimal>().toString();
    return value.toString();
}

QVariant objectText(const QVariant& raw, const char* key)
{
    const QBRuntimeObject* object = qbUnwrap(raw);
    return object ? object->valueForKey(QLatin1String(key)) : QVariant();
}

// The decimal style of the C locale, as QBNumberFormatter writes it (banker's
// rounding to the fraction digits, "-" before the digits, groups of three),
// without the locale and affix look-ups that it makes on every call: every
// amount of an export goes through here.
class DecimalText {
public:
    DecimalText(const QBCharacterSeparator* decimal, const QBCharacterSeparator* grouping)
        : decimal_(decimal ? decimal->character() : QStringLiteral("."))
        , grouping_(grouping ? grouping->character() : QString())
        , plainStyle_(decimal_ == u"." && grouping_.isEmpty())
        , point_(decimal_.size() == 1 && grouping_.isEmpty() ? char16_t(decimal_.front().unicode()) : u'\0')
    {
    }

    QString operator()(const QBDecimal& value, int maximumFractionDigits) const
    {
        if (value.isNaN())
            return QStringLiteral("NaN");
        const int digits = std::clamp(maximumFractionDigits, 0, 100);
        // Canonical values without more fraction digits than kept need no rounding.
        const QBDecimal number = value.exponent() >= -digits ? value : rounded(value, digits);
        if (number.isNaN())
            return QStringLiteral("NaN");
        QString plain = number.toString();
        if (plainStyle_)
            return plain;
        const QStringView unsignedText = number.isNegative() ? QStringView(plain).mid(1) : QStringView(plain);
        const qsizetype point = unsignedText.indexOf(u'.');
        const QStringView integerPart = point < 0 ? unsignedText : unsignedText.left(point);
        QString out;
        out.reserve(plain.size() + integerPart.size() / 3 * grouping_.size() + decimal_.size());
        if (number.isNegative())
            out += u'-';
        const qsizetype lead = integerPart.size() % 3;
        for (qsizetype i = 0; i < integerPart.size(); ++i) {
            if (!grouping_.isEmpty() && i > 0 && (i - lead) % 3 == 0)
                out += grouping_;
            out += integerPart[i];
        }
        if (point >= 0 && point + 1 < unsignedText.size()) {
            out += decimal_;
            out += unsignedText.mid(point + 1);
        }
        return out;
    }

    // The same text at the end of out.
    void append(std::u16string& out, const QBDecimal& value, int maximumFractionDigits) const
    {
        char16_t* const end = appendAt(value, maximumFractionDigits, [&](size_t most) {
            const size_t size = out.size();
            out.resize(size + most);
            return out.data() + size;
        });
        out.resize(size_t(end - out.data()));
    }
    void append(ZVExportLine& out, const QBDecimal& value, int maximumFractionDigits) const
    {
        out.grow(appendAt(value, maximumFractionDigits, [&](size_t most) { return out.room(most); }));
    }

    // A count of thousandths as the plain style writes the decimal of that count and exponent -3
    // (its trailing zeros dropped); false, with nothing written, in any other style.
    bool appendThousandths(ZVExportLine& out, std::uint64_t count, bool negative) const
    {
        if (!plainStyle_)
            return false;
        // A sign, twenty digits, the point and three.
        char16_t* at = out.room(25);
        if (count == 0) {
            *at++ = u'0';
            out.grow(at);
            return true;
        }
        if (negative)
            *at++ = u'-';
        // In their places: digits gathered apart and copied would be read back in wider words
        // than they were stored, which the processor cannot forward.
        at = ZVExportDecimalDigits::writeDigits(at, count / 1000);
        unsigned fraction = unsigned(count % 1000);
        if (fraction != 0) {
            *at++ = u'.';
            int kept = 3;
            for (; fraction % 10 == 0; fraction /= 10)
                --kept;
            for (int i = kept - 1; i >= 0; --i, fraction /= 10)
                at[i] = char16_t(u'0' + fraction % 10);
            at += kept;
        }
        out.grow(at);
        return true;
    }

private:
    // The text written where room(most) says, room for the most it can take asked once; the end is returned.
    template <typename Room>
    char16_t* appendAt(const QBDecimal& value, int maximumFractionDigits, const Room& room) const
    {
        const int digits = std::clamp(maximumFractionDigits, 0, 100);
        // Nearly every amount: already within its digits, written straight.
        if (point_ != u'\0' && ZVExportDecimalDigits::fits(value) && value.exponent() >= -digits)
            return ZVExportDecimalDigits::write(room(ZVExportDecimalDigits::MostUnits), value, point_);
        if (!plainStyle_ || value.isNaN()) {
            const QString text = (*this)(value, maximumFractionDigits);
            return ZVExportLine::copyUnits(room(size_t(text.size())), QStringView(text).utf16(), size_t(text.size()));
        }
        const QBDecimal number = value.exponent() >= -digits ? value : rounded(value, digits);
        if (number.isNaN())
            return ZVExportLine::copyUnits(room(3), u"NaN", 3);
        return appendPlain(number, room);
    }

    // QBDecimal::toString's text, written in place: the digits made backwards in a local
    // buffer (two at a time once they fit 64 bits), then copied with the point, or the zeros
    // before them, between.
    template <typename Room>
    static char16_t* appendPlain(const QBDecimal& number, const Room& room)
    {
        const QBDecimal::Mantissa mantissa = number.mantissa();
        if (mantissa == 0) {
            char16_t* at = room(1);
            *at++ = u'0';
            return at;
        }
        // 39 digits at most.
        char16_t digits[40];
        char16_t* const end = digits + sizeof(digits) / sizeof(digits[0]);
        char16_t* at = end;
        QBDecimal::Mantissa wide = mantissa;
        while (wide > std::numeric_limits<std::uint64_t>::max()) {
            *--at = char16_t(u'0' + static_cast<int>(wide % 10));
            wide /= 10;
        }
        // The rest fits 64 bits and is never zero: the mantissa is not, and digits are peeled only while wider.
        at = ZVExportDecimalDigits::writeDigitsBefore(at, static_cast<std::uint64_t>(wide));
        const size_t count = size_t(end - at);
        const int exponent = number.exponent();
        // The sign, "0." and the zeros of the exponent or before the digits at most.
        char16_t* to = room(count + 3 + size_t(std::abs(exponent)));
        if (number.isNegative())
            *to++ = u'-';
        if (exponent >= 0) {
            // A positive exponent's zeros end the text.
            to = ZVExportLine::copyUnits(to, at, count);
            return std::fill_n(to, size_t(exponent), u'0');
        }
        const size_t fraction = size_t(-exponent);
        if (count > fraction) {
            to = ZVExportLine::copyUnits(to, at, count - fraction);
            *to++ = u'.';
            return ZVExportLine::copyUnits(to, end - fraction, fraction);
        }
        // Fewer digits than the fraction: "0." and zeros up to them.
        *to++ = u'0';
        *to++ = u'.';
        to = std::fill_n(to, fraction - count, u'0');
        return ZVExportLine::copyUnits(to, at, count);
    }

    // Banker's rounding to the fraction digits, as decimalNumberByRoundingAccordingToBehavior
    // rounds, in one division of the mantissa: ratios come with every digit a quotient has.
    static QBDecimal rounded(const QBDecimal& value, int digits)
    {
        const int dropped = -digits - value.exponent();
        if (dropped > QBDecimal::MaxDigits)
            return value.decimalNumberByRoundingAccordingToBehavior({QBDecimalBehavior::Bankers, static_cast<std::int16_t>(digits)});
        QBDecimal::Mantissa power = 1;
        for (int i = 0; i < dropped; ++i)
            power *= 10;
        QBDecimal::Mantissa kept = value.mantissa() / power;
        const QBDecimal::Mantissa rest = value.mantissa() % power;
        const QBDecimal::Mantissa half = power / 2;
        if (rest > half || (rest == half && (kept & 1) != 0))
            ++kept;
        return QBDecimal::fromParts(kept, -digits, value.isNegative());
    }

    QString decimal_;
    QString grouping_;
    // The dot and no grouping: the plain text as it is.
    bool plainStyle_;
    // One unit for the point and no grouping: the plain text with that point; none otherwise.
    char16_t point_;
};

// Not-a-number stands for no value (an amount without taxes that was never set).
std::optional<QBDecimal> decimalOf(const QVariant& raw)
{
    if (raw.isNull())
        return std::nullopt;
    const QBDecimal value = raw.metaType() == QMetaType::fromType<QBDecimal>() ? raw.value<QBDecimal>()
                                                                               : QBDecimal::decimalNumber(raw);
    return value.isNaN() ? std::nullopt : std::optional<QBDecimal>(value);
}

// An amount in its account's currency digits; no value for not-a-number.
struct AmountText {
    std::shared_ptr<DecimalText> text;

    static int digitsFor(const ZVAbstractAccount* account)
    {
        const ZVCurrency* currency = account ? account->currency() : nullptr;
        return currency ? currency->fractionDigits() : 2;
    }
    std::optional<QString> of(const QBDecimal& value, const ZVAbstractAccount* account) const
    {
        if (value.isNaN())
            return std::nullopt;
        return (*text)(value, digitsFor(account));
    }
    QVariant operator()(const QVariant& raw, const ZVAbstractAccount* account) const
    {
        const std::optional<QBDecimal> value = decimalOf(raw);
        if (!value)
            return {};
        const std::optional<QString> written = of(*value, account);
        return written ? QVariant(*written) : QVariant();
    }
};

// Truth values as "1" and "0", anything else as its text.
struct PlainText {
    QVariant operator()(const QVariant& raw, const ZVAbstractAccount*) const
    {
        return raw.isValid() && !raw.isNull() ? QVariant(textOfValue(raw)) : QVariant();
    }
};

// A pattern of numeric day, month and year fields between ASCII separators, written digit by digit
// as the locale writes it when its digits are ASCII: a missed date costs its calendar time, not
// the locale's general formatting. Any other pattern is left to the formatter.
class NumericDatePattern {
public:
    // The room of a date's text.
    static constexpr qsizetype MostUnits = 64;

    static std::optional<NumericDatePattern> of(const QString& pattern, const QLocale& locale)
    {
        if (locale.zeroDigit() != u"0" || pattern.isEmpty() || pattern.front() == u' ' || pattern.back() == u' ')
            return std::nullopt;
        NumericDatePattern numeric;
        for (qsizetype i = 0; i < pattern.size();) {
            const char16_t c = pattern[i].unicode();
            qsizetype end = i;
            while (end < pattern.size() && pattern[end] == c)
                ++end;
            const qsizetype run = end - i;
            if (c == u'y' || c == u'Y' || c == u'u' || c == u'r') {
                numeric.parts_.push_back({run == 2 ? Part::Year2 : Part::Year4, 0});
            } else if ((c == u'M' || c == u'L') && run <= 2) {
                numeric.parts_.push_back({run == 1 ? Part::Month1 : Part::Month2, 0});
            } else if (c == u'd' && run <= 2) {
                numeric.parts_.push_back({run == 1 ? Part::Day1 : Part::Day2, 0});
            } else if (c >= 0x20 && c < 0x7F && c != u'\'' && c != u'\\' && !QChar::isLetter(c)) {
                numeric.parts_.push_back({Part::Literal, c});
                end = i + 1;
            } else {
                return std::nullopt;
            }
            i = end;
        }
        return numeric;
    }

    // The date's text; none for a year of other than four digits, left to the formatter.
    std::optional<QString> format(const QDate& date) const
    {
        const int year = date.year();
        if (year < 1000 || year > 9999)
            return std::nullopt;
        char16_t units[MostUnits];
        qsizetype size = 0;
        auto two = [&](int value) {
            units[size++] = char16_t(u'0' + value / 10);
            units[size++] = char16_t(u'0' + value % 10);
        };
        auto one = [&](int value) {
            if (value >= 10)
                units[size++] = char16_t(u'0' + value / 10);
            units[size++] = char16_t(u'0' + value % 10);
        };
        for (const Part& part : parts_) {
            // A part writes four units at most; a text longer than the room is the formatter's.
            if (size + 4 > MostUnits)
                return std::nullopt;
            switch (part.kind) {
            case Part::Year4:
                two(year / 100);
                two(year % 100);
                break;
            case Part::Year2:
                two(year % 100);
                break;
            case Part::Month1:
                one(date.month());
                break;
            case Part::Month2:
                two(date.month());
                break;
            case Part::Day1:
                one(date.day());
                break;
            case Part::Day2:
                two(date.day());
                break;
            case Part::Literal:
                units[size++] = part.literal;
                break;
            }
        }
        return QString(reinterpret_cast<const QChar*>(units), size);
    }

private:
    struct Part {
        enum Kind : unsigned char { Year4, Year2, Month1, Month2, Day1, Day2, Literal } kind;
        char16_t literal;
    };
    std::vector<Part> parts_;
};

// Dates as the formatter writes them. Transactions share few days: each instant is turned
// into the user's calendar (a time-zone look-up in the C library) once per run, within a bound.
// The texts sit in a table indexed by the instant's hash, one instant per slot (a slot another
// instant takes is formatted again): one probe per date, where a hash of nodes takes several.
struct DateText {
    static constexpr int SlotBits = 14;
    struct Slot {
        qint64 instant = 0;
        bool filled = false;
        QString text;
    };
    std::shared_ptr<QBDateFormatter> formatter;
    std::shared_ptr<const std::optional<NumericDatePattern>> numeric;
    std::shared_ptr<std::vector<Slot>> days = std::make_shared<std::vector<Slot>>(size_t(1) << SlotBits);
    mutable std::optional<QString> invalid;

    // The text stays valid until the next call.
    const QString& of(const QDateTime& instant) const
    {
        if (!instant.isValid()) {
            // A date never set (a value date, mostly): the same text every time.
            if (!invalid)
                invalid = formatter->stringFromDate(instant);
            return *invalid;
        }
        const qint64 key = instant.toMSecsSinceEpoch();
        Slot& slot = (*days)[size_t((quint64(key) * 0x9E3779B97F4A7C15ull) >> (64 - SlotBits))];
        if (!slot.filled || slot.instant != key) {
            slot.text = textOf(instant);
            slot.instant = key;
            slot.filled = true;
        }
        return slot.text;
    }
    // A valid instant's text, as the formatter writes it.
    QString textOf(const QDateTime& instant) const
    {
        if (numeric && *numeric) {
            if (std::optional<QString> text = (*numeric)->format(QBCalendar::threadSafeCalendar().toCalendarTime(instant).date()))
                return *std::move(text);
        }
        return formatter->stringFromDate(instant);
    }
    QVariant operator()(const QVariant& raw, const ZVAbstractAccount*) const
    {
        if (raw.metaType() != QMetaType::fromType<QDateTime>())
            return QVariant();
        return QVariant(of(*static_cast<const QDateTime*>(raw.constData())));
    }
};

// A category as its full name: joined once per category and run, not per value.
struct CategoryText {
    std::shared_ptr<QHash<const ZVCategory*, QString>> names = std::make_shared<QHash<const ZVCategory*, QString>>();

    const QString& of(const ZVCategory* category) const
    {
        const auto found = names->constFind(category);
        if (found != names->cend())
            return found.value();
        if (names->size() >= 65536)
            names->clear();
        return *names->insert(category, category->fullName());
    }
    QVariant operator()(const QVariant& raw, const ZVAbstractAccount*) const
    {
        const auto* category = qbUnwrap<ZVCategory>(raw);
        return category ? QVariant(of(category)) : QVariant();
    }
};

// A ratio as a percentage with the decimal style's own three fraction digits.
struct RatioText {
    std::shared_ptr<DecimalText> text;

    QVariant operator()(const QVariant& raw, const ZVAbstractAccount*) const
    {
        const std::optional<QBDecimal> value = decimalOf(raw);
        return value ? QVariant((*text)(value->decimalNumberByMultiplyingByPowerOf10(2), 3)) : QVariant();
    }

    // A percentage as a whole number of thousandths of a percent.
    struct Thousandths {
        QBDecimal::Mantissa count = 0;
        bool negative = false;
        QBDecimal decimal() const { return QBDecimal::fromParts(count, -3, negative); }
    };

    // The percentage to write, to three fraction digits, for the quotient of a split's amount
    // by its transaction's, without the 38-digit division: the exact quotient rounded once.
    // Both round alike while the scaled dividend stays under 10^30, for the 38-digit quotient
    // then lies nearer the exact one than any tie between two kept digits; none otherwise (or
    // for no quotient at all).
    static std::optional<QBDecimal> percentOfQuotient(const QBDecimal& amount, const QBDecimal& total)
    {
        const std::optional<Thousandths> percent = thousandthsOfQuotient(amount, total);
        return percent ? std::optional<QBDecimal>(percent->decimal()) : std::nullopt;
    }
    static std::optional<Thousandths> thousandthsOfQuotient(const QBDecimal& amount, const QBDecimal& total)
    {
        using M = QBDecimal::Mantissa;
        if (amount.isNaN() || total.isNaN() || amount.mantissa() == 0 || total.mantissa() == 0
            || (amount.mantissa() >> 64) != 0 || (total.mantissa() >> 64) != 0)
            return std::nullopt;
        // amount / total * 10^5, kept as a whole number of thousandths of a percent.
        const int shift = amount.exponent() - total.exponent() + 5;
        if (shift > 30 || shift < -18)
            return std::nullopt;
        M numerator = amount.mantissa();
        M denominator = total.mantissa();
        // The scaled dividend stays under 10^30: the numerator under 10^(30 - shift) (a mantissa of
        // 64 bits always is when it is not scaled up).
        if (shift > 0) {
            if (numerator >= powerOfTen(30 - shift))
                return std::nullopt;
            numerator *= powerOfTen(shift);
        } else {
            denominator *= powerOfTen(-shift);
        }
        M kept;
        M rest;
        if ((numerator >> 64) == 0 && (denominator >> 64) == 0) {
            // Nearly every quotient: one machine division instead of a 128-bit one.
            const auto n = static_cast<std::uint64_t>(numerator);
            const auto d = static_cast<std::uint64_t>(denominator);
            kept = n / d;
            rest = n % d;
        } else {
            kept = numerator / denominator;
            rest = numerator % denominator;
        }
        if (2 * rest > denominator || (2 * rest == denominator && (kept & 1) != 0))
            ++kept;
        return Thousandths{kept, amount.isNegative() != total.isNegative()};
    }

private:
    // 10^exponent for an exponent from 0 to 30.
    static QBDecimal::Mantissa powerOfTen(int exponent)
    {
        static const auto powers = [] {
            std::array<QBDecimal::Mantissa, 31> table{};
            table[0] = 1;
            for (size_t i = 1; i < table.size(); ++i)
                table[i] = table[i - 1] * 10;
            return table;
        }();
        return powers[size_t(exponent)];
    }
};

// How a field's value is read: through the getter's variant, or, for a getter of a known
// type through no transformer or a stock one, as its type and written straight with no
// variant between, to the same value as the variant's way.
enum class Reading { Variant, Text, Choice, Truth, Amount, Percent, Date, Category };

// A fixed field of a transaction or a split read as its type, by its class's own getter called
// straight: the getter its property names, without the property table's call between. Every
// writer's date, texts, amounts and categories go this way.
enum class Direct {
    None, Date, ValueDate, Text, RecordText, Amount, Category, SplitComment, SplitAmount, SplitCategory, SplitTruth, SplitText,
    SplitDecimal, SplitPercent
};

using TransactionText = const QString& (ZVAbstractTransaction::*)() const;
using RecordText = const QString& (ZVTransaction::*)() const;
using SplitTruth = bool (ZVAbstractTransactionSplit::*)() const;
using SplitText = const QString& (ZVAbstractTransactionSplit::*)() const;
using SplitDecimal = QBDecimal (ZVAbstractTransactionSplit::*)() const;

// A field's own getter, for the straight readings that call one of several.
struct DirectGetter {
    TransactionText text = nullptr;
    RecordText recordText = nullptr;
    SplitTruth splitTruth = nullptr;
    SplitText splitText = nullptr;
    SplitDecimal splitDecimal = nullptr;
};

// The straight reading of a key path already read as its type, and the getter it calls.
Direct directOf(const QString& keyPath, bool splits, Reading reading, DirectGetter& getter)
{
    using R = Reading;
    using D = Direct;
    struct Straight {
        bool splits;
        Reading reading;
        const char16_t* keyPath;
        Direct direct;
        DirectGetter getter;
    };
    using S = ZVAbstractTransactionSplit;
    static const Straight straight[] = {
        {true, R::Text, u"comment", D::SplitComment, {}},
        {true, R::Amount, u"amount", D::SplitAmount, {}},
        {true, R::Category, u"category", D::SplitCategory, {}},
        {false, R::Date, u"date", D::Date, {}},
        {false, R::Amount, u"amount", D::Amount, {}},
        {false, R::Category, u"category", D::Category, {}},
        {false, R::Text, u"name", D::Text, {.text = &ZVAbstractTransaction::name}},
        {false, R::Text, u"comment", D::Text, {.text = &ZVAbstractTransaction::comment}},
        {false, R::Text, u"number", D::Text, {.text = &ZVAbstractTransaction::number}},
        {false, R::Text, u"payee", D::Text, {.text = &ZVAbstractTransaction::payee}},
        {false, R::Text, u"type", D::Text, {.text = &ZVAbstractTransaction::type}},
        {false, R::Date, u"valueDate", D::ValueDate, {}},
        {false, R::Text, u"externalID", D::RecordText, {.recordText = &ZVTransaction::externalID}},
        {true, R::Truth, u"ignoredInBudgets", D::SplitTruth, {.splitTruth = &S::isIgnoredInBudgets}},
        {true, R::Truth, u"ignoredInReports", D::SplitTruth, {.splitTruth = &S::isIgnoredInReports}},
        {true, R::Truth, u"ignoredInAverageBalance", D::SplitTruth, {.splitTruth = &S::isIgnoredInAverageBalance}},
        {true, R::Truth, u"refund", D::SplitTruth, {.splitTruth = &S::isRefund}},
        {true, R::Text, u"project", D::SplitText, {.splitText = &S::project}},
        {true, R::Text, u"taxesCategory", D::SplitText, {.splitText = &S::taxesCategory}},
        {true, R::Amount, u"amountWithoutTaxes", D::SplitDecimal, {.splitDecimal = &S::amountWithoutTaxes}},
        {true, R::Amount, u"taxes", D::SplitDecimal, {.splitDecimal = &S::taxes}},
        {true, R::Percent, u"taxesRate", D::SplitPercent, {.splitDecimal = &S::taxesRate}}};
    for (const Straight& entry : straight) {
        if (entry.splits == splits && entry.reading == reading && keyPath == QStringView(entry.keyPath)) {
            getter = entry.getter;
            return entry.direct;
        }
    }
    return D::None;
}

} // namespace

// One mapped field of a run: its key path read through the property tables
// and its transformer, resolved once.
struct ZVExportPlugin::PreparedField {
    QString field;
    QBKeyPathReader reader;
    // A one-key path's property in the reader's class: an object of exactly that class reads it
    // through the getter alone, as the reader would.
    const QBProperty* property = nullptr;
    // A transaction field the writer does not read for a transaction with splits.
    bool unreadWithSplits = false;
    // A split's ratio through the stock transformer: a summed transaction's splits take it
    // from their amounts and the total read once.
    const RatioText* ratio = nullptr;
    Reading reading = Reading::Variant;
    // For a source read through its getters: the getter called straight, if the field has one.
    Direct direct = Direct::None;
    DirectGetter getter;
    // The stock transformer an amount or a date is read through.
    const AmountText* amountText = nullptr;
    const DateText* dateText = nullptr;
    const CategoryText* categoryText = nullptr;
    const RatioText* percentText = nullptr;
    const ZVExportTransformer* transformer = nullptr;
    std::optional<QVariantList> possibleValues;
    // A field of few values decides each once per run: the value written for
    // a value's text (none when unmapped), and the texts the check has seen.
    mutable QHash<QString, QVariant> resolved;
    mutable QSet<QString> checked;
    // Among them, the text a check found checked last (an empty text is one too).
    mutable QString lastCheckedText;
    mutable bool hasLastCheckedText = false;
    // A getter of an object (a constant, an invoice) read through a transformer: nothing changes
    // while a run reads, so one object gives one value, decided once per run (none when invalid),
    // and is checked once.
    bool byObject = false;
    // A longer path's first property, when it gives an object: without one there is no value.
    const QBProperty* firstObject = nullptr;
    // That first object is the transaction's investment record: for a source read through its
    // getters, asked of the transaction straight (most have none).
    bool throughInvestmentInfo = false;
    // The transaction's amount: also the total its splits' ratios divide by.
    bool isTotal = false;
    struct Decided {
        QVariant value;
        QString text;
    };
    mutable QMetaType objectType;
    mutable QHash<const void*, Decided> decided;
    mutable QSet<const void*> checkedObjects;
    // The same keyed by the getter's own pointer, for a source read through its getters: the
    // variant is made only for an object not seen yet.
    mutable QHash<const void*, Decided> decidedByPointer;
    // The entry found last: most records give the field the same object as the one before
    // (one status, no invoice). Only an insertion moves entries, and it sets this anew.
    mutable const void* lastPointer = nullptr;
    mutable const Decided* lastDecided = nullptr;
    mutable QSet<const void*> checkedPointers;
    // The object checked last, among them.
    mutable const void* lastChecked = nullptr;
    mutable bool hasLastChecked = false;
};

struct ZVExportPlugin::Preparation {
    ZVExportTransformers transformers;
    QList<PreparedField> transactionFields; // in the mapping's order
    QList<PreparedField> splitFields;
    // The fields with possible values, in the output fields' order: what the check reads.
    QList<const PreparedField*> checkedTransactionFields;
    QList<const PreparedField*> checkedSplitFields;
    QStringList skipped;
};

// The superclass stays QBDatabaseObject (see ZVConfiguredPlugin).
QB_DEFINE_STORED_CLASS(ZVExportPlugin, QBDatabaseObject, [](QBStoredClassBuilder<ZVExportPlugin>& c) {
    // Announced without a property: found by a check, read through unmappedValues().
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVExportPlugin"), {QStringLiteral("unmappedValues")});
    c.table(QStringLiteral("ZVExportPlugin"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(1003);
    ZVConfiguredPluginFields<P> fields(c, QStringLiteral("ExportPlugin"));
    fields.classListAndName(&P::list, &P::setList);
    fields.encoding().byClass(QBStoredAspect::Read);
    fields.dateFormat();
    fields.separator("decimalSeparator", &P::decimalSeparator, &P::setDecimalSeparator);
    fields.separator("groupingSeparator", &P::groupingSeparator, &P::setGroupingSeparator);
    fields.json("transactionsFields", &P::transactionsFields, &P::setTransactionsFields);
    fields.json("transactionsMapping", &P::transactionsMapping, &P::setTransactionsMapping);
    fields.json("splitsFields", &P::splitsFields, &P::setSplitsFields);
    fields.json("splitsMapping", &P::splitsMapping, &P::setSplitsMapping);
    fields.json("mappedValues", &P::mappedValues, &P::setMappedValues);
    fields.flag("showSettings", &P::showSettings, &P::setShowSettings);
    fields.flag("showMapping", &P::showMapping, &P::setShowMapping);
    c.property(QStringLiteral("title"), &P::title);
    // The format name the configurations list sorts and groups by.
    c.property(QStringLiteral("formatDescription"), &P::formatDescription);
    c.creatable();
})

ZVExportPlugin::ZVExportPlugin()
    : ZVConfiguredPlugin(QStringLiteral("NewExportPlugin"), QStringLiteral("ExportPlugin"))
    , decimalSeparator_(QBCharacterSeparator::dotSeparator())
    , groupingSeparator_(QBCharacterSeparator::noSeparator())
{
}

ZVExportPlugin::~ZVExportPlugin() = default;

void ZVExportPlugin::awakeFromCreation()
{
    ZVConfiguredPlugin::awakeFromCreation();
    LoadingScope defaults(this);
    setDecimalSeparator(nullptr);
    setGroupingSeparator(nullptr);
    if (hasCustomTransactionsFields()) {
        QStringList keyPaths = withoutSignKeyPaths(ZVTransaction::externalKeyPaths());
        keyPaths.append(QStringLiteral("linksDescription"));
        for (const QString& keyPath : keyPaths) {
            const QString field = QBLocalizedString(keyPath);
            transactionsFields_.append(field);
            transactionsMapping_.insert(field, keyPath);
        }
    }
    if (hasCustomSplitsFields()) {
        for (const QString& keyPath : withoutSignKeyPaths(ZVTransactionSplit::externalKeyPaths())) {
            const QString field = QBLocalizedString(keyPath);
            splitsFields_.append(field);
            splitsMapping_.insert(field, keyPath);
        }
    }
}

ZVExportPluginsList* ZVExportPlugin::list() const
{
    return static_cast<ZVExportPluginsList*>(configuredList());
}

void ZVExportPlugin::setList(ZVExportPluginsList* list)
{
    setConfiguredList(list);
}

ZVConfiguredPluginsList* ZVExportPlugin::ownList(QBDatabaseObject* object) const
{
    return dynamic_cast<ZVExportPluginsList*>(object);
}

const QLoggingCategory& ZVExportPlugin::logCategory() const
{
    return lcZVExport();
}

const QBClass* ZVExportPlugin::pluginClassNamed(const QString& className)
{
    return registeredPluginClass(staticClass(), className);
}

// Format contract

const QStringList& ZVExportPlugin::transactionKeyPaths()
{
    static const QStringList keyPaths = ZVTransaction::externalKeyPaths() + QStringList{QStringLiteral("linksDescription")};
    return keyPaths;
}

const QStringList& ZVExportPlugin::splitKeyPaths()
{
    static const QStringList keyPaths = ZVTransactionSplit::externalKeyPaths();
    return keyPaths;
}

std::optional<QStringList> ZVExportPlugin::possibleKeyPathsForTransactionsField(const QString& field) const
{
    Q_UNUSED(field);
    return hasCustomTransactionsFields() ? std::optional<QStringList>(transactionKeyPaths()) : std::nullopt;
}

std::optional<QStringList> ZVExportPlugin::possibleKeyPathsForSplitsField(const QString& field) const
{
    Q_UNUSED(field);
    return hasCustomSplitsFields() ? std::optional<QStringList>(splitKeyPaths()) : std::nullopt;
}

std::optional<QVariantList> ZVExportPlugin::possibleValuesForTransactionsField(const QString& field) const
{
    Q_UNUSED(field);
    return std::nullopt;
}

std::optional<QVariantList> ZVExportPlugin::possibleValuesForSplitsField(const QString& field) const
{
    Q_UNUSED(field);
    return std::nullopt;
}

// Stored properties

void ZVExportPlugin::setDecimalSeparator(const QBCharacterSeparator* separator)
{
    setStoredValue<&P::setDecimalSeparator>(decimalSeparator_, separator ? separator : QBCharacterSeparator::dotSeparator());
}

void ZVExportPlugin::setGroupingSeparator(const QBCharacterSeparator* separator)
{
    setStoredValue<&P::setGroupingSeparator>(groupingSeparator_,
                                             separator ? separator : QBCharacterSeparator::noSeparator());
}

void ZVExportPlugin::setTransactionsFields(const QStringList& fields)
{
    setStoredValue<&P::setTransactionsFields>(transactionsFields_, fields);
}

void ZVExportPlugin::setSplitsFields(const QStringList& fields)
{
    setStoredValue<&P::setSplitsFields>(splitsFields_, fields);
}

void ZVExportPlugin::setTransactionsMapping(const QVariantMap& mapping)
{
    setStoredValue<&P::setTransactionsMapping>(transactionsMapping_,
                                                sanitizedMapping(mapping, QStringLiteral("transactionsMapping")));
}

void ZVExportPlugin::setSplitsMapping(const QVariantMap& mapping)
{
    setStoredValue<&P::setSplitsMapping>(splitsMapping_, sanitizedMapping(mapping, QStringLiteral("splitsMapping")));
}

void ZVExportPlugin::setMappedValues(const QVariantMap& mapping)
{
    setStoredValue<&P::setMappedValues>(mappedValues_, sanitizedMapping(mapping, QStringLiteral("mappedValues")));
}


// Field and value editing

namespace {

QStringList withoutField(QStringList fields, const QString& field)
{
    fields.removeAll(field);
    return fields;
}

// A null key path unmaps the field.
QVariantMap withKeyPathForField(QVariantMap mapping, const QString& keyPath, const QString& field)
{
    if (keyPath.isNull())
        mapping.remove(field);
    else
        mapping.insert(field, keyPath);
    return mapping;
}

} // namespace

void ZVExportPlugin::addTransactionsField(const QString& field)
{
    setTransactionsFields(transactionsFields_ + QStringList{field});
}

void ZVExportPlugin::removeTransactionsField(const QString& field)
{
    setTransactionsFields(withoutField(transactionsFields_, field));
    mapKeyPathWithTransactionsField(QString(), field);
}

void ZVExportPlugin::mapKeyPathWithTransactionsField(const QString& keyPath, const QString& field)
{
    setTransactionsMapping(withKeyPathForField(transactionsMapping_, keyPath, field));
}

void ZVExportPlugin::addSplitsField(const QString& field)
{
    setSplitsFields(splitsFields_ + QStringList{field});
}

void ZVExportPlugin::removeSplitsField(const QString& field)
{
    setSplitsFields(withoutField(splitsFields_, field));
    mapKeyPathWithSplitsField(QString(), field);
}

void ZVExportPlugin::mapKeyPathWithSplitsField(const QString& keyPath, const QString& field)
{
    setSplitsMapping(withKeyPathForField(splitsMapping_, keyPath, field));
}

void ZVExportPlugin::mapValue(const QVariant& value, const QString& key)
{
    QVariantMap mapping = mappedValues_;
    if (value.isNull())
        mapping.remove(key);
    else
        mapping.insert(key, textOfValue(value));
    setMappedValues(mapping);
}

QString ZVExportPlugin::valueKey(const QString& field, const QVariant& value)
{
    return field + QLatin1Char('.') + textOfValue(value);
}

// Formatting

ZVExportTransformer ZVExportPlugin::cachedDateTransformer(std::shared_ptr<QBDateFormatter> formatter)
{
    DateText text;
    text.numeric = std::make_shared<const std::optional<NumericDatePattern>>(
        NumericDatePattern::of(formatter->dateFormat(), formatter->locale()));
    text.formatter = std::move(formatter);
    return text;
}

ZVExportTransformers ZVExportPlugin::transformers() const
{
    ZVExportTransformers table;
    auto date = std::make_shared<QBDateFormatter>();
    date->setDateFormat(dateFormat());
    auto amount = std::make_shared<DecimalText>(decimalSeparator_, groupingSeparator_);
    auto ratio = std::make_shared<DecimalText>(decimalSeparator_, groupingSeparator_);
    const ZVExportTransformer dateText = cachedDateTransformer(date);
    const ZVExportTransformer amountText = AmountText{amount};
    const ZVExportTransformer ratioText = RatioText{ratio};
    // A description is a string-table look-up: once per constant and run.
    auto descriptions = std::make_shared<QHash<const QBConstant*, QVariant>>();
    const ZVExportTransformer constantText = [descriptions](const QVariant& raw, const ZVAbstractAccount*) -> QVariant {
        const QBConstant* constant = constantOf(raw);
        if (!constant)
            return QVariant();
        auto found = descriptions->constFind(constant);
        if (found == descriptions->cend())
            found = descriptions->insert(constant, QVariant(constant->description()));
        return found.value();
    };
    const ZVExportTransformer plainText = PlainText{};
    for (const char* key : {"date", "valueDate"})
        table.insert(QLatin1String(key), dateText);
    for (const char* key : {"amount", "debit", "credit", "amountWithoutTaxes", "taxes", "investmentTransactionInfo.commission"})
        table.insert(QLatin1String(key), amountText);
    for (const char* key : {"taxesRate", "ratio"})
        table.insert(QLatin1String(key), ratioText);
    for (const char* key : {"amountSign", "status", "investmentTransactionInfo.type"})
        table.insert(QLatin1String(key), constantText);
    table.insert(QStringLiteral("category"), CategoryText{});
    table.insert(QStringLiteral("investmentTransactionInfo.security"),
                 [](const QVariant& raw, const ZVAbstractAccount*) { return objectText(raw, "name"); });
    for (const char* key : {"investmentTransactionInfo.shares", "ignoredInBudgets", "ignoredInReports",
                            "ignoredInAverageBalance", "refund"})
        table.insert(QLatin1String(key), plainText);
    table.insert(QStringLiteral("invoice"),
                 [](const QVariant& raw, const ZVAbstractAccount*) { return objectText(raw, "number"); });
    return table;
}

namespace {

Reading readingOf(const QBProperty* property, const ZVExportTransformer* transformer, bool hasPossibleValues)
{
    using R = Reading;
    if (!property || !property->getExact)
        return R::Variant;
    if (property->type == QMetaType::fromType<QString>() && !transformer)
        return hasPossibleValues ? R::Choice : R::Text;
    if (hasPossibleValues)
        return R::Variant;
    if (property->type == QMetaType::fromType<QString>())
        return R::Variant;
    if (!transformer)
        return R::Variant;
    if (property->type == QMetaType::fromType<bool>() && transformer->target<PlainText>())
        return R::Truth;
    if (property->type == QMetaType::fromType<QBDecimal>() && transformer->target<AmountText>())
        return R::Amount;
    if (property->type == QMetaType::fromType<QBDecimal>() && transformer->target<RatioText>())
        return R::Percent;
    if (property->type == QMetaType::fromType<QDateTime>() && transformer->target<DateText>())
        return R::Date;
    if (property->type == QMetaType::fromType<ZVCategory*>() && transformer->target<CategoryText>())
        return R::Category;
    return R::Variant;
}

} // namespace

std::unique_ptr<ZVExportPlugin::Preparation> ZVExportPlugin::prepare() const
{
    auto preparation = std::make_unique<Preparation>();
    preparation->transformers = transformers();
    const QSet<QString> fromSplits = fieldsTakenFromSplits();
    auto prepareFields = [&](const QVariantMap& mapping, const QStringList& allowed, const QBClass& cls, bool splits,
                             QList<PreparedField>& out) {
        for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) {
            const QString keyPath = it.value().toString();
            if (!allowed.contains(keyPath)) {
                preparation->skipped.append(it.key());
                continue;
            }
            PreparedField field;
            field.field = it.key();
            field.reader = QBKeyPathReader(QBKeyPath(keyPath), &cls);
            const QBKeyPath& path = field.reader.path();
            if (path.keys().size() == 1) {
                field.property = cls.property(path.keys().first(), path.hashes().first());
            } else if (const QBProperty* first = cls.property(path.keys().first(), path.hashes().first());
                       first && first->type.flags().testFlag(QMetaType::IsPointer)) {
                field.firstObject = first;
                field.throughInvestmentInfo = !splits && path.keys().first() == u"investmentTransactionInfo";
            }
            field.isTotal = !splits && keyPath == u"amount";
            const auto found = preparation->transformers.constFind(keyPath);
            field.transformer = found == preparation->transformers.cend() ? nullptr : &found.value();
            field.possibleValues = splits ? possibleValuesForSplitsField(it.key())
                                          : possibleValuesForTransactionsField(it.key());
            field.unreadWithSplits = !splits && fromSplits.contains(it.key());
            if (splits && keyPath == u"ratio" && field.property && field.transformer)
                field.ratio = field.transformer->target<RatioText>();
            field.reading = readingOf(field.property, field.transformer, field.possibleValues.has_value());
            field.direct = directOf(keyPath, splits, field.reading, field.getter);
            field.byObject = field.property && field.transformer && field.reading == Reading::Variant && !field.ratio
                             && field.property->type.flags().testFlag(QMetaType::IsPointer);
            if (field.reading == Reading::Amount)
                field.amountText = field.transformer->target<AmountText>();
            else if (field.reading == Reading::Date)
                field.dateText = field.transformer->target<DateText>();
            else if (field.reading == Reading::Category)
                field.categoryText = field.transformer->target<CategoryText>();
            else if (field.reading == Reading::Percent)
                field.percentText = field.transformer->target<RatioText>();
            out.append(std::move(field));
        }
    };
    prepareFields(transactionsMapping_, transactionKeyPaths(), ZVTransaction::staticClass(), false,
                  preparation->transactionFields);
    prepareFields(splitsMapping_, splitKeyPaths(), ZVTransactionSplit::staticClass(), true, preparation->splitFields);
    auto checked = [](const QList<PreparedField>& fields, const QStringList& order, QList<const PreparedField*>& out) {
        for (const QString& name : order) {
            for (const PreparedField& prepared : fields) {
                if (prepared.field == name && prepared.possibleValues)
                    out.append(&prepared);
            }
        }
    };
    checked(preparation->transactionFields, transactionsFields_, preparation->checkedTransactionFields);
    checked(preparation->splitFields, splitsFields_, preparation->checkedSplitFields);
    return preparation;
}

void ZVExportPlugin::noteSkippedFields(const Preparation& preparation)
{
    skippedFields_ = preparation.skipped;
    for (const QString& field : preparation.skipped)
        qCWarning(lcZVExport) << "Skipped field" << field << "of configuration" << ID()
                              << ": its key path is not one the mapping offers";
}

namespace {

// Step 3 of a field's value: the raw value transformed.
// A text never set (null, not merely empty) is no value, like nil.
bool isNoValue(const QVariant& raw)
{
    return raw.isNull()
           || (raw.metaType() == QMetaType::fromType<QString>() && static_cast<const QString*>(raw.constData())->isNull());
}

// Where an object field's raw value holds its object's address; none for any other value.
// The getter's variant may hold another pointer type than it declares: a field's
// addresses are compared only within the first type it gave.
template <typename Field>
const void* const* objectIn(const Field& prepared, const QVariant& raw)
{
    if (!prepared.byObject || !raw.metaType().flags().testFlag(QMetaType::IsPointer))
        return nullptr;
    if (!prepared.objectType.isValid())
        prepared.objectType = raw.metaType();
    return raw.metaType() == prepared.objectType ? static_cast<const void* const*>(raw.constData()) : nullptr;
}

// A getter of objects that gave none.
bool holdsNoObject(const QBProperty& property, const QVariant& value)
{
    return value.isNull()
           || (value.metaType() == property.type && *static_cast<const void* const*>(value.constData()) == nullptr);
}

// Whether a source's values can be read straight through its class's getters.
bool readsByGetters(const QBRuntimeObject* source, const QBKeyPathReader& reader)
{
    return source && &source->objectClass() == reader.objectClass() && source->valuesComeFromProperties();
}

// A field's raw value, through its getter where the source allows; none when the path's
// first object is missing (the path would give no value).
template <typename Field>
std::optional<QVariant> rawValueOf(const Field& prepared, const QBRuntimeObject* source, bool byGetters)
{
    if (!byGetters)
        return prepared.reader.read(source);
    if (prepared.firstObject) {
        const QBProperty& first = *prepared.firstObject;
        if (first.getPointer ? !first.getPointer(*source) : holdsNoObject(first, first.get(*source)))
            return std::nullopt;
    }
    return prepared.property ? prepared.property->get(*source) : prepared.reader.read(source);
}

// An object field of a source read through its getters: its getter's pointer, when it gives one.
template <typename Field>
bool hasPointerGetter(const Field& prepared, bool byGetters)
{
    return byGetters && prepared.byObject && prepared.property->getPointer;
}

QVariant transformedValue(QVariant raw, const ZVExportTransformer* transformer, const ZVAbstractAccount* account)
{
    if (isNoValue(raw))
        return {};
    return transformer ? (*transformer)(raw, account) : std::move(raw);
}

// Steps 2-3 of a field's value: the raw value, transformed.
QVariant readValue(const QBKeyPathReader& reader, const ZVExportTransformer* transformer, const QBRuntimeObject* source,
                   const ZVAbstractAccount* account)
{
    return transformedValue(reader.read(source), transformer, account);
}

bool accepts(const std::optional<QVariantList>& possible, const QVariant& value)
{
    return !possible || possible->contains(value) || possible->contains(QVariant(textOfValue(value)));
}

} // namespace

std::optional<QVariant> ZVExportPlugin::valueOfTransactionsField(const QString& field, const QBRuntimeObject* source,
                                                                const ZVAbstractAccount* account) const
{
    const std::unique_ptr<Preparation> preparation = prepare();
    for (const PreparedField& prepared : preparation->transactionFields) {
        if (prepared.field != field)
            continue;
        const QVariant value = readValue(prepared.reader, prepared.transformer, source, account);
        if (value.isNull())
            return std::nullopt;
        if (accepts(prepared.possibleValues, value))
            return value;
        const auto mapped = mappedValues_.constFind(valueKey(field, value));
        return mapped == mappedValues_.cend() ? std::nullopt : std::optional<QVariant>(mapped.value());
    }
    return std::nullopt;
}

std::optional<QVariant> ZVExportPlugin::valueOfSplitsField(const QString& field, const QBRuntimeObject* source,
                                                          const ZVAbstractAccount* account) const
{
    const std::unique_ptr<Preparation> preparation = prepare();
    for (const PreparedField& prepared : preparation->splitFields) {
        if (prepared.field != field)
            continue;
        const QVariant value = readValue(prepared.reader, prepared.transformer, source, account);
        if (value.isNull())
            return std::nullopt;
        if (accepts(prepared.possibleValues, value))
            return value;
        const auto mapped = mappedValues_.constFind(valueKey(field, value));
        return mapped == mappedValues_.cend() ? std::nullopt : std::optional<QVariant>(mapped.value());
    }
    return std::nullopt;
}

std::shared_ptr<ZVUnmappedExportedValue> ZVExportPlugin::makeUnmappedValue(const QString& key, const QVariant& value,
                                                                         const QString& titleFormat, const QString& field,
                                                                         const QVariantList& possible)
{
    auto unmapped = std::make_shared<ZVUnmappedExportedValue>();
    unmapped->setValue(value);
    const QString titleKey = fillFormat(titleFormat, {formatDescription(), field});
    const QString title = QBLocalizedString(titleKey);
    unmapped->setField(title == titleKey ? field : title);
    unmapped->setPossibleValues(possible);
    unmapped->setMappedObject(possible.value(0));
    QBWeakPointer<ZVExportPlugin> weak(this);
    unmapped->setMapBlock([weak, key](const QVariant& chosen) {
        ZVExportPlugin* plugin = weak.get();
        if (!plugin)
            return;
        plugin->mapValue(chosen, key);
        plugin->unmappedValues_.remove(key);
    });
    return unmapped;
}

void ZVExportPlugin::checkRecord(const ZVAbstractTransaction* transaction, const ZVAbstractAccount* account,
                                 const Preparation& preparation)
{
    if (!transaction)
        return;
    auto check = [&](const QList<const PreparedField*>& fields, const QBRuntimeObject* source, const QString& titleFormat) {
        for (const PreparedField* prepared : fields) {
            const bool byGetters = readsByGetters(source, prepared->reader);
            const bool byPointer = hasPointerGetter(*prepared, byGetters);
            // A text of few values, read through its getter: no value, or a text checked already,
            // decides nothing new (most records give the one before gave).
            if (byGetters && prepared->reading == Reading::Choice && !prepared->firstObject) {
                const bool decided = prepared->property->withExactValue<QString>(*source, [&](const QString& stored) {
                    if (stored.isNull() || (prepared->hasLastCheckedText && stored == prepared->lastCheckedText))
                        return true;
                    if (!prepared->checked.contains(stored))
                        return false;
                    prepared->lastCheckedText = stored;
                    prepared->hasLastCheckedText = true;
                    return true;
                });
                if (decided)
                    continue;
            }
            std::optional<QVariant> read;
            if (byPointer) {
                // An object decides the same way each time: its value is made once.
                const void* object = prepared->property->getPointer(*source);
                // Most records give the object the one before gave (one status).
                if (prepared->hasLastChecked && prepared->lastChecked == object)
                    continue;
                prepared->lastChecked = object;
                prepared->hasLastChecked = true;
                if (prepared->checkedPointers.contains(object))
                    continue;
                prepared->checkedPointers.insert(object);
                read = prepared->property->get(*source);
            } else {
                read = rawValueOf(*prepared, source, byGetters);
            }
            if (!read)
                continue;
            QVariant raw = std::move(*read);
            // An object decides the same way each time.
            if (const void* const* object = byPointer ? nullptr : objectIn(*prepared, raw)) {
                if (prepared->checkedObjects.contains(*object))
                    continue;
                prepared->checkedObjects.insert(*object);
            }
            const QVariant value = transformedValue(std::move(raw), prepared->transformer, account);
            if (value.isNull())
                continue;
            // Accepted, mapped or listed already: the same text decides the same way.
            const QString text = textOfValue(value);
            if (prepared->checked.contains(text))
                continue;
            prepared->checked.insert(text);
            if (accepts(prepared->possibleValues, value))
                continue;
            const QString key = valueKey(prepared->field, value);
            if (mappedValues_.contains(key) || unmappedValues_.contains(key))
                continue;
            unmappedValues_.insert(key, makeUnmappedValue(key, value, titleFormat, prepared->field, *prepared->possibleValues));
        }
    };
    if (preparation.checkedTransactionFields.isEmpty() && preparation.checkedSplitFields.isEmpty())
        return;
    check(preparation.checkedTransactionFields, transaction, QStringLiteral("%@.T.%@"));
    if (preparation.checkedSplitFields.isEmpty())
        return;
    for (const ZVAbstractTransactionSplit* split : transaction->splits())
        check(preparation.checkedSplitFields, split, QStringLiteral("%@.S.%@"));
}

void ZVExportPlugin::checkUnmappedValues(const ZVExportedAccountList& accounts)
{
    collectUnmappedValues(accounts);
    unmappedValuesDidChange();
}

void ZVExportPlugin::collectUnmappedValues(const ZVExportedAccountList& accounts, ZVExportProgress* progress)
{
    const std::unique_ptr<Preparation> preparation = prepare();
    noteSkippedFields(*preparation);
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        // Only the transactions are read: no record is made for them.
        const qsizetype count = account->transactionsCount();
        for (qsizetype i = 0; i < count; ++i) {
            if (progress) {
                if (progress->isCancelled())
                    return;
                progress->advance();
            }
            checkRecord(account->transactionAt(i), account->account(), *preparation);
        }
    }
}

namespace {

// Where formatting puts a record's values: each output gets a field's value as the
// cheapest form it has, and says which fields it takes at all.
struct ValuesOut {
    ZVExportedTransaction& record;
    ZVExportedValues* into = nullptr;

    void begin(qsizetype transactionFields, qsizetype splitFields, qsizetype splits)
    {
        // Formatted anew, into the room the record already has (a run hands each record the last one's).
        record.values().clear();
        record.values().reserve(transactionFields);
        record.splits().resize(splits);
        for (ZVExportedValues& values : record.splits()) {
            values.clear();
            values.reserve(splitFields);
        }
    }
    void none()
    {
        record.values().clear();
        record.splits().clear();
    }
    void transaction() { into = &record.values(); }
    void split(qsizetype index) { into = &record.splits()[index]; }
    bool takes(qsizetype) const { return true; }
    // The fields come in the mapping's (sorted) order: each goes at the end.
    void text(const QString& field, qsizetype, QString text) { into->append(field, QVariant(std::move(text))); }
    void amount(const QString& field, qsizetype, const DecimalText& style, const QBDecimal& value, int digits)
    {
        into->append(field, QVariant(style(value, digits)));
    }
    void variant(const QString& field, qsizetype, QVariant value) { into->append(field, std::move(value)); }
    void decided(const QString& field, qsizetype, const QVariant& value, const QString&) { into->append(field, value); }
};

} // namespace

// What one record's fields share while they are read: the record's transaction and account, and a
// summed transaction's total for its splits' ratios, read once.
struct ZVExportPlugin::RecordState {
    const ZVAbstractTransaction* transaction = nullptr;
    const ZVAbstractAccount* account = nullptr;
    std::optional<QBDecimal> total;
    // Read once per record when asked: the account's currency digits, whether the transaction
    // has an investment record, and the amount of the split read last (its ratio divides it).
    int digits = -1;
    signed char hasInvestmentInfo = -1;
    const ZVAbstractTransactionSplit* amountSplit = nullptr;
    QBDecimal splitAmount;
};

namespace {

// Why a column read one by one has no text for a record (bits of the column plan).
enum ColumnEmptiness : unsigned char { NoField = 1, TakenFromSplits = 2, NoInvestmentRecord = 4 };

} // namespace

// A writer's columns for cells(): the columns each prepared field feeds; for a record read column
// by column, the field each column reads and the record read now.
struct ZVExportPlugin::CellColumns {
    QStringList transactionColumns;
    QStringList splitColumns;
    std::vector<std::vector<qsizetype>> ofTransactionField;
    std::vector<std::vector<qsizetype>> ofSplitField;
    ZVExportedCells cells;
    // The field a column reads and its place in the prepared list; none for a column no field feeds.
    struct Source {
        const PreparedField* field = nullptr;
        qsizetype index = 0;
    };
    std::vector<Source> transactionSources;
    std::vector<Source> splitSources;
    RecordState record;
    const QList<ZVAbstractTransactionSplit*>* splits = nullptr;
    bool transactionByGetters = false;
    // Some column is read through the transaction's investment record.
    bool readsInvestmentRecord = false;
    std::vector<char> splitByGetters;
};

namespace {

struct CellsOut {
    ZVExportedCells& cells;
    const std::vector<std::vector<qsizetype>>& ofTransactionField;
    const std::vector<std::vector<qsizetype>>& ofSplitField;
    qsizetype transactionColumns;
    qsizetype splitColumns;
    const std::vector<std::vector<qsizetype>>* columns = nullptr;
    qsizetype splitIndex = -1;

    void begin(qsizetype, qsizetype, qsizetype splits) { cells.reset(transactionColumns, splitColumns, splits); }
    void none() { cells.reset(transactionColumns, splitColumns, 0); }
    void transaction()
    {
        columns = &ofTransactionField;
        splitIndex = -1;
    }
    void split(qsizetype index)
    {
        columns = &ofSplitField;
        splitIndex = index;
    }
    bool takes(qsizetype field) const { return !(*columns)[size_t(field)].empty(); }
    void place(qsizetype field, size_t begin)
    {
        for (const qsizetype column : (*columns)[size_t(field)])
            cells.setSlot(splitIndex < 0 ? column : cells.splitSlot(splitIndex, column), begin);
    }
    void text(const QString&, qsizetype field, const QString& text)
    {
        const size_t begin = cells.buffer().size();
        cells.buffer().append(QStringView(text).utf16(), size_t(text.size()));
        place(field, begin);
    }
    void amount(const QString&, qsizetype field, const DecimalText& style, const QBDecimal& value, int digits)
    {
        const size_t begin = cells.buffer().size();
        style.append(cells.buffer(), value, digits);
        place(field, begin);
    }
    // The text a writer reads from a value.
    void variant(const QString& name, qsizetype field, const QVariant& value) { text(name, field, value.toString()); }
    void decided(const QString& name, qsizetype field, const QVariant&, const QString& text) { this->text(name, field, text); }
};

// One field's text written straight at the end of a writer's line; wrote tells whether it had a value.
struct LineOut {
    ZVExportLine& line;
    // Set for a number, when asked.
    bool* number = nullptr;
    bool wrote = false;

    // Inlined where a column is read: a call would cost about what the copy does.
    Q_ALWAYS_INLINE void text(const QString&, qsizetype, QStringView text)
    {
        line.append(text);
        wrote = true;
    }
    void amount(const QString&, qsizetype, const DecimalText& style, const QBDecimal& value, int digits)
    {
        style.append(line, value, digits);
        wrote = true;
        if (number)
            *number = true;
    }
    void variant(const QString& name, qsizetype field, const QVariant& value) { text(name, field, value.toString()); }
    void decided(const QString& name, qsizetype field, const QVariant&, const QString& text) { this->text(name, field, text); }
};

} // namespace

namespace {

// A split's ratio in a summed transaction, from its amount and the total read once; none elsewhere.
template <typename State>
std::optional<RatioText::Thousandths> quickRatio(const ZVAbstractTransactionSplit& split, State& record)
{
    const ZVAbstractTransaction* transaction = record.transaction;
    if (split.transaction() != transaction || !transaction->useSumOfSplits())
        return std::nullopt;
    if (!record.total)
        record.total = transaction->amount();
    return RatioText::thousandthsOfQuotient(record.amountSplit == &split ? record.splitAmount : split.amount(), *record.total);
}

// The account's currency digits, read once per record.
template <typename State>
int amountDigits(State& record)
{
    if (record.digits < 0)
        record.digits = AmountText::digitsFor(record.account);
    return record.digits;
}

// The same values as readTyped(), through the getters themselves. The source is of exactly the
// field's class (read through its getters), a transaction or a split as the field says.
template <typename Field, typename State, typename Out>
Q_ALWAYS_INLINE void readDirect(const Field& prepared, qsizetype index, const QBRuntimeObject& source, State& record, Out& out)
{
    using D = Direct;
    // Cast only as the field says: the source is one or the other.
    using T = ZVAbstractTransaction;
    using S = ZVAbstractTransactionSplit;
    auto owner = [&]() -> const T& { return static_cast<const T&>(source); };
    auto split = [&]() -> const S& { return static_cast<const S&>(source); };
    auto writeAmount = [&](const QBDecimal& amount) {
        if (!amount.isNaN())
            out.amount(prepared.field, index, *prepared.amountText->text, amount, amountDigits(record));
    };
    auto writeCategory = [&](const ZVCategory* category) {
        if (category)
            out.text(prepared.field, index, prepared.categoryText->of(category));
    };
    switch (prepared.direct) {
    case D::Date:
        out.text(prepared.field, index, prepared.dateText->of(owner().date()));
        return;
    case D::ValueDate:
        out.text(prepared.field, index, prepared.dateText->of(owner().valueDate()));
        return;
    case D::Text: {
        const QString& text = (owner().*prepared.getter.text)();
        if (!text.isNull())
            out.text(prepared.field, index, text);
        return;
    }
    case D::RecordText: {
        // A transaction field's source is of exactly its class.
        const QString& text = (static_cast<const ZVTransaction&>(source).*prepared.getter.recordText)();
        if (!text.isNull())
            out.text(prepared.field, index, text);
        return;
    }
    case D::Amount: {
        const QBDecimal amount = owner().amount();
        if (prepared.isTotal && &source == record.transaction)
            record.total = amount;
        writeAmount(amount);
        return;
    }
    case D::Category:
        writeCategory(owner().category());
        return;
    case D::SplitComment:
        if (!split().comment().isNull())
            out.text(prepared.field, index, split().comment());
        return;
    case D::SplitAmount:
        record.amountSplit = &split();
        record.splitAmount = split().amount();
        writeAmount(record.splitAmount);
        return;
    case D::SplitCategory:
        writeCategory(split().category());
        return;
    case D::SplitTruth: {
        // As the truth reading writes it.
        static const QString one = QStringLiteral("1");
        static const QString zero = QStringLiteral("0");
        out.text(prepared.field, index, (split().*prepared.getter.splitTruth)() ? one : zero);
        return;
    }
    case D::SplitText: {
        const QString& text = (split().*prepared.getter.splitText)();
        if (!text.isNull())
            out.text(prepared.field, index, text);
        return;
    }
    case D::SplitDecimal:
        writeAmount((split().*prepared.getter.splitDecimal)());
        return;
    case D::SplitPercent: {
        // As the percent reading writes it.
        const QBDecimal ratio = (split().*prepared.getter.splitDecimal)();
        if (!ratio.isNaN())
            out.amount(prepared.field, index, *prepared.percentText->text, ratio.decimalNumberByMultiplyingByPowerOf10(2), 3);
        return;
    }
    case D::None:
        break;
    }
}

} // namespace

// Inlined where a record's fields are formatted one after the other; a line's column calls it once.
template <typename Out>
Q_ALWAYS_INLINE void ZVExportPlugin::formatField(RecordState& record, const PreparedField& prepared, qsizetype index,
                                 const QBRuntimeObject& source, bool byGetters, Out& out) const
{
    const ZVAbstractTransaction* transaction = record.transaction;
    const ZVAbstractAccount* account = record.account;
    std::optional<QBDecimal>& total = record.total;
    // A value of a field of few values as written: itself when accepted, else its mapping;
    // invalid for none.
    auto resolve = [&](const PreparedField& prepared, const QVariant& value) -> QVariant {
        const QString text = textOfValue(value);
        auto found = prepared.resolved.constFind(text);
        if (found == prepared.resolved.cend()) {
            QVariant written;
            if (accepts(prepared.possibleValues, value)) {
                written = value;
            } else {
                const auto mapped = mappedValues_.constFind(valueKey(prepared.field, value));
                if (mapped != mappedValues_.cend())
                    written = mapped.value();
            }
            found = prepared.resolved.insert(text, written);
        }
        return found.value();
    };
    // The value written for a raw value; invalid for none.
    auto decide = [&](const PreparedField& prepared, QVariant raw) -> QVariant {
        if (isNoValue(raw))
            return {};
        QVariant value = prepared.transformer ? (*prepared.transformer)(raw, account) : std::move(raw);
        if (prepared.transformer && value.isNull())
            return {};
        return prepared.possibleValues ? resolve(prepared, value) : value;
    };
    // A known type's value, as the variant's way would give it, when it has one.
    // A reading is chosen for its property's own type (readingOf): its getters are called
    // without comparing the types again for every value.
    auto storedValue = [](const PreparedField& prepared, const QBRuntimeObject& source) -> const void* {
        return prepared.property->getAddress ? prepared.property->getAddress(source) : nullptr;
    };
    auto readTyped = [&](const PreparedField& prepared, qsizetype index, const QBRuntimeObject& source) {
        using R = Reading;
        switch (prepared.reading) {
        case R::Text: {
            if (const auto* stored = static_cast<const QString*>(storedValue(prepared, source))) {
                if (!stored->isNull())
                    out.text(prepared.field, index, *stored);
                return;
            }
            QString text;
            prepared.property->getExact(source, &text);
            if (text.isNull())
                return;
            out.text(prepared.field, index, std::move(text));
            return;
        }
        case R::Truth: {
            bool truth = false;
            prepared.property->getExact(source, &truth);
            static const QString one = QStringLiteral("1");
            static const QString zero = QStringLiteral("0");
            out.text(prepared.field, index, truth ? one : zero);
            return;
        }
        case R::Amount: {
            QBDecimal amount;
            prepared.property->getExact(source, &amount);
            if (prepared.isTotal && &source == transaction)
                total = amount;
            if (!amount.isNaN())
                out.amount(prepared.field, index, *prepared.amountText->text, amount, prepared.amountText->digitsFor(account));
            return;
        }
        case R::Percent: {
            QBDecimal ratio;
            prepared.property->getExact(source, &ratio);
            if (!ratio.isNaN())
                out.amount(prepared.field, index, *prepared.percentText->text, ratio.decimalNumberByMultiplyingByPowerOf10(2), 3);
            return;
        }
        case R::Date: {
            if (const auto* stored = static_cast<const QDateTime*>(storedValue(prepared, source))) {
                out.text(prepared.field, index, prepared.dateText->of(*stored));
                return;
            }
            QDateTime date;
            prepared.property->getExact(source, &date);
            out.text(prepared.field, index, prepared.dateText->of(date));
            return;
        }
        case R::Category: {
            ZVCategory* category = nullptr;
            prepared.property->getExact(source, &category);
            if (category)
                out.text(prepared.field, index, prepared.categoryText->of(category));
            return;
        }
        case R::Choice: {
            QString text;
            prepared.property->getExact(source, &text);
            if (text.isNull())
                return;
            const QVariant value = resolve(prepared, QVariant(std::move(text)));
            if (value.isValid())
                out.variant(prepared.field, index, value);
            return;
        }
        case R::Variant:
            break;
        }
    };
    if (byGetters && prepared.direct != Direct::None) {
        readDirect(prepared, index, source, record, out);
        return;
    }
    // No first object, no value (as rawValueOf() finds through the property).
    if (byGetters && prepared.throughInvestmentInfo
        && !static_cast<const ZVAbstractTransaction&>(source).investmentTransactionInfo())
        return;
    if (prepared.ratio && byGetters && !prepared.possibleValues) {
        if (const std::optional<RatioText::Thousandths> percent = quickRatio(static_cast<const ZVAbstractTransactionSplit&>(source), record)) {
            out.amount(prepared.field, index, *prepared.ratio->text, percent->decimal(), 3);
            return;
        }
    }
    if (byGetters && prepared.reading != Reading::Variant) {
        readTyped(prepared, index, source);
        return;
    }
    if (hasPointerGetter(prepared, byGetters)) {
        // One object gives one value: its variant is made the first time only.
        const void* object = prepared.property->getPointer(source);
        if (!prepared.lastDecided || prepared.lastPointer != object) {
            auto found = prepared.decidedByPointer.constFind(object);
            if (found == prepared.decidedByPointer.cend()) {
                QVariant value = decide(prepared, prepared.property->get(source));
                const QString text = value.toString();
                found = prepared.decidedByPointer.insert(object, {std::move(value), text});
            }
            prepared.lastPointer = object;
            prepared.lastDecided = &found.value();
        }
        if (prepared.lastDecided->value.isValid())
            out.decided(prepared.field, index, prepared.lastDecided->value, prepared.lastDecided->text);
        return;
    }
    std::optional<QVariant> read = rawValueOf(prepared, &source, byGetters);
    if (!read)
        return;
    QVariant raw = std::move(*read);
    if (const void* const* object = byGetters ? objectIn(prepared, raw) : nullptr) {
        auto found = prepared.decided.constFind(*object);
        if (found == prepared.decided.cend()) {
            QVariant value = decide(prepared, std::move(raw));
            const QString text = value.toString();
            found = prepared.decided.insert(*object, {std::move(value), text});
        }
        if (found->value.isValid())
            out.decided(prepared.field, index, found->value, found->text);
        return;
    }
    QVariant value = decide(prepared, std::move(raw));
    if (value.isValid())
        out.variant(prepared.field, index, std::move(value));
}

template <typename Out>
void ZVExportPlugin::formatFields(const ZVExportedTransaction& record, const Preparation& preparation, Out& out) const
{
    const ZVAbstractTransaction* transaction = record.transaction();
    if (!transaction) {
        out.none();
        return;
    }
    RecordState state;
    state.transaction = transaction;
    state.account = record.account() ? record.account()->account() : nullptr;
    const QList<ZVAbstractTransactionSplit*>& splits = transaction->splits();
    auto fill = [&](const QList<PreparedField>& fields, const QBRuntimeObject* source) {
        if (fields.isEmpty())
            return;
        const bool skipsUnread = source == transaction && !splits.isEmpty();
        // Every field of the list reads the same class: the source is checked once for all.
        const bool byGetters = readsByGetters(source, fields.first().reader);
        for (qsizetype index = 0; index < fields.size(); ++index) {
            const PreparedField& prepared = fields[index];
            if ((skipsUnread && prepared.unreadWithSplits) || !out.takes(index))
                continue;
            formatField(state, prepared, index, *source, byGetters, out);
        }
    };
    out.begin(preparation.transactionFields.size(), preparation.splitFields.size(), splits.size());
    out.transaction();
    fill(preparation.transactionFields, transaction);
    for (qsizetype i = 0; i < splits.size(); ++i) {
        out.split(i);
        fill(preparation.splitFields, splits[i]);
    }
}

void ZVExportPlugin::formatRecord(ZVExportedTransaction& record, const Preparation& preparation) const
{
    ValuesOut out{record};
    formatFields(record, preparation, out);
}

void ZVExportPlugin::formatTransactions(const ZVExportedAccountList& accounts)
{
    const std::unique_ptr<Preparation> preparation = prepare();
    noteSkippedFields(*preparation);
    // Kept: the caller writes them afterwards.
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        for (const std::shared_ptr<ZVExportedTransaction>& record : account->keptTransactions())
            formatRecord(*record, *preparation);
    }
}

const ZVExportedTransaction& ZVExportPlugin::formatted(ZVExportedTransaction& record)
{
    if (!onDemand_)
        return record;
    // Held until the next one, though the writer has let it go: no other record takes its address
    // meanwhile, and its room passes on.
    if (lastFormatted_.get() == &record)
        return record;
    const std::shared_ptr<ZVExportedTransaction> previous = std::move(lastFormatted_);
    // The last record's values go, and their room passes to this one.
    if (previous) {
        record.values() = std::exchange(previous->values(), {});
        record.splits() = std::exchange(previous->splits(), {});
    }
    record.values().clear();
    for (ZVExportedValues& split : record.splits())
        split.clear();
    if (progress_) {
        // A cancelled run reads on without formatting into a stopped sink: the writer ends soon.
        if (progress_->isCancelled()) {
            onDemandSink_->stop();
            record.splits().clear();
            return record;
        }
        progress_->advance();
    }
    formatRecord(record, *onDemand_);
    lastFormatted_ = record.weak_from_this().lock();
    return record;
}

void ZVExportPlugin::setCellColumns(const QStringList& transactionColumns, const QStringList& splitColumns)
{
    cellColumns_ = std::make_unique<CellColumns>();
    emptyWhen_.clear();
    recordEmpties_ = 0;
    cellColumns_->transactionColumns = transactionColumns;
    cellColumns_->splitColumns = splitColumns;
    if (!onDemand_)
        return;
    auto columnsOf = [](const QList<PreparedField>& fields, const QStringList& columns) {
        std::vector<std::vector<qsizetype>> of(size_t(fields.size()));
        for (qsizetype i = 0; i < fields.size(); ++i) {
            for (qsizetype column = 0; column < columns.size(); ++column) {
                if (columns[column] == fields[i].field)
                    of[size_t(i)].push_back(column);
            }
        }
        return of;
    };
    cellColumns_->ofTransactionField = columnsOf(onDemand_->transactionFields, transactionColumns);
    cellColumns_->ofSplitField = columnsOf(onDemand_->splitFields, splitColumns);
    auto sourcesOf = [](const QList<PreparedField>& fields, const QStringList& columns) {
        std::vector<CellColumns::Source> sources(size_t(columns.size()));
        for (qsizetype column = 0; column < columns.size(); ++column) {
            for (qsizetype i = 0; i < fields.size(); ++i) {
                if (fields[i].field == columns[column])
                    sources[size_t(column)] = {&fields[i], i};
            }
        }
        return sources;
    };
    cellColumns_->transactionSources = sourcesOf(onDemand_->transactionFields, transactionColumns);
    cellColumns_->splitSources = sourcesOf(onDemand_->splitFields, splitColumns);
    emptyWhen_.assign(size_t(transactionColumns.size()), 0);
    for (size_t column = 0; column < emptyWhen_.size(); ++column) {
        const PreparedField* field = cellColumns_->transactionSources[column].field;
        if (!field)
            emptyWhen_[column] = NoField;
        else
            emptyWhen_[column] = (field->unreadWithSplits ? TakenFromSplits : 0)
                                 | (field->throughInvestmentInfo ? NoInvestmentRecord : 0);
        cellColumns_->readsInvestmentRecord |= (emptyWhen_[column] & NoInvestmentRecord) != 0;
    }
}

const ZVExportedCells& ZVExportPlugin::cells(ZVExportedTransaction& record)
{
    Q_ASSERT(cellColumns_);
    CellColumns& columns = *cellColumns_;
    ZVExportedCells& cells = columns.cells;
    const qsizetype transactionColumns = columns.transactionColumns.size();
    const qsizetype splitColumns = columns.splitColumns.size();
    if (!onDemand_) {
        // Formatted beforehand: the kept values' texts.
        cells.reset(transactionColumns, splitColumns, record.splits().size());
        auto copy = [&](const QStringList& names, const ZVExportedValues& values, auto slotOf) {
            ZVExportedValueSlots found(names);
            found.fill(values);
            for (qsizetype column = 0; column < names.size(); ++column) {
                if (const QVariant* value = found.value(column)) {
                    const size_t begin = cells.buffer().size();
                    const QString text = value->toString();
                    cells.buffer().append(QStringView(text).utf16(), size_t(text.size()));
                    cells.setSlot(slotOf(column), begin);
                }
            }
        };
        copy(columns.transactionColumns, record.values(), [](qsizetype column) { return column; });
        for (qsizetype split = 0; split < record.splits().size(); ++split)
            copy(columns.splitColumns, record.splits()[split],
                 [&](qsizetype column) { return cells.splitSlot(split, column); });
        return cells;
    }
    if (progress_) {
        // A cancelled run reads on without formatting into a stopped sink: the writer ends soon.
        if (progress_->isCancelled()) {
            onDemandSink_->stop();
            cells.reset(transactionColumns, splitColumns, 0);
            return cells;
        }
        progress_->advance();
    }
    CellsOut out{cells, columns.ofTransactionField, columns.ofSplitField, transactionColumns, splitColumns};
    formatFields(record, *onDemand_, out);
    return cells;
}

// The general reading of one column, apart from the straight ones that call it.
template <typename Out>
Q_NEVER_INLINE void ZVExportPlugin::formatFieldApart(RecordState& record, const PreparedField& prepared, qsizetype index,
                                                   const QBRuntimeObject& source, bool byGetters, Out& out) const
{
    formatField(record, prepared, index, source, byGetters, out);
}

void ZVExportPlugin::readColumnsOf(ZVExportedTransaction& record)
{
    Q_ASSERT(cellColumns_);
    CellColumns& columns = *cellColumns_;
    columns.record = RecordState{};
    columns.splits = nullptr;
    // Until the record is known, only a column without a field is known to stay empty.
    recordEmpties_ = NoField;
    if (!onDemand_) {
        cells(record);
        return;
    }
    if (progress_) {
        // A cancelled run reads on without formatting into a stopped sink: the writer ends soon.
        if (progress_->isCancelled()) {
            onDemandSink_->stop();
            return;
        }
        progress_->advance();
    }
    const ZVAbstractTransaction* transaction = record.transaction();
    if (!transaction)
        return;
    columns.record.transaction = transaction;
    columns.record.account = record.account() ? record.account()->account() : nullptr;
    columns.splits = &transaction->splits();
    // Every field of a list reads the same class: each source is checked once for all.
    const QList<PreparedField>& transactionFields = onDemand_->transactionFields;
    columns.transactionByGetters = !transactionFields.isEmpty() && readsByGetters(transaction, transactionFields.first().reader);
    if (!columns.splits->isEmpty())
        recordEmpties_ |= TakenFromSplits;
    // As appendColumnText() finds it: asked of the transaction straight only when read through its getters.
    if (columns.transactionByGetters && columns.readsInvestmentRecord) {
        columns.record.hasInvestmentInfo = transaction->investmentTransactionInfo() != nullptr;
        if (!columns.record.hasInvestmentInfo)
            recordEmpties_ |= NoInvestmentRecord;
    }
    const QList<PreparedField>& splitFields = onDemand_->splitFields;
    columns.splitByGetters.resize(size_t(columns.splits->size()));
    for (qsizetype i = 0; i < columns.splits->size(); ++i)
        columns.splitByGetters[size_t(i)] = !splitFields.isEmpty() && readsByGetters((*columns.splits)[i], splitFields.first().reader);
}

qsizetype ZVExportPlugin::columnsSplitCount() const
{
    Q_ASSERT(cellColumns_);
    if (!onDemand_)
        return cellColumns_->cells.splitCount();
    return cellColumns_->splits ? cellColumns_->splits->size() : 0;
}

bool ZVExportPlugin::appendColumnText(qsizetype column, ZVExportLine& line, bool* number)
{
    CellColumns& columns = *cellColumns_;
    if (!onDemand_) {
        if (!columns.cells.has(column))
            return false;
        line.append(columns.cells.text(column));
        return true;
    }
    const CellColumns::Source& source = columns.transactionSources[size_t(column)];
    const ZVAbstractTransaction* transaction = columns.record.transaction;
    // A transaction with splits leaves the fields its splits give unread.
    if (!source.field || !transaction || (source.field->unreadWithSplits && !columns.splits->isEmpty()))
        return false;
    const PreparedField& field = *source.field;
    LineOut out{line, number};
    // The fixed fields, a transaction without an investment record and an object seen last, straight.
    if (columns.transactionByGetters) {
        if (field.direct != Direct::None) {
            readDirect(field, source.index, *transaction, columns.record, out);
            return out.wrote;
        }
        if (field.throughInvestmentInfo) {
            if (columns.record.hasInvestmentInfo < 0)
                columns.record.hasInvestmentInfo = transaction->investmentTransactionInfo() != nullptr;
            if (!columns.record.hasInvestmentInfo)
                return false;
        }
        if (const std::optional<bool> wrote = appendCommonReading(field, *transaction, line))
            return *wrote;
    }
    formatFieldApart(columns.record, field, source.index, *transaction, columns.transactionByGetters, out);
    return out.wrote;
}

// A field of a source read through its getters, written as formatField() writes it, when it is a
// truth value or an object seen last; none for any other field.
template <typename Field>
std::optional<bool> ZVExportPlugin::appendCommonReading(const Field& field, const QBRuntimeObject& source, ZVExportLine& line)
{
    if (field.reading == Reading::Truth && !field.ratio) {
        bool truth = false;
        field.property->getExact(source, &truth);
        line.append(truth ? u'1' : u'0');
        return true;
    }
    if (field.lastDecided && hasPointerGetter(field, true) && field.property->getPointer(source) == field.lastPointer) {
        if (!field.lastDecided->value.isValid())
            return false;
        line.append(field.lastDecided->text);
        return true;
    }
    return std::nullopt;
}

bool ZVExportPlugin::appendSplitColumnText(qsizetype split, qsizetype column, ZVExportLine& line, bool* number)
{
    CellColumns& columns = *cellColumns_;
    if (!onDemand_) {
        if (!columns.cells.hasSplit(split, column))
            return false;
        line.append(columns.cells.splitText(split, column));
        return true;
    }
    const CellColumns::Source& source = columns.splitSources[size_t(column)];
    if (!source.field || !columns.splits)
        return false;
    const PreparedField& field = *source.field;
    const ZVAbstractTransactionSplit& object = *(*columns.splits)[split];
    const bool byGetters = columns.splitByGetters[size_t(split)] != 0;
    LineOut out{line, number};
    if (byGetters && field.direct == Direct::SplitTruth) {
        // One unit, as readDirect() writes it.
        line.append((object.*field.getter.splitTruth)() ? u'1' : u'0');
        return true;
    }
    if (byGetters && field.direct != Direct::None) {
        readDirect(field, source.index, object, columns.record, out);
        return out.wrote;
    }
    if (byGetters && field.ratio && !field.possibleValues) {
        if (const std::optional<RatioText::Thousandths> percent = quickRatio(object, columns.record)) {
            if ((percent->count >> 64) != 0
                || !field.ratio->text->appendThousandths(line, std::uint64_t(percent->count), percent->negative))
                out.amount(field.field, source.index, *field.ratio->text, percent->decimal(), 3);
            if (number)
                *number = true;
            return true;
        }
    }
    if (byGetters) {
        if (const std::optional<bool> wrote = appendCommonReading(field, object, line))
            return *wrote;
    }
    formatFieldApart(columns.record, field, source.index, object, byGetters, out);
    return out.wrote;
}

// Text and bytes

bool ZVExportPlugin::writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    Q_UNUSED(accounts);
    Q_UNUSED(sink);
    return false;
}

std::optional<QString> ZVExportPlugin::textForAccounts(const ZVExportedAccountList& accounts)
{
    ZVExportTextSink sink(QBStringEncoding::UTF8StringEncoding());
    sink.setKeepsWholeText(true);
    writerNotes_.clear();
    if (!writeAccounts(accounts, sink))
        return std::nullopt;
    sink.finish();
    return sink.text();
}

std::optional<QByteArray> ZVExportPlugin::dataForAccounts(const ZVExportedAccountList& accounts,
                                                         std::optional<QString>* text, QBError* error)
{
    ZVExportTextSink sink(effectiveEncoding());
    sink.setKeepsWholeText(true);
    writerNotes_.clear();
    const bool wrote = writeAccounts(accounts, sink);
    const bool encoded = sink.finish();
    if (text)
        *text = wrote ? std::optional<QString>(sink.text()) : std::nullopt;
    if (!wrote)
        return std::nullopt;
    if (!encoded) {
        if (error)
            *error = sink.error();
        return std::nullopt;
    }
    return sink.data();
}

bool ZVExportPlugin::writeAccountsFormattingOnDemand(const ZVExportedAccountList& accounts, ZVExportTextSink& sink,
                                                     ZVExportProgress* progress)
{
    onDemandSink_ = &sink;
    progress_ = progress;
    onDemand_ = prepare();
    noteSkippedFields(*onDemand_);
    lastFormatted_.reset();
    writerNotes_.clear();
    const bool wrote = writeAccounts(accounts, sink);
    if (const std::shared_ptr<ZVExportedTransaction> last = std::move(lastFormatted_)) {
        last->values().clear();
        last->splits().clear();
    }
    lastFormatted_.reset();
    cellColumns_.reset();
    emptyWhen_.clear();
    recordEmpties_ = 0;
    onDemand_.reset();
    onDemandSink_ = nullptr;
    progress_ = nullptr;
    const bool encoded = sink.finish();
    return wrote && encoded;
}

// Store hooks

void ZVExportPlugin::readColumns(QBDatabaseResultSet& row)
{
    ZVConfiguredPlugin::readColumns(row);
    LoadingScope loading(this);
    const QString encodingText = row.stringForColumn(QStringLiteral("encoding"));
    const auto* encoding = dynamic_cast<const QBStringEncoding*>(row.constantForColumn(QStringLiteral("encoding")));
    if (!encoding && !encodingText.isEmpty())
        qCWarning(lcZVExport) << "Configuration" << ID() << "names an unknown encoding, written in UTF-8:" << encodingText;
    setEncoding(encoding ? encoding : QBStringEncoding::UTF8StringEncoding());
    for (const QString& column : ArrayColumns) {
        const QVariant stored = row.JSONObjectForColumn(column);
        const bool isList = stored.metaType() == QMetaType::fromType<QVariantList>();
        if (!isList && !row.stringForColumn(column).isEmpty())
            qCWarning(lcZVExport) << "Ignored" << column << "of configuration" << ID() << ": not a JSON array";
        const QStringList fields = sanitizedFields(isList ? stored.toList() : QVariantList(), column);
        if (column == ArrayColumns[0])
            transactionsFields_ = fields;
        else
            splitsFields_ = fields;
    }
    for (const QString& column : MapColumns) {
        const QVariant stored = row.JSONObjectForColumn(column);
        const bool isMap = stored.metaType() == QMetaType::fromType<QVariantMap>();
        if (!isMap && !row.stringForColumn(column).isEmpty())
            qCWarning(lcZVExport) << "Ignored" << column << "of configuration" << ID() << ": not a JSON object";
        setValueForKey(isMap ? stored : QVariant(QVariantMap()), column);
    }
}
