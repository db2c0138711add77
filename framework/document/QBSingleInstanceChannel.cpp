/*
 * Passes command-line arguments from a later start to the running one over a local socket. A start
 * first tries sendToRunningInstance() and calls listen() only when that fails, since listen() may
 * remove an existing socket file. On the receiving side acceptConnection() gives each socket a
 * buffer, readFrom() fills it, and the disconnection marks the message complete. It then goes
 * through acceptedArguments() before argumentsReceived is emitted.
 */
#include "document/QBSingleInstanceChannel.h"

#include "platform/QBLogging.h"
#include "sync/http/QBApplicationInfo.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QUrl>

#include <unistd.h>

QBSingleInstanceChannel::QBSingleInstanceChannel(const QString& name, QObject* parent)
    : QObject(parent)
    , name_(name)
{
}

QBSingleInstanceChannel::~QBSingleInstanceChannel() = default;

QString QBSingleInstanceChannel::defaultName()
{
    return QBApplicationInfo::bundleIdentifier() + QStringLiteral(".instance-") + QString::number(getuid());
}

bool QBSingleInstanceChannel::sendToRunningInstance(const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name_, QIODevice::WriteOnly);
    // The timeout applies to connecting and to writing separately, so with the default the call
    // can block for about two seconds.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray message;
    for (const QString& argument : arguments) {
        // The running instance may have another working directory, so a path that exists is made
        // absolute here; anything else, such as a URL, goes as given.
        const QString absolute = QFileInfo::exists(argument) ? QFileInfo(argument).absoluteFilePath() : argument;
        message += absolute.toUtf8() + '\n';
    }
    // Cut to the bound, because the receiver drops a longer message whole.
    socket.write(message.left(maximumMessageSize));
    // waitForBytesWritten() also returns false when nothing is left to write, hence the second
    // test. True means the bytes went out, not that the arguments were accepted.
    const bool written = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return written;
}

bool QBSingleInstanceChannel::listen()
{
    // A further call reports the existing server's state and does not try again.
    if (server_)
        return server_->isListening();
    server_ = new QLocalServer(this);
    // The access option takes effect only if set before listen().
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &QBSingleInstanceChannel::acceptConnection);
    if (server_->listen(name_))
        return true;
    // A socket file left by a crashed instance: nobody answered on it, so it can go.
    QLocalServer::removeServer(name_);
    if (server_->listen(name_))
        return true;
    qCWarning(lcQBPlatform) << "single-instance channel not listening:" << server_->errorString();
    return false;
}

bool QBSingleInstanceChannel::isListening() const
{
    return server_ && server_->isListening();
}

void QBSingleInstanceChannel::acceptConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        // The entry must exist before the handlers run, as readFrom() ignores a socket without
        // one.
        buffers_.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // Fetches what is still unread in the socket before the buffer is taken.
            readFrom(socket);
            const QByteArray message = buffers_.take(socket);
            socket->deleteLater();
            if (message.size() > maximumMessageSize) {
                qCWarning(lcQBPlatform) << "single-instance message too long; dropped";
                return;
            }
            const QStringList arguments = acceptedArguments(message);
            if (!arguments.isEmpty())
                emit argumentsReceived(arguments);
        });
    }
}

void QBSingleInstanceChannel::readFrom(QLocalSocket* socket)
{
    auto buffer = buffers_.find(socket);
    if (buffer == buffers_.end())
        return;
    // Reading up to one byte past the bound tells a full message from one too long: 65536 bytes
    // pass, 65537 do not.
    buffer->append(socket->read(maximumMessageSize + 1 - buffer->size()));
    // Past the bound nothing more is read: the message will be dropped whole.
    if (buffer->size() > maximumMessageSize)
        socket->abort();
}

QStringList QBSingleInstanceChannel::acceptedArguments(const QByteArray& message)
{
    QStringList accepted;
    const QList<QByteArray> lines = message.split('\n');
    int dropped = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty())
            continue;
        // The count is of accepted lines, so dropped ones do not use it up; the length is in bytes
        // before decoding.
        if (accepted.size() == maximumLineCount || line.size() > maximumLineLength) {
            ++dropped;
            continue;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(line);
        // The error state is known only once the text has been decoded, so this must follow the
        // conversion above.
        bool ok = !decoder.hasError();
        for (const QChar c : text)
            ok = ok && !c.isNonCharacter() && c.category() != QChar::Other_Control;
        if (ok && text.startsWith(u'/')) {
            ok = QFileInfo(text).isFile();
        } else if (ok) {
            const QUrl url(text, QUrl::StrictMode);
            // A plain word such as "notes.txt" has no scheme and "c:/x" has a one-letter one; both
            // are dropped. A file URL must also name an existing file.
            ok = url.isValid() && url.scheme().size() > 1
                 && (!url.isLocalFile() || QFileInfo(url.toLocalFile()).isFile());
        }
        if (ok)
            accepted.append(text);
        else
            ++dropped;
    }
    if (dropped > 0)
        qCWarning(lcQBPlatform) << "single-instance channel dropped" << dropped << "lines";
    return accepted;
}
