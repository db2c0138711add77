/*
 * Checks how OFX statements, in their SGML and XML forms, become accounts with transactions, and
 * how the document tree beneath answers lookups. Most tests build a statement from entries, wrap
 * it in a header and sign-on, and read it through the plugin; the last ones query the parsed
 * document directly. Values keep the text of their elements, decoded in the declared charset, and
 * dates and amounts are not interpreted. Input without a complete, readable statement gives no
 * accounts instead of an empty list.
 */
#include "ZVReadersTestSupport.h"
#include "ZVOFXTestStatements.h"

#include "accounts/ZVAccountType.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"
#include "import/readers/ZVOFXDocument.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPluginAdditions.h"
#include "sync/http/QBXMLNode.h"

namespace {

using namespace ZVOFXTestStatements;
using ZVOFXImportPluginTest = ZVReadersTest;

// The first entry leaves type, date and amount at the defaults of Entry, which the tests expect as
// 20240115120000.000[-5:EST] and -12.50. The second sets its own values and adds a check number,
// so the two differ in every field the tests look at.
QList<Entry> twoEntries()
{
    Entry first;
    first.fitid = "F1";
    first.name = "BAKERY";
    first.memo = "Bread";
    Entry second;
    second.type = "CHECK";
    second.date = "20240120";
    second.amount = "-100.00";
    second.fitid = "F2";
    second.name = "RENT";
    second.checkNumber = "1001";
    return {first, second};
}

// Wraps transactions in an investment message set in SGML form, where leaves have no end tags. The
// result still needs the header and outer element from statementFile. An empty argument gives a
// statement whose list holds nothing but its dates.
QByteArray investmentStatement(const QByteArray& transactions)
{
    return "<INVSTMTMSGSRSV1><INVSTMTTRNRS><TRNUID>1<INVSTMTRS><DTASOF>20240131<CURDEF>USD"
           "<INVACCTFROM><BROKERID>broker.example<ACCTID>INV-9</INVACCTFROM><INVTRANLIST><DTSTART>20240101"
           "<DTEND>20240131"
           + transactions + "</INVTRANLIST></INVSTMTRS></INVSTMTTRNRS></INVSTMTMSGSRSV1>";
}

// Builds one trade: aggregate is the outer element, such as BUYSTOCK, and part the inner one, such
// as INVBUY. All trades share their ID, date and amounts, so the tests tell them apart by name and
// memo. BUYTYPE says BUY in sales as well, so the SELL expected for a sale cannot come from that
// element.
QByteArray trade(const QByteArray& aggregate, const QByteArray& part, const QByteArray& memo)
{
    return "<" + aggregate + "><" + part + "><INVTRAN><FITID>X<DTTRADE>20240110<MEMO>" + memo
           + "</INVTRAN><SECID><UNIQUEID>US0378331005<UNIQUEIDTYPE>CUSIP</SECID><UNITS>10<UNITPRICE>5"
             "<COMMISSION>1.00<TOTAL>-51.00<SUBACCTSEC>CASH<SUBACCTFUND>CASH</"
           + part + "><BUYTYPE>BUY</" + aggregate + ">";
}

TEST_F(ZVOFXImportPluginTest, ANewConfigurationReadsOFXDatesAndMapsTheElementNames)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    // This pattern covers the eight leading digits of an OFX date, as in 20240115120000.
    EXPECT_EQ(plugin->dateFormat(), QStringLiteral("yyyyMMdd"));
    EXPECT_FALSE(plugin->showMapping());
    EXPECT_EQ(plugin->transactionsField(QStringLiteral("externalID")), QStringLiteral("FITID"));
    // INVCOMMISSION is a name the reader gives: the statement's own element is COMMISSION. The
    // mapping refers to the names of the read values, so the two have to change together.
    EXPECT_EQ(plugin->transactionsField(QStringLiteral("investmentTransactionInfo.commission")),
              QStringLiteral("INVCOMMISSION"));
    EXPECT_TRUE(plugin->splitsMapping().isEmpty());
    EXPECT_EQ(plugin->mappedValueForKey(QStringLiteral("ZVInvestmentTransactionType.DIV")),
              QStringLiteral("DividendTransaction"));
    EXPECT_EQ(plugin->extensions(), (QStringList{QStringLiteral("ofx"), QStringLiteral("ofc"), QStringLiteral("qfx")}));
    EXPECT_EQ(plugin->MIMETypes().size(), 6);
    // A comment can come from either text element. For a key path without candidates the answer is
    // an empty list, which differs from no answer.
    EXPECT_EQ(plugin->possibleTransactionsFieldsForKeyPath(QStringLiteral("comment")),
              (QStringList{QStringLiteral("NAME"), QStringLiteral("MEMO")}));
    EXPECT_EQ(plugin->possibleTransactionsFieldsForKeyPath(QStringLiteral("category")), QStringList());
}

TEST_F(ZVOFXImportPluginTest, BothFormsOfTheSameStatementGiveTheSameAccountsAndValues)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    const auto sgml = read(*plugin, statementFile(Form::SGML, bankStatement(Form::SGML, twoEntries())));
    const auto xml = read(*plugin, statementFile(Form::XML, bankStatement(Form::XML, twoEntries())));
    ASSERT_TRUE(sgml);
    ASSERT_TRUE(xml);
    ASSERT_EQ(sgml->size(), 1);
    ASSERT_EQ(xml->size(), 1);
    // Loops over pointers to the two results, so the same checks run on both without copying them.
    // The account's name is its type text, as these statements are not expected to supply another
    // one.
    for (const auto* accounts : {&*sgml, &*xml}) {
        const ZVImportedAccount& account = *accounts->first();
        EXPECT_EQ(account.name(), QStringLiteral("CHECKING"));
        EXPECT_EQ(account.number(), QStringLiteral("123456789"));
        EXPECT_EQ(account.type(), ZVAccountType::checkingAccount());
        ASSERT_EQ(account.transactions().size(), 2);
    }
    // Compares the complete sets of values, so a field that only one of the forms yields would
    // fail here as well.
    for (qsizetype t = 0; t < 2; ++t)
        EXPECT_EQ(values(*sgml, 0, t), values(*xml, 0, t)) << t;
    const ZVImportedValues& first = values(*sgml, 0, 0);
    // The time and zone stay in the text; cutting the date down to its day is left to the date
    // format.
    EXPECT_EQ(first.value(QStringLiteral("DTPOSTED")), QStringLiteral("20240115120000.000[-5:EST]"));
    EXPECT_EQ(first.value(QStringLiteral("TRNAMT")), QStringLiteral("-12.50"));
    EXPECT_EQ(first.value(QStringLiteral("MEMO")), QStringLiteral("Bread"));
    EXPECT_EQ(values(*sgml, 0, 1).value(QStringLiteral("CHECKNUM")), QStringLiteral("1001"));

    // The string extension builds the same tree for the account list.
    const std::unique_ptr<QBXMLNode> root = ZVQIFImportPluginAdditions::OFXRootNode(
        QString::fromUtf8(statementFile(Form::SGML, bankStatement(Form::SGML, twoEntries()))));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), QStringLiteral("OFX"));
    // The path starts below the root, so OFX itself is not part of it.
    EXPECT_EQ(root->valueForPath(QStringLiteral("BANKMSGSRSV1/STMTTRNRS/STMTRS/BANKACCTFROM/ACCTID")),
              QStringLiteral("123456789"));
}

TEST_F(ZVOFXImportPluginTest, StatementsOfEachMessageSetBecomeAccountsInOrder)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    // The payee's inner NAME comes before the transaction's own, so a search through all
    // descendants would find "Inner" first. Only direct children count as fields.
    const QByteArray card = "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><CCSTMTRS><CCACCTFROM><ACCTID>4111</CCACCTFROM>"
                            "<BANKTRANLIST><STMTTRN><TRNTYPE>DEBIT<TRNAMT>-3<FITID>C1<PAYEE><NAME>Inner</PAYEE>"
                            "<NAME>Shop</STMTTRN></BANKTRANLIST></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>";
    // There is neither an account type nor a transaction list here. The account is still made,
    // falls back to the name BANK and has no transactions.
    const QByteArray noType = "<BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>1</BANKACCTFROM>"
                              "</STMTRS></STMTTRNRS></BANKMSGSRSV1>";
    // The second bank message set stands last in the text, and its account comes last too:
    // accounts keep the order of the statements and are not gathered by kind.
    const auto accounts = read(*plugin, statementFile(Form::SGML, bankStatement(Form::SGML, twoEntries(), "SAVINGS") + card
                                                                 + investmentStatement({}) + noType));
    ASSERT_TRUE(accounts);
    ASSERT_EQ(accounts->size(), 4);
    EXPECT_EQ((*accounts)[0]->name(), QStringLiteral("SAVINGS"));
    // Savings accounts get the checking type as well, so the difference survives only in the name.
    EXPECT_EQ((*accounts)[0]->type(), ZVAccountType::checkingAccount());
    EXPECT_EQ((*accounts)[1]->name(), QStringLiteral("CREDITCARD"));
    EXPECT_EQ((*accounts)[1]->type(), ZVAccountType::creditCardAccount());
    EXPECT_EQ((*accounts)[1]->number(), QStringLiteral("4111"));
    EXPECT_EQ(values(*accounts, 1, 0).value(QStringLiteral("NAME")), QStringLiteral("Shop"))
        << "aggregates inside a transaction are skipped";
    EXPECT_EQ((*accounts)[2]->name(), QStringLiteral("INVESTMENT"));
    EXPECT_EQ((*accounts)[2]->type(), ZVAccountType::investmentAccount());
    EXPECT_TRUE((*accounts)[2]->transactions().isEmpty());
    EXPECT_EQ((*accounts)[3]->name(), QStringLiteral("BANK"));
    EXPECT_TRUE((*accounts)[3]->transactions().isEmpty());
}

TEST_F(ZVOFXImportPluginTest, InvestmentAggregatesReadInTheirFixedOrderAndReinvestmentsTwice)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    // The first reinvestment states its kind of income, units and commission. The second leaves
    // these out and has a negative total, which covers both the missing values and the change of
    // sign.
    const QByteArray reinvest = "<REINVEST><INVTRAN><FITID>R<DTTRADE>20240115<MEMO>Dividend</INVTRAN>"
                                "<SECID><UNIQUEID>FUND1<UNIQUEIDTYPE>CUSIP</SECID><INCOMETYPE>DIV<TOTAL>25.00"
                                "<UNITS>2.5<UNITPRICE>10<COMMISSION>0.10</REINVEST>"
                                "<REINVEST><INVTRAN><FITID>S<DTTRADE>20240116</INVTRAN><TOTAL>-8.00</REINVEST>";
    // The trades stand in the reverse of the order expected below. Three trades give one
    // transaction each and two reinvestments give two each, seven in all.
    const auto accounts = read(*plugin, statementFile(Form::SGML, investmentStatement(
                                                                 reinvest + trade("SELLSTOCK", "INVSELL", "sold")
                                                                 + trade("BUYSTOCK", "INVBUY", "stock")
                                                                 + trade("BUYMF", "INVBUY", "fund"))));
    ASSERT_TRUE(accounts);
    const auto& transactions = accounts->first()->transactions();
    ASSERT_EQ(transactions.size(), 7);
    // A missing key reads as an empty text here, so where absence matters the checks ask contains
    // instead.
    const auto value = [&](qsizetype t, const char* key) { return transactions[t]->values().value(QLatin1String(key)); };
    EXPECT_EQ(value(0, "TRNTYPE"), QStringLiteral("BUYMF"));
    EXPECT_EQ(value(0, "MEMO"), QStringLiteral("fund"));
    EXPECT_EQ(value(0, "INVTYPE"), QStringLiteral("BUY"));
    EXPECT_EQ(value(0, "DTPOSTED"), QStringLiteral("20240110"));
    EXPECT_EQ(value(0, "INVSEC"), QStringLiteral("US0378331005"));
    EXPECT_EQ(value(0, "INVUNITS"), QStringLiteral("10"));
    EXPECT_EQ(value(0, "INVCOMMISSION"), QStringLiteral("1.00"));
    EXPECT_EQ(value(0, "TRNAMT"), QStringLiteral("-51.00"));
    // The ID inside INVTRAN is not carried into the values, so an investment transaction has no
    // FITID to be recognised by.
    EXPECT_FALSE(transactions[0]->values().contains(QStringLiteral("FITID")));
    EXPECT_EQ(value(1, "TRNTYPE"), QStringLiteral("BUYSTOCK"));
    EXPECT_EQ(value(2, "TRNTYPE"), QStringLiteral("SELLSTOCK"));
    // The part decides this value: INVSELL gives SELL, although the sale's BUYTYPE says BUY.
    EXPECT_EQ(value(2, "INVTYPE"), QStringLiteral("SELL"));

    // A reinvestment is income followed by a purchase. The income half keeps the total 25.00 and
    // the income type but has no units; the purchase half has the opposite total, -25.00, with the
    // units and the commission. Together they leave the cash balance unchanged.
    EXPECT_EQ(value(3, "TRNTYPE"), QStringLiteral("REINVESTDIV"));
    EXPECT_EQ(value(3, "INVTYPE"), QStringLiteral("DIV"));
    EXPECT_EQ(value(3, "TRNAMT"), QStringLiteral("25.00"));
    EXPECT_FALSE(transactions[3]->values().contains(QStringLiteral("INVUNITS")));
    EXPECT_EQ(value(4, "TRNTYPE"), QStringLiteral("REINVESTDIV"));
    EXPECT_EQ(value(4, "INVTYPE"), QStringLiteral("BUY"));
    EXPECT_EQ(value(4, "TRNAMT"), QStringLiteral("-25.00"));
    EXPECT_EQ(value(4, "INVUNITS"), QStringLiteral("2.5"));
    EXPECT_EQ(value(4, "INVCOMMISSION"), QStringLiteral("0.10"));

    // The type is REINVEST followed by the income type, so without one the bare word remains and
    // no INVTYPE is set.
    EXPECT_EQ(value(5, "TRNTYPE"), QStringLiteral("REINVEST"));
    EXPECT_FALSE(transactions[5]->values().contains(QStringLiteral("INVTYPE")));
    // The sign is turned in the text itself, so -8.00 becomes 8.00 with both its decimals.
    EXPECT_EQ(value(6, "TRNAMT"), QStringLiteral("8.00")) << "a negative total's purchase is its opposite";
}

TEST_F(ZVOFXImportPluginTest, AnEmptySGMLLeafNeverSwallowsTheElementsUpToALaterEndTagOfItsName)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    // Record A has an empty MEMO without an end tag, and the first </MEMO> appears in record C.
    // Pairing the two would make one element of everything between them and lose record B. Record
    // C closes its empty leaf properly, and D shows that an end tag after a text is accepted.
    const QByteArray transactions = "<STMTTRN><TRNTYPE>DEBIT<TRNAMT>-1<FITID>A<MEMO>\n<NAME>First</STMTTRN>"
                                    "<STMTTRN><TRNTYPE>DEBIT<TRNAMT>-2<FITID>B<NAME>Second</STMTTRN>"
                                    "<STMTTRN><TRNTYPE>DEBIT<TRNAMT>-3<FITID>C<MEMO></MEMO><NAME>Third</STMTTRN>"
                                    "<STMTTRN><TRNTYPE>DEBIT<TRNAMT>-4<FITID>D<MEMO>late</MEMO></STMTTRN>";
    const auto accounts = read(
        *plugin, statementFile(Form::SGML, "<BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>" + transactions
                                          + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1>"));
    ASSERT_TRUE(accounts);
    const auto& list = accounts->first()->transactions();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0]->values().value(QStringLiteral("NAME")), QStringLiteral("First"));
    // An empty leaf leaves no entry behind, so the key is absent and not present with an empty
    // text.
    EXPECT_FALSE(list[0]->values().contains(QStringLiteral("MEMO")));
    EXPECT_EQ(list[1]->values().value(QStringLiteral("FITID")), QStringLiteral("B"));
    EXPECT_FALSE(list[2]->values().contains(QStringLiteral("MEMO")));
    EXPECT_EQ(list[2]->values().value(QStringLiteral("NAME")), QStringLiteral("Third"));
    EXPECT_EQ(list[3]->values().value(QStringLiteral("MEMO")), QStringLiteral("late"));
}

TEST_F(ZVOFXImportPluginTest, TextsDecodeWithTheDeclaredCharsetAndTheirEntities)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    Entry entry;
    entry.fitid = "E1";
    // The byte E9 is é in windows-1252, and 233 is the same code in decimal. An entity name the
    // reader does not replace, and an ampersand that starts no entity, stay as they are written.
    entry.name = "Caf\xe9 A&amp;B &#233;&#xE9; &nbsp; &";
    const auto latin = read(*plugin, SGMLHeader("1252") + "<OFX>" + bankStatement(Form::SGML, {entry}) + "</OFX>");
    ASSERT_TRUE(latin);
    EXPECT_EQ(values(*latin, 0, 0).value(QStringLiteral("NAME")), QStringLiteral("Café A&B éé &nbsp; &"));

    entry.name = "Caf\xc3\xa9";
    // Here the header's encoding field decides, as its charset is NONE. The bytes C3 A9 are one é
    // in UTF-8; in windows-1252 they would be two characters.
    const auto utf8 = read(*plugin, SGMLHeader("NONE", "UTF-8") + "<OFX>" + bankStatement(Form::SGML, {entry}) + "</OFX>");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(values(*utf8, 0, 0).value(QStringLiteral("NAME")), QStringLiteral("Café"));

    entry.name = "Caf\xe9";
    // A lone E9 is not valid UTF-8, so the right text shows that the encoding in the XML
    // declaration was used.
    const auto declared = read(*plugin, XMLHeader("ISO-8859-1") + "<OFX>" + bankStatement(Form::XML, {entry}) + "</OFX>");
    ASSERT_TRUE(declared);
    EXPECT_EQ(values(*declared, 0, 0).value(QStringLiteral("NAME")), QStringLiteral("Café"));

    // Without a declaration the configured encoding applies.
    plugin->setEncoding(QBStringEncoding::WindowsCP1252StringEncoding());
    // The bytes are the same, but without any header; the declared encodings above had no need of
    // this setting.
    const auto configured = read(*plugin, "<OFX>" + bankStatement(Form::SGML, {entry}) + "</OFX>");
    ASSERT_TRUE(configured);
    EXPECT_EQ(values(*configured, 0, 0).value(QStringLiteral("NAME")), QStringLiteral("Café"));
}

TEST_F(ZVOFXImportPluginTest, EntitiesDecodeInACharsetThatWritesTheAmpersandAsAnotherByte)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    Entry entry;
    entry.fitid = "E1";
    entry.name = "\xc1\x50\x81\x94\x97\x5e\xc2"; // "A&amp;B" in EBCDIC (code page 037)
    // Only the name is in EBCDIC; the tags around it stay ASCII. Markup is therefore found by its
    // ASCII bytes, while the leaf's text has to be decoded before entities are looked for: its
    // ampersand is the byte 50, so a search for 26 in the raw bytes would miss it.
    const auto accounts = read(*plugin, SGMLHeader("037") + "<OFX>" + bankStatement(Form::SGML, {entry}) + "</OFX>");
    ASSERT_TRUE(accounts);
    EXPECT_EQ(values(*accounts, 0, 0).value(QStringLiteral("NAME")), QStringLiteral("A&B"));
}

// The log copy is the whole input decoded as one text, with its header, tags and entities as they
// stand. The plugin can also tell that the bytes already are that text, and a true answer must
// hold up against a Latin-1 reading.
TEST_F(ZVOFXImportPluginTest, TheLogCopyIsTheStatementDecodedInItsCharset)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    Entry entry;
    entry.fitid = "L1";
    entry.name = "PLAIN & SIMPLE";
    Entry accented = entry;
    accented.name = "Caf\xe9";
    Entry utf8 = entry;
    utf8.name = "Caf\xc3\xa9";
    const struct {
        const char* what;
        QByteArray data;
        QString charset;
        // False does not mean that the two texts differ: E9 is é in Latin-1 and in windows-1252,
        // yet the accented statement expects false, and so does empty input. Only true is a
        // promise.
        bool ownText; // the bytes are their own Latin-1 text
    } cases[] = {
        {"ASCII in windows-1252", SGMLHeader("1252") + "<OFX>" + bankStatement(Form::SGML, {entry}) + "</OFX>",
         QStringLiteral("windows-1252"), true},
        {"windows-1252", SGMLHeader("1252") + "<OFX>" + bankStatement(Form::SGML, {accented}) + "</OFX>",
         QStringLiteral("windows-1252"), false},
        {"ASCII in UTF-8", XMLHeader() + "<OFX>" + bankStatement(Form::XML, {entry}) + "</OFX>", QStringLiteral("UTF-8"),
         true},
        {"UTF-8", XMLHeader() + "<OFX>" + bankStatement(Form::XML, {utf8}) + "</OFX>", QStringLiteral("UTF-8"), false},
        {"ASCII in EBCDIC", SGMLHeader("037") + "<OFX>" + bankStatement(Form::SGML, {entry}) + "</OFX>",
         QStringLiteral("CP037"), false},
        {"ASCII without a declaration", "<OFX>" + bankStatement(Form::SGML, {entry}) + "</OFX>", QStringLiteral("UTF-8"),
         true},
        {"empty", QByteArray(), QStringLiteral("UTF-8"), false},
    };
    for (const auto& c : cases) {
        std::optional<QString> text;
        // The accounts are not checked here, since the empty input gives none. The copy must be
        // filled in either way.
        const auto accounts = plugin->parseData(c.data, &text, nullptr);
        ASSERT_TRUE(text) << c.what;
        // A text that cannot be decoded counts as empty, so the comparison below still has a
        // defined expectation.
        const QString decoded = QBStringFromDataInCharset(c.data, c.charset).value_or(QString());
        EXPECT_EQ(*text, decoded) << c.what;
        EXPECT_EQ(plugin->dataIsItsOwnText(c.data), c.ownText) << c.what;
        // The check runs in one direction only: where the plugin claims that the bytes are their
        // own text, reading them as Latin-1 must give exactly the decoded text.
        if (c.ownText) {
            EXPECT_EQ(QString::fromLatin1(c.data), decoded) << c.what;
        }
    }
    std::optional<QString> refused;
    // Two mebibytes in a single leaf exceed what the reader accepts. The copy must be there even
    // so, which means it cannot depend on the parse succeeding.
    EXPECT_FALSE(plugin->parseData("<OFX><NAME>" + QByteArray(2 * 1024 * 1024, 'x') + "</OFX>", &refused, nullptr));
    EXPECT_TRUE(refused) << "a statement refused for its length still has its log copy";
}

TEST_F(ZVOFXImportPluginTest, BadInputGivesNoneOrTheStatementsThatRead)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    Entry entry;
    entry.fitid = "D";
    // Both entries have the same ID. The reader keeps both, so recognising duplicates is not its
    // task.
    const QByteArray statement = bankStatement(Form::SGML, {entry, entry});
    Entry odd;
    odd.fitid = "O";
    // The amount has 41 digits before the point and the date has month 13 and day 45. Neither is a
    // usable value, but both are plain text to the reader.
    odd.amount = "-99999999999999999999999999999999999999999.99";
    odd.date = "20241345";
    const QByteArray whole = statementFile(Form::SGML, statement);
    Entry badBytes;
    badBytes.fitid = "B";
    // None of these bytes forms a valid UTF-8 character. The record is still expected, in contrast
    // to a JSON text, which a single bad byte refuses.
    badBytes.name = "\xff\xfe\xc3";
    // The statement sits inside 5000 nested elements that are all properly closed, so depth is the
    // only thing out of the ordinary about it.
    QByteArray deep = "<OFX>";
    for (int i = 0; i < 5000; ++i)
        deep += "<A>";
    deep += statement;
    for (int i = 0; i < 5000; ++i)
        deep += "</A>";
    deep += "</OFX>";
    struct Case {
        const char* what;
        QByteArray data;
        // A result of -1 is a refusal. There is no case with 0, because a text without statements
        // gives no list instead of an empty one.
        int accounts; // -1: none
        int transactions = 0;
    } cases[] = {
        {"no <", "OFXHEADER:100\nDATA:OFXSGML\n", -1},
        {"empty", "", -1},
        {"sign-on only", statementFile(Form::SGML, {}), -1},
        {"lower-case tags", statementFile(Form::SGML, statement).toLower(), -1},
        {"missing outer end tag", SGMLHeader() + "<OFX>" + signOn(Form::SGML) + statement, -1},
        {"unclosed tag", statementFile(Form::SGML, statement) + "<STMTTRN", 1, 2},
        {"truncated", whole.left(whole.size() * 2 / 3), -1},
        {"wrong header", "OFXHEADER:999\nDATA:XLS\n\n<OFX>" + signOn(Form::SGML) + statement + "</OFX>", 1, 2},
        {"bad bytes", SGMLHeader("NONE", "UTF-8") + "<OFX>" + bankStatement(Form::SGML, {badBytes}) + "</OFX>", 1, 1},
        {"duplicate records stay two", statementFile(Form::SGML, statement), 1, 2},
        {"overflowing amount and impossible date stay text", statementFile(Form::SGML, bankStatement(Form::SGML, {odd})), 1, 1},
        {"deep nesting", deep, -1},
    };
    // Tag names match by case, so lower-case tags find nothing, and without the outer end tag the
    // statement is refused. What follows that end tag does no harm, nor does an unknown header, as
    // long as the body is complete.
    for (const Case& c : cases) {
        const auto accounts = read(*plugin, c.data);
        // Stops the test on a mismatch, so first() below is only called on a list that has an
        // account.
        ASSERT_EQ(accounts ? int(accounts->size()) : -1, c.accounts) << c.what;
        if (accounts) {
            EXPECT_EQ(accounts->first()->transactions().size(), c.transactions) << c.what;
        }
    }
    const auto odds = read(*plugin, statementFile(Form::SGML, bankStatement(Form::SGML, {odd})));
    // The digits come back unchanged, which a conversion to a floating-point number would not
    // manage.
    EXPECT_EQ(values(*odds, 0, 0).value(QStringLiteral("TRNAMT")), QString::fromLatin1(odd.amount));
}

// Repeated elements in a record replace the earlier text and add no second field. The cases try
// this with few and with many fields, around a count of thirty-two.
TEST_F(ZVOFXImportPluginTest, ARecordKeepsOneFieldPerNameWithTheLastTextRead)
{
    auto* plugin = newPlugin<ZVOFXImportPlugin>();
    Entry entry;
    entry.fitid = "F";
    // Forty names, X0 to X39, each with its own number as text. Each case cuts this run short or
    // adds to it.
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += "<X" + QByteArray::number(i) + ">" + QByteArray::number(i) + "\n";
    const struct {
        const char* what;
        QByteArray tags;
        // A plain record has four fields, so all forty names make 44. Cutting before X28 leaves X0
        // to X27, 28 names, and 32 fields. Cutting before X27 leaves 31 fields, and the repeated
        // TRNTYPE is then the thirty-second text read but no new field, so 31 remain.
        qsizetype fields;
        const char* key;
        const char* text;
    } cases[] = {
        {"no further tag", "", 4, "TRNAMT", "-12.50"},
        {"memo twice", "<MEMO>first\n<MEMO>second\n", 5, "MEMO", "second"},
        {"amount again, shorter", "<TRNAMT>-1.5\n", 4, "TRNAMT", "-1.5"},
        {"forty names", many, 44, "X39", "39"},
        {"forty names, the first again", many + "<X0>again\n", 44, "X0", "again"},
        {"thirty-two names", many.left(many.indexOf("<X28>")), 32, "X27", "27"},
        {"thirty-two texts, the type again", many.left(many.indexOf("<X27>")) + "<TRNTYPE>CREDIT\n", 31, "TRNTYPE",
         "CREDIT"},
    };
    for (const auto& c : cases) {
        QByteArray statement = bankStatement(Form::SGML, {entry});
        // The tags go in just before the end tag, after the record's regular fields. A repeated
        // name is therefore read last, and its text is the one to keep.
        statement.replace("</STMTTRN>", c.tags + "</STMTTRN>");
        const auto accounts = read(*plugin, statementFile(Form::SGML, statement));
        ASSERT_TRUE(accounts) << c.what;
        const ZVImportedValues& record = values(*accounts, 0, 0);
        EXPECT_EQ(record.size(), c.fields) << c.what;
        EXPECT_EQ(record.value(QString::fromLatin1(c.key)), QString::fromLatin1(c.text)) << c.what;
        // Replacing the text of one field must leave the others alone, so the untouched ID is
        // checked in every case.
        EXPECT_EQ(record.value(QStringLiteral("FITID")), QStringLiteral("F")) << c.what;
    }
}

// The end tag of A arrives while B and D are still open. Both become empty leaves, and what had
// been read inside them moves up to stand after them as children of A. The end tags after A's then
// have nothing left to close.
TEST(ZVOFXDocumentTest, AnElementClosedByAnOuterEndTagBecomesAnEmptyLeafFollowedByItsChildren)
{
    const auto document = ZVOFXDocument::documentWithData("<A><B><C>1<D><E>2</A></B></D>", QStringLiteral("UTF-8"));
    ASSERT_TRUE(document);
    const int a = document->root();
    EXPECT_EQ(document->name(a).toByteArray(), QByteArray("A"));
    QList<QByteArray> children;
    // Siblings form a chain that ends with NoElement, so the walk collects the direct children in
    // document order.
    for (int child = document->firstChild(a); child != ZVOFXDocument::NoElement; child = document->nextSibling(child))
        children.append(document->name(child).toByteArray());
    EXPECT_EQ(children, (QList<QByteArray>{"B", "C", "D", "E"}));
    EXPECT_EQ(document->text(document->childNamed(a, "E")), QStringLiteral("2"));
    // B exists but has lost its children, so the path fails at its second step.
    EXPECT_EQ(document->elementAtPath(a, "B/C"), ZVOFXDocument::NoElement);
}

TEST(ZVOFXDocumentTest, ManyNamesAndSameNamedAggregatesReadBackWhereTheyStand)
{
    // More names than the reader keeps at hand, so that they meet in its table.
    QByteArray data = "<ROOT><A><A>inner</A><B>1</A>";
    // Each leaf's text is the number in its name, so a mixed-up lookup shows as a wrong number.
    for (int i = 0; i < 600; ++i)
        data += "<N" + QByteArray::number(i) + ">" + QByteArray::number(i) + "</N" + QByteArray::number(i) + ">";
    // These aggregates hold one leaf without an end tag. With the leaves above, that makes 1800
    // different names besides the few at the start.
    for (int i = 0; i < 600; ++i)
        data += "<G" + QByteArray::number(i) + "><L" + QByteArray::number(i) + ">x</G" + QByteArray::number(i) + ">";
    data += "</ROOT>";
    const auto document = ZVOFXDocument::documentWithData(data, QStringLiteral("UTF-8"));
    ASSERT_TRUE(document);
    const int root = document->root();
    const int a = document->childNamed(root, "A");
    ASSERT_NE(a, ZVOFXDocument::NoElement);
    // The inner A holds text, so it is no open element: the first end tag of that name closes the outer one.
    EXPECT_EQ(document->text(document->childNamed(a, "A")), QStringLiteral("inner"));
    // The outer A is already closed when B comes, so B belongs to the root, and the second end tag
    // of A closes nothing.
    EXPECT_EQ(document->childNamed(a, "B"), ZVOFXDocument::NoElement);
    EXPECT_EQ(document->text(document->childNamed(root, "B")), QStringLiteral("1"));
    // Steps of 37 take 17 samples, from 0 to 592, which reach across the whole range without
    // looking up every name.
    for (int i = 0; i < 600; i += 37) {
        const QByteArray n = "N" + QByteArray::number(i);
        EXPECT_EQ(document->text(document->childNamed(root, n)), QString::number(i)) << n.constData();
        const QByteArray g = "G" + QByteArray::number(i);
        EXPECT_EQ(document->text(document->elementAtPath(root, g + "/L" + QByteArray::number(i))), QStringLiteral("x"))
            << g.constData();
    }
}

// Texts read into one buffer in turn (longer, shorter, with entities, accented, empty)
// read as each one alone does, in every way the document decodes.
TEST(ZVOFXDocumentTest, TextsReadIntoOneBufferReadAsEachAlone)
{
    // The leaves alternate between long and short, so characters left over from an earlier text
    // would show. The lone E9 is invalid in UTF-8, é in two of the charsets and a Cyrillic letter
    // in windows-1251, whereas the entity 233 names é whatever the charset is.
    const QByteArray leaves = "<ROOT><A>a much longer text than the next<B>x<C>Fish &amp; Chips<D>caf\xE9<E>&#233;t\xE9"
                              "<F>R&D<G>12.50<H></H><I>-1234567.89 and more after</ROOT>";
    const QList<QString> charsets{QStringLiteral("UTF-8"), QStringLiteral("windows-1252"), QStringLiteral("ISO-8859-1"),
                                  QStringLiteral("windows-1251")};
    for (const QString& charset : charsets) {
        const auto document = ZVOFXDocument::documentWithData(leaves, charset);
        ASSERT_TRUE(document) << charset.toStdString();
        // One buffer serves all leaves of a charset, and carrying over its former contents is the
        // very thing under test.
        QString buffer;
        int read = 0;
        for (int child = document->firstChild(document->root()); child != ZVOFXDocument::NoElement;
             child = document->nextSibling(child)) {
            const QString alone = document->text(child);
            // The result is a reference that may point into the buffer, so it has to be compared
            // before the next call reuses that buffer. The text read alone is a string of its own
            // and stays valid.
            const QString& buffered = document->text(child, buffer);
            EXPECT_EQ(buffered, alone) << charset.toStdString() << " " << document->name(child).toByteArray().constData();
            // Comparing two QStrings treats a null one and an empty one as equal, so this
            // difference, which can arise for the empty leaf, needs its own check.
            EXPECT_EQ(buffered.isNull(), alone.isNull()) << charset.toStdString();
            ++read;
        }
        // The leaves run from A to I. Without the count, a document that lost some of them would
        // pass with fewer comparisons.
        EXPECT_EQ(read, 9) << charset.toStdString();
    }
}

} // namespace
