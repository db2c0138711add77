/*
 * Feeds the five statement readers records with too many fields, fields that are too long and
 * texts full of ampersands, and checks where they stop. Too many fields cost the record its
 * surplus and log a warning, whereas one overlong field fails the whole statement with an error
 * naming the line. The fixture builds equivalent input for each format, so one test body serves
 * them all. The scans that find long fields and the entity decoder are also called directly.
 */
#include "ZVReadersTestSupport.h"

#include <QtGlobal>

#include <functional>

#include "foundation/QBStringEncoding.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "import/readers/ZVOFXDocument.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/readers/ZVStatementLimits.h"
#include "import/readers/ZVXMLImportPlugin.h"

namespace {

// The warnings logged while it lives.
class WarningCapture {
public:
    // Installs the handler and then empties the shared list, so a capture made while another lives
    // starts from nothing and discards what the first one had gathered. Captures must end in
    // reverse order, as locals do, for each to put back the handler it replaced.
    WarningCapture() : previous_(qInstallMessageHandler(record)) { lines().clear(); }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    // A copy would put the previous handler back a second time, possibly while another capture is
    // active.
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;
    // Static because Qt takes a plain function as message handler, which has no object to write
    // to.
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }
    static bool any(const QString& fragment)
    {
        return std::any_of(lines().cbegin(), lines().cend(), [&fragment](const QString& line) { return line.contains(fragment); });
    }

private:
    // Messages of other kinds are swallowed while a capture lives, as nothing passes them on to
    // the previous handler.
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            lines().append(message);
    }
    QtMessageHandler previous_;
};

class ZVReadersHostileInputTest : public ZVReadersTest {
protected:
    enum Format { XML, JSON, OFX, CSV, QIF };

    ZVImportPlugin* pluginFor(Format format)
    {
        // XML and JSON need to be told where the transactions are; the paths fit what recordOf
        // writes, "t" elements and a top-level array. The other three formats need no path.
        switch (format) {
        case XML: {
            auto* plugin = newPlugin<ZVXMLImportPlugin>();
            plugin->setTransactionsPath(QStringLiteral("//t"));
            return plugin;
        }
        case JSON: {
            auto* plugin = newPlugin<ZVJSONImportPlugin>();
            plugin->setTransactionsPath(QStringLiteral("."));
            return plugin;
        }
        case OFX: return newPlugin<ZVOFXImportPlugin>();
        case CSV: return newPlugin<ZVCSVImportPlugin>();
        case QIF: return newPlugin<ZVQIFImportPlugin>();
        }
        return nullptr;
    }

    // One transaction of the given fields, each key "f" and its number, each value "v" and its number.
    static QByteArray recordOf(Format format, qsizetype fields)
    {
        QByteArray out;
        // Calls the writer with "0", "1" and so on as text, which leaves each format to state just
        // how one field looks.
        const auto each = [fields](const std::function<void(const QByteArray&)>& write) {
            for (qsizetype i = 0; i < fields; ++i)
                write(QByteArray::number(i));
        };
        switch (format) {
        case XML:
            out = "<s><t>";
            each([&out](const QByteArray& n) { out += "<f" + n + ">v" + n + "</f" + n + ">"; });
            return out + "</t></s>";
        case JSON:
            out = "[{";
            // The comma goes before each field but the first: two fields give
            // [{"f0":"v0","f1":"v1"}].
            each([&out](const QByteArray& n) { out += (n == "0" ? "\"f" : ",\"f") + n + "\":\"v" + n + "\""; });
            return out + "}]";
        case OFX:
            out = "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST><STMTTRN>";
            each([&out](const QByteArray& n) { out += "<F" + n + ">v" + n + "\n"; });
            return out + "</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
        // Header and value row grow in the same pass, so the columns line up: two fields give
        // "f0;f1" over "v0;v1".
        case CSV: {
            QByteArray values;
            each([&out, &values](const QByteArray& n) {
                out += (n == "0" ? "f" : ";f") + n;
                values += (n == "0" ? "v" : ";v") + n;
            });
            return out + "\n" + values + "\n";
        }
        case QIF: // a QIF field code is one character
            out = "!Type:Bank\n";
            each([&out](const QByteArray& n) { out += key(QIF, n.toLongLong()).toUtf8() + "v" + n + "\n"; });
            return out + "^\n";
        }
        return out;
    }

    static QString key(Format format, qsizetype field)
    {
        // Codes start at U+4E00, clear of ASCII characters such as "^", "!", "S" and "$" that have
        // a meaning in QIF. Field 137 gets U+4E89. Numbers must stay below 35328, where the
        // surrogates begin and one unit is no longer a character.
        if (format == QIF)
            return QChar(char16_t(0x4E00 + field));
        return (format == OFX ? QStringLiteral("F") : QStringLiteral("f")) + QString::number(field);
    }
};

// Past the bound a record keeps its first fields, reads its others and the
// records after it as before, and the log says which record lost fields.
TEST_F(ZVReadersHostileInputTest, ARecordPastTheFieldBoundKeepsItsFirstFieldsAndTheLogNamesIt)
{
    const struct {
        Format format;
        const char* record;
    } cases[] = {{XML, "XML transaction 1 of account 1"},
                 {JSON, "JSON transaction 1 of account 1"},
                 {OFX, "OFX transaction 1 of account 1"},
                 {CSV, "CSV row 2"},
                 {QIF, "QIF transaction on line 2"}};
    const qsizetype bound = ZVImportedValues::MaximumFields;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        WarningCapture warnings;
        ZVImportPlugin* plugin = pluginFor(c.format);
        // The QIF field codes are written as UTF-8 and would not come back as single characters in
        // another encoding.
        plugin->setEncoding(QBStringEncoding::UTF8StringEncoding());
        // Three fields over the bound, which is the number the warning has to give.
        const auto accounts = read(*plugin, recordOf(c.format, bound + 3));
        ASSERT_TRUE(accounts);
        ASSERT_EQ(accounts->size(), 1);
        ASSERT_EQ(accounts->first()->transactions().size(), 1);
        const ZVImportedValues& kept = values(*accounts, 0, 0);
        EXPECT_EQ(kept.size(), bound);
        EXPECT_TRUE(WarningCapture::any(QStringLiteral("3 are dropped")));
        // Sorted as text, "f10" comes before "f2", so the fields that fall past the bound are not
        // the three with the highest numbers. For these two formats the count alone is checked.
        if (c.format != JSON && c.format != CSV) { // their fields come sorted by key
            EXPECT_EQ(kept.value(key(c.format, 0)), QStringLiteral("v0"));
            EXPECT_EQ(kept.value(key(c.format, bound - 1)), QStringLiteral("v%1").arg(bound - 1));
            EXPECT_FALSE(kept.contains(key(c.format, bound)));
        }
        EXPECT_TRUE(WarningCapture::any(QLatin1String(c.record))) << WarningCapture::lines().join(u'\n').left(500).toStdString();

        // Empties the list of warnings, so the last check sees just those of the second read, on
        // the same plugin.
        WarningCapture quiet;
        const auto within = read(*plugin, recordOf(c.format, 200));
        ASSERT_TRUE(within);
        EXPECT_EQ(values(*within, 0, 0).size(), 200);
        EXPECT_EQ(values(*within, 0, 0).value(key(c.format, 137)), QStringLiteral("v137"));
        EXPECT_FALSE(WarningCapture::any(QStringLiteral("fields")));
    }
}

// A field of more than the bound fails the statement with its line, in every
// reader, before the copies it would cost; one just within it reads.
TEST_F(ZVReadersHostileInputTest, AFieldLongerThanTheBoundFailsTheStatementWithItsLine)
{
    const qsizetype length = ZVStatementLimits::MaximumFieldLength;
    const auto wrap = [](Format format, const QByteArray& text) -> QByteArray {
        switch (format) {
        case XML: return "<s><t>\n<a>1</a>\n<memo>" + text + "</memo></t></s>";
        case JSON: return "[\n{\"a\": \"1\",\n\"memo\": \"" + text + "\"}]";
        case OFX:
            return "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>\n<STMTTRN>\n<MEMO>" + text
                   + "\n</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
        case CSV: return "a;memo\n\n2;\"" + text + "\"\n";
        case QIF: return "!Type:Bank\nD01/02/2024\nM" + text + "\nT-1.00\n^\n";
        }
        return {};
    };
    const Format formats[] = {XML, JSON, OFX, CSV, QIF};
    for (const Format format : formats) {
        SCOPED_TRACE(int(format));
        ZVImportPlugin* plugin = pluginFor(format);
        // The cast relies on pluginFor returning a ZVQIFImportPlugin for QIF. The fixed format
        // keeps the sample date independent of the locale.
        if (format == QIF)
            static_cast<ZVQIFImportPlugin*>(plugin)->setDateFormat(QStringLiteral("MM/dd/yyyy"));
        QBError error;
        EXPECT_FALSE(read(*plugin, wrap(format, QByteArray(length + 1, 'x')), &error));
        EXPECT_EQ(error.domain(), ZVStatementLimits::ErrorDomain);
        EXPECT_EQ(error.code(), ZVStatementLimits::FieldTooLongError);
        EXPECT_TRUE(error.message().contains(QStringLiteral("Line 3 "))) << error.message().toStdString();
        // The bound has to hold for text handed over directly too, without the step from bytes.
        EXPECT_FALSE(plugin->parseText(QString::fromLatin1(wrap(format, QByteArray(length + 1, 'x')))));

        // The QIF line holds the field code too.
        const auto accounts = read(*plugin, wrap(format, QByteArray(format == QIF ? length - 1 : length - 8, 'x')));
        ASSERT_TRUE(accounts);
        // With its code M, the QIF text of length - 1 fills the bound exactly. The others stay 8
        // short, which leaves room for markup around the text, such as the six characters of
        // "MEMO>" and a line end.
        EXPECT_EQ(values(*accounts, 0, 0).value(format == OFX ? QStringLiteral("MEMO")
                                                : format == QIF ? QStringLiteral("M")
                                                                : QStringLiteral("memo"))
                      .size(),
                  format == QIF ? length - 1 : length - 8);
    }
}

// The scans the readers refuse long fields with: a JSON string ends at the
// first quote after an even run of backslashes; carriage returns end lines.
TEST(ZVStatementLimitsTest, ScansFindTheLineOfTheFirstLongFieldOnly)
{
    const qsizetype most = ZVStatementLimits::MaximumFieldLength;
    const QByteArray x(most, 'x');
    // A result of 0 means no long string. The third row has escaped quotes that must not end the
    // string; in the fourth, two backslashes do let the quote end it, so many short strings are
    // not taken for a long one. In the last, the long text lies outside the string and does not
    // count.
    const struct {
        QByteArray json;
        qsizetype line;
    } strings[] = {
        {"[\"" + x + "\"]", 0},
        {"[\"\",\n\"" + x + "x\"]", 2},
        {"{\"k\":\n\n\"" + QByteArray("a\\\"").repeated(most / 3 + 1) + "\"}", 3},
        {"[" + QByteArray("\"\\\\\",").repeated(most / 4) + "\"\"]", 0},
        {"[\"\\\\\"" + x + "]", 0},
    };
    for (const auto& c : strings)
        EXPECT_EQ(ZVStatementLimits::lineOfLongString(c.json), c.line) << c.json.left(12).constData();
    // Runs between "<"s: at the bound or one past it, first, last or after many short ones.
    const QByteArray shortLines = QByteArray("<a>b\n").repeated(most / 5 + 7);
    // A run leaves out the "<" but includes the tag name: "a>" and most - 2 characters are exactly
    // the bound, "b>" and most - 1 are one over. Text before the first "<" and after the last one
    // counts as a run. The short lines together exceed the bound though each run has 4 characters,
    // and the run after them starts on line most / 5 + 8.
    const struct {
        QByteArray data;
        qsizetype line;
    } runs[] = {
        {"<a>" + x.left(most - 2) + "<b>", 0},
        {"<a>\n<b>" + x.left(most - 1) + "<c>", 2},
        {x + "<a>", 0},
        {x + "x<a>", 1},
        {"<" + x, 0},
        {"<" + x + "x", 1},
        {shortLines + "<" + x, 0},
        {shortLines + "<" + x + "x", most / 5 + 8},
        {shortLines + "<" + x.left(most / 2) + "\n" + x.left(most / 2 - 2) + "<" + shortLines, 0},
        {QByteArray(), 0},
    };
    for (const auto& c : runs)
        EXPECT_EQ(ZVStatementLimits::lineOfLongRun(c.data, '<'), c.line) << c.data.size();
    const QString line = QString::fromLatin1(x) + u'x';
    EXPECT_EQ(ZVStatementLimits::lineOfLongLine(QStringLiteral("a\n\n") + line + QStringLiteral("\nb")), 3);
    // Two halves parted by a carriage return are two lines, each well within the bound.
    EXPECT_EQ(ZVStatementLimits::lineOfLongLine(line.left(most / 2) + u'\r' + line.left(most / 2) + u'\n'), 0);
    EXPECT_EQ(ZVStatementLimits::lineOfLongLine(QString::fromLatin1(x)), 0);
}

TEST_F(ZVReadersHostileInputTest, OFXTextsOfManyAmpersandsReadBackUnchanged)
{
    const QString ampersands(200000, u'&');
    const QString cases[] = {ampersands, ampersands + QStringLiteral("amp;"),
                             QStringLiteral("&&amp;&#65;&#x10FFFF;&#0000000065;&#00000000065;")};
    // An ampersand that starts no entity stays as it is. In the second text the last one joins
    // "amp;" and decodes to a single "&", which gives 200000 again.
    EXPECT_EQ(ZVOFX::decodeEntities(cases[0]), ampersands);
    EXPECT_EQ(ZVOFX::decodeEntities(cases[1]), ampersands);
    // A reference of ten digits, zeros included, is decoded to "A", while one of eleven is left as
    // text. 10FFFF is the highest Unicode code point and needs two UTF-16 units.
    EXPECT_EQ(ZVOFX::decodeEntities(cases[2]),
              QStringLiteral("&&A") + QString::fromUcs4(U"\U0010FFFF", 1) + QStringLiteral("A&#00000000065;"));

    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    // The same text through the whole reader, in a NAME without an end tag; the line end that
    // closes it is not part of the value. The 200000 characters have to stay within
    // MaximumFieldLength, or the statement would be refused.
    const QByteArray statement = "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST><STMTTRN><NAME>"
                                 + ampersands.toLatin1()
                                 + "\n</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    const auto accounts = read(*plugin, statement);
    ASSERT_TRUE(accounts);
    EXPECT_EQ(values(*accounts, 0, 0).value(QStringLiteral("NAME")), ampersands);
}

} // namespace
