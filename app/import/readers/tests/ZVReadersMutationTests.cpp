/*
 * Feeds randomly damaged statements to the OFX, QIF, CSV, XML and JSON readers and checks that
 * reading is repeatable. mutated() makes the damaged copy, the plugin reads it twice, and
 * summary() turns each result into one string so that two results compare with a plain equality.
 * One generator serves all the samples, so adding, removing or moving a sample changes the damage
 * done to those after it.
 */
#include "ZVReadersTestSupport.h"
#include "ZVOFXTestStatements.h"

#include <QRandomGenerator>

#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/readers/ZVXMLImportPlugin.h"

// Damaged copies of well-formed statements (bytes flipped, cut, repeated or
// markup inserted, from a fixed seed): every reader gives none or records,
// never crashes, and reads the same bytes the same way twice.
namespace {

using namespace ZVOFXTestStatements;
using ZVReadersMutationTest = ZVReadersTest;

// A missing list gives "none" and a list without accounts gives an empty string, so the two stay
// apart. An account Main, number 42, holding one transaction with amount=-1 and two splits gives
// "Main[42]amount=-1/2"; splits enter by their count, not their values.
QString summary(const std::optional<ZVImportedAccountList>& accounts)
{
    if (!accounts)
        return QStringLiteral("none");
    QStringList parts;
    for (const auto& account : *accounts) {
        QStringList transactions;
        for (const auto& transaction : account->transactions()) {
            QStringList fields;
            for (auto it = transaction->values().cbegin(); it != transaction->values().cend(); ++it)
                fields.append(it.key() + u'=' + it.value());
            // Sorted so that the iteration order of the values cannot make two equal transactions
            // look different.
            fields.sort();
            // arg() works on the literal alone, so a "%1" within the damaged data is left as it
            // is.
            transactions.append(fields.join(u',') + QStringLiteral("/%1").arg(transaction->splits().size()));
        }
        parts.append(account->name() + u'[' + account->number() + u']' + transactions.join(u';'));
    }
    return parts.join(u'|');
}

// Makes one to four edits, each at a position drawn from the bytes as the previous edit left them.
// An edit may change nothing, for example when the drawn byte equals the one it replaces.
QByteArray mutated(const QByteArray& sample, QRandomGenerator& random)
{
    QByteArray bytes = sample;
    static const QByteArray pieces[] = {"<", ">", "</", "<?", "?>", "&", "&amp;", "\n", "^", "!Type:", "\"", ";",
                                        "{", "}", "[", "]", "\xff", "\xc3", "<STMTTRN>", "</OFX>"};
    const int edits = 1 + int(random.bounded(4));
    // A cut at position 0 empties the bytes, and then there is no position left to draw.
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const qsizetype at = qsizetype(random.bounded(quint32(bytes.size())));
        switch (random.bounded(4)) {
        case 0: bytes[at] = char(random.bounded(256)); break;
        case 1: bytes.truncate(at); break;
        case 2: bytes.insert(at, pieces[random.bounded(quint32(std::size(pieces)))]); break;
        // Repeats up to 63 bytes in place, fewer near the end: "abcd" at 1 with length 2 becomes
        // "abcbcd".
        default: bytes.insert(at, bytes.mid(at, qsizetype(random.bounded(64)))); break;
        }
    }
    return bytes;
}

TEST_F(ZVReadersMutationTest, DamagedStatementsReadAsNoneOrRecordsAndTheSameTwice)
{
    Entry entry;
    entry.fitid = "F1";
    entry.name = "SHOP &amp; CO";
    entry.memo = "m";
    auto* ofx = newPlugin<ZVOFXImportPlugin>();
    auto* qif = newPlugin<ZVQIFImportPlugin>();
    auto* csv = newPlugin<ZVCSVImportPlugin>();
    csv->setSplitsCountColumn(QStringLiteral("n"));
    auto* xml = newPlugin<ZVXMLImportPlugin>();
    xml->setAccountsPath(QStringLiteral("//account"));
    xml->setAccountNamePath(QStringLiteral("@name"));
    xml->setTransactionsPath(QStringLiteral("t"));
    xml->setSplitsPath(QStringLiteral("s"));
    auto* json = newPlugin<ZVJSONImportPlugin>();
    json->setAccountsPath(QStringLiteral("accounts"));
    json->setAccountNamePath(QStringLiteral("name"));
    json->setTransactionsPath(QStringLiteral("t"));
    json->setSplitsPath(QStringLiteral("s"));
    const std::pair<ZVImportPlugin*, QByteArray> samples[] = {
        {ofx, statementFile(Form::SGML, bankStatement(Form::SGML, {entry, entry}))},
        {ofx, statementFile(Form::XML, bankStatement(Form::XML, {entry, entry}))},
        {qif, "!Account\nNMain\n^\n!Type:Bank\nD1/2/2024\nT-1\nSFood\n$-1\n^\n!Type:Invst\nNBuy\n^\n"},
        {csv, "n;a;b\n1;x;\"q;q\"\n;y;2\n0;z;3\n"},
        {xml, "<?xml version=\"1.0\"?><r><account name=\"A\"><t id=\"1\"><v>x</v><s><w>1</w></s></t></account></r>"},
        {json, R"({"accounts": [{"name": "A", "t": [{"v": 1.50, "p": {"n": "x"}, "s": [{"w": 1}]}]}]})"},
    };
    QRandomGenerator random(20261227);
    for (const auto& [plugin, sample] : samples) {
        // No round expects a particular result, since damage may leave a statement readable or
        // not.
        for (int round = 0; round < 500; ++round) {
            const QByteArray bytes = mutated(sample, random);
            // Both reads go through the same plugin, so state left over from the first parse would
            // show as a difference in the second.
            const QString first = summary(read(*plugin, bytes));
            ASSERT_EQ(summary(read(*plugin, bytes)), first) << plugin->formatDescription().toStdString() << " "
                                                            << bytes.toStdString();
        }
    }
}

} // namespace
