// Both aggregation providers download 10k, 100k and 500k transactions across 1 and
// 10 accounts, served in pages of 500 by a loopback https fake: each run goes from
// getDataWithCompletionHandler to the provider's data. Reported: wall time, the
// requests, the process's peak memory and the run's own peak above the built
// fixture ("runMB"), beside the floor: the same pages fetched one after the other
// with QNetworkAccessManager and parsed by QJsonDocument.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include "ZVTestHTTPServer.h"
#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "accounts/ZVSecretStore.h"
#include "bank/ZVUser.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "library/ZVDatabaseManager.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBApplicationInfo.h"
#include "sync/http/QBPushManager.h"
#include "support/BenchMemory.h"

namespace {

using BenchMemory::statusMegabytes;
using BenchMemory::resetPeakMegabytes;

// Measures complete downloads by two kinds of provider from a server inside the same process. A
// Fixture holds the server, the prepared pages, a document and the settings that point both
// providers at the server; fixture() keeps one alive and rebuilds it when the size changes.
// Download() starts a provider and waits in an event loop for its completion handler, while
// Floor() fetches the same pages by hand. Both take a memory baseline before their loop and end in
// report(). The providers read process-wide settings, so only one Fixture may exist at a time.
constexpr int PageSize = 500;

class Owner : public QBDatabaseManagerDocument {};

// Keeps passwords in memory for the life of the fixture. The line feed between service and account
// keeps pairs such as "ab", "c" and "a", "bc" apart; an unknown pair gives a null string.
class MemorySecrets : public ZVSecretStore {
public:
    QString password(const QString& service, const QString& account, QBError* = nullptr) override
    {
        return items.value(service + QLatin1Char('\n') + account);
    }
    bool setPassword(const QString& password, const QString& service, const QString& account, QBError* = nullptr) override
    {
        items.insert(service + QLatin1Char('\n') + account, password);
        return true;
    }
    QHash<QString, QString> items;
};

// Runs a nested event loop until the condition holds, since network replies are delivered only
// while events are processed. The condition is tested once a millisecond, so a wait can end
// slightly late, and there is no time limit.
bool waitFor(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start();
    // A condition that already holds must not enter the loop, and the last test covers a loop that
    // was ended by something else.
    if (!done())
        loop.exec();
    return done();
}

// The pages of one size: every account's transactions as JSON arrays of 500, built once.
struct Pages {
    Pages(qint64 count, int accounts)
    {
        const qint64 base = QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        for (int a = 0; a < accounts; ++a) {
            // Consecutive shares that meet without a gap, even when the division leaves a
            // remainder: 10 transactions over 3 accounts give 0 to 2, 3 to 5 and 6 to 9.
            const qint64 first = count * a / accounts, end = count * (a + 1) / accounts;
            QList<QByteArray> list;
            QByteArray page = "[";
            for (qint64 i = first; i < end; ++i) {
                // A page holding only its opening bracket has no element yet and takes no comma.
                if (page.size() > 1)
                    page += ',';
                // Noon UTC on one of 1,500 successive days, after which the dates repeat.
                const QByteArray date = QByteArray::number(base + (i % 1500) * 86400);
                // The digits after the point are 10 to 99, so there are always two: transaction 5
                // gets -5.15 and transaction 997 gets -0.17.
                page += "{\"id\":\"t" + QByteArray::number(i) + "\",\"amount\":-" + QByteArray::number(i % 997) + "."
                        + QByteArray::number(10 + i % 90) + ",\"date\":" + date + ",\"transaction_date\":" + date
                        + ",\"label\":\"Payment " + QByteArray::number(i % 2000)
                        + "\",\"category_id\":null,\"type\":\"DEBIT\",\"status\":\"BOOKED\"}";
                // Closes a page after 500 transactions of this account or at its last one. When
                // both fall together, as with 1,000 transactions, only one page is added and no
                // empty one follows.
                if ((i - first + 1) % PageSize == 0 || i + 1 == end) {
                    list.append(page + "]");
                    page = "[";
                }
            }
            perAccount.append(list);
        }
    }
    // The 1-based page of an account; "[]" past the last.
    QByteArray page(int account, qint64 number) const
    {
        // value() returns an empty list for an account index out of range, so an unknown account
        // is answered with "[]" as well.
        const QList<QByteArray>& list = perAccount.value(account);
        return number >= 1 && number <= list.size() ? list[number - 1] : QByteArray("[]");
    }
    QList<QList<QByteArray>> perAccount;
};

ZVTestHTTPServer::Response json(const QByteArray& body)
{
    return ZVTestHTTPServer::Response::text(200, body, "application/json");
}

qint64 pageOf(const ZVTestHTTPServer::Request& request, const QString& key)
{
    // Also reads the account number of the direct service. A missing or unreadable value becomes
    // 0, which Pages::page() answers with an empty array.
    return QUrlQuery(request.url()).queryItemValue(key).toLongLong();
}

// One document, the fake service and both providers' settings for one size.
struct Fixture {
    Fixture(qint64 count, int accounts)
        : pages(count, accounts)
        , transactionsCount(count)
        , accountsCount(accounts)
    {
        path = QDir::temp().filePath(QStringLiteral("AggregationDownloadBench.zdb"));
        QFile::remove(path);
        QBError error;
        document = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &owner, false, false, &error);
        if (!document)
            qFatal("Could not open the benchmark document");
        QBApplicationInfo::setVersion(QStringLiteral("6.0.1"));
        defaults = std::make_unique<QBUserDefaults>(QDir::temp().filePath(QStringLiteral("AggregationDownloadBench.ini")));
        ZVUser::registerDefaults(defaults.get());
        ZVLinxoImportDataProvider::registerDefaults(defaults.get());
        // The server is the first member and so already exists here. Its URL ends in a slash, and
        // the paths appended below have to agree with those that route() registers.
        const QString base = server.url(QStringLiteral("/")).toString();
        defaults->setObject(base, ZVUser::ServiceURLDefaultsKey);
        defaults->setObject(base + QStringLiteral("auth/"), ZVLinxoImportDataProvider::AuthorizationURLDefaultsKey);
        defaults->setObject(base + QStringLiteral("v2.1/"), ZVLinxoImportDataProvider::APIURLDefaultsKey);
        defaults->setObject(base + QStringLiteral("embed/"), ZVLinxoImportDataProvider::EmbeddingURLDefaultsKey);
        push = std::make_unique<QBPushManager>(defaults.get(), QString(), [] { return QStringLiteral("device"); });
        user = ZVUser::userFromDefaults(defaults.get(), &secrets);
        user->setPushManager(push.get());
        user->setMail(QStringLiteral("bench@example.com"));
        user->setAccessToken(QStringLiteral("relay-token"));
        user->setAccessTokenExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        // These setters keep pointers to members of this fixture for the whole process, which is
        // why the destructor clears them before the members go.
        ZVLinxo2ImportDataProvider::setServiceUser(user.get());
        ZVLinxoImportDataProvider::setUserDefaults(defaults.get());
        ZVImportDataProvider::setSecretStore(&secrets);
        route();
    }
    ~Fixture()
    {
        ZVImportDataProvider::setSecretStore(nullptr);
        ZVLinxoImportDataProvider::setUserDefaults(nullptr);
        ZVLinxo2ImportDataProvider::setServiceUser(nullptr);
        user.reset();
        // The document is closed before its file is removed.
        document.reset();
        QFile::remove(path);
    }

    // The handlers capture this, so the fixture must stay at one address while the server runs.
    // The list of accounts is a local variable and is captured by value.
    void route()
    {
        QByteArray accounts = "[";
        for (int a = 1; a <= accountsCount; ++a) {
            if (a > 1)
                accounts += ',';
            accounts += "{\"id\":" + QByteArray::number(a) + ",\"name\":\"Account " + QByteArray::number(a)
                        + "\",\"connection_id\":5,\"balance\":1000}";
            // Relayed: pages by "page" under each account; direct: the account's detail.
            server.route("/user/Linxo/accounts/" + QByteArray::number(a) + "/transactions", [this, a](const auto& request) {
                // Account numbers start at 1 in the URLs and at 0 in Pages.
                return json(pages.page(a - 1, pageOf(request, QStringLiteral("page"))));
            });
            server.route("/v2.1/accounts/" + QByteArray::number(a), [a](const auto&) {
                return json("{\"id\":" + QByteArray::number(a) + ",\"balance\":1000}");
            });
        }
        accounts += "]";
        server.route("/user/Linxo/accounts", [accounts](const auto&) { return json(accounts); });
        server.route("/user/Linxo/categories", [](const auto&) { return json("[]"); });
        server.route("/v2.1/accounts", [accounts](const auto&) { return json(accounts); });
        server.route("/v2.1/categories", [](const auto&) { return json("[]"); });
        // One route serves all accounts here, told apart by the account_id of the query.
        server.route("/v2.1/transactions", [this](const auto& request) {
            return json(pages.page(int(pageOf(request, QStringLiteral("account_id"))) - 1, pageOf(request, QStringLiteral("page"))));
        });
    }

    // IDs, names and the connection number repeat what route() serves, so that the provider's
    // choice matches the accounts in the list.
    ZVLinxoAccountInfoList chosenAccounts() const
    {
        ZVLinxoAccountInfoList list;
        for (int a = 1; a <= accountsCount; ++a) {
            auto info = std::make_shared<ZVLinxoAccountInfo>();
            info->setID(a);
            info->setName(QStringLiteral("Account %1").arg(a));
            info->setConnectionID(5);
            list.append(info);
        }
        return list;
    }

    // Prepares a provider of either kind up to the point where the download can start. The plugin
    // class is set before createPlugin() is called.
    template <class Provider>
    Provider* makeProvider()
    {
        auto* provider = QBDatabaseObject::create<Provider>(document.get());
        provider->setPluginClass(&ZVJSONImportPlugin::staticClass());
        provider->createPlugin();
        provider->setAccountInfos(chosenAccounts());
        return provider;
    }

    ZVTestHTTPServer server;
    Pages pages;
    qint64 transactionsCount;
    int accountsCount;
    QString path;
    Owner owner;
    std::unique_ptr<ZVDatabaseManager> document;
    std::unique_ptr<QBUserDefaults> defaults;
    std::unique_ptr<QBPushManager> push;
    MemorySecrets secrets;
    std::unique_ptr<ZVUser> user;
};

std::unique_ptr<Fixture> made;

Fixture& fixture(qint64 count, int accounts)
{
    if (!made || made->transactionsCount != count || made->accountsCount != accounts) {
        // The old fixture has to go first. Both use the same file and the same process-wide
        // settings, so destroying it after building the new one would remove the new file and
        // clear the new settings. It also avoids holding two sets of pages in memory.
        made.reset();
        made = std::make_unique<Fixture>(count, accounts);
    }
    return *made;
}

void report(benchmark::State& state, qsizetype requests, double baselineMB)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, so 512,000 becomes 500.
    state.counters["peakMB"] = double(usage.ru_maxrss) / 1024.0;
    // VmHWM is the peak resident memory. With a baseline of 300 and a peak of 420, the run itself
    // accounts for 120.
    state.counters["runMB"] = statusMegabytes("VmHWM") - baselineMB;
    state.counters["requests"] = double(requests);
}

template <class Provider>
void Download(benchmark::State& state, Fixture& f)
{
    qsizetype requests = 0;
    qsizetype bytes = 0;
    const double baseline = resetPeakMegabytes();
    for (auto _ : state) {
        auto* provider = f.makeProvider<Provider>();
        // Only the direct provider carries its own mail and token. The relayed one works with the
        // user that the fixture installed.
        if constexpr (std::is_same_v<Provider, ZVLinxoImportDataProvider>) {
            provider->setMail(QStringLiteral("bench@example.com"));
            provider->setAccessToken(QStringLiteral("direct-token"));
            provider->setAccessTokenExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        }
        // The server's list of requests keeps growing over all runs, so the run's share is the
        // difference.
        const qsizetype before = f.server.requests().size();
        // The handler writes to this local variable, so the function has to stay here until the
        // handler has run.
        bool done = false;
        provider->getDataWithCompletionHandler([&done](ZVImportDataProvider*) { done = true; });
        waitFor([&] { return done; });
        if (provider->status() != ZVImportDataProvider::DataReceived)
            state.SkipWithError("the download failed");
        requests = f.server.requests().size() - before;
        // The size is read before the data is dropped, which keeps one download's bytes from
        // weighing on the next.
        bytes = provider->data().size();
        provider->setData({});
    }
    state.counters["dataMB"] = double(bytes) / 1e6;
    report(state, requests, baseline);
}

// The floor: each account's pages and the empty one after, fetched in turn and parsed.
void Floor(benchmark::State& state, Fixture& f)
{
    QNetworkAccessManager network;
    qsizetype requests = 0;
    const double baseline = resetPeakMegabytes();
    for (auto _ : state) {
        // Counts the closing empty page too: 10,000 transactions in one account take 20 pages and
        // 21 requests, and in ten accounts 10 times 3, or 30.
        requests = 0;
        qsizetype parsed = 0;
        for (int a = 1; a <= f.accountsCount; ++a) {
            for (qint64 page = 1;; ++page) {
                const QUrl url = f.server.url(QStringLiteral("/v2.1/transactions?account_id=%1&page=%2").arg(a).arg(page));
                QNetworkReply* reply = network.get(QNetworkRequest(url));
                waitFor([reply] { return reply->isFinished(); });
                ++requests;
                const QJsonDocument json = QJsonDocument::fromJson(reply->readAll());
                // Frees the reply when the event loop next runs. Otherwise every reply would stay
                // with the access manager until the end and raise the measured peak.
                reply->deleteLater();
                const qsizetype size = json.array().size();
                parsed += size;
                // The empty page is the only sign of the end, as the service does not announce a
                // number of pages.
                if (size == 0)
                    break;
            }
        }
        benchmark::DoNotOptimize(parsed);
    }
    report(state, requests, baseline);
}

// Arguments: transactions, accounts, then 0 for the floor, 1 relayed, 2 direct.
void AggregationDownload(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0), int(state.range(1)));
    switch (state.range(2)) {
    case 0:
        state.SetLabel("floor");
        Floor(state, f);
        break;
    case 1:
        state.SetLabel("relayed");
        Download<ZVLinxo2ImportDataProvider>(state, f);
        break;
    default:
        state.SetLabel("direct");
        Download<ZVLinxoImportDataProvider>(state, f);
        break;
    }
}

// Every kind at one size before the next, so that each fixture is built once.
void sizes(benchmark::internal::Benchmark* benchmark)
{
    // Gives 18 runs on 6 fixtures. With the kind as the outermost loop, the size would change at
    // each run and the fixture would be built 18 times.
    for (const int64_t count : {10000, 100000, 500000})
        for (const int64_t accounts : {1, 10})
            for (int64_t kind = 0; kind < 3; ++kind)
                benchmark->Args({count, accounts, kind});
}

} // namespace

// Wall time is the measure, because a download also spends time waiting in the event loop, which
// CPU time leaves out.
BENCHMARK(AggregationDownload)->Apply(sizes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Destroys the last fixture while the application object still exists. As a global it would
    // otherwise outlive main(), and its server and document would be torn down after the
    // application.
    made.reset();
    return 0;
}
