/*
 * Checks how the XML reader turns a document into accounts, transactions and splits by the
 * configured paths, which encoding it follows, and what it makes of bad input. The tests share no
 * plugin: each creates its own and sets just the paths it needs. The first test changes the paths
 * of one plugin midway and reads the same statement again, so the order of its steps matters.
 */
#include "ZVReadersTestSupport.h"

#include "import/readers/ZVXMLImportPlugin.h"

namespace {

using ZVXMLImportPluginTest = ZVReadersTest;

// Each oddity serves a check: a repeated amount, an empty memo, nested payee fields, amount2
// beside amount10, an account without a number, and a transaction outside any account.
const QByteArray Statement = R"(<?xml version="1.0" encoding="UTF-8"?>
<bank>
  <account><name>Main</name><number>42</number>
    <transactions>
      <transaction id="t1"><date>2021-03-15</date><amount>-12.5</amount><amount>-13</amount>
        <payee><name>Bakery</name><city>Lyon</city></payee><memo/>
        <split><amount>-5</amount><category>Food</category></split>
        <split><amount>-8</amount></split>
      </transaction>
    </transactions>
  </account>
  <account><name>Savings</name>
    <transactions><transaction><amount2>1</amount2><amount10>2</amount10></transaction></transactions>
  </account>
  <other><transaction><amount>3</amount></transaction></other>
</bank>)";

TEST_F(ZVXMLImportPluginTest, PathsFindAccountsTransactionsAndSplits)
{
    auto* plugin = newPlugin<ZVXMLImportPlugin>();
    EXPECT_TRUE(plugin->accountsPath().isNull());
    EXPECT_FALSE(read(*plugin, Statement)) << "no paths, nothing read";

    plugin->setAccountsPath(QStringLiteral("//account"));
    plugin->setAccountNamePath(QStringLiteral("name"));
    plugin->setAccountNumberPath(QStringLiteral("number"));
    plugin->setTransactionsPath(QStringLiteral("transactions/transaction"));
    plugin->setSplitsPath(QStringLiteral("split"));
    const auto accounts = read(*plugin, Statement);
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->size(), 2);
    EXPECT_EQ((*accounts)[0]->name(), QStringLiteral("Main"));
    EXPECT_EQ((*accounts)[0]->number(), QStringLiteral("42"));
    // Null and empty strings compare equal in Qt, so this accepts either for the missing number.
    EXPECT_EQ((*accounts)[1]->number(), QString());
    const ZVImportedTransaction& first = *(*accounts)[0]->transactions().first();
    EXPECT_EQ(first.values().value(QStringLiteral("@id")), QStringLiteral("t1"));
    EXPECT_EQ(first.values().value(QStringLiteral("amount")), QStringLiteral("-13")) << "the last of two children";
    EXPECT_EQ(first.values().value(QStringLiteral("payee/name")), QStringLiteral("Bakery"));
    // The empty <memo/> yields no field at all, rather than an empty one.
    EXPECT_FALSE(first.values().contains(QStringLiteral("memo")));
    // What the splits path selects belongs to the splits and is kept out of the transaction's own
    // values.
    EXPECT_FALSE(first.values().contains(QStringLiteral("split/amount")));
    ASSERT_EQ(first.splits().size(), 2);
    EXPECT_EQ(first.splits()[0].value(QStringLiteral("category")), QStringLiteral("Food"));
    // The fields are gathered over both accounts, as amount2 and amount10 occur only in Savings.
    // They are ordered by number within the name: plain text order would put amount10 before
    // amount2.
    EXPECT_EQ(plugin->transactionsFields(),
              (QStringList{QStringLiteral("@id"), QStringLiteral("amount"), QStringLiteral("amount2"),
                           QStringLiteral("amount10"), QStringLiteral("date"), QStringLiteral("payee/city"),
                           QStringLiteral("payee/name")}));
    EXPECT_EQ(plugin->splitsFields(), (QStringList{QStringLiteral("amount"), QStringLiteral("category")}));

    // Without an accounts path the whole document counts as one unnamed account. "//transaction"
    // then finds one transaction in Main, one in Savings and the one under <other>, three in all.
    plugin->setAccountsPath(QString());
    plugin->setSplitsPath(QString());
    plugin->setTransactionsPath(QStringLiteral("//transaction"));
    const auto all = read(*plugin, Statement);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1);
    EXPECT_EQ(all->first()->transactions().size(), 3);
    EXPECT_EQ(all->first()->name(), QString());
}

TEST_F(ZVXMLImportPluginTest, TheDocumentsOwnEncodingGovernsItsTexts)
{
    auto* plugin = newPlugin<ZVXMLImportPlugin>();
    plugin->setTransactionsPath(QStringLiteral("//t"));
    std::optional<QString> text;
    // The byte E9 is é in ISO-8859-1, but in UTF-8 it opens a longer sequence that the following
    // "<" breaks. The reader follows the declaration and gets the payee, while the separate
    // decoding into text fails and leaves it unset.
    const auto accounts = plugin->parseData("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><t><p>Caf\xe9</p></t></r>",
                                            &text);
    ASSERT_TRUE(accounts);
    EXPECT_EQ(values(*accounts, 0, 0).value(QStringLiteral("p")), QStringLiteral("Café"));
    EXPECT_FALSE(text) << "the configured UTF-8 does not decode the log's copy";
}

TEST_F(ZVXMLImportPluginTest, BadInputGivesNoneOrTheElementsThatRead)
{
    auto* plugin = newPlugin<ZVXMLImportPlugin>();
    plugin->setTransactionsPath(QStringLiteral("//t"));
    QByteArray deep;
    // The tags are never closed, so this input is unfinished as well as deep.
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    // Input with no elements gives none, but a document that breaks off keeps what was read: the
    // truncated case counts two transactions, the second being the one cut short.
    struct Case {
        const char* what;
        QByteArray data;
        // The value -2 marks input whose result is left open; the loop reads it and compares
        // nothing.
        int transactions; // -1: none
    } cases[] = {
        {"not XML", "just text", -1},
        {"empty", "", -1},
        {"truncated", "<r><t><v>1</v></t><t><v>2", 2},
        {"wrong declaration", "<?xml version=\"9\"?><r><t/></r>", 1},
        {"declared entities stay unexpanded",
         "<!DOCTYPE r [<!ENTITY e \"expanded\"><!ENTITY x SYSTEM \"file:///etc/passwd\">]><r><t><v>&e;&x;</v></t></r>", 1},
        {"bad bytes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><t><v>\xff\xfe</v></t></r>", -2},
        {"duplicate records stay two", "<r><t><v>1</v></t><t><v>1</v></t></r>", 2},
        {"overflowing amount and impossible date stay text", "<r><t><v>1e99999</v><d>2024-02-30</d></t></r>", 1},
        {"deep nesting", deep, -2},
    };
    for (const Case& c : cases) {
        const auto accounts = read(*plugin, c.data);
        if (c.transactions == -2)
            continue; // either way, without a crash
        ASSERT_EQ(accounts ? int(accounts->first()->transactions().size()) : -1, c.transactions) << c.what;
        // Chosen by the start of the case's label, so label and check must change together. Had
        // the external entity been loaded, the file's "root:" entry would appear in the value.
        if (QByteArray(c.what).startsWith("declared")) {
            EXPECT_FALSE(values(*accounts, 0, 0).value(QStringLiteral("v")).contains(QStringLiteral("root:")));
        }
    }
    // A path that cannot be evaluated differs from bytes that cannot be read: the list and its one
    // account are there, only without transactions.
    plugin->setTransactionsPath(QStringLiteral("//t[")); // not XPath: selects nothing
    const auto broken = read(*plugin, "<r><t/></r>");
    ASSERT_TRUE(broken);
    EXPECT_TRUE(broken->first()->transactions().isEmpty());
}

} // namespace
