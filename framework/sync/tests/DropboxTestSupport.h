#pragma once

// A fake of the Dropbox API v2 on 127.0.0.1 (TLS with a throw-away certificate), the
// in-memory secret store, and the client pointed at them.

#include "ZVTestHTTPServer.h"
#include "sync/cloud/QBDropboxManager.h"

#include <QHash>
#include <QMap>
#include <QMutex>

// Tokens in memory; usable from any thread.
class MemorySecretStore : public QBDropboxManager::SecretStore {
public:
    QString password(const QString& service, const QString& account) override;
    bool setPassword(const QString& password, const QString& service, const QString& account) override;
    QHash<QString, QString> items() const;

private:
    mutable QMutex mutex_;
    QHash<QString, QString> items_;
};

// Files of one account, by lower-case path. Every change moves the folder's state, which
// cursors and long polls compare.
class FakeDropbox {
public:
    struct File {
        QString ID;
        QString path;
        QString revision;
        QString clientModified;
        QByteArray content;
    };

    static inline const QString appKey = QStringLiteral("testkey");

    FakeDropbox();
    ~FakeDropbox();

    ZVTestHTTPServer& server() { return server_; }
    // Reads the sign-in address as the web page would and answers with the redirect the
    // browser would open ("db-testkey:login?code=...&state=...").
    QUrl authorize(const QUrl& loginURL);
    // Signs the client in at once (token valid for an hour, refresh token stored).
    void signIn(QBDropboxManager& client);

    void addFile(const QString& path, const QByteArray& content, const QString& clientModified = QStringLiteral("2026-01-01T10:00:00Z"));
    QList<File> files() const;
    const File* file(const QString& path) const;
    // Requests whose body or argument named the path, of one endpoint.
    QList<QVariantMap> arguments(const QByteArray& endpoint) const;

    QString validToken;
    QString validRefreshToken = QStringLiteral("refresh-1");
    int pageSize = 2;
    // Answers to the next refresh: 0 normal, otherwise this status with a plain-text body.
    int refreshFailureStatus = 0;
    int longPollDelayMs = 200;

private:
    using Request = ZVTestHTTPServer::Request;
    using Response = ZVTestHTTPServer::Response;
    Response token(const Request& request);
    Response listFolder(const QVariantMap& arguments, qsizetype offset);
    Response metadata(const QVariantMap& arguments);
    Response upload(const Request& request);
    Response download(const Request& request);
    Response remove(const QVariantMap& arguments);
    bool authorized(const Request& request) const;
    void route(const QByteArray& path, std::function<Response(const Request&, const QVariantMap&)> handler, bool authorize = true);
    const File* find(const QString& pathOrID) const;
    QVariantMap metadataOf(const File& file) const;
    void changed() { ++state_; }

    ZVTestHTTPServer server_;
    QMap<QString, File> files_;
    QHash<QByteArray, QList<QVariantMap>> arguments_;
    QString challenge_;
    QString issuedCode_;
    QString redirect_;
    int state_ = 1;
    int revisions_ = 0;
    int tokens_ = 0;
};

// The shared client with an in-memory store, the application key and the fake's hosts;
// restored to nothing stored when it ends.
class DropboxClientScope {
public:
    explicit DropboxClientScope(FakeDropbox& fake);
    ~DropboxClientScope();
    QBDropboxManager& client() { return QBDropboxManager::sharedManager(); }
    std::shared_ptr<MemorySecretStore> store = std::make_shared<MemorySecretStore>();
};

QVariantMap jsonMap(const QByteArray& bytes);
