/*
 * Runs the OFX Direct Connect provider against a small HTTP server inside the test process and
 * checks both the bytes it posts and what it makes of the answers. The fixture hands out
 * configured providers, and fetch() starts one request, waits until the provider's status leaves
 * GettingData and returns the last body the bank received. The bank records posts and relay
 * queries, so a test can also show that nothing was sent. The relay address lives in the
 * process-wide user defaults and has to be cleared after each test. The last test follows a
 * statement through an import session into saved transactions.
 */
#include "ZVImportProvidersTestSupport.h"

#include <QRegularExpression>

#include "ZVTestEnvironment.h"
#include "ZVTestHTTPServer.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "foundation/QBClock.h"
#include "import/ZVLibraryImport.h"
#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/session/ZVImportSession.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVTransaction.h"

namespace {

using O = ZVOFXDirectConnectImportDataProvider;

// The value of an SGML leaf of a posted request.
QByteArray leafValue(const QByteArray& body, const QByteArray& tag)
{
    // An SGML leaf has no closing tag, so its value ends at the line break: an ACCTID line holding
    // 123 gives "123". The first match wins, and a missing tag gives a null array. The tag goes
    // into the pattern unescaped, so pass plain letters only.
    const QRegularExpression pattern(QStringLiteral("<%1>([^\r\n]*)").arg(QString::fromLatin1(tag)));
    // Latin-1 maps each byte to one character and back, so bytes above 0x7F come through
    // unchanged.
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(body));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// Only the sign-on part of an answer; answer() puts the header and the OFX element around it.
const QByteArray signOnOK = "<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n"
                            "<DTSERVER>20240310\r\n<LANGUAGE>ENG\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n";
// Heads the bank's answers, and the byte-for-byte test also cuts it apart to build the expected
// request, so a change here alters both.
const QByteArray sgmlHeader = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
                              "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";

// A bank's OFX server on 127.0.0.1: it reads the posted SGML, refuses a wrong
// password, answers account lists and statements in code page 1252.
class ZVFakeBank {
public:
    // Both handlers capture this, so the bank must stay where it was constructed; a copied or
    // moved one would leave them pointing at the old object.
    ZVFakeBank()
    {
        server.route("/ofx", [this](const ZVTestHTTPServer::Request& request) { return answer(request); });
        // The relay's address: useRelay() stores the root URL of this same server, and the
        // provider asks for ofx.php below it. The query is kept decoded so that it can be compared
        // with a plain URL.
        server.route("/ofx.php", [this](const ZVTestHTTPServer::Request& request) {
            relayQueries.append(request.url().query(QUrl::FullyDecoded));
            return ZVTestHTTPServer::Response::text(200, relayReply, "application/json");
        });
    }

    ZVTestHTTPServer::Response answer(const ZVTestHTTPServer::Request& request)
    {
        // Recorded before any branch, so refused and failed requests count as posts too.
        posts.append(request.body);
        // Tested ahead of the password, so the error page comes back whatever the credentials are.
        if (errorPage)
            return ZVTestHTTPServer::Response::text(500, "<html><body>Service unavailable</body></html>", "text/html");
        // The refusal travels with HTTP status 200 and shows only in the CODE of the body, so the
        // provider cannot tell it from the HTTP status. A request without USERPASS is refused as
        // well, since a null value differs from the password.
        if (leafValue(request.body, "USERPASS") != "p@ss")
            return ZVTestHTTPServer::Response::text(
                200, sgmlHeader + "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>15500\r\n<SEVERITY>ERROR\r\n"
                                  "</STATUS>\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n</OFX>\r\n", "application/x-ofx");
        if (request.body.contains("<ACCTINFORQ>"))
            return ZVTestHTTPServer::Response::text(200, sgmlHeader + "<OFX>\r\n" + signOnOK + accountList + "</OFX>\r\n",
                                                    "application/x-ofx");
        // The requested ACCTID is echoed, so the statement belongs to whichever account the
        // provider asked for. It carries two transactions; the byte E9 in the first name is an e
        // with an acute accent in code page 1252, which the last test checks after the import.
        QByteArray statement = ZVTestOFXStatement(leafValue(request.body, "ACCTID"),
                                                  {{"20240305", "-20", "T1", "Caf\xe9"}, {"20240306", "100", "T2"}});
        return ZVTestHTTPServer::Response::text(200, statement, "application/x-ofx");
    }

    ZVTestHTTPServer server;
    // An object without members: the relay answers, but overrides none of the provider's defaults.
    QByteArray relayReply = "{}";
    QByteArray accountList;
    bool errorPage = false;
    // Bodies in order of arrival; tests read the last one or compare the count before and after.
    QList<QByteArray> posts;
    QStringList relayQueries;
};

class ZVOFXDirectConnectTest : public ZVProvidersTest {
protected:
    void SetUp() override
    {
        ZVProvidersTest::SetUp();
        // The request carries this ID, so it is put in place beforehand for the byte-for-byte test
        // to know it. The key is the keychain service name, a line feed and the item's name.
        secrets.items.insert(O::keychainServiceName() + u'\n' + "CLIENTUID", "11111111-2222-3333-4444-555555555555");
    }
    void TearDown() override
    {
        // The defaults outlive the fixture; a relay left there would make the next test ask a
        // server that is already gone.
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(O::RelayURLDefaultsKey);
        ZVProvidersTest::TearDown();
    }

    // Builds a provider that is ready to send; a null manager means the fixture's own. No account
    // type, institution ID or last import date is set, so tests see the defaults for these.
    O* newProvider(QBDatabaseManager* in = nullptr)
    {
        auto* provider = QBDatabaseObject::create<O>(in ? in : manager.get());
        provider->setServerURL(bank.server.url("/ofx").toString());
        provider->setLogin(QStringLiteral("jane"));
        // Set after the URL and the login, because the keychain account is formed from both: jane,
        // an at sign and the server URL.
        provider->setPassword(QStringLiteral("p@ss"));
        provider->setOrganization(QStringLiteral("Bank"));
        provider->setBankID(QStringLiteral("30004"));
        provider->setAccountID(QStringLiteral("123"));
        return provider;
    }

    // Call it before fetch(); the setting then holds for every provider until TearDown.
    void useRelay(const QByteArray& reply)
    {
        bank.relayReply = reply;
        QBUserDefaults::standardUserDefaults()->setObject(bank.server.url("/").toString(), O::RelayURLDefaultsKey);
    }

    // One statement request; the posted text.
    QByteArray fetch(O* provider)
    {
        provider->getDataWithCompletionHandler([](ZVImportDataProvider*) {});
        // A request that is turned down before sending leaves GettingData without any traffic, so
        // this wait ends for it too.
        EXPECT_TRUE(ZVRunUntil([&] { return provider->status() != ZVImportDataProvider::GettingData; }));
        // When the current request was not sent, this is the body of an earlier one; tests that
        // expect no traffic must compare posts.size() instead.
        return bank.posts.isEmpty() ? QByteArray() : bank.posts.last();
    }

    ZVFakeBank bank;
};

TEST_F(ZVOFXDirectConnectTest, TheStatementRequestIsWrittenByteForByte)
{
    // Zone and clock are both fixed because DTCLIENT is written in local time: 08:30:15 UTC on 10
    // March is 09:30:15 in Paris, still on winter time, hence 20240310093015.
    ZVTestEnvironment::ScopedTimeZone zone("Europe/Paris");
    QBScopedClock clock(QDateTime(QDate(2024, 3, 10), QTime(8, 30, 15), Qt::UTC));
    O* provider = newProvider();
    EXPECT_EQ(provider->keychainAccount(), "jane@" + bank.server.url("/ofx").toString());
    const QByteArray posted = fetch(provider);
    ASSERT_EQ(provider->status(), ZVImportDataProvider::DataReceived) << provider->log().toStdString();
    // The transaction ID is not known beforehand, so it is checked for the length of a UUID with
    // hyphens, 36 characters, and then spliced into the expected text.
    const QByteArray trnuid = leafValue(posted, "TRNUID");
    EXPECT_EQ(trnuid.size(), 36);
    // The request header equals the bank's except for the version, 103 in place of 102. With no
    // last import date the statement starts at 19900101, with no account type it asks for
    // CHECKING, and without an institution ID there is no FID line.
    const QByteArray expected = sgmlHeader.left(sgmlHeader.indexOf("VERSION")) + "VERSION:103\r\n"
                                + sgmlHeader.mid(sgmlHeader.indexOf("SECURITY"))
                                + "<OFX>\r\n<SIGNONMSGSRQV1>\r\n<SONRQ>\r\n<DTCLIENT>20240310093015\r\n<USERID>jane\r\n"
                                  "<USERPASS>p@ss\r\n<GENUSERKEY>N\r\n<LANGUAGE>ENG\r\n<FI>\r\n<ORG>Bank\r\n</FI>\r\n"
                                  "<APPID>QWIN\r\n<APPVER>2500\r\n<CLIENTUID>11111111-2222-3333-4444-555555555555\r\n"
                                  "</SONRQ>\r\n</SIGNONMSGSRQV1>\r\n<BANKMSGSRQV1>\r\n<STMTTRNRQ>\r\n<TRNUID>"
                                + trnuid
                                + "\r\n<STMTRQ>\r\n<BANKACCTFROM>\r\n<BANKID>30004\r\n<ACCTID>123\r\n<ACCTTYPE>CHECKING\r\n"
                                  "</BANKACCTFROM>\r\n<INCTRAN>\r\n<DTSTART>19900101\r\n<INCLUDE>Y\r\n</INCTRAN>\r\n"
                                  "</STMTRQ>\r\n</STMTTRNRQ>\r\n</BANKMSGSRQV1>\r\n</OFX>\r\n";
    EXPECT_EQ(posted, expected);
    EXPECT_TRUE(bank.relayQueries.isEmpty()) << "no relay is set: nothing is asked";
    // The log holds the request with the credentials masked, never the password.
    EXPECT_TRUE(provider->log().contains("&lt;USERID&gt;***<br>&lt;USERPASS&gt;***")) << provider->log().toStdString();
    // The log is HTML, which is why the masked lines above are matched in escaped form; these two
    // searches cover the whole log, not just the request.
    EXPECT_FALSE(provider->log().contains("p@ss"));
    EXPECT_FALSE(provider->log().contains("jane"));
}

// Compares the generated text only; nothing is posted here.
TEST_F(ZVOFXDirectConnectTest, MessageSetsFollowTheAccountType)
{
    struct Case {
        const ZVAccountType* type;
        QStringList present;
        QStringList absent;
    };
    // Bank accounts are named by bank ID, account ID and type, cards by the account ID alone,
    // investment accounts by broker and account ID. The investment request also asks for positions
    // and balances, but not for open orders.
    const QList<Case> cases = {
        {ZVAccountType::savingsAccount(), {"<BANKID>30004\r\n<ACCTID>123\r\n<ACCTTYPE>SAVINGS\r\n"}, {}},
        {ZVAccountType::creditCardAccount(),
         {"<CREDITCARDMSGSRQV1>\r\n<CCSTMTTRNRQ>", "<CCSTMTRQ>\r\n<CCACCTFROM>\r\n<ACCTID>123\r\n</CCACCTFROM>",
          "</CCSTMTRQ>\r\n</CCSTMTTRNRQ>\r\n</CREDITCARDMSGSRQV1>\r\n"},
         {"BANKID", "ACCTTYPE"}},
        {ZVAccountType::investmentAccount(),
         {"<INVSTMTMSGSRQV1>\r\n<INVSTMTTRNRQ>", "<INVACCTFROM>\r\n<BROKERID>broker.example\r\n<ACCTID>123\r\n</INVACCTFROM>",
          "</INCTRAN>\r\n<INCOO>N\r\n<INCPOS>\r\n<INCLUDE>Y\r\n</INCPOS>\r\n<INCBAL>Y\r\n</INVSTMTRQ>"},
         {"BANKID", "ACCTTYPE"}},
    };
    for (const Case& test : cases) {
        // A fresh provider for each case, so no setting carries over. Bank ID and broker ID are
        // set for all types, so their absence from a request shows that the type leaves them out.
        O* provider = newProvider();
        provider->setAccountType(test.type);
        provider->setBrokerID(QStringLiteral("broker.example"));
        // Only the day reaches DTSTART: 14:10 on 5 March gives 20240305, so the request covers
        // that whole day again.
        provider->setLastImportDate(QDateTime(QDate(2024, 3, 5), QTime(14, 10)));
        const QString text = provider->statementMessageSet();
        EXPECT_TRUE(text.contains("<DTSTART>20240305\r\n")) << text.toStdString();
        for (const QString& part : test.present)
            EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
        for (const QString& part : test.absent)
            EXPECT_FALSE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    }
    // No institution ID: no FID line; an empty one: an FID line without value.
    O* provider = newProvider();
    const O::RequestSettings defaults;
    EXPECT_FALSE(provider->requestText(defaults, {}, true).contains("<FID>"));
    // An empty string is not a null one in Qt, and the provider tells them apart: null drops the
    // FID line, empty keeps it without a value.
    provider->setInstitutionID(QStringLiteral(""));
    EXPECT_TRUE(provider->requestText(defaults, {}, true).contains("<ORG>Bank\r\n<FID>\r\n</FI>"));
    // A null organization, unlike a null institution ID, still writes its line. The empty FID set
    // above is still in force, so both lines appear without values.
    provider->setOrganization(QString());
    EXPECT_TRUE(provider->requestText(defaults, {}, true).contains("<FI>\r\n<ORG>\r\n<FID>"));
}

TEST_F(ZVOFXDirectConnectTest, RelayMembersAreTakenOnlyInTheirShape)
{
    struct Case {
        QByteArray reply;
        QStringList present;
        QStringList absent;
    };
    // A member that does not fit falls back to its default while the request still goes out. In
    // the third case the version would bring its own line into the header, the application ID
    // holds an ampersand, and addClientID is a string instead of a boolean, so CLIENTUID stays. A
    // reply that is not JSON leaves all the defaults.
    const QList<Case> cases = {
        {R"({"version": "102"})", {"VERSION:102\r\n", "<APPID>QWIN\r\n", "<CLIENTUID>"}, {}},
        {R"({"addClientID": false, "appID": "MNY", "appVersion": "1700"})", {"<APPID>MNY\r\n<APPVER>1700\r\n"},
         {"CLIENTUID"}},
        {R"({"version": "103\r\n<X>", "appID": "Q&A", "dateFormat": "yyyy'<'", "addClientID": "no"})",
         {"VERSION:103\r\n", "<APPID>QWIN\r\n", "<CLIENTUID>"}, {"<X>", "Q&A"}},
        {"not json", {"VERSION:103\r\n", "<APPVER>2500\r\n"}, {}},
    };
    for (const Case& test : cases) {
        useRelay(test.reply);
        O* provider = newProvider();
        const QString posted = QString::fromLatin1(fetch(provider));
        EXPECT_EQ(provider->status(), ZVImportDataProvider::DataReceived) << test.reply.toStdString();
        for (const QString& part : test.present)
            EXPECT_TRUE(posted.contains(part)) << part.toStdString() << " for " << test.reply.toStdString();
        for (const QString& part : test.absent)
            EXPECT_FALSE(posted.contains(part)) << part.toStdString() << " for " << test.reply.toStdString();
    }
    // Guards first() below, which must not be called on an empty list.
    ASSERT_FALSE(bank.relayQueries.isEmpty());
    EXPECT_EQ(bank.relayQueries.first(), "url=" + bank.server.url("/ofx").toString());
}

TEST_F(ZVOFXDirectConnectTest, UnsafeSettingsNeverReachTheServer)
{
    // Markup in a value is escaped.
    O* escaped = newProvider();
    escaped->setOrganization(QStringLiteral("A&B <Bank>"));
    EXPECT_TRUE(fetch(escaped).contains("<ORG>A&amp;B &lt;Bank&gt;\r\n"));

    // Each spoiler gets a complete provider and breaks one setting, so the failure can be put down
    // to that setting.
    struct Case {
        const char* name;
        std::function<void(O*)> spoil;
    };
    // The account literal is split in two because a hex escape takes in all hex digits that
    // follow; unsplit, the 3 would become part of the control character.
    const QList<Case> cases = {
        {"a line break in the password", [](O* p) { p->setPassword(QStringLiteral("p@ss\r\n<USERID>admin")); }},
        {"a control character in the account", [](O* p) { p->setAccountID(QStringLiteral("12\x01" "3")); }},
        {"a server over http", [](O* p) {
             const QString plain = QStringLiteral("http://127.0.0.1:9/ofx");
             // The keychain account contains the server URL, so the password is read before the
             // URL changes and set again afterwards. The case is meant to fail for its URL, not
             // for want of a password.
             const QString password = p->password();
             p->setServerURL(plain);
             p->setPassword(password);
         }},
    };
    for (const Case& test : cases) {
        // Earlier requests have already left posts here, so only an unchanged count shows that
        // nothing was sent.
        const qsizetype before = bank.posts.size();
        O* provider = newProvider();
        test.spoil(provider);
        fetch(provider);
        EXPECT_EQ(provider->status(), ZVImportDataProvider::Failed) << test.name;
        EXPECT_TRUE(provider->log().contains("The request was not sent")) << test.name;
        EXPECT_EQ(bank.posts.size(), before) << test.name;
    }
    // Without a password nothing is asked either.
    O* none = newProvider();
    // A missing password also ends in Failed, but with an empty log, where a refused setting
    // leaves a message.
    none->setPassword(QString());
    EXPECT_TRUE(none->password().isNull());
    fetch(none);
    EXPECT_EQ(none->status(), ZVImportDataProvider::Failed);
    EXPECT_TRUE(none->log().isEmpty());
}

TEST_F(ZVOFXDirectConnectTest, TheAccountListOffersOneChoicePerAccount)
{
    // Four entries of different kinds: a money-market account, a card, an investment account with
    // an empty ACCTID, and an entry of a kind that offers no settings.
    bank.accountList = "<SIGNUPMSGSRSV1>\r\n<ACCTINFOTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n"
                       "</STATUS>\r\n<ACCTINFORS>\r\n<DTACCTUP>20240310\r\n"
                       "<ACCTINFO>\r\n<DESC>Money\r\n<BANKACCTINFO>\r\n<BANKACCTFROM>\r\n<BANKID>999\r\n<ACCTID>555\r\n"
                       "<ACCTTYPE>MONEYMRKT\r\n</BANKACCTFROM>\r\n<SUPTXDL>Y\r\n</BANKACCTINFO>\r\n</ACCTINFO>\r\n"
                       "<ACCTINFO>\r\n<CCACCTINFO>\r\n<CCACCTFROM>\r\n<ACCTID>4111\r\n</CCACCTFROM>\r\n</CCACCTINFO>\r\n"
                       "</ACCTINFO>\r\n"
                       "<ACCTINFO>\r\n<INVACCTINFO>\r\n<INVACCTFROM>\r\n<BROKERID>broker.example\r\n<ACCTID>\r\n"
                       "</INVACCTFROM>\r\n</INVACCTINFO>\r\n</ACCTINFO>\r\n"
                       "<ACCTINFO>\r\n<BPACCTINFO>\r\n<BANKACCTFROM>\r\n<ACCTID>8\r\n</BANKACCTFROM>\r\n</BPACCTINFO>\r\n"
                       "</ACCTINFO>\r\n</ACCTINFORS>\r\n</ACCTINFOTRNRS>\r\n</SIGNUPMSGSRSV1>\r\n";
    O* provider = newProvider();
    // Starts from savings so that the later change to checking is visible.
    provider->setAccountType(ZVAccountType::savingsAccount());
    QStringList titles;
    QList<std::function<void()>> choices;
    QString information;
    bool done = false;
    QList<QBURLConnection*> seen;
    provider->loadAccountsWithCompletionHandler(
        [&](const QStringList& t, const QList<std::function<void()>>& c, const QString& i) {
            titles = t;
            choices = c;
            information = i;
            done = true;
        },
        [&](QBURLConnection* connection) { seen.append(connection); });
    ASSERT_TRUE(ZVRunUntil([&] { return done; }));
    // A title is the account ID, or "Account" with the position counted from 1 when there is none
    // to show. The fourth entry does hold the ID 8, but inside the kind that is not read, so it is
    // titled by position as well.
    EXPECT_EQ(titles, QStringList({"555", "4111", "Account 3", "Account 4"}));
    ASSERT_EQ(choices.size(), 4);
    EXPECT_EQ(seen.last(), nullptr) << "the current connection is cleared at the end";
    EXPECT_TRUE(information.startsWith(provider->serverURL() + "\n\n"));
    EXPECT_TRUE(information.contains("<USERPASS>***\r\n"));
    EXPECT_FALSE(information.contains("p@ss"));
    EXPECT_EQ(provider->status(), ZVImportDataProvider::Idle) << "the account list changes no status";

    // The choices are closures that write to the provider when called. The order matters: the
    // first sets bank ID 999, the third must clear it again, and the fourth must leave the
    // investment settings as they are.
    choices[0]();
    EXPECT_EQ(provider->accountType(), ZVAccountType::checkingAccount()) << "a money-market account is requested as checking";
    EXPECT_EQ(provider->bankID(), "999");
    EXPECT_EQ(provider->accountID(), "555");
    choices[2]();
    EXPECT_EQ(provider->accountType(), ZVAccountType::investmentAccount());
    EXPECT_EQ(provider->brokerID(), "broker.example");
    EXPECT_TRUE(provider->bankID().isNull());
    choices[3]();
    EXPECT_EQ(provider->accountType(), ZVAccountType::investmentAccount()) << "an account of another kind changes nothing";

    // A failed log-in, an error page and a truncated list give no entries.
    const QList<std::function<void()>> spoilers = {
        [&] { provider->setPassword(QStringLiteral("wrong")); },
        [&] {
            // The spoilers run in order on the same provider and bank, so each undoes the previous
            // fault before bringing in its own.
            provider->setPassword(QStringLiteral("p@ss"));
            bank.errorPage = true;
        },
        [&] {
            bank.errorPage = false;
            // Thirty bytes from the start of the first ACCTINFO tag cover that tag, the DESC line
            // and the first five characters of the BANKACCTINFO tag, so the list breaks off inside
            // a tag.
            bank.accountList = bank.accountList.left(bank.accountList.indexOf("<ACCTINFO>") + 30);
        },
    };
    for (const auto& spoil : spoilers) {
        spoil();
        // Without this reset the wait below would end at once on the previous round's result.
        done = false;
        provider->loadAccountsWithCompletionHandler(
            [&](const QStringList& t, const QList<std::function<void()>>& c, const QString&) {
                titles = t;
                choices = c;
                done = true;
            },
            {});
        ASSERT_TRUE(ZVRunUntil([&] { return done; }));
        // Titles and choices are matched by index, so their sizes must agree even after a failure.
        EXPECT_EQ(titles.size(), choices.size());
        EXPECT_LE(titles.size(), 1);
    }
}

// The whole road: a stored provider of the document fetches from the bank
// into the scratch copy, the session commits, the provider is dated.
TEST_F(ZVOFXDirectConnectTest, TheBanksStatementReachesTheDocument)
{
    // With a fixed clock the import date can be compared for equality at the end.
    QBScopedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC));
    addCurrency(QStringLiteral("EUR"));
    ZVAccount* checking = addAccount(QStringLiteral("Checking"));
    // The same number as the provider's account ID, which the bank echoes in the statement, so
    // mapAccounts() finds the account and leaves nothing to map.
    checking->setNumber(QStringLiteral("123"));
    O* stored = nullptr;
    step([&] {
        stored = newProvider();
        stored->createPlugin();
        stored->plugin()->setList(ZVLibraryImport::of(library).importPluginsList(ZVOFXImportPlugin::staticClass()));
        ZVLibraryImport::of(library).addImportDataProviders({stored});
    });
    // From here on the provider comes from the store, so it is looked up through the library
    // again; the pointers taken above are not used any more.
    ASSERT_NO_FATAL_FAILURE(saveAndReopen());
    auto copy = QB::copyDatabaseManager(*manager);
    ZVImportSession session(copy.get());
    session.setAnalyticsRecorder({});
    // The leading colons reach the free function library(); inside the fixture the plain name is
    // the member.
    for (QBDatabaseObject* object : ZVLibraryImport::of(::library(copy.get())).importDataProviders())
        session.addDataProvider(dynamic_cast<ZVImportDataProvider*>(object));
    ASSERT_EQ(session.dataProviders().size(), 1);
    // Calls the session again after each pass in which a provider reported, and stops after one in
    // which the handler did not run. The flag lives outside the loop because the handler holds a
    // reference to it.
    bool again = true;
    while (again) {
        again = false;
        session.getDataWithCompletionHandler([&again](ZVImportDataProvider*) { again = true; });
        ASSERT_TRUE(ZVRunUntil([&] { return !session.isGettingData(); }));
    }
    // The steps build on each other: parsed data is mapped to accounts, then accounts are created,
    // and transactions come last because they need both.
    session.parseData();
    EXPECT_TRUE(session.mapAccounts().isEmpty());
    session.createAccounts();
    session.checkUnmappedValues();
    session.createTransactions();
    ASSERT_EQ(session.transactions().size(), 2) << session.dataProviders().first()->log().toStdString();
    EXPECT_EQ(session.transactions().first()->name(), u"Caf\u00e9") << "code page 1252 read as such";
    step([&] { ASSERT_TRUE(session.finalizeDataProviders(session.dataProviders())); });

    auto* provider = dynamic_cast<O*>(ZVLibraryImport::of(library).importDataProviders().first());
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->lastImportDate(), QBClock::now());
    ZVAccount* account = dynamic_cast<ZVAccount*>(library->accounts().first());
    EXPECT_EQ(account->transactions().size(), 2);
    // A second reopening shows that the transactions and the provider's plugin were saved and do
    // not just live in memory.
    ASSERT_NO_FATAL_FAILURE(saveAndReopen());
    EXPECT_EQ(dynamic_cast<ZVAccount*>(library->accounts().first())->transactions().size(), 2);
    EXPECT_TRUE(dynamic_cast<O*>(ZVLibraryImport::of(library).importDataProviders().first())->plugin());
}

} // namespace
