/*
 * Plays the server side of the Dropbox protocol for tests and points the shared client at it.
 * Requests enter through route(), which decodes and records their JSON arguments, checks the token
 * and calls the endpoint's handler; the token endpoint is registered apart because it takes a
 * form. The handlers work on one in-memory map of files, and each change to it advances a state
 * number that the long poll compares. Sign-in runs in two halves: authorize() remembers the code,
 * challenge and redirect, and token() verifies them.
 */
#include "DropboxTestSupport.h"

#include "foundation/QBDataExtensions.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBJSONSerialization.h"

#include <QCryptographicHash>
#include <QUrlQuery>

#include <gtest/gtest.h>

// Entries are keyed "service|account"; an unknown pair gives a null string.
QString MemorySecretStore::password(const QString& service, const QString& account)
{
    QMutexLocker locker(&mutex_);
    return items_.value(service + QLatin1Char('|') + account);
}

bool MemorySecretStore::setPassword(const QString& password, const QString& service, const QString& account)
{
    QMutexLocker locker(&mutex_);
    // An empty password deletes the entry, so items() holds no key for a secret that was cleared.
    if (password.isEmpty())
        items_.remove(service + QLatin1Char('|') + account);
    else
        items_.insert(service + QLatin1Char('|') + account, password);
    return true;
}

QHash<QString, QString> MemorySecretStore::items() const
{
    QMutexLocker locker(&mutex_);
    return items_;
}

// Bytes that are not a JSON object give an empty map, so handlers see bad input as missing
// arguments.
QVariantMap jsonMap(const QByteArray& bytes)
{
    return QBJSONSerialization::JSONObjectWithData(bytes).value_or(QVariant()).toMap();
}

namespace {

QByteArray json(const QVariant& value)
{
    return QBJSONSerialization::dataWithJSONObject(value).value_or(QByteArray());
}

ZVTestHTTPServer::Response jsonResponse(int status, const QVariant& value)
{
    return ZVTestHTTPServer::Response::text(status, json(value), "application/json");
}

// Carries the error twice, as a summary text and as a nested ".tag". The default 409 is the status
// for errors of the endpoint itself; an expired token passes 401.
ZVTestHTTPServer::Response apiError(const QString& summary, const QString& tag, int status = 409)
{
    return jsonResponse(status, QVariantMap{{"error_summary", summary}, {"error", QVariantMap{{".tag", tag}}}});
}

// "/Docs/a.zip" gives "/Docs" and "/a.zip" gives an empty string, which is also how the API names
// the root folder.
QString folderOf(const QString& path)
{
    return path.section(QLatin1Char('/'), 0, -2);
}

QString nameOf(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

FakeDropbox::FakeDropbox()
{
    server_.route("/oauth2/token", [this](const Request& request) { return token(request); });
    route("/2/files/list_folder", [this](const Request&, const QVariantMap& arguments) { return listFolder(arguments, 0); });
    route("/2/files/list_folder/continue", [this](const Request&, const QVariantMap& arguments) {
        // A listing cursor is "offset|folder", so "2|/Docs" resumes /Docs at its third entry.
        // Anything that does not split into exactly two parts, such as the bare number from
        // get_latest_cursor, is answered with a reset.
        const QStringList cursor = arguments.value("cursor").toString().split(QLatin1Char('|'));
        if (cursor.size() != 2)
            return apiError("reset/..", "reset");
        return listFolder({{"path", cursor.at(1)}}, cursor.at(0).toLongLong());
    });
    route("/2/files/get_metadata", [this](const Request&, const QVariantMap& arguments) { return metadata(arguments); });
    route("/2/files/list_folder/get_latest_cursor", [this](const Request&, const QVariantMap&) {
        return jsonResponse(200, QVariantMap{{"cursor", QString::number(state_)}});
    });
    route(
        "/2/files/list_folder/longpoll",
        [this](const Request&, const QVariantMap& arguments) {
            // The cursor is compared when the request arrives and the answer is held back
            // afterwards, so a change made during the delay shows in the next poll.
            Response response = jsonResponse(200, QVariantMap{{"changes", arguments.value("cursor").toString() != QString::number(state_)}});
            response.delayMs = longPollDelayMs;
            return response;
        },
        false);
    route("/2/files/delete", [this](const Request&, const QVariantMap& arguments) { return remove(arguments); });
    route("/2/files/upload", [this](const Request& request, const QVariantMap&) { return upload(request); });
    route("/2/files/download", [this](const Request& request, const QVariantMap&) { return download(request); });
}

FakeDropbox::~FakeDropbox() = default;

void FakeDropbox::route(const QByteArray& path, std::function<Response(const Request&, const QVariantMap&)> handler, bool authorize)
{
    server_.route(path, [this, path, handler, authorize](const Request& request) {
        // Upload and download carry file content in the body or the reply, so their arguments come
        // in this header; the other endpoints send them as the body.
        const QByteArray argumentHeader = request.header("Dropbox-API-Arg");
        const QVariantMap arguments = jsonMap(argumentHeader.isEmpty() ? request.body : argumentHeader);
        // Recorded before the token check, so arguments() also lists requests that were refused
        // with 401.
        arguments_[path].append(arguments);
        if (authorize && !authorized(request))
            return apiError("expired_access_token/..", "expired_access_token", 401);
        if (!authorize && request.headers.contains("authorization"))
            return Response::text(400, "the notification host takes no token");
        return handler(request, arguments);
    });
}

bool FakeDropbox::authorized(const Request& request) const
{
    // Without the first test, an empty validToken would accept a bare "Bearer " header. A test can
    // clear the token to have every authorized route refuse.
    return !validToken.isEmpty() && request.header("Authorization") == "Bearer " + validToken.toUtf8();
}

QUrl FakeDropbox::authorize(const QUrl& loginURL)
{
    const QUrlQuery query(loginURL);
    EXPECT_EQ(loginURL.path(), "/oauth2/authorize");
    EXPECT_EQ(query.queryItemValue("client_id"), appKey);
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    challenge_ = query.queryItemValue("code_challenge");
    // Kept decoded, because token() compares it with a decoded form value.
    redirect_ = query.queryItemValue("redirect_uri", QUrl::FullyDecoded);
    // Codes and tokens draw on the same counter: a first sign-in gives "code-1" and then
    // "token-2".
    issuedCode_ = QStringLiteral("code-%1").arg(++tokens_);
    // The state goes back still encoded, so it can be placed in the new address as it came.
    return QUrl(QStringLiteral("%1?code=%2&state=%3")
                    .arg(redirect_, issuedCode_, query.queryItemValue("state", QUrl::FullyEncoded)));
}

void FakeDropbox::signIn(QBDropboxManager& client)
{
    // Replaces the token accepted so far, so a client still holding the earlier one gets 401.
    validToken = QStringLiteral("token-%1").arg(++tokens_);
    client.setRefreshToken(validRefreshToken);
    client.setTokenExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600));
    client.setToken(validToken);
}

FakeDropbox::Response FakeDropbox::token(const Request& request)
{
    if (!request.url().query().isEmpty())
        return Response::text(400, "parameters belong in the body");
    const QUrlQuery form(QString::fromUtf8(request.body));
    auto value = [&form](const char* name) { return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded); };
    if (value("client_id") != appKey)
        return jsonResponse(400, QVariantMap{{"error", "invalid_client"}});
    if (value("grant_type") == "authorization_code") {
        const QString verifier = value("code_verifier");
        // The S256 check: the base64url form of the verifier's SHA-256 must equal the challenge
        // that authorize() saw, which ties the exchange to the client that began the sign-in.
        const QString expected = QB::base64URLEncodedString(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
        if (value("code") != issuedCode_ || expected != challenge_ || value("redirect_uri") != redirect_)
            return jsonResponse(400, QVariantMap{{"error", "invalid_grant"}});
        // A code works once; a second exchange of it gets invalid_grant.
        issuedCode_.clear();
    } else if (value("grant_type") == "refresh_token") {
        // Tested before the refresh token is looked at, and in force until the test sets it back
        // to 0. Code exchanges are not affected.
        if (refreshFailureStatus)
            return Response::text(refreshFailureStatus, "unavailable");
        if (value("refresh_token") != validRefreshToken)
            return jsonResponse(400, QVariantMap{{"error", "invalid_grant"}});
    } else {
        return jsonResponse(400, QVariantMap{{"error", "unsupported_grant_type"}});
    }
    validToken = QStringLiteral("token-%1").arg(++tokens_);
    QVariantMap reply{{"token_type", "bearer"}, {"access_token", validToken}, {"expires_in", 14400}};
    // A refresh reply has no refresh token, so the client must keep the one it already holds.
    if (value("grant_type") == "authorization_code")
        reply.insert("refresh_token", validRefreshToken);
    return jsonResponse(200, reply);
}

const FakeDropbox::File* FakeDropbox::find(const QString& pathOrID) const
{
    // Accepts an ID, compared exactly, or a path in any case. The pointer leads into files_ and
    // must not be used once that entry is removed.
    for (const File& file : files_)
        if (file.ID == pathOrID || file.path.compare(pathOrID, Qt::CaseInsensitive) == 0)
            return &file;
    return nullptr;
}

const FakeDropbox::File* FakeDropbox::file(const QString& path) const
{
    return find(path);
}

QList<FakeDropbox::File> FakeDropbox::files() const
{
    return files_.values();
}

QList<QVariantMap> FakeDropbox::arguments(const QByteArray& endpoint) const
{
    return arguments_.value(endpoint);
}

QVariantMap FakeDropbox::metadataOf(const File& file) const
{
    return {{".tag", "file"},
            {"id", file.ID},
            {"name", nameOf(file.path)},
            {"path_display", file.path},
            {"rev", file.revision},
            {"client_modified", file.clientModified}};
}

void FakeDropbox::addFile(const QString& path, const QByteArray& content, const QString& clientModified)
{
    // Creates the entry when the path is new. An existing file keeps its ID and gets a new
    // revision, which makes revisions held by clients stale.
    File& file = files_[path.toLower()];
    // The new entry is already counted in the size, so the first file gets "id:1".
    if (file.ID.isEmpty())
        file.ID = QStringLiteral("id:%1").arg(files_.size());
    file.path = path;
    file.revision = QStringLiteral("rev%1").arg(++revisions_);
    file.clientModified = clientModified;
    file.content = content;
    changed();
}

FakeDropbox::Response FakeDropbox::listFolder(const QVariantMap& arguments, qsizetype offset)
{
    const QString folder = arguments.value("path").toString();
    QList<QVariant> entries;
    for (const File& file : files_)
        if (folderOf(file.path).compare(folder, Qt::CaseInsensitive) == 0)
            entries.append(metadataOf(file));
    // Folders exist only through the files directly in them, so one without any is reported as not
    // found. The test covers the whole listing, not the page.
    if (entries.isEmpty())
        return apiError("path/not_found/..", "path");
    const QList<QVariant> page = entries.mid(offset, pageSize);
    // With three files and a page size of 2, offset 0 returns two entries and 2 < 3 announces
    // more; offset 2 returns the last one and 4 < 3 is false. The map's order by lower-case path
    // keeps offsets steady between pages while no file is added or removed.
    const bool more = offset + pageSize < entries.size();
    return jsonResponse(200, QVariantMap{{"entries", page},
                                         {"has_more", more},
                                         {"cursor", QStringLiteral("%1|%2").arg(offset + pageSize).arg(folder)}});
}

FakeDropbox::Response FakeDropbox::metadata(const QVariantMap& arguments)
{
    const QString path = arguments.value("path").toString();
    if (const File* file = find(path))
        return jsonResponse(200, metadataOf(*file));
    // No file has this path, so it is taken as a folder if some file lies directly in it.
    for (const File& file : files_)
        if (folderOf(file.path).compare(path, Qt::CaseInsensitive) == 0)
            return jsonResponse(200, QVariantMap{{".tag", "folder"}, {"id", "id:folder"}, {"name", nameOf(path)}, {"path_display", path}});
    return apiError("path/not_found/..", "path");
}

FakeDropbox::Response FakeDropbox::remove(const QVariantMap& arguments)
{
    const QString path = arguments.value("path").toString();
    bool removed = false;
    for (auto it = files_.begin(); it != files_.end();) {
        // The path may name a file or the folder directly holding it. erase() returns the next
        // entry, so the iterator advances only in the other branch.
        if (it->path.compare(path, Qt::CaseInsensitive) == 0 || folderOf(it->path).compare(path, Qt::CaseInsensitive) == 0) {
            it = files_.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // A failed delete leaves the state number alone, so no long poll reports a change.
    if (!removed)
        return apiError("path_lookup/not_found/..", "path_lookup");
    changed();
    return jsonResponse(200, QVariantMap{{"metadata", QVariantMap{{".tag", "file"}, {"path_display", path}}}});
}

FakeDropbox::Response FakeDropbox::upload(const Request& request)
{
    const QVariantMap arguments = jsonMap(request.header("Dropbox-API-Arg"));
    if (request.header("Content-Type") != "application/octet-stream")
        return Response::text(400, "bad content type");
    QString path = arguments.value("path").toString();
    const QVariant mode = arguments.value("mode");
    const File* existing = find(path);
    const bool update = mode.toMap().value(".tag") == "update";
    // A plain string mode becomes an empty map and is never an update. Only {".tag": "update",
    // "update": "rev3"} against a file now at rev3 overwrites it; with a stale revision the upload
    // is a conflict.
    const bool sameRevision = existing && update && mode.toMap().value("update").toString() == existing->revision;
    if (existing && !sameRevision) {
        if (!arguments.value("autorename").toBool())
            return apiError("path/conflict/file/..", "path");
        // Dropbox keeps the other upload under a numbered name.
        const QString base = path.chopped(4);
        // The base has lost its last four characters, the ".zip" ending: "/Docs/a.zip" becomes
        // "/Docs/a (1).zip", or "(2)" if that is taken.
        int number = 1;
        while (find(QStringLiteral("%1 (%2).zip").arg(base).arg(number)))
            ++number;
        path = QStringLiteral("%1 (%2).zip").arg(base).arg(number);
    }
    addFile(path, request.body, arguments.value("client_modified").toString());
    // Looked up again, because the file may have been renamed and has a new revision.
    return jsonResponse(200, metadataOf(*find(path)));
}

FakeDropbox::Response FakeDropbox::download(const Request& request)
{
    const File* file = find(jsonMap(request.header("Dropbox-API-Arg")).value("path").toString());
    if (!file)
        return apiError("path/not_found/..", "path");
    Response response = Response::text(200, file->content, "application/octet-stream");
    // The body is the file's content, so the metadata travels in this header.
    response.headers.append({"Dropbox-API-Result", json(metadataOf(*file))});
    return response;
}

DropboxClientScope::DropboxClientScope(FakeDropbox& fake)
{
    QBDropboxManager& shared = QBDropboxManager::sharedManager();
    shared.setSecretStore(store);
    shared.setAppKey(FakeDropbox::appKey);
    // One server plays all five hosts; the endpoints are told apart by path alone.
    const QString host = fake.server().url(QString()).toString();
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    for (const QString& key : {QBDropboxManager::WebHostDefaultsKey, QBDropboxManager::OAuthHostDefaultsKey,
                               QBDropboxManager::APIHostDefaultsKey, QBDropboxManager::ContentHostDefaultsKey,
                               QBDropboxManager::NotificationHostDefaultsKey})
        defaults->setObject(host, key);
}

DropboxClientScope::~DropboxClientScope()
{
    QBDropboxManager& shared = QBDropboxManager::sharedManager();
    // The shared manager outlives this scope: its tokens are cleared first, then it gets a fresh,
    // empty store in place of the test's.
    shared.setToken(QString());
    shared.setRefreshToken(QString());
    shared.setTokenExpirationDate(QDateTime());
    shared.setSecretStore(std::make_shared<MemorySecretStore>());
    // The same five keys as in the constructor; one left out here would keep pointing later tests
    // at a server that is gone.
    for (const QString& key : {QBDropboxManager::WebHostDefaultsKey, QBDropboxManager::OAuthHostDefaultsKey,
                               QBDropboxManager::APIHostDefaultsKey, QBDropboxManager::ContentHostDefaultsKey,
                               QBDropboxManager::NotificationHostDefaultsKey})
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(key);
}
