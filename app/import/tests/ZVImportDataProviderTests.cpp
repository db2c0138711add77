/*
 * Takes import data providers from fetching a statement's bytes, through parsing, to creating
 * transactions, and checks how they are kept in the library, undone and loaded again. The status
 * controls the path: a fetch leads from Idle to DataReceived or Failed, and getAccounts() from
 * there to Parsed or Failed, while a step called at another status does nothing. Tests therefore
 * supply data or a URL first, then call fetch(), then getAccounts(). Changes made inside step()
 * are what undo() takes back, one step at a time. Downloads run against a local test server and
 * file URLs against a temporary folder.
 */
#include "ZVImportProvidersTestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include "ZVTestHTTPServer.h"
#include "foundation/QBClock.h"
#include "import/ZVLibraryImport.h"
#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "foundation/QBCharacterSeparator.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "transactions/ZVTransaction.h"
#include "ZVTestEnvironment.h"
#include "accounts/ZVAccountType.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBStringExtensions.h"

namespace {

class ZVImportDataProviderTest : public ZVProvidersTest {
protected:
    // Creating the provider and adding it to the library form one step. With stored set to false
    // the provider stays out of the library, which is enough for tests that only look at fetching
    // and parsing.
    template <class T = ZVURLImportDataProvider>
    T* newProvider(bool stored = true)
    {
        T* provider = nullptr;
        step([&] {
            provider = QBDatabaseObject::create<T>(manager.get());
            if (stored)
                ZVLibraryImport::of(library).addImportDataProviders({provider});
        });
        return provider;
    }

    // Fetches once; the number of handler calls.
    int fetch(ZVImportDataProvider* provider)
    {
        int calls = 0;
        // The handler writes to a local variable, so it must not run after this method has
        // returned; the wait below lasts until the provider has left GettingData. If the provider
        // declines to fetch, its status is not GettingData, the wait ends at once and the result
        // is 0.
        provider->getDataWithCompletionHandler([&calls](ZVImportDataProvider*) { ++calls; });
        EXPECT_TRUE(ZVRunUntil([&] { return provider->status() != ZVImportDataProvider::GettingData; }));
        return calls;
    }
};

TEST_F(ZVImportDataProviderTest, NamesAreMadeUniqueAmongTheLibrarysProviders)
{
    auto* first = newProvider();
    auto* second = newProvider();
    EXPECT_EQ(first->name(), "New Connection");
    // An empty name falls back to the default one. As the first provider already holds "New
    // Connection", a number is added, and asking for the taken name outright ends the same way.
    second->setName(QString());
    EXPECT_EQ(second->name(), "New Connection 2");
    second->setName("New Connection");
    EXPECT_EQ(second->name(), "New Connection 2");
    EXPECT_EQ(first->status(), ZVImportDataProvider::Idle);
    // Without a plug-in, the class is the first of those the provider allows.
    EXPECT_EQ(first->pluginClass(), first->allowedPluginClasses().first());
    EXPECT_EQ(first->synchronizationPriority(), 1001u);
}

TEST_F(ZVImportDataProviderTest, APluginMovesTheProviderBetweenPluginsAndBringsItsClass)
{
    auto* provider = newProvider();
    auto* test = newPlugin();
    auto* ofx = QBDatabaseObject::create<ZVOFXImportPlugin>(manager.get());
    // Setting the plug-in changes three things together: the provider leaves the old plug-in's
    // list, enters the new one's, and takes over its class. The checks after each step look at
    // both ends of the link.
    step([&] { provider->setPlugin(test); });
    EXPECT_TRUE(test->dataProviders().contains(provider));
    EXPECT_EQ(provider->pluginClass(), &ZVTestImportPlugin::staticClass());
    step([&] { provider->setPlugin(ofx); });
    EXPECT_FALSE(test->dataProviders().contains(provider));
    EXPECT_TRUE(ofx->dataProviders().contains(provider));
    EXPECT_EQ(provider->pluginClass(), &ZVOFXImportPlugin::staticClass());
    EXPECT_EQ(provider->type(), "File - OFX");
    // The class alone leaves the configuration.
    step([&] { provider->setPluginClass(&ZVTestImportPlugin::staticClass()); });
    EXPECT_EQ(provider->plugin(), ofx);
    // The first undo takes back the change of class, the second the move to the OFX plug-in. The
    // lists of both plug-ins have to follow the second one, or the provider would be listed under
    // a plug-in it no longer uses.
    undo();
    undo();
    EXPECT_EQ(provider->plugin(), test);
    EXPECT_TRUE(test->dataProviders().contains(provider));
    EXPECT_FALSE(ofx->dataProviders().contains(provider));

    // The Direct Connect provider takes only the OFX plug-in, reading ISO Latin 1.
    auto* direct = newProvider<ZVOFXDirectConnectImportDataProvider>();
    EXPECT_EQ(direct->pluginClass(), &ZVOFXImportPlugin::staticClass());
    // A class the provider does not allow is ignored, and the present one stays.
    direct->setPluginClassName(QStringLiteral("ZVTestImportPlugin"));
    EXPECT_EQ(direct->pluginClass(), &ZVOFXImportPlugin::staticClass());
    // The plug-in made here has its encoding set already and belongs to no list of plug-ins.
    direct->createPlugin();
    ASSERT_TRUE(direct->plugin());
    EXPECT_EQ(direct->plugin()->encoding(), QBStringEncoding::ISOLatin1StringEncoding());
    EXPECT_FALSE(direct->plugin()->list());
}

TEST_F(ZVImportDataProviderTest, StepsActOnlyAtTheirEntryStatus)
{
    struct Case {
        const char* data;
        int parsed;
        const char* logPart;
    };
    // The log is HTML, so the line break inside the first statement appears as "<br>". The other
    // two fail for different reasons and must say so: one is text that the plug-in cannot parse,
    // the other has bytes that do not decode as text at all.
    const Case cases[] = {
        {"account;A;1\nt;x=1\n", ZVImportDataProvider::Parsed, "account;A;1<br>t;x=1"},
        {"not a statement", ZVImportDataProvider::Failed, "The statement could not be read."},
        {"\xff\xfe broken", ZVImportDataProvider::Failed, "The statement is not text in"},
    };
    for (const Case& test : cases) {
        // Each case needs a new provider, because the status does not return to Idle after a run.
        auto* provider = newProvider();
        provider->setPlugin(newPlugin());
        // Nothing runs before the bytes are there.
        provider->getAccounts();
        provider->checkUnmappedValuesInDatabaseManager(manager.get());
        EXPECT_EQ(provider->status(), ZVImportDataProvider::Idle);
        EXPECT_TRUE(provider->log().isEmpty());

        // Bytes handed over beforehand stand in for a source: this provider has no URL, yet the
        // fetch ends in DataReceived and calls its handler once.
        provider->setData(QByteArray(test.data));
        EXPECT_EQ(fetch(provider), 1) << test.data;
        EXPECT_EQ(provider->status(), ZVImportDataProvider::DataReceived);
        EXPECT_EQ(fetch(provider), 0) << "a second fetch does nothing";
        // The check for unmapped values needs parsed accounts, so with only the bytes there it
        // leaves the status alone.
        provider->checkUnmappedValuesInDatabaseManager(manager.get());
        EXPECT_EQ(provider->status(), ZVImportDataProvider::DataReceived);
        provider->getAccounts();
        EXPECT_EQ(provider->status(), test.parsed) << test.data;
        EXPECT_TRUE(provider->log().startsWith("Reading the statement…<br>")) << provider->log().toStdString();
        EXPECT_TRUE(provider->log().contains(test.logPart)) << provider->log().toStdString();
        // Parsing again, whether after success or failure, keeps the status reached the first
        // time.
        provider->getAccounts();
        EXPECT_EQ(provider->status(), test.parsed);
    }
    // Without bytes the base fails at once, without a log line.
    auto* empty = newProvider();
    EXPECT_EQ(fetch(empty), 1);
    EXPECT_EQ(empty->status(), ZVImportDataProvider::Failed);
    EXPECT_TRUE(empty->log().isEmpty());
}

// An ASCII statement is logged from its bytes without a decoded copy; others through their charset.
TEST_F(ZVImportDataProviderTest, AnOFXStatementIsLoggedAsItReadsInItsCharset)
{
    // The body stops inside the NAME element, so that each case can add a name encoded in its own
    // charset before the closing part.
    const QByteArray body = "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>1</BANKACCTFROM><BANKTRANLIST>"
                            "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240115<TRNAMT>-1<FITID>A<NAME>";
    const QByteArray end = "</STMTTRN></BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>";
    // The same accented letter is the single byte E9 in windows-1252 and the pair C3 A9 in UTF-8,
    // and byte 80 is the euro sign in windows-1252. Reading either statement in the wrong charset
    // would log other characters.
    const struct {
        const char* what;
        QByteArray data;
        QString logged;
    } cases[] = {
        {"ASCII", "OFXHEADER:100\r\nCHARSET:1252\r\n\r\n" + body + "A & B" + end, QStringLiteral("A & B")},
        {"windows-1252", "OFXHEADER:100\r\nCHARSET:1252\r\n\r\n" + body + "Caf\xe9 \x80" + end,
         QStringLiteral("Caf\u00e9 \u20ac")},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body + "Caf\xc3\xa9" + end, QStringLiteral("Caf\u00e9")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* provider = newProvider();
        step([&] { provider->setPlugin(QBDatabaseObject::create<ZVOFXImportPlugin>(manager.get())); });
        provider->setData(c.data);
        EXPECT_EQ(fetch(provider), 1);
        provider->getAccounts();
        EXPECT_EQ(provider->status(), ZVImportDataProvider::Parsed);
        // The text searched for runs on into the closing tag, so a name that is cut short or badly
        // decoded at its end is noticed. It passes through an HTML conversion first because the
        // log holds escaped text, in which "&" reads "&amp;".
        EXPECT_TRUE(provider->log().contains(QB::stringForEmbeddingInHTML(c.logged + QStringLiteral("</STMTTRN>"))))
            << provider->log().toStdString();
        EXPECT_TRUE(provider->log().contains(QB::stringForEmbeddingInHTML(QStringLiteral("<OFX><BANKMSGSRSV1>"))))
            << provider->log().toStdString();
    }
}

// A date that does not read with the configured format fails the provider, never dating
// the line today: QIF knows the line when it reads, a mapped CSV field only when it creates.
TEST_F(ZVImportDataProviderTest, AnUnreadableDateFailsTheProviderAndTheLogNamesIt)
{
    const struct {
        const char* name;
        bool csv;
        QByteArray data;
        const char* logged;
    } cases[] = {
        {"QIF", false, "!Type:Bank\nD01/15/2026\nT-1\n^\nD13/45/<2026>\nT-2\n^\n",
         "The date “13/45/&lt;2026&gt;” on line 5 cannot be read"},
        {"CSV", true, "Date,Amount\n01/15/2026,-1\n13/45/<2026>,-2\n",
         "The date “13/45/&lt;2026&gt;” cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* provider = newProvider();
        step([&] {
            ZVImportPlugin* plugin = nullptr;
            // The CSV columns have to be mapped by their header names, while QIF marks its fields
            // with letters of its own, such as D for the date and T for the amount.
            if (c.csv) {
                auto* csv = QBDatabaseObject::create<ZVCSVImportPlugin>(manager.get());
                csv->setSeparator(QBCharacterSeparator::commaSeparator());
                csv->mapTransactionsField(QStringLiteral("Date"), QStringLiteral("date"));
                csv->mapTransactionsField(QStringLiteral("Amount"), QStringLiteral("amount"));
                plugin = csv;
            } else {
                plugin = QBDatabaseObject::create<ZVQIFImportPlugin>(manager.get());
            }
            plugin->setDateFormat(QStringLiteral("MM/dd/yyyy"));
            provider->setPlugin(plugin);
        });
        provider->setData(c.data);
        EXPECT_EQ(fetch(provider), 1);
        // The same calls serve both formats. Where reading has already failed, the later two find
        // the wrong status and do nothing.
        provider->getAccounts();
        provider->checkUnmappedValuesInDatabaseManager(manager.get());
        QList<ZVTransaction*> created;
        step([&] { created = provider->createTransactionsInDatabaseManager(manager.get()); });
        EXPECT_EQ(provider->status(), ZVImportDataProvider::Failed);
        // Nothing is created, not even for the first line, whose date is good: one unreadable date
        // stops the whole statement.
        EXPECT_TRUE(created.isEmpty());
        EXPECT_TRUE(provider->log().contains(QString::fromUtf8(c.logged))) << provider->log().toStdString();
        EXPECT_TRUE(provider->log().contains(QStringLiteral("The statement could not be read."))) << provider->log().toStdString();
    }
}

TEST_F(ZVImportDataProviderTest, DuplicatedAccountsFollowTheirOriginalAndTheSummaryCounts)
{
    auto* provider = newProvider();
    // The summary uses the singular for 0 and 1 and the plural from 2 on, as the check further
    // down shows with two accounts and one transaction.
    EXPECT_EQ(provider->accountsDescription(), "0 account / 0 transaction");
    auto a = std::make_shared<ZVImportedAccount>();
    auto b = std::make_shared<ZVImportedAccount>();
    a->setName("A");
    a->setNumber("1");
    a->addTransaction(std::make_shared<ZVImportedTransaction>());
    // Handing over the accounts also sets their link back to the provider.
    provider->setAccounts(ZVImportedAccountList{a, b});
    EXPECT_EQ(a->dataProvider(), provider);
    EXPECT_EQ(provider->accountsDescription(), "2 accounts / 1 transaction");

    // The copy takes the name and number but no transactions. It goes right behind its original,
    // at index 1, which moves the second account to index 2.
    const auto copy = provider->duplicateAccount(a.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title(), "A [1]");
    EXPECT_TRUE(copy->transactions().isEmpty());
    EXPECT_EQ(provider->accounts()->at(1), copy);
    // This account is not in the provider's list, so there is no place to follow and its copy goes
    // to the end.
    const ZVImportedAccount stranger;
    const auto appended = provider->duplicateAccount(&stranger);
    EXPECT_EQ(appended, provider->accounts()->last());

    // The test still shares ownership of the account after the provider lets go of it. The link
    // back has to be cleared, or it would go on pointing to a provider that no longer holds the
    // account.
    provider->setAccounts(std::nullopt);
    EXPECT_EQ(a->dataProvider(), nullptr);
}

TEST_F(ZVImportDataProviderTest, DeletingAStoredProviderLeavesTheLibraryAndItsPluginUndoably)
{
    auto* provider = newProvider();
    auto* plugin = newPlugin();
    // Setting the plug-in and deleting are separate steps, so the single undo below brings back
    // the provider with its plug-in still set.
    step([&] { provider->setPlugin(plugin); });
    step([&] { provider->deleteObject(); });
    EXPECT_FALSE(ZVLibraryImport::of(library).importDataProviders().contains(provider));
    EXPECT_FALSE(plugin->dataProviders().contains(provider));
    undo();
    // The same pointer is used after the deletion and its undo: deleteObject() takes the provider
    // out of the lists but keeps the object itself.
    EXPECT_FALSE(provider->isDeleted());
    EXPECT_TRUE(ZVLibraryImport::of(library).importDataProviders().contains(provider));
    EXPECT_TRUE(plugin->dataProviders().contains(provider));
}

TEST_F(ZVImportDataProviderTest, ProvidersComeBackFromTheDocumentAsTheirOwnClass)
{
    auto* url = newProvider();
    auto* direct = newProvider<ZVOFXDirectConnectImportDataProvider>();
    auto* plugin = QBDatabaseObject::create<ZVOFXImportPlugin>(manager.get());
    plugin->setList(ZVLibraryImport::of(library).importPluginsList(ZVOFXImportPlugin::staticClass()));
    step([&] {
        url->setDataURL(QUrl("https://bank.example/statements?id=4"));
        url->setLastImportDate(QDateTime(QDate(2024, 3, 5), QTime(14, 10), Qt::UTC));
        direct->setPlugin(plugin);
        direct->setServerURL("https://ofx.bank.example/ofx");
        direct->setInstitutionID(QStringLiteral(""));
        direct->setAccountType(ZVAccountType::savingsAccount());
    });
    // The identifiers are copied before the document is reopened, as the objects have to be looked
    // up again afterwards and the old pointers must not be used.
    const QString urlID = url->ID();
    const QString directID = direct->ID();
    const QString pluginID = plugin->ID();
    saveAndReopen();
    auto* reloadedURL = manager->objectWithID<ZVURLImportDataProvider>(urlID);
    auto* reloadedDirect = manager->objectWithID<ZVOFXDirectConnectImportDataProvider>(directID);
    ASSERT_TRUE(reloadedURL);
    ASSERT_TRUE(reloadedDirect);
    EXPECT_EQ(reloadedURL->dataURL(), QUrl("https://bank.example/statements?id=4"));
    EXPECT_EQ(reloadedURL->lastImportDate(), QDateTime(QDate(2024, 3, 5), QTime(14, 10), Qt::UTC));
    EXPECT_EQ(reloadedDirect->serverURL(), "https://ofx.bank.example/ofx");
    EXPECT_EQ(reloadedDirect->accountType(), ZVAccountType::savingsAccount());
    // The login was never set, and it comes back as null rather than as an empty text.
    EXPECT_TRUE(reloadedDirect->login().isNull());
    ASSERT_TRUE(reloadedDirect->plugin());
    EXPECT_EQ(reloadedDirect->plugin()->ID(), pluginID);
    // The link is there from both ends after loading: the plug-in lists the provider as well as
    // the provider naming its plug-in.
    EXPECT_TRUE(reloadedDirect->plugin()->dataProviders().contains(reloadedDirect));
    EXPECT_EQ(ZVLibraryImport::of(library).importDataProviders().size(), 2);
}

TEST_F(ZVImportDataProviderTest, RowsOfOtherClassesOrFormatsAreRefused)
{
    saveAndReopen();
    // A class outside the providers, an unknown one, a format of another type, a configuration that is not there.
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("INSERT INTO ZVImportDataProvider (ID, class, name, pluginClass, plugin) VALUES "
                       "('rule', 'QBRule', 'Rule', NULL, NULL), ('odd', 'Nonsense', 'Odd', NULL, NULL), "
                       "('format', 'ZVURLImportDataProvider', 'Format', 'ZVCSVExportPlugin', NULL), "
                       "('lost', 'ZVOFXDirectConnectImportDataProvider', 'Lost', 'ZVOFXImportPlugin', 'gone')"),
        nullptr));
    // The manager is released before the same file is opened again, and the library has to be
    // fetched from the new one, since the old pointer went with the old manager.
    manager.reset();
    manager = openDocument("test.zdb");
    library = manager->library();
    EXPECT_EQ(manager->objectWithID("rule"), nullptr);
    EXPECT_EQ(manager->objectWithID("odd"), nullptr);
    // A bad reference costs only the reference. This row loads without its class, because an
    // export plug-in is no import format, and the next one loads without its missing plug-in but
    // keeps the class. With the first two rows refused altogether, the library ends up with 2
    // providers.
    auto* format = manager->objectWithID<ZVURLImportDataProvider>("format");
    ASSERT_TRUE(format);
    EXPECT_EQ(format->pluginClass(), nullptr);
    auto* lost = manager->objectWithID<ZVOFXDirectConnectImportDataProvider>("lost");
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->plugin(), nullptr);
    EXPECT_EQ(lost->pluginClass(), &ZVOFXImportPlugin::staticClass());
    EXPECT_EQ(ZVLibraryImport::of(library).importDataProviders().size(), 2);
}

// URL provider

TEST_F(ZVImportDataProviderTest, ADownloadAsksFromTheLastImportDayOnWithTheKeptPassword)
{
    // A fixed zone makes 14:10 local time the same moment, 13:10 UTC, on any machine.
    ZVTestEnvironment::ScopedTimeZone zone("Europe/Paris");
    ZVTestHTTPServer server;
    server.route("/statements", [](const ZVTestHTTPServer::Request&) {
        return ZVTestHTTPServer::Response::text(200, "account;A;1\n");
    });
    auto* provider = newProvider();
    QUrl address = server.url("/statements?acct=1");
    address.setUserName("jane");
    address.setPassword("s3cret");
    provider->setDataURL(address);
    provider->setLastImportDate(QDateTime(QDate(2024, 3, 5), QTime(14, 10), Qt::LocalTime));
    // The password left the URL for the keychain.
    EXPECT_FALSE(provider->dataURLText().contains("s3cret"));
    EXPECT_EQ(provider->dataURL().userName(), "jane");
    EXPECT_EQ(provider->password(), "s3cret");

    EXPECT_EQ(fetch(provider), 1);
    EXPECT_EQ(provider->status(), ZVImportDataProvider::DataReceived);
    EXPECT_EQ(provider->data(), "account;A;1\n");
    ASSERT_EQ(server.requests().size(), 1);
    // The day of the last import is added to the query that the address already has, hence
    // "&date="; the address without a query further down gets "?date=".
    EXPECT_EQ(server.requests().first().target, "/statements?acct=1&date=2024-03-05");
    EXPECT_EQ(server.requests().first().header("authorization"), "Basic " + QByteArray("jane:s3cret").toBase64());
    // The log shows the address that was asked, with its date, but must not show the user name.
    EXPECT_FALSE(provider->log().contains("jane")) << provider->log().toStdString();
    EXPECT_TRUE(provider->log().contains("date=2024-03-05"));

    // Without a last import the statement starts in 1990; an error page is data.
    server.route("/page", [](const ZVTestHTTPServer::Request&) { return ZVTestHTTPServer::Response::text(500, "<html>"); });
    auto* other = newProvider(false);
    other->setPlugin(newPlugin());
    other->setDataURL(server.url("/page"));
    fetch(other);
    EXPECT_EQ(server.requests().last().target, "/page?date=1990-01-01");
    EXPECT_EQ(server.requests().last().header("authorization"), QByteArray());
    // A response with status 500 still counts as received. The failure shows only when the plug-in
    // tries to read "<html>" as a statement, which is why this provider needs a plug-in.
    EXPECT_EQ(other->status(), ZVImportDataProvider::DataReceived);
    other->getAccounts();
    EXPECT_EQ(other->status(), ZVImportDataProvider::Failed);
}

TEST_F(ZVImportDataProviderTest, CredentialsNeverTravelInTheClear)
{
    // Uses the same user name and password as the download test, but a server of the plain kind.
    // The request is still sent, once, and arrives without an authorization header.
    ZVTestHTTPServer server(ZVTestHTTPServer::Security::Plain);
    server.route("/s", [](const ZVTestHTTPServer::Request&) { return ZVTestHTTPServer::Response::text(200, "x"); });
    auto* provider = newProvider();
    QUrl address = server.url("/s");
    address.setUserName("jane");
    address.setPassword("s3cret");
    provider->setDataURL(address);
    fetch(provider);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().header("authorization"), QByteArray());
}

TEST_F(ZVImportDataProviderTest, FileURLsGiveTheSameStatusesAsDownloads)
{
    QFile statement(folder.filePath("statement.txt"));
    ASSERT_TRUE(statement.open(QIODevice::WriteOnly));
    statement.write("account;A;1\n");
    statement.close();
    // Opening for writing and closing at once leaves a file of zero bytes. It exists and can be
    // read, so it counts as received, unlike a provider that was given no data at all.
    QFile empty(folder.filePath("empty.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A folder is a path that exists but gives no bytes, so it has to end like a missing file.
    QDir(folder.path()).mkdir("folder");
    struct Case {
        QUrl url;
        int status;
        bool logged;
    };
    const Case cases[] = {
        {QUrl::fromLocalFile(folder.filePath("statement.txt")), ZVImportDataProvider::DataReceived, true},
        {QUrl::fromLocalFile(folder.filePath("empty.txt")), ZVImportDataProvider::DataReceived, true},
        {QUrl::fromLocalFile(folder.filePath("missing.txt")), ZVImportDataProvider::Failed, true},
        {QUrl::fromLocalFile(folder.filePath("folder")), ZVImportDataProvider::Failed, true},
        // No path: nothing is asked, nothing logged.
        {QUrl("https://bank.example"), ZVImportDataProvider::Failed, false},
    };
    for (const Case& test : cases) {
        auto* provider = newProvider(false);
        provider->setDataURL(test.url);
        // The handler runs exactly once for each URL, also where the fetch fails without asking
        // for anything.
        EXPECT_EQ(fetch(provider), 1) << test.url.toString().toStdString();
        EXPECT_EQ(provider->status(), test.status) << test.url.toString().toStdString();
        EXPECT_EQ(!provider->log().isEmpty(), test.logged) << provider->log().toStdString();
        // The closing log line is expected only where something was asked for. The address without
        // a path fails earlier and leaves the log empty.
        if (test.status == ZVImportDataProvider::Failed && test.logged) {
            EXPECT_TRUE(provider->log().endsWith("The statement could not be obtained.<br>"));
        }
    }
}

} // namespace
