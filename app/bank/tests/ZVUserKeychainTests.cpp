/*
 * Takes one ZVUser through a password grant, an authenticated request and a logout with
 * ZVSecretStore::keychain() behind it. What was stored is read back through QBKeychainManager, not
 * through the user, so the check doesn't lean on the code under test. SetUp writes and removes a
 * probe item first and skips the test when that write fails. The random mail doubles as the
 * account name, which keeps runs apart in a shared keyring.
 */
#include "ZVBankTestSupport.h"

#include "platform/QBKeychainManager.h"

#include <QUuid>

namespace {

// The whole token cycle against the desktop's secret service (under scripts/with-keyring.sh).
class ZVUserKeychainTest : public ZVBankTest {
protected:
    void SetUp() override
    {
        ZVBankTest::SetUp();
        QBError probeError;
        const QString probe = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // GTEST_SKIP returns from SetUp at once: keychainUser stays null and the test body doesn't
        // run, but TearDown still does.
        if (!QBKeychainManager::setPassword(QStringLiteral("probe"), QStringLiteral("ZelvanoTests probe"), probe, &probeError))
            GTEST_SKIP() << "no secret service here: " << probeError.message().toStdString();
        QBKeychainManager::deletePassword(QStringLiteral("ZelvanoTests probe"), probe);
        keychainUser = std::make_unique<ZVUser>(defaults.get(), ZVSecretStore::keychain());
        keychainUser->setPushManager(push.get());
        mail = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@example.com");
    }
    void TearDown() override
    {
        // Goes before the base TearDown, because the user was given plain pointers taken from
        // defaults and push.
        keychainUser.reset();
        ZVBankTest::TearDown();
    }
    static QString item(const char* suffix, const QString& account)
    {
        return QBKeychainManager::password(QStringLiteral("ZelvanoTests") + QLatin1String(suffix), account);
    }

    std::unique_ptr<ZVUser> keychainUser;
    QString mail;
};

TEST_F(ZVUserKeychainTest, GrantedTokensLiveInTheKeychainUntilLogout)
{
    keychainUser->setMail(mail);
    ASSERT_TRUE(keychainUser->setPassword(QStringLiteral("k-pass")));
    auto& token = service.expect("POST", "oauth/token", grant("k-access", 3600, "k-refresh"));
    token.form = ZVScriptedHTTPServer::Fields{{"grant_type", "password"}, {"username", mail}, {"password", "k-pass"},
                                              {"client_id", "Zelvano6"},
                                              {"client_secret", defaults->stringForKey(ZVUser::ClientSecretDefaultsKey)}};
    service.expect("GET", "user", ZVScriptedHTTPServer::json(200, "{}")).headers = {{"Authorization", "Bearer k-access"}};
    bool done = false;
    keychainUser->callServiceGET(QStringLiteral("user"), {}, true, [&](const QVariant&, const QString&) { done = true; });
    ASSERT_TRUE(ZVWaitFor([&] { return done; }));

    EXPECT_EQ(item("", mail), "k-pass");
    EXPECT_EQ(item(" Access Token", mail), "k-access");
    EXPECT_EQ(item(" Refresh Token", mail), "k-refresh");
    // Stored as seconds since 1970 in decimal text. The grant gives 3600 seconds, so 3000 leaves
    // ten minutes of slack.
    EXPECT_GT(item(" Access Token Expiration Date", mail).toLongLong(), QDateTime::currentSecsSinceEpoch() + 3000);

    keychainUser->logout();
    EXPECT_TRUE(item("", mail).isNull());
    EXPECT_TRUE(item(" Access Token", mail).isNull());
    EXPECT_TRUE(item(" Refresh Token", mail).isNull());
    EXPECT_EQ(item(" Access Token Expiration Date", mail), "0");
    // Logout overwrites this item with "0" instead of deleting it. As the account is random,
    // leaving it would add a stray item per run.
    QBKeychainManager::deletePassword(QStringLiteral("ZelvanoTests Access Token Expiration Date"), mail);
}

} // namespace
