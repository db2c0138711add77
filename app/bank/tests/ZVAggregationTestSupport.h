#pragma once

#include "ZVBankTestSupport.h"
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "bank/ZVLinxoLoginWindowFactory.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "sync/http/QBJSONSerialization.h"

#include <QUrlQuery>

// Log-in windows answered by the test: each opening is recorded and answered at once with
// what answer() gives for its start address (none: the user closed it).
class ZVScriptedLoginWindows : public ZVLinxoLoginWindowFactory {
public:
    struct Opening {
        QString title;
        QUrl start;
        QUrl redirect;
        QUrl reload = {};
    };
    void openWindow(const QString& title, const QUrl& start, const QUrl& redirectURI, Completion completion) override
    {
        openWindow(title, start, redirectURI, QUrl(), std::move(completion));
    }
    void openWindow(const QString& title, const QUrl& start, const QUrl& redirectURI, const QUrl& reloadURI,
                    Completion completion) override
    {
        openings.append({title, start, redirectURI, reloadURI});
        completion(answer ? answer(start, redirectURI) : std::nullopt);
    }
    // The redirect with the code and the state the start address carried.
    static std::optional<QUrl> grantCode(const QUrl& start, const QUrl& redirect, const QString& code = QStringLiteral("code-7"))
    {
        QUrl url = redirect;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("code"), code);
        query.addQueryItem(QStringLiteral("state"), QUrlQuery(start).queryItemValue(QStringLiteral("state")));
        url.setQuery(query);
        return url;
    }

    std::function<std::optional<QUrl>(const QUrl& start, const QUrl& redirect)> answer;
    QList<Opening> openings;
};

// A document and a scripted service that both aggregation providers talk to: the relayed one
// through a signed-in account-service user, the direct one through its own endpoints.
class ZVAggregationTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        QBApplicationInfo::setVersion(QStringLiteral("6.0.1"));
        defaults = std::make_unique<QBUserDefaults>(folder.filePath(QStringLiteral("defaults.ini")));
        ZVUser::registerDefaults(defaults.get());
        ZVLinxoImportDataProvider::registerDefaults(defaults.get());
        const QString base = service.baseURL().toString();
        defaults->setObject(base, ZVUser::ServiceURLDefaultsKey);
        defaults->setObject(base + QStringLiteral("auth/"), ZVLinxoImportDataProvider::AuthorizationURLDefaultsKey);
        defaults->setObject(base + QStringLiteral("v2.1/"), ZVLinxoImportDataProvider::APIURLDefaultsKey);
        defaults->setObject(base + QStringLiteral("embed/"), ZVLinxoImportDataProvider::EmbeddingURLDefaultsKey);
        defaults->setObject(QStringLiteral("https://zelvano.example/linxo.php"), ZVLinxoImportDataProvider::RedirectURIDefaultsKey);
        push = std::make_unique<QBPushManager>(defaults.get(), QString(), [] { return QStringLiteral("device"); });
        user = ZVUser::userFromDefaults(defaults.get(), &secrets);
        user->setPushManager(push.get());
        user->setMail(QStringLiteral("ada@example.com"));
        ASSERT_TRUE(user->setAccessToken(QStringLiteral("access-1")));
        ASSERT_TRUE(user->setAccessTokenExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600)));
        ZVLinxo2ImportDataProvider::setServiceUser(user.get());
        ZVLinxoImportDataProvider::setUserDefaults(defaults.get());
        ZVImportDataProvider::setSecretStore(&secrets);
        ZVLinxoLoginWindowFactory::setShared(&windows);
    }
    void TearDown() override
    {
        service.verify();
        ZVLinxoLoginWindowFactory::setShared(nullptr);
        ZVImportDataProvider::setSecretStore(nullptr);
        ZVLinxoImportDataProvider::setUserDefaults(nullptr);
        ZVLinxo2ImportDataProvider::setServiceUser(nullptr);
        user.reset();
        QBApplicationInfo::setVersion(QString());
        ZVModelTest::TearDown();
    }

    static std::shared_ptr<ZVLinxoAccountInfo> account(qint64 ID, const QString& name, qint64 connection = 5)
    {
        auto info = std::make_shared<ZVLinxoAccountInfo>();
        info->setID(ID);
        info->setName(name);
        info->setConnectionID(connection);
        return info;
    }
    template <class Provider>
    Provider* makeProvider(QBDatabaseManager* in = nullptr)
    {
        auto* provider = QBDatabaseObject::create<Provider>(in ? in : manager.get());
        provider->setPluginClass(&ZVJSONImportPlugin::staticClass());
        provider->createPlugin();
        provider->plugin()->setDateFormat(QStringLiteral("yyyy-MM-dd"));
        return provider;
    }
    // Runs the download to its end; false when the handler was not called once.
    bool download(ZVImportDataProvider* provider)
    {
        int calls = 0;
        provider->getDataWithCompletionHandler([&calls](ZVImportDataProvider*) { ++calls; });
        return ZVWaitFor([&] { return calls > 0; }, 30000) && calls == 1;
    }
    static QVariantList documentOf(const ZVImportDataProvider* provider)
    {
        return QBJSONSerialization::JSONObjectWithData(provider->data()).value_or(QVariant()).toList();
    }
    static QString text(const char* key) { return QBLocalizedString(QString::fromLatin1(key)); }
    static qint64 seconds(int year, int month, int day)
    {
        return QDateTime(QDate(year, month, day), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    }

    ZVTestEnvironment::ScopedTimeZone zone{"UTC"};
    std::unique_ptr<QBUserDefaults> defaults;
    std::unique_ptr<QBPushManager> push;
    ZVMemorySecretStore secrets;
    ZVScriptedHTTPServer service;
    ZVScriptedLoginWindows windows;
    std::unique_ptr<ZVUser> user;
};
