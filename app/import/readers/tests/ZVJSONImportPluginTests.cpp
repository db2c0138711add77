/*
 * Checks how slash-separated paths pick accounts, transactions and splits out of a JSON text, and
 * which strings the values become. With just a transactions path a text gives one account; with an
 * accounts path the listed objects give theirs. The paths stay set between reads, so later steps
 * of a test build on earlier ones. Refused input gives no accounts at all.
 */
#include "ZVReadersTestSupport.h"

#include "foundation/QBStringEncoding.h"
#include "import/readers/ZVJSONImportPlugin.h"

namespace {

using ZVJSONImportPluginTest = ZVReadersTest;

TEST_F(ZVJSONImportPluginTest, PathsFindAccountsTransactionsAndSplitsWithExactTexts)
{
    auto* plugin = newPlugin<ZVJSONImportPlugin>();
    EXPECT_EQ(plugin->availableEncodings().size(), 3);
    EXPECT_EQ(plugin->availableEncodings().at(2), QBStringEncoding::UTF16LittleEndianStringEncoding());
    // The path "." means the top value itself, here the list, and its elements become the
    // transactions of a single account.
    plugin->setTransactionsPath(QStringLiteral("."));
    auto accounts = read(*plugin, R"([{"date": "2021-03-15", "amount": -12.5, "payee": {"name": "Bakery"}},
        {"a": 12.50, "b": 1e3, "c": 12345678901234567890, "d": true, "e": false, "f": null, "g": [1, "x"],
         "amount2": 1, "amount10": 2}, 7])");
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->size(), 1);
    ASSERT_EQ(accounts->first()->transactions().size(), 3);
    const ZVImportedValues& first = values(*accounts, 0, 0);
    EXPECT_EQ(first.value(QStringLiteral("amount")), QStringLiteral("-12.5"));
    EXPECT_EQ(first.value(QStringLiteral("payee/name")), QStringLiteral("Bakery"));
    const ZVImportedValues& second = values(*accounts, 0, 1);
    // Numbers come out in plain form, so 12.50 loses its zero and 1e3 is written out, while the
    // twenty-digit integer keeps every digit, which a double could not hold. True and false become
    // 1 and 0, null becomes an empty text and a nested list its compact JSON.
    const std::pair<const char*, const char*> texts[] = {{"a", "12.5"}, {"b", "1000"}, {"c", "12345678901234567890"},
                                                         {"d", "1"},    {"e", "0"},    {"f", ""},
                                                         {"g", "[1,\"x\"]"}};
    for (const auto& [key, text] : texts)
        EXPECT_EQ(second.value(QLatin1String(key)), QLatin1String(text)) << key;
    // The bare 7 still takes its place in the list, so positions match those in the text.
    EXPECT_TRUE(values(*accounts, 0, 2).isEmpty()) << "a list element that is not an object";
    const QStringList fields = *plugin->transactionsFields();
    // Digits compare as numbers here; a plain text comparison would put amount10 first.
    EXPECT_LT(fields.indexOf(QStringLiteral("amount2")), fields.indexOf(QStringLiteral("amount10")));

    plugin->setAccountsPath(QStringLiteral("data/accounts"));
    plugin->setAccountNamePath(QStringLiteral("name"));
    plugin->setAccountNumberPath(QStringLiteral("number"));
    plugin->setTransactionsPath(QStringLiteral("transactions"));
    plugin->setSplitsPath(QStringLiteral("splits"));
    // An empty transactions list still makes an account, but an object without that list makes
    // none, so two of the three remain.
    accounts = read(*plugin, R"({"data": {"accounts": [
        {"name": "Main", "number": 12345, "transactions": [{"amount": -3, "splits": [{"amount": -1}, {"amount": -2}, 5]}]},
        {"name": "Empty", "transactions": []}, {"name": "No list"}]}})");
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->size(), 2);
    EXPECT_EQ((*accounts)[0]->number(), QStringLiteral("12345"));
    const ZVImportedTransaction& withSplits = *(*accounts)[0]->transactions().first();
    // The list found by the splits path moves out of the transaction's own values, so it is not
    // offered a second time as a field.
    EXPECT_FALSE(withSplits.values().contains(QStringLiteral("splits")));
    ASSERT_EQ(withSplits.splits().size(), 3);
    EXPECT_EQ(withSplits.splits()[1].value(QStringLiteral("amount")), QStringLiteral("-2"));
    EXPECT_TRUE(withSplits.splits()[2].isEmpty());
    EXPECT_EQ(plugin->splitsFields(), QStringList{QStringLiteral("amount")});

    plugin->setAccountsPath(QStringLiteral("/data/accounts"));
    EXPECT_FALSE(read(*plugin, R"({"data": {"accounts": []}})")) << "a leading / looks up the empty key";
    plugin->setAccountsPath(QStringLiteral("data"));
    EXPECT_FALSE(read(*plugin, R"({"data": {"accounts": []}})")) << "an object is not a list";
}

TEST_F(ZVJSONImportPluginTest, BadInputGivesNoneOrTheObjectsThatRead)
{
    auto* plugin = newPlugin<ZVJSONImportPlugin>();
    plugin->setTransactionsPath(QStringLiteral("t"));
    const QString text = QStringLiteral(R"({"t": [{"v": "é"}]})");
    // These are the string's own UTF-16 units, two bytes each in the host's byte order, so they
    // are little-endian on a little-endian machine. No byte order mark is added, so the reader has
    // to recognise the encoding from the bytes.
    QByteArray big(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray bigEndian;
    // Swaps the two bytes of each unit; the bound i + 1 keeps the pair inside the array.
    for (qsizetype i = 0; i + 1 < big.size(); i += 2)
        bigEndian.append(big[i + 1]).append(big[i]);
    QByteArray deep(2000, '[');
    struct Case {
        const char* what;
        QByteArray data;
        int transactions; // -1: none
    } cases[] = {
        {"not JSON", "nope", -1},
        {"scalar top", "42", -1},
        {"truncated", R"({"t": [{"v": 1}, {"v")", -1},
        {"invalid UTF-8", "{\"t\": [{\"v\": \"\xff\"}]}", -1},
        {"deep nesting", "{\"t\": " + deep, -1},
        {"UTF-16 little-endian", big, 1},
        {"UTF-16 big-endian with a mark", "\xfe\xff" + bigEndian, 1},
        {"duplicate records stay two", R"({"t": [{"v": 1}, {"v": 1}]})", 2},
        {"overflowing number", R"({"t": [{"v": 1e99999}]})", -1},
        {"impossible date stays text", R"({"t": [{"d": "2024-02-30"}]})", 1},
    };
    // One number too large to represent refuses the whole text, whereas an impossible date is just
    // a string and passes through.
    for (const Case& c : cases) {
        const auto accounts = read(*plugin, c.data);
        ASSERT_EQ(accounts ? int(accounts->first()->transactions().size()) : -1, c.transactions) << c.what;
    }
    // The loop only counts transactions, so the accented letter is checked here to show that the
    // units were decoded correctly.
    const auto wide = read(*plugin, big);
    EXPECT_EQ(values(*wide, 0, 0).value(QStringLiteral("v")), QStringLiteral("é"));
}

} // namespace
