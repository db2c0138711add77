#pragma once

#include "ZVScriptedHTTPServer.h"

#include "accounts/ZVSecretStore.h"
#include "bank/ZVUser.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBApplicationInfo.h"
#include "sync/http/QBPushManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// Secrets in memory, with a refusing mode and a slow mode that, like the desktop keychain,
// spins a nested event loop before answering a write.
class ZVMemorySecretStore : public ZVSecretStore {
public:
    QString password(const QString& service, const QString& account, QBError* = nullptr) override
    {
        if (service.isEmpty() || account.isEmpty())
            return {};
        return items.value({service, account});
    }
    bool setPassword(const QString& password, const QString& service, const QString& account,
                     QBError* error = nullptr) override
    {
        if (service.isEmpty() || account.isEmpty())
            return true;
        if (writeDelayMs > 0) {
            QEventLoop loop;
            QTimer::singleShot(writeDelayMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (refuseWrites) {
            QBError::set(error, QStringLiteral("Memory"), 1, QStringLiteral("The secret service refused to store the password."));
            return false;
        }
        if (password.isEmpty())
            items.remove({service, account});
        else
            items.insert({service, account}, password);
        return true;
    }

    QHash<QPair<QString, QString>, QString> items;
    bool refuseWrites = false;
    int writeDelayMs = 0;
};

inline bool ZVWaitFor(const std::function<bool()>& done, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A user of a scripted service, with private defaults, secrets and push manager.
class ZVBankTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QBApplicationInfo::setVersion(QStringLiteral("6.0.1"));
        defaults = std::make_unique<QBUserDefaults>(folder.filePath(QStringLiteral("defaults.ini")));
        ZVUser::registerDefaults(defaults.get());
        defaults->setObject(service.baseURL().toString(), ZVUser::ServiceURLDefaultsKey);
        push = std::make_unique<QBPushManager>(defaults.get(), QString(), [] { return QStringLiteral("device"); });
        user = makeUser();
    }
    void TearDown() override
    {
        service.verify();
        user.reset();
        QBApplicationInfo::setVersion(QString());
    }

    std::unique_ptr<ZVUser> makeUser()
    {
        auto made = ZVUser::userFromDefaults(defaults.get(), &secrets);
        made->setPushManager(push.get());
        return made;
    }
    void signIn(const QString& mail = QStringLiteral("ada@example.com"), const QString& password = QStringLiteral("pa&ss+word"))
    {
        user->setMail(mail);
        ASSERT_TRUE(user->setPassword(password));
    }
    // A token still good for an hour.
    void giveToken(const QString& token = QStringLiteral("access-1"))
    {
        ASSERT_TRUE(user->setAccessToken(token));
        ASSERT_TRUE(user->setAccessTokenExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600)));
    }
    bool finishScript() { return ZVWaitFor([this] { return service.pendingCount() == 0; }); }

    static ZVScriptedHTTPServer::Response grant(const QByteArray& token, int expiresIn = 3600,
                                                const QByteArray& refresh = "refresh-2")
    {
        return ZVScriptedHTTPServer::json(200, "{\"access_token\":\"" + token + "\",\"token_type\":\"Bearer\",\"expires_in\":"
                                                   + QByteArray::number(expiresIn) + ",\"refresh_token\":\"" + refresh + "\"}");
    }
    static QString text(const char* key) { return QBLocalizedString(QString::fromLatin1(key)); }

    QTemporaryDir folder;
    std::unique_ptr<QBUserDefaults> defaults;
    std::unique_ptr<QBPushManager> push;
    ZVMemorySecretStore secrets;
    ZVScriptedHTTPServer service;
    std::unique_ptr<ZVUser> user;
};
