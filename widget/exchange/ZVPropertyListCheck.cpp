/*
 * Accepts or refuses an XML property list in one forward pass without building a tree, and tests
 * single texts for storage. isAcceptable rules out bytes by size and leading bytes and hands the
 * rest to Checker, where document finds the root, plistElement requires exactly one value, and
 * value picks the method for the element, recursing through dictionary and array. The element
 * methods share the reader's position: each starts on its start token and, on success, leaves the
 * reader on the matching end token. A false travels straight up to run.
 */
#include "ZVPropertyListCheck.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <array>
#include <limits>
#include <string_view>

namespace {

// Walks the document once, checking the property-list grammar on the way.
class Checker {
public:
    explicit Checker(const QByteArray& bytes) : xml_(bytes) {}

    // The caller's problem is written only on a refusal, so it keeps its old text when the
    // document is accepted.
    bool run(QString* problem)
    {
        const bool good = document();
        if (good)
            return true;
        if (problem)
            *problem = problem_;
        return false;
    }

private:
    QXmlStreamReader xml_;
    QString problem_;
    int depth_ = 0;

    // Answers false so that a check can end in one return. Only the first problem is kept, with
    // the line the reader had reached, which can lie after the faulty text.
    bool fail(const QString& what)
    {
        if (problem_.isEmpty())
            problem_ = QStringLiteral("%1 (line %2)").arg(what).arg(xml_.lineNumber());
        return false;
    }

    // Covers both ways a read loop stops short: an error of the reader, told in its own words, or
    // an end of input without one.
    bool readFailed()
    {
        if (xml_.hasError())
            return fail(xml_.errorString());
        return fail(QStringLiteral("the document ends too early"));
    }

    static bool isBlank(QStringView text) { return text.trimmed().isEmpty(); }

    // Skips what may stand between elements; stops on an element start or end.
    bool nextElementToken()
    {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                // The white space that indents elements also arrives as Characters, so only
                // visible text is refused.
                if (!isBlank(xml_.text()))
                    return fail(QStringLiteral("text outside a value"));
                break;
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("an entity reference"));
            case QXmlStreamReader::DTD:
                return fail(QStringLiteral("a document type inside the document"));
            case QXmlStreamReader::Invalid:
                return readFailed();
            default:
                break; // comments, processing instructions
            }
        }
        return readFailed();
    }

    // Handles what stands outside the plist element. plistElement consumes everything up to the
    // closing tag, so another StartElement seen here is a second root.
    bool document()
    {
        bool sawRoot = false;
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartDocument: {
                // A document that declares no encoding gives an empty string here and passes.
                const QString encoding = xml_.documentEncoding().toString();
                if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                    return fail(QStringLiteral("the encoding %1 is not UTF-8").arg(encoding));
                break;
            }
            case QXmlStreamReader::DTD:
                // libplist skips a document type naively, so no internal subset either.
                if (!xml_.entityDeclarations().isEmpty() || xml_.text().contains(QLatin1String("<!ENTITY")))
                    return fail(QStringLiteral("an entity declaration"));
                // An internal subset stands in square brackets, so it is refused even when it
                // declares no entity; a document type with only a public identifier and an address
                // passes.
                if (xml_.text().contains(QLatin1Char('[')))
                    return fail(QStringLiteral("a document type with declarations"));
                break;
            case QXmlStreamReader::StartElement:
                if (sawRoot)
                    return fail(QStringLiteral("a second root element"));
                if (xml_.name() != QLatin1String("plist"))
                    return fail(QStringLiteral("the root element is not plist"));
                sawRoot = true;
                if (!plistElement())
                    return false;
                break;
            case QXmlStreamReader::Characters:
                if (!isBlank(xml_.text()))
                    return fail(QStringLiteral("text outside the root element"));
                break;
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("an entity reference"));
            case QXmlStreamReader::Invalid:
                return readFailed();
            default:
                break;
            }
        }
        if (xml_.hasError())
            return readFailed();
        if (!sawRoot)
            return fail(QStringLiteral("no plist element"));
        return true;
    }

    bool plistElement()
    {
        // The plist element is level 1, so its value is level 2.
        depth_ = 1;
        if (!nextElementToken())
            return false;
        if (xml_.isEndElement())
            return fail(QStringLiteral("an empty plist element"));
        if (!value())
            return false;
        if (!nextElementToken())
            return false;
        if (xml_.isStartElement())
            return fail(QStringLiteral("more than one value in the plist element"));
        return true;
    }

    // Called on a value's start element; returns after its end element.
    bool value()
    {
        // Checked before recursing, which bounds the call depth as well. With the limit at 32,
        // plist, a dict and 30 nested arrays pass; the 31st array would be level 33 and is
        // refused.
        if (++depth_ > ZVPropertyListCheck::maximumDepth)
            return fail(QStringLiteral("nesting deeper than %1 levels").arg(ZVPropertyListCheck::maximumDepth));
        const QStringView name = xml_.name();
        bool good = false;
        if (name == QLatin1String("dict"))
            good = dictionary();
        else if (name == QLatin1String("array"))
            good = array();
        else if (name == QLatin1String("string"))
            good = string();
        else if (name == QLatin1String("data"))
            good = data();
        else if (name == QLatin1String("date"))
            good = date();
        else if (name == QLatin1String("integer"))
            good = integer();
        else if (name == QLatin1String("real"))
            good = real();
        else if (name == QLatin1String("true") || name == QLatin1String("false"))
            good = empty();
        else
            return fail(QStringLiteral("the unknown element %1").arg(name.toString()));
        // Steps back out, so that values side by side share a level and only nesting counts.
        --depth_;
        return good;
    }

    bool dictionary()
    {
        // The set belongs to this one dictionary, so a nested one may use the same key again. Keys
        // are compared untrimmed, spaces included.
        QSet<QString> keys;
        for (;;) {
            if (!nextElementToken())
                return false;
            if (xml_.isEndElement())
                return true;
            if (xml_.name() != QLatin1String("key"))
                return fail(QStringLiteral("a dictionary value without key"));
            const std::optional<QString> key = text();
            if (!key)
                return false;
            if (keys.contains(*key))
                return fail(QStringLiteral("the key %1 appears twice").arg(*key));
            keys.insert(*key);
            // text() left the reader on the key's end tag, so the next token has to start the
            // value; an end element here is the dictionary's own.
            if (!nextElementToken())
                return false;
            if (xml_.isEndElement())
                return fail(QStringLiteral("the key %1 has no value").arg(*key));
            if (!value())
                return false;
        }
    }

    bool array()
    {
        for (;;) {
            if (!nextElementToken())
                return false;
            if (xml_.isEndElement())
                return true;
            if (!value())
                return false;
        }
    }

    // Reads a leaf element's character content, chunk by chunk, up to its end element.
    // Large values (the records' archive) are scanned in place, never copied.
    template <typename Visit>
    bool scanText(Visit&& visit)
    {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::Characters:
                // A visitor that answers false must have called fail itself, since no problem is
                // recorded here.
                if (!visit(xml_.text()))
                    return false;
                break;
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::StartElement:
                return fail(QStringLiteral("an element inside a text value"));
            case QXmlStreamReader::EntityReference:
                return fail(QStringLiteral("an entity reference"));
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
                return fail(QStringLiteral("a comment inside a text value"));
            case QXmlStreamReader::Invalid:
                return readFailed();
            default:
                break;
            }
        }
        return readFailed();
    }

    // The whole content of a short leaf element: a key, a number, a date.
    std::optional<QString> text()
    {
        // Content can come in several chunks, so it is joined before it is judged: 12 and 34 must
        // be seen as 1234.
        QString content;
        if (!scanText([&content](QStringView chunk) {
                content += chunk;
                return true;
            }))
            return std::nullopt;
        return content;
    }

    bool string()
    {
        // The characters need no check beyond the reader's own, but the walk still refuses child
        // elements, comments and entity references, and brings the reader to the end tag.
        return scanText([](QStringView) { return true; });
    }

    // Serves true and false, whose value is the element's name; white space inside is let through.
    bool empty()
    {
        return scanText([this](QStringView chunk) {
            return isBlank(chunk) || fail(QStringLiteral("text inside a boolean"));
        });
    }

    // Base64 as libplist decodes it: the alphabet, white space, and padding only at the end.
    bool data()
    {
        enum : char { Other, Space, Symbol, Pad };
        // Built once, on first use. Entries not set below stay zero, which is Other.
        static const auto classes = [] {
            std::array<char, 128> table{};
            for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"))
                table[size_t(c)] = Symbol;
            for (char c : std::string_view(" \t\n\r"))
                table[size_t(c)] = Space;
            table['='] = Pad;
            return table;
        }();
        // The counts run across chunks, since a group of four characters may be split between two.
        qsizetype symbols = 0;
        qsizetype padding = 0;
        bool good = true;
        const bool read = scanText([&](QStringView chunk) {
            for (QChar c : chunk) {
                const char16_t u = c.unicode();
                // The comparison with 128 keeps the index inside the table; characters beyond
                // ASCII count as Other.
                const char kind = u < 128 ? classes[u] : char(Other);
                symbols += kind == Symbol;
                padding += kind == Pad;
                // A symbol after a pad spoils the whole value, so AA=A fails although it has four
                // characters.
                good &= kind != Other && (kind != Symbol || padding == 0);
            }
            return true;
        });
        if (!read)
            return false;
        // AA== has 2 symbols and 2 pads, together 4, and passes. AAA has only 3 characters and
        // A=== has 3 pads, so both fail. Empty data passes with a count of 0.
        return (good && padding <= 2 && (symbols + padding) % 4 == 0) || fail(QStringLiteral("data that is not base64"));
    }

    bool date()
    {
        static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
        const std::optional<QString> content = text();
        if (!content)
            return false;
        // The pattern settles the shape and QDateTime the calendar: 2026-02-30 matches the pattern
        // but is no valid date.
        const QString trimmed = content->trimmed();
        // libplist writes the year without padding, so years below 1000 would not read back.
        const bool good = form.match(trimmed).hasMatch() && trimmed.left(4).toInt() >= 1000
            && QDateTime::fromString(trimmed, Qt::ISODate).isValid();
        return good || fail(QStringLiteral("the date %1 is not of the form YYYY-MM-DDTHH:MM:SSZ").arg(trimmed));
    }

    bool integer()
    {
        // The pattern is needed besides the conversion, which would also take a leading plus sign.
        static const QRegularExpression form(QStringLiteral("^-?\\d+$"));
        const std::optional<QString> content = text();
        if (!content)
            return false;
        const QString trimmed = content->trimmed();
        bool inRange = false;
        if (form.match(trimmed).hasMatch()) {
            // Without a minus sign the number is read as unsigned, so values up to
            // 18446744073709551615 pass; negative ones reach down to -9223372036854775808.
            if (trimmed.startsWith(QLatin1Char('-')))
                trimmed.toLongLong(&inRange);
            else
                trimmed.toULongLong(&inRange);
        }
        return inRange || fail(QStringLiteral("the integer %1 is not a 64-bit number").arg(trimmed));
    }

    bool real()
    {
        const std::optional<QString> content = text();
        if (!content)
            return false;
        bool good = false;
        content->trimmed().toDouble(&good);
        return good || fail(QStringLiteral("the real %1 is not a number").arg(content->trimmed()));
    }
};

} // namespace

bool ZVPropertyListCheck::isAcceptable(const QByteArray& bytes, QString* problem)
{
    auto refuse = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    // Size is tested before any parsing, which bounds the work done on a huge file. Exactly
    // maximumBytes is still accepted.
    if (bytes.size() > maximumBytes)
        return refuse(QStringLiteral("it is larger than %1 MB").arg(maximumBytes / (1024 * 1024)));
    if (bytes.startsWith("bplist"))
        return refuse(QStringLiteral("it is a binary property list"));
    // These are the two UTF-16 byte order marks. An encoding that is only named in the XML
    // declaration is left to document().
    if (bytes.startsWith("\xFE\xFF") || bytes.startsWith("\xFF\xFE"))
        return refuse(QStringLiteral("it is not UTF-8"));
    return Checker(bytes).run(problem);
}

bool ZVPropertyListCheck::isStorableText(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // CR falls under this test too; tab and LF are the only control characters below 0x20 let
        // through.
        if (c < 0x20 && c != u'\t' && c != u'\n')
            return false;
        if (c == 0xFFFE || c == 0xFFFF)
            return false;
        // A character above U+FFFF takes two units, a high and then a low surrogate: U+1D11E is
        // D834 DD1E. The extra step skips the low half, which would otherwise be refused below as
        // a lone one.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}
