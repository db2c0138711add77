#pragma once

#include "platform/QBClass.h"
#include "platform/QBError.h"
#include "platform/QBRuntimeObject.h"
#include "sync/cloud/QBDropboxEntry.h"
#include "sync/http/QBURLRequest.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QBJSONConnection;
class QBURLConnection;
class QBURLDownload;

inline const QString QBDropboxErrorDomain = QStringLiteral("QBDropboxErrorDomain");

// The one client of the Dropbox API v2 in the process.
//
// Sign-in is the OAuth 2 code flow of a public client with PKCE (S256) and a random
// state bound to the verifier; code, verifier and refresh token travel in form bodies.
// The access token, its expiration date and the refresh token live in the secret store
// only (read afresh on every use, never logged); setting the token announces "token".
//
// The application key is a setting (QBDropboxAppKeyDefaultsKey, empty by default: then
// nothing is requested); an application secret, when a deployment stores one in the
// secret store, authenticates the refresh. The five hosts are settings too.
//
// Every call, download and upload runs the token check first (one refresh at a time,
// waiters answered in order whatever its outcome). The asynchronous forms run on the
// main thread; the blocking forms on any other thread, with their own network manager
// and a local event loop, waiting for the main thread's token check no longer than the
// request's time-out.
class QBDropboxManager : public QBRuntimeObject {
    QB_RUNTIME_CLASS(QBDropboxManager)
public:
    static inline const QString AppKeyDefaultsKey = QStringLiteral("QBDropboxAppKey");
    static inline const QString WebHostDefaultsKey = QStringLiteral("QBDropboxWebHost");
    static inline const QString OAuthHostDefaultsKey = QStringLiteral("QBDropboxOAuthHost");
    static inline const QString APIHostDefaultsKey = QStringLiteral("QBDropboxAPIHost");
    static inline const QString ContentHostDefaultsKey = QStringLiteral("QBDropboxContentHost");
    static inline const QString NotificationHostDefaultsKey = QStringLiteral("QBDropboxNotificationHost");

    static constexpr int RequestTimeoutSeconds = 60;
    // Pages a listing follows through "has_more" before it gives up.
    static constexpr int MaximumListingPages = 100;

    // Where the tokens are kept; the desktop's secret service by default.
    class SecretStore {
    public:
        virtual ~SecretStore() = default;
        virtual QString password(const QString& service, const QString& account) = 0;
        // An empty password deletes the item.
        virtual bool setPassword(const QString& password, const QString& service, const QString& account) = 0;
    };

    enum class Host { Web, OAuth, API, Content, Notification };

    using ConnectionBlock = std::function<void(const std::shared_ptr<QBURLConnection>& connection)>;
    using CallCompletion = std::function<void(const QVariant& reply, const QBError& error)>;
    using ListCompletion = std::function<void(const std::optional<QList<QBDropboxEntryPtr>>& entries, const QBError& error)>;
    using ErrorCompletion = std::function<void(const QBError& error)>;
    using ProgressHandler = std::function<void(float progress)>;

    static QBDropboxManager& sharedManager();
    QBDropboxManager();
    ~QBDropboxManager() override;

    void setSecretStore(std::shared_ptr<SecretStore> store);

    // The key set at launch, else the setting.
    QString appKey() const;
    void setAppKey(const QString& key);
    // From the secret store; empty when none is stored.
    QString secret() const;
    void setSecret(const QString& secret);
    QString codeVerifier() const;

    // "db-<key>:login".
    QString redirectURL() const;
    // A new verifier and state on each call; empty without an application key.
    QUrl loginURL();
    // True when the scheme is "db-<key>"; a redirect with a code and the held state starts
    // the code exchange.
    bool handleOpenURL(const QUrl& url);

    // Names this program as the desktop's handler of "db-<key>" addresses (an XDG
    // application entry and xdg-mime); false without a plain key or when the entry fails.
    bool registerURLSchemeHandler();

    QString token() const;
    void setToken(const QString& token);
    QDateTime tokenExpirationDate() const;
    // None stores 2001-01-01, which has always passed.
    void setTokenExpirationDate(const QDateTime& date);
    QString refreshToken() const;
    void setRefreshToken(const QString& token);
    // Deletes the token, its expiration date and the refresh token from the secret store,
    // then announces "token" (which deactivates the handlers).
    void signOut();
    // The expiration date is not after now and a refresh token is stored.
    bool needsToRefreshToken() const;
    QBURLRequest requestForRefreshingToken() const;
    // A "bearer" reply stores the values; anything else clears them (signs out).
    void processTokenResponse(const QVariant& reply);
    // Main thread: refreshes when needed, then calls the completion.
    void checkToken(std::function<void()> completion, ConnectionBlock setCurrentConnection);

    QUrl URLForHost(Host host, const QString& path) const;
    // The JSON call's request with the given token (none on the notification host).
    std::optional<QBURLRequest> requestForService(const QUrl& endpoint, const QVariantMap& parameters,
                                                  const QString& token, QBError* error = nullptr) const;
    void callService(const QUrl& endpoint, const QVariantMap& parameters, CallCompletion completion,
                     ConnectionBlock setCurrentConnection);
    // Blocking; never on the main thread.
    std::optional<QVariant> callService(const QUrl& endpoint, const QVariantMap& parameters, QBError* error = nullptr);

    // Every page of the folder, in reply order.
    void listFolder(const QString& path, ListCompletion completion, ConnectionBlock setCurrentConnection);
    std::optional<QList<QBDropboxEntryPtr>> listFolder(const QString& path, QBError* error = nullptr);
    QBDropboxEntryPtr getEntry(const QString& path, QBError* error = nullptr);
    void deleteEntry(const QString& path, ErrorCompletion completion, ConnectionBlock setCurrentConnection);
    void deleteFile(const QBDropboxEntry& entry, ErrorCompletion completion, ConnectionBlock setCurrentConnection);
    // Main thread: the token check, then a QBURLDownload into the local path.
    void downloadFile(const QString& path, const QString& localPath, ErrorCompletion completion,
                      ProgressHandler progress = {});
    // Blocking, from any thread but the main one; the body is streamed from the file.
    QBDropboxFilePtr uploadURL(const QUrl& localFile, const QString& path, const QDateTime& modificationDate,
                               const QString& currentRevision, QBError* error = nullptr);

    // The error every failure of the client carries.
    static QBError dropboxError(const QString& message);

private:
    class KeychainStore;
    struct Exchange;

    QString secretAccount() const;
    QString readItem(const QString& format) const;
    void writeItem(const QString& format, const QString& value);
    // The token after a check run on the main thread (at most timeoutMs on other threads).
    QString checkedTokenBlocking(int timeoutMs);
    void tokenCheckDidEnd(QBJSONConnection* connection, bool failed);
    void noteExpiredToken(const QVariant& reply);
    void listFolderPages(const QUrl& endpoint, const QVariantMap& parameters, std::shared_ptr<QList<QBDropboxEntryPtr>> entries,
                         int page, ListCompletion completion, ConnectionBlock setCurrentConnection);

    mutable std::mutex mutex_;
    std::shared_ptr<SecretStore> store_;
    QString appKey_;
    QString codeVerifier_;
    QString state_;
    std::shared_ptr<QBJSONConnection> tokenConnection_;
    std::shared_ptr<QBJSONConnection> refreshConnection_;
    QList<std::function<void()>> tokenCompletionHandlers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
