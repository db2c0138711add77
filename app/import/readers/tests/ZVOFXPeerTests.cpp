/*
 * Compares the transactions that the OFX and QIF readers find with what libofx's command line
 * programs find in the same generated statement. Both sides are reduced to lists of plain strings
 * with the same field order, so a single list comparison shows a missing, extra, reordered or
 * altered transaction. One test parses ofxdump's printed text, the other reads ofx2qif's output
 * through the QIF reader and sets it beside the OFX reader's result. Both run once per OFX form,
 * and skip when the program is absent.
 */
#include "ZVReadersTestSupport.h"
#include "ZVOFXTestStatements.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "platform/QBDecimal.h"

// Our readers against libofx's tools on the same generated files: ofxdump
// lists the transactions it reads, ofx2qif writes them as QIF.
namespace {

using namespace ZVOFXTestStatements;
using ZVOFXPeerTest = ZVReadersTest;

// FITID, day, amount, name, memo, type, check number of one transaction.
using Record = QStringList;

// Keeps the day and drops time and zone: "20240110093000.000[-5:EST]" gives "20240110", and a bare
// eight-digit date comes back as it is.
QString dayOfOFXDate(const QString& text)
{
    return text.left(8);
}

// "Mon Jan 15 12:00:00 2024 UTC" to "20240115".
QString dayOfDumpDate(const QString& text)
{
    // The position in this list gives the month number, so the order matters: "Jan" is at 0 and
    // becomes "01".
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The pattern is searched for, not anchored: "Mon" is passed over because no digits follow it,
    // and the match starts at "Jan 15".
    static const QRegularExpression date(QStringLiteral("(\\w{3}) +(\\d+) [\\d:]+ (\\d{4})"));
    const auto match = date.match(text);
    // Text of another shape goes back unchanged, so it turns up readable in the failed comparison.
    if (!match.hasMatch())
        return text;
    return QStringLiteral("%1%2%3")
        .arg(match.captured(3))
        .arg(months.indexOf(match.captured(1)) + 1, 2, 10, QLatin1Char('0'))
        .arg(match.captured(2).toInt(), 2, 10, QLatin1Char('0'));
}

// Both sides pass through the same parse and print, so amounts are compared as QBDecimal writes
// them and not as each program spelled them.
QString amountText(const QString& text)
{
    return QBDecimal::fromString(text.trimmed()).toString();
}

// Cuts ofxdump's output at each transaction heading and turns the "label: value" lines of a block
// into one Record. The order of transactions is kept, since the lists are compared position by
// position.
QList<Record> dumpedRecords(const QString& output)
{
    QList<Record> records;
    for (const QString& block : output.split(QStringLiteral("ofx_proc_transaction():"))) {
        // The split also yields the text before the first heading; a block without an amount line
        // is no transaction.
        if (!block.contains(QStringLiteral("Total money amount")))
            continue;
        QHash<QString, QString> lines;
        for (const QString& line : block.split(u'\n')) {
            // Cutting at the first colon leaves the colons of a time such as 12:00:00 inside the
            // value. Lines with no colon, or starting with one, are skipped.
            const qsizetype colon = line.indexOf(u':');
            if (colon > 0)
                lines.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        // These seven fields must stand in the same order as in ourRecords. A label that was not
        // printed gives an empty string, and the type is cut at its own first colon, which drops
        // any description after it.
        records.append({lines.value(QStringLiteral("Financial institution's ID for this transaction")),
                        dayOfDumpDate(lines.value(QStringLiteral("Date posted"))),
                        amountText(lines.value(QStringLiteral("Total money amount"))),
                        lines.value(QStringLiteral("Name of payee or transaction description")),
                        lines.value(QStringLiteral("Extra transaction information (memo)")),
                        lines.value(QStringLiteral("Transaction type")).section(u':', 0, 0),
                        lines.value(QStringLiteral("Check number"))});
    }
    return records;
}

// Flattens the accounts into one list in reading order, with the field order of dumpedRecords.
QList<Record> ourRecords(const ZVImportedAccountList& accounts)
{
    QList<Record> records;
    for (const auto& account : accounts) {
        for (const auto& transaction : account->transactions()) {
            const ZVImportedValues& v = transaction->values();
            records.append({v.value(QStringLiteral("FITID")), dayOfOFXDate(v.value(QStringLiteral("DTPOSTED"))),
                            amountText(v.value(QStringLiteral("TRNAMT"))), v.value(QStringLiteral("NAME")),
                            v.value(QStringLiteral("MEMO")), v.value(QStringLiteral("TRNTYPE")),
                            v.value(QStringLiteral("CHECKNUM"))});
        }
    }
    return records;
}

// Five transactions that vary what the readers must cope with: dates with and without a time, a
// check number on one entry, one credit among debits, and an empty memo in the middle.
QList<Entry> sampleEntries()
{
    QList<Entry> entries;
    // One name for each pass of the loop. "A&amp;amp;B" is written already escaped because the
    // statement builder copies text as it is.
    const char* names[] = {"BAKERY", "RENT A&amp;B", "CAFE", "PAYROLL", "GROCER"};
    for (int i = 0; i < 5; ++i) {
        Entry entry;
        entry.fitid = "FIT" + QByteArray::number(i);
        entry.type = i == 3 ? "CREDIT" : (i == 1 ? "CHECK" : "DEBIT");
        // Even entries carry a time and zone, odd ones a bare day: 0 gives
        // "20240110093000.000[-5:EST]", 1 gives "20240111". Half past nine at five hours behind
        // UTC is 14:30 UTC, so the day is the same in both.
        entry.date = "202401" + QByteArray::number(10 + i) + (i % 2 ? "" : "093000.000[-5:EST]");
        // Gives -10.25, -11.25, -12.25, 2500.00 and -14.25, all different, so swapped transactions
        // cannot compare equal.
        entry.amount = i == 3 ? "2500.00" : "-" + QByteArray::number(10 + i) + ".25";
        entry.name = names[i];
        // An empty memo before later ones must not swallow the transactions between.
        entry.memo = i == 2 ? QByteArray() : "memo " + QByteArray::number(i);
        entry.emptyMemo = i == 2;
        entry.checkNumber = i == 1 ? "1001" : QByteArray();
        entries.append(entry);
    }
    return entries;
}

class ZVOFXPeerFiles : public ZVOFXPeerTest, public ::testing::WithParamInterface<Form> {
protected:
    // Returns the path after the QFile has gone out of scope, which closes it, so the program
    // started next sees the whole content. A second call in the same test replaces the file.
    QString write(const QByteArray& data)
    {
        const QString path = peerFolder.filePath(QStringLiteral("statement.ofx"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }
    // Waits up to a minute and returns standard output alone, which keeps messages on standard
    // error out of the text that gets parsed.
    static QString run(const QString& program, const QString& path)
    {
        QProcess process;
        process.start(program, {path});
        EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    // Belongs to the fixture, so the folder lasts until the test ends and is then removed with the
    // statement in it.
    QTemporaryDir peerFolder;
};

TEST_P(ZVOFXPeerFiles, OfxdumpReadsTheSameTransactions)
{
    if (QLatin1String(ZV_OFXDUMP).isEmpty() || !QFile::exists(QLatin1String(ZV_OFXDUMP)))
        GTEST_SKIP() << "ofxdump is not installed";
    const QByteArray data = statementFile(GetParam(), bankStatement(GetParam(), sampleEntries()));
    const QList<Record> theirs = dumpedRecords(run(QLatin1String(ZV_OFXDUMP), write(data)));
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    const auto accounts = read(*plugin, data);
    ASSERT_TRUE(accounts);
    // Checked before the lists are compared, because two empty lists would be equal and prove
    // nothing.
    ASSERT_EQ(theirs.size(), 5);
    EXPECT_EQ(ourRecords(*accounts), theirs);
}

TEST_P(ZVOFXPeerFiles, Ofx2qifWritesQIFThatOurReaderReadsToTheSameTransactions)
{
    if (QLatin1String(ZV_OFX2QIF).isEmpty() || !QFile::exists(QLatin1String(ZV_OFX2QIF)))
        GTEST_SKIP() << "ofx2qif is not installed";
    const QByteArray data = statementFile(GetParam(), bankStatement(GetParam(), sampleEntries()));
    const QString qif = run(QLatin1String(ZV_OFX2QIF), write(data));
    auto* qifPlugin = newPlugin<ZVQIFImportPlugin>();
    qifPlugin->setDateFormat(QStringLiteral("d/M/yyyy")); // ofx2qif writes day first
    const auto fromQIF = read(*qifPlugin, qif.toUtf8());
    ASSERT_TRUE(fromQIF) << qif.toStdString();
    auto* ofxPlugin = newPlugin<ZVOFXImportPlugin>();
    const auto fromOFX = read(*ofxPlugin, data);
    ASSERT_TRUE(fromOFX);

    // QIF records are compared by day, amount and payee, the three fields taken from D, T and P.
    QList<QStringList> theirs;
    for (const auto& account : *fromQIF) {
        for (const auto& transaction : account->transactions()) {
            const ZVImportedValues& v = transaction->values();
            // Day, month and year are put in the order of an OFX date, with padding: "10/1/2024"
            // becomes "20240110". The size check below must come before the three parts are
            // indexed.
            const QStringList day = v.value(QStringLiteral("D")).split(u'/');
            ASSERT_EQ(day.size(), 3) << v.value(QStringLiteral("D")).toStdString();
            theirs.append({QStringLiteral("%1%2%3").arg(day[2]).arg(day[1].toInt(), 2, 10, QLatin1Char('0'))
                               .arg(day[0].toInt(), 2, 10, QLatin1Char('0')),
                           amountText(v.value(QStringLiteral("T"))), v.value(QStringLiteral("P"))});
        }
    }
    QList<QStringList> ours;
    // Positions 1, 2 and 3 of a Record are day, amount and name, as ourRecords lays them out.
    for (const Record& record : ourRecords(*fromOFX))
        ours.append({record[1], record[2], record[3]});
    EXPECT_EQ(theirs, ours);
}

INSTANTIATE_TEST_SUITE_P(BothForms, ZVOFXPeerFiles, ::testing::Values(Form::SGML, Form::XML),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // and they must differ from each other. The numbers are the versions
                             // that the two headers declare.
                             return info.param == Form::SGML ? std::string("SGML102") : std::string("XML211");
                         });

} // namespace
