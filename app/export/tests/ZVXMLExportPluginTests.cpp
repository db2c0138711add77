/*
 * Writes accounts as XML and judges the bytes in two ways: xmllint reads them back, and output
 * streamed one transaction at a time has to equal that of the whole tree. write() picks the mode
 * through one flag, so a test can run the same plugin twice and compare. The tables of cases vary
 * the element paths, since these decide which elements are shared, renamed or nested.
 */
#include "ZVExportTestSupport.h"

#include <QProcess>
#include <QTemporaryFile>

#include "accounts/ZVAccount.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "foundation/QBStringEncoding.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

namespace {

class ZVXMLExportPluginTest : public ZVExportTest {
protected:
    // A field is an element name and its mapping the key path that feeds it, so a split's part
    // element holds the split's amount. The small set keeps the output short.
    ZVXMLExportPlugin* xml()
    {
        auto* plugin = newPlugin<ZVXMLExportPlugin>();
        plugin->setTransactionsFields({"name", "amount"});
        plugin->setTransactionsMapping({{"name", "name"}, {"amount", "amount"}});
        plugin->setSplitsFields({"part"});
        plugin->setSplitsMapping({{"part", "amount"}});
        return plugin;
    }
    QByteArray write(ZVXMLExportPlugin* plugin, const QList<ZVTransaction*>& transactions, bool wholeTree = false)
    {
        // Set on every call, so a plugin last used for the whole tree goes back to streaming by
        // default.
        plugin->setBuildsWholeTree(wholeTree);
        ZVExportedAccountList accounts = group(transactions);
        plugin->formatTransactions(accounts);
        std::optional<QString> text;
        return plugin->dataForAccounts(accounts, &text).value_or("<none>");
    }
    // xmllint's verdict ("" when well-formed) or the XPath's value.
    QString xmllint(const QByteArray& bytes, const QStringList& arguments = {"--noout"})
    {
        QTemporaryFile file;
        EXPECT_TRUE(file.open());
        file.write(bytes);
        file.close();
        QProcess process;
        process.start(QStringLiteral("xmllint"), arguments + QStringList{file.fileName()});
        process.waitForFinished(20000);
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    }
};

TEST_F(ZVXMLExportPluginTest, TheDefaultsWriteAnAccountsElementReadByXmllint)
{
    current->setNumber("FR76 \"1\" & <2>");
    // A CDATA section can't hold its own end mark, XML 1.0 forbids the control character 01, and
    // the last three bytes would encode a lone surrogate. The document has to come out well-formed
    // with all of them in one name.
    ZVTransaction* rent = book(current, "Rent ]]> <b> & \x01 \xed\xa0\x80", "-700");
    rent->addSplit()->setAmount(decimal("-50"));
    auto* plugin = xml();
    EXPECT_EQ(plugin->accountsPath(), QStringLiteral("/accounts/account"));
    EXPECT_EQ(plugin->accountNumberPath(), QStringLiteral("@number"));
    const QByteArray bytes = write(plugin, {rent});
    EXPECT_EQ(xmllint(bytes), QString()) << bytes.toStdString();
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<accounts>\n\t<account number=\"")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("\t\t<name><![CDATA[Current]]></name>\n\t\t<transaction>\n\t\t\t<name>"));
    EXPECT_TRUE(bytes.endsWith("\t</account>\n</accounts>\n"));
    EXPECT_EQ(xmllint(bytes, {"--xpath", "string(/accounts/account/@number)"}), QStringLiteral("FR76 \"1\" & <2>"));
    EXPECT_EQ(xmllint(bytes, {"--xpath", "count(//split)"}), QStringLiteral("2"));
    // Only the start is compared, since the forbidden characters after it are not kept as they
    // were.
    EXPECT_TRUE(xmllint(bytes, {"--xpath", "string(//transaction/name)"}).startsWith(QStringLiteral("Rent ]]> <b> & ")));
    // windows-1252: declared and written so.
    plugin->setEncoding(QBStringEncoding::WindowsCP1252StringEncoding());
    ZVTransaction* cafe = book(current, "Caf\u00e9", "-1");
    const QByteArray latin = write(plugin, {cafe});
    EXPECT_TRUE(latin.startsWith("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"));
    EXPECT_TRUE(latin.contains("Caf\xe9"));
    EXPECT_EQ(xmllint(latin), QString());
    // xmllint decodes by the declared encoding, so getting the same name back shows that
    // declaration and bytes agree.
    EXPECT_EQ(xmllint(latin, {"--xpath", "string(//transaction/name)"}), QStringLiteral("Caf\u00e9"));
}

TEST_F(ZVXMLExportPluginTest, PathsPlaceAsTheTreeWouldAndStayWellFormed)
{
    ZVAccount* cash = addAccount("Cash");
    ZVTransaction* rent = book(current, "Rent", "-700");
    ZVTransaction* coffee = book(cash, "Coffee", "-3.5");
    struct Case {
        const char* what;
        const char* accounts;
        const char* transactions;
        QStringList fields;
        const char* xpath;
        const char* expected;
    };
    // Names are made valid: a space becomes an underscore, a leading digit gets one in front, and
    // the empty step in /a//b is dropped. In the last case "a b" and "a_b" end up with the same
    // name; two transactions give a count of 2, so each holds one such element and not two.
    const QList<Case> cases{
        {"defaults", "/accounts/account", "transaction", {"name"}, "count(/accounts/account)", "2"},
        {"top-level accounts", "account", "transaction", {"name"}, "", ""},
        {"no accounts element", "", "transaction", {"name"}, "", ""},
        {"attributes and nested fields", "/a//b/account", "two words/transaction", {"@the id", "detail/name", "1st"},
         "count(/a/b/account/two_words/transaction[@the_id]/detail/name)", "2"},
        {"corrected field names", "/accounts/account", "transaction", {"Value Date", "1st"},
         "count(//transaction/Value_Date)", "2"},
        {"a corrected name meeting a written one", "/accounts/account", "transaction", {"a b", "a_b", "1st"},
         "count(//transaction/a_b)", "2"},
    };
    for (const Case& c : cases) {
        ZVXMLExportPlugin* plugin = xml();
        plugin->setAccountsPath(QString::fromUtf8(c.accounts));
        plugin->setTransactionsPath(QString::fromUtf8(c.transactions));
        QVariantMap mapping;
        for (const QString& field : c.fields)
            mapping.insert(field, "name");
        plugin->setTransactionsFields(c.fields);
        plugin->setTransactionsMapping(mapping);
        const QByteArray streamed = write(plugin, {rent, coffee});
        EXPECT_EQ(streamed, write(plugin, {rent, coffee}, true)) << c.what;
        // Several top-level elements: each line after the declaration stands alone.
        const QList<QByteArray> lines = streamed.split('\n');
        // Compared as QLatin1String because == on two char pointers would compare addresses. Two
        // top-level elements are not a well-formed document, so xmllint is left out here.
        if (QLatin1String(c.what) == QLatin1String("top-level accounts")) {
            EXPECT_EQ(streamed.count("\n<account>"), 2) << streamed.toStdString();
        } else if (*c.xpath) {
            EXPECT_EQ(xmllint(streamed), QString()) << c.what << "\n" << streamed.toStdString();
            EXPECT_EQ(xmllint(streamed, {"--xpath", QString::fromUtf8(c.xpath)}), QString::fromUtf8(c.expected))
                << c.what << "\n" << streamed.toStdString();
        }
        EXPECT_TRUE(streamed.contains(c.fields.contains("1st") ? "<_1st>" : "<name>")) << streamed.toStdString();
    }
    // No account: the declaration alone.
    EXPECT_EQ(write(xml(), {}), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
}

TEST_F(ZVXMLExportPluginTest, TransactionsWrittenOneAtATimeGiveTheTreesBytes)
{
    current->setNumber("FR76");
    ZVAccount* cash = addAccount("Cash");
    // Two accounts with two transactions each, so an account's element has to stay open between
    // its records and close before the next account.
    const QList<ZVTransaction*> transactions{book(current, "Rent", "-700"), book(current, "Salary", "1500"),
                                             book(cash, "Coffee", "-3.5"), book(cash, "Tea", "-2")};
    transactions[1]->addSplit()->setAmount(decimal("100"));
    struct Case {
        const char* what;
        const char* name;
        const char* number;
        const char* transactions;
    };
    // Streaming has to put the transactions where a tree would merge them. With info/name and
    // info/transaction both belong in one info element; with transaction/name the account's own
    // name already uses the element the records are named after.
    const Case cases[] = {
        {"defaults", "name", "@number", "transaction"},
        {"a wrapper of their own", "name", "@number", "list/transaction"},
        {"a wrapper the name opened", "info/name", "info/@number", "info/transaction"},
        {"a wrapper holding the name's text", "list", "@number", "list/transaction"},
        {"a wrapper whose name is corrected", "name", "@number", "two words/transaction"},
        {"under the name's element", "transaction/name", "@number", "transaction"},
    };
    for (const Case& c : cases) {
        ZVXMLExportPlugin* plugin = xml();
        plugin->setAccountNamePath(QString::fromUtf8(c.name));
        plugin->setAccountNumberPath(QString::fromUtf8(c.number));
        plugin->setTransactionsPath(QString::fromUtf8(c.transactions));
        const QByteArray streamed = write(plugin, transactions);
        EXPECT_EQ(streamed, write(plugin, transactions, true)) << c.what;
        EXPECT_EQ(xmllint(streamed), QString()) << c.what << "\n" << streamed.toStdString();
        // Equal bytes could still share a mistake, so the last record is also counted: it appears
        // exactly once.
        EXPECT_EQ(streamed.count("<![CDATA[Tea]]>"), 1) << c.what;
    }
}

TEST_F(ZVXMLExportPluginTest, ForbiddenCharactersBecomeTheReplacementCharacterAndTheirCountIsNoted)
{
    struct Case {
        const char* what;
        QString account;
        QString name;
        int replaced;
    };
    // The literal is split after 01 because a hex escape runs on through any hex digit, and b is
    // one. The tab is allowed in XML, so only 01 and 1F count.
    const Case cases[] = {
        {"clean", "Current", "Rent", 0},
        {"controls in a value", "Current", QStringLiteral("a\x01" "b\x1f\tc"), 2},
        {"a lone surrogate and a non-character", "Current", QStringLiteral("x") + QChar(0xFFFE) + QChar(0xD800), 2},
        {"in the account's name too", QStringLiteral("Cur\x02rent"), QStringLiteral("\x03"), 2},
    };
    for (const Case& c : cases) {
        current->setName(c.account);
        ZVTransaction* transaction = book(current, c.name, "-1");
        ZVXMLExportPlugin* plugin = xml();
        const QByteArray bytes = write(plugin, {transaction});
        EXPECT_EQ(xmllint(bytes), QString()) << c.what << "\n" << bytes.toStdString();
        // EF BF BD is U+FFFD in UTF-8, one for each character replaced anywhere in the document.
        EXPECT_EQ(bytes.count("\xEF\xBF\xBD"), c.replaced) << c.what;
        if (c.replaced == 0) {
            EXPECT_TRUE(plugin->writerNotes().isEmpty()) << c.what;
            continue;
        }
        // One note covers the whole write: the last case replaces one character in the account's
        // name and one in the transaction's, and its note starts with 2.
        ASSERT_EQ(plugin->writerNotes().size(), 1) << c.what;
        EXPECT_TRUE(plugin->writerNotes().first().startsWith(QString::number(c.replaced) + u' ')) << c.what;
    }
    // A surrogate pair is one character, kept.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x92\xB0");
    // The four bytes become two UTF-16 units, both surrogates; the D800 in the table is replaced
    // because it has no partner.
    EXPECT_EQ(ZVXMLExportPlugin::XMLSafe(emoji), emoji);
}

} // namespace
