/*
 * Turns the bytes of a TCP connection into HTTP requests and writes the responses back.
 * receiveData drives the reading: readRequest cuts one request out of buffer_, parameters, uploads
 * and cookies are parsed from it, and the result is posted to the main thread for the delegate.
 * The response calls build a Response and end in sendMessage, which serializes and writes it on
 * the connection's thread. The two directions meet in the authorization ID: reading a request sets
 * it, and serialize sends it back as a cookie. cookies_ is written while reading and copied out
 * for callers, so a mutex guards it.
 */
#include "sync/peer/QBHTTPConnection.h"

#include "sync/http/QBNetworkLogging.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

namespace {

constexpr qint64 ChunkSize = 16384;

// Returns an empty string on failure; parseMultipart then stores no uploads, while plain fields
// still get through.
QString makeWorkingFolder()
{
    // Made in one step, so that two connections never share a folder.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("QBHTTPConnection-XXXXXX")));
    if (!folder.isValid()) {
        qCWarning(lcQBNetwork) << "Error creating HTTP connection working directory" << folder.errorString();
        return {};
    }
    // Without this the QTemporaryDir destructor would delete the folder on return; from here on
    // the caller has to remove it.
    folder.setAutoRemove(false);
    return folder.path();
}

// Tells whether the text can be an HTTP method or header name: not empty, and only ASCII letters,
// digits and the listed marks. A space, a colon or a line break fails it. The cast matters because
// isalnum is undefined for negative char values.
bool isToken(const QByteArray& text)
{
    static const QByteArray allowed("!#$%&'*+-.^_`|~");
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || allowed.contains(c)))
            return false;
    return true;
}

QByteArray reasonPhrase(int code)
{
    switch (code) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 413: return "Content Too Large";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

bool hasLineBreak(const QByteArray& value)
{
    return value.contains('\r') || value.contains('\n');
}

// Plus signs become spaces before the percent decoding, so an encoded plus survives: "1%2B2+3"
// gives "1+2 3". The other order would turn it into a space as well.
QString decodeFormValue(QByteArray value)
{
    value.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
}

// The whole text matches, letter case ignored.
QRegularExpressionMatch matchWhole(const QString& pattern, const QString& text)
{
    // anchoredPattern wraps the pattern in a non-capturing group, so callers can go on counting
    // their own groups from 1.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    return expression.match(text);
}

} // namespace

// One parsed request, filled by readRequest. header() returns the first match and gives an empty
// value both for a missing field and for an empty one; hasHeader tells the two apart. Both compare
// exactly, so names must be asked for in lower case.
struct QBHTTPConnection::Request {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
    bool hasHeader(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key == name)
                return true;
        return false;
    }
};

QMap<QString, QString> QBHTTPConnection::cookies() const
{
    std::lock_guard lock(cookiesMutex_);
    return cookies_;
}

// Splits "a=1&b=2" into a map. A piece without "=" is skipped, only the first "=" separates, and a
// repeated name keeps its last value: "a=1&b&a=x%26y" gives just a → "x&y". Splitting comes before
// decoding, so an encoded "&" stays inside its value.
QMap<QString, QString> QBHTTPConnection::queryParameters(const QString& query)
{
    QMap<QString, QString> parameters;
    for (const QString& piece : query.split(QLatin1Char('&'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        parameters.insert(piece.left(equals), decodeFormValue(piece.mid(equals + 1).toUtf8()));
    }
    return parameters;
}

// The C locale keeps day and month names English whatever the user's language, and the conversion
// to UTC is what makes the fixed " GMT" true.
QString QBHTTPConnection::cookieDate(const QDateTime& instant)
{
    return QLocale::c().toString(instant.toUTC(), QStringLiteral("ddd, dd-MMM-yyyy hh:mm:ss")) + QStringLiteral(" GMT");
}

// Gives the name twice: an ASCII fallback, where quotes, backslashes, control and non-ASCII
// characters become "_", and the exact UTF-8 name percent-encoded. "é.txt" gives filename="_.txt"
// and filename*=UTF-8''%C3%A9.txt. Neither form can close the quotes or break the header line.
QByteArray QBHTTPConnection::contentDisposition(const QString& name)
{
    QByteArray fallback;
    for (QChar c : name)
        fallback += (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\'))
            ? char(c.unicode())
            : '_';
    return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''"
        + name.toUtf8().toPercentEncoding("!#$&+^`|");
}

// Reading

void QBHTTPConnection::receiveData()
{
    Request request;
    if (!readRequest(request))
        return;

    const QUrl target = QUrl::fromEncoded(request.target, QUrl::StrictMode);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // The Host field is parsed as a URL to separate name and port: "example:8080" gives host
    // "example" and port 8080. A missing or malformed one falls back to "localhost".
    const QUrl host = QUrl(QStringLiteral("http://") + QString::fromLatin1(request.header("host")));
    url.setHost(host.isValid() && !host.host().isEmpty() ? host.host() : QStringLiteral("localhost"));
    if (host.isValid() && host.port() > 0)
        url.setPort(host.port());
    url.setPath(target.path());
    url.setQuery(target.query(QUrl::FullyEncoded));

    const QString folder = makeWorkingFolder();
    QMap<QString, QString> parameters = queryParameters(target.query(QUrl::FullyEncoded));
    QMap<QString, QString> files;
    if (request.method == "POST") {
        const QRegularExpressionMatch multipart = matchWhole(QStringLiteral("multipart/form-data; *boundary=\"?([^\"]+)\"?"),
                                                             QString::fromLatin1(request.header("content-type")));
        if (multipart.hasMatch()) {
            if (!parseMultipart(request, multipart.captured(1).toLatin1(), folder, parameters, files)) {
                qCWarning(lcQBNetwork) << "HTTP request refused: a broken multipart body";
                QDir(folder).removeRecursively();
                invalidate();
                return;
            }
        } else {
            // A POST body that is not recognized as multipart is read as form text. Its values
            // replace query parameters of the same name.
            parameters.insert(queryParameters(QString::fromUtf8(request.body)));
        }
    }

    QMap<QString, QString> cookies;
    const QByteArray cookieHeader = request.header("cookie");
    // Each piece is cut at its first "=", so "a=b=c" gives a → "b=c". Pieces without a name or a
    // value are dropped.
    for (const QByteArray& piece : cookieHeader.split(';')) {
        const qsizetype equals = piece.indexOf('=');
        if (equals <= 0)
            continue;
        const QString name = QString::fromLatin1(piece.left(equals).trimmed());
        const QString value = QString::fromLatin1(piece.mid(equals + 1).trimmed());
        if (!name.isEmpty() && !value.isEmpty())
            cookies.insert(name, value);
    }
    {
        std::lock_guard lock(cookiesMutex_);
        cookies_ = cookies;
    }
    // A label of the client: only a plain value of our own form is taken back.
    const QString label = cookies.value(AuthorizationCookieName);
    // A missing cookie gives an empty label, which fails the pattern and so gets a fresh UUID.
    // Such a UUID is 36 hex digits and hyphens, fits the pattern itself, and is therefore accepted
    // when the client returns it.
    setAuthorizationID(matchWhole(QStringLiteral("[A-Za-z0-9-]{1,64}"), label).hasMatch()
                           ? label
                           : QUuid::createUuid().toString(QUuid::WithoutBraces));

    if (!isValid()) {
        QDir(folder).removeRecursively();
        return;
    }
    // The callback holds its own copies and takes over the folder, removing it once the delegate
    // returns. A delegate that wants to keep an upload must copy or move it before then.
    postToMain([url, parameters, files, folder](QBTCPConnection& connection) {
        if (auto* delegate = dynamic_cast<QBHTTPConnectionDelegate*>(connection.delegate()))
            delegate->connectionDidReceiveRequest(static_cast<QBHTTPConnection*>(&connection), url, parameters, files);
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    });
}

// Fills the request from buffer_, reading more only when the bytes already there don't suffice,
// since an earlier read may have brought part of this request. False means the connection has been
// invalidated.
bool QBHTTPConnection::readRequest(Request& request)
{
    setBytesToProcess(0);
    setBytesProcessed(0);
    char chunk[ChunkSize];
    auto readMore = [&]() {
        const qint64 count = readSome(chunk, ChunkSize);
        if (count <= 0) {
            invalidate();
            return false;
        }
        buffer_.append(chunk, count);
        return true;
    };
    auto refuse = [&](const char* why) {
        qCWarning(lcQBNetwork) << "HTTP request refused:" << why;
        invalidate();
        return false;
    };

    // The whole buffer is searched each time because the blank line may be split between two
    // reads.
    qsizetype headEnd = -1;
    while ((headEnd = buffer_.indexOf("\r\n\r\n")) < 0) {
        if (buffer_.size() > MaximumHeadLength)
            return refuse("its head is too long");
        if (!readMore())
            return false;
    }
    // The loop checks the limit only while no end is found. With 65000 bytes buffered, one more
    // chunk can bring the end at 70000, past the limit of 65536; this check catches that.
    if (headEnd > MaximumHeadLength)
        return refuse("its head is too long");
    const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Exactly one space may separate the three parts, as a double space yields an empty fourth.
    // The target must be a path, so "*" and absolute URLs are refused.
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/')
        || !requestLine[2].startsWith("HTTP/1."))
        return refuse("a broken request line");
    request.method = requestLine[0];
    request.target = requestLine[1];
    if (lines.size() - 1 > MaximumFields)
        return refuse("too many header fields");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // "Host : x" is refused for the space before its colon, and so is a continuation line that
        // starts with a space.
        if (colon <= 0 || !isToken(line.left(colon)))
            return refuse("a broken header field");
        request.headers.append({line.left(colon).toLower(), line.mid(colon + 1).trimmed()});
    }
    // The body is measured by Content-Length alone. Accepting another framing would leave body
    // bytes in buffer_ to be taken for the next request.
    if (request.hasHeader("transfer-encoding"))
        return refuse("a transfer encoding");
    qint64 length = 0;
    if (request.hasHeader("content-length")) {
        QByteArray announced;
        for (const auto& [name, value] : request.headers)
            if (name == "content-length") {
                // Repeated lengths pass only when they are identical, because the length decides
                // where the next request begins.
                if (!announced.isEmpty() && announced != value)
                    return refuse("two content lengths");
                announced = value;
            }
        bool ok = false;
        length = announced.toLongLong(&ok);
        // toLongLong also takes forms such as "+5", hence the digit test; a number too large for
        // 64 bits clears ok.
        if (!ok || length < 0 || !std::all_of(announced.begin(), announced.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return refuse("a broken content length");
        // Refused on the announced length, before the loop below waits for the body.
        if (length > maximumBodyLength_)
            return refuse("its body is too long");
    }
    setBytesToProcess(quint64(length));
    const qsizetype bodyStart = headEnd + 4;
    while (buffer_.size() - bodyStart < length) {
        setBytesProcessed(quint64(buffer_.size() - bodyStart));
        if (!readMore())
            return false;
    }
    setBytesProcessed(quint64(length));
    request.body = buffer_.mid(bodyStart, length);
    buffer_ = buffer_.mid(bodyStart + length); // the start of a pipelined request
    return true;
}

// At the top of each round, position stands on a delimiter. For boundary X, the body "--X", CRLF,
// a 40-byte head, a blank line, "1", CRLF, "--X--" runs so: the head spans 5 to 45, the content is
// byte 49, position moves to 52, and the "--" found at 55 ends the parse with true. Whatever
// follows that mark is ignored.
bool QBHTTPConnection::parseMultipart(const Request& request, const QByteArray& boundary, const QString& folder,
                                      QMap<QString, QString>& parameters, QMap<QString, QString>& files)
{
    const QByteArray& body = request.body;
    const QByteArray delimiter = "--" + boundary;
    qsizetype position = 0;
    int fields = 0;
    while (position < body.size()) {
        if (!body.mid(position).startsWith(delimiter))
            return false;
        position += delimiter.size();
        if (body.mid(position, 2) == "--")
            return true;
        if (body.mid(position, 2) != "\r\n" || ++fields > MaximumFields)
            return false;
        position += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", position);
        if (headEnd < 0)
            return false;
        QMap<QByteArray, QString> headers;
        for (const QByteArray& line : body.mid(position, headEnd - position).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                headers.insert(line.left(colon).trimmed().toLower(), QString::fromUtf8(line.mid(colon + 1).trimmed()));
        }
        const qsizetype contentStart = headEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so the content keeps its own
        // trailing breaks.
        const qsizetype contentEnd = body.indexOf("\r\n" + delimiter, contentStart);
        if (contentEnd < 0)
            return false; // a part without its closing delimiter
        const QByteArray content = body.mid(contentStart, contentEnd - contentStart);
        // Skips only the line break; the delimiter stays for the next round to check.
        position = contentEnd + 2;

        const QRegularExpressionMatch disposition
            = matchWhole(QStringLiteral("form-data; name=\"(.*?)\"(; filename=\"(.*)\")?"), headers.value("content-disposition"));
        if (!disposition.hasMatch())
            continue;
        const QString field = disposition.captured(1);
        // A start of -1 means there is no filename part at all, which marks a plain field. An
        // empty filename, as forms send when no file was chosen, stores nothing.
        if (disposition.capturedStart(2) < 0) {
            parameters.insert(field, QString::fromUtf8(content));
        } else if (!disposition.captured(3).isEmpty() && !folder.isEmpty()) {
            // Stored under a name of our own: the client's file name never becomes a path.
            const QString path = QDir(folder).filePath(QStringLiteral("upload-%1").arg(files.size() + 1));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
                files.insert(field, path);
            else
                qCWarning(lcQBNetwork) << "Error writing HTTP connection file" << path << file.errorString();
        }
    }
    return false; // the closing delimiter never came
}

// Writing

QByteArray QBHTTPConnection::serialize(Response response) const
{
    const QString label = authorizationID();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.statusCode) + ' ' + reasonPhrase(response.statusCode)
        + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
        if (!isToken(name) || hasLineBreak(value))
            continue; // never lets a value add header lines
        // Only response.body is counted when the length is missing, so a caller that passes a file
        // to sendMessage must set Content-Length itself, as sendFile does.
        hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        head += name + ": " + value + "\r\n";
    }
    if (!hasLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (!label.isEmpty())
        head += "Set-Cookie: " + AuthorizationCookieName.toLatin1() + '=' + label.toLatin1()
            + "; Expires=" + cookieDate(QDateTime::currentDateTimeUtc().addMonths(3)).toLatin1()
            + "; Path=/; HttpOnly; SameSite=Strict\r\n";
    return head + "\r\n" + response.body;
}

void QBHTTPConnection::sendMessage(const Response& response, const QString& filePath,
                                   std::function<void(bool)> completionHandler)
{
    if (!isValid())
        return;
    performOnThread([this, response, filePath, completionHandler = std::move(completionHandler)] {
        const QByteArray message = serialize(response);
        const quint64 fileLength = filePath.isEmpty() ? 0 : quint64(QFileInfo(filePath).size());
        setBytesToProcess(quint64(message.size()) + fileLength);
        setBytesProcessed(0);
        // The chain stops at the first failure, so no file bytes follow a head that could not be
        // written.
        bool sent = writeData(message) && (filePath.isEmpty() || writeFile(filePath, fileLength)) && flush();
        if (completionHandler)
            postToMain([completionHandler, sent](QBTCPConnection&) { completionHandler(sent); });
    });
}

void QBHTTPConnection::sendHTML(const QString& html, int statusCode, std::function<void(bool)> completionHandler)
{
    Response response;
    response.statusCode = statusCode;
    // Encoded first, because Content-Length counts UTF-8 bytes: "é" counts as two.
    response.body = html.toUtf8();
    response.headers = {{"Content-Type", "text/html; charset=UTF-8"},
                        {"Content-Length", QByteArray::number(response.body.size())}};
    sendMessage(response, {}, std::move(completionHandler));
}

// When the file can't be read, the handler reports on the empty 500 page instead, so true there
// means that page was sent. The size announced here is measured before the write is queued; the
// file must keep it until the handler runs.
void QBHTTPConnection::sendFile(const QString& path, const QString& name, std::function<void(bool)> completionHandler)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        sendHTML(QString(), 500, std::move(completionHandler));
        return;
    }
    Response response;
    response.headers = {{"Content-Type", "application/octet-stream"},
                        {"Content-Disposition", contentDisposition(name)},
                        {"Content-Length", QByteArray::number(info.size())}};
    sendMessage(response, path, std::move(completionHandler));
}

void QBHTTPConnection::sendRedirectToLocation(const QString& location, std::function<void(bool)> completionHandler)
{
    Response response;
    response.statusCode = 302;
    // toEncoded yields pure ASCII, with other characters percent-encoded, as a header needs.
    response.headers = {{"Location", QUrl(location).toEncoded()}, {"Content-Length", "0"}};
    sendMessage(response, {}, std::move(completionHandler));
}
