/*
 * Exchanges messages with a peer as frames: a four-byte marker, two big-endian 64-bit lengths, an
 * archived envelope and then the raw bytes of the files it lists. Sending describes the files in
 * the envelope and writes them in the same order, which is how the receiver tells them apart.
 * Receiving checks lengths, pairing and envelope before any file is written, and invalidates the
 * connection when a check fails. Received files live in a working folder that is removed once the
 * delegate has returned on the main thread.
 */
#include "sync/peer/QBDataConnection.h"

#include "foundation/QBDataExtensions.h"
#include "platform/QBKeyedUnarchiver.h"
#include "sync/http/QBApplicationInfo.h"
#include "sync/http/QBNetworkLogging.h"

#include <QDir>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QFileInfo>
#include <QStorageInfo>
#include <QtEndian>

#include <set>

namespace {

// Every frame begins with these three bytes, followed by a MarkerKind. A Terminate frame ends
// there; the other two kinds go on with the lengths.
constexpr char MarkerPrefix[3] = {char(0x83), 0x00, 0x00};
enum MarkerKind : char { Terminate = 0x00, Plain = 0x01, Compressed = 0x02 };
constexpr int MaximumEnvelopeDepth = 16;
constexpr qint64 MaximumEnvelopeInteger = std::numeric_limits<qint64>::max();

// Guards localIdentifier, which all connections share: it is set through a static method and read
// while a message is being sent.
std::mutex localIdentifierMutex;
QString localIdentifier;

QString currentLocalIdentifier()
{
    std::lock_guard lock(localIdentifierMutex);
    return localIdentifier;
}

// Lets through strings, integers, and lists and maps of these. Anything else, such as a boolean, a
// floating-point number, a byte array or a null value, makes the whole envelope fail.
bool isAllowedEnvelopeValue(const QVariant& value, int depth)
{
    // The root map has depth 0, so values up to 16 levels below it pass and a value at level 17 is
    // refused. This also bounds the recursion.
    if (depth > MaximumEnvelopeDepth)
        return false;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return true;
    case QMetaType::ULongLong:
        // Keeps unsigned values within the signed range: 2^63 - 1 passes, 2^63 does not. A size
        // can then be read as signed or unsigned with the same result.
        return value.toULongLong() <= quint64(MaximumEnvelopeInteger);
    case QMetaType::QVariantList:
        for (const QVariant& element : value.toList())
            if (!isAllowedEnvelopeValue(element, depth + 1))
                return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            if (!isAllowedEnvelopeValue(it.value(), depth + 1))
                return false;
        return true;
    }
    default:
        return false;
    }
}

void writeBigEndian(char* out, quint64 value)
{
    qToBigEndian(value, out);
}

// A working folder of its own for one frame's files.
QString makeWorkingFolder()
{
    // Made in one step, so that two connections never share a folder.
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("QBDataConnection-XXXXXX")));
    if (!folder.isValid()) {
        qCWarning(lcQBNetwork) << "Error creating data connection working directory" << folder.errorString();
        return {};
    }
    // The folder has to outlive this object, so removing it becomes the caller's task.
    folder.setAutoRemove(false);
    return folder.path();
}

// ".ext" of the sender's file name when the extension is short and plain; else nothing.
QString safeSuffix(const QString& fileName)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    // Only the part after the last "/" counts, and only its last extension: "docs/a.tar.gz" gives
    // ".gz", while "a.b-c" gives nothing.
    const QString suffix = QFileInfo(fileName.section(QLatin1Char('/'), -1)).suffix();
    return plain.match(suffix).hasMatch() ? QLatin1Char('.') + suffix : QString();
}

} // namespace

void QBDataConnection::setLocalAuthorizationID(const QString& identifier)
{
    std::lock_guard lock(localIdentifierMutex);
    localIdentifier = identifier;
}

QString QBDataConnection::application() const
{
    std::lock_guard lock(propertiesMutex_);
    return application_;
}

QString QBDataConnection::version() const
{
    std::lock_guard lock(propertiesMutex_);
    return version_;
}

// An empty result means that archiving or compressing failed; sendOnThread() depends on that.
QByteArray QBDataConnection::encodeEnvelope(const QVariantMap& envelope, bool compress)
{
    QBError error;
    const QByteArray archive = QBKeyedArchiver::archivedData(envelope, &error);
    if (archive.isEmpty() || !compress)
        return archive;
    return QB::gzipDeflate(archive).value_or(QByteArray());
}

std::optional<QVariantMap> QBDataConnection::decodeEnvelope(const QByteArray& block, bool compressed)
{
    QByteArray archive = block;
    if (compressed) {
        // The limit applies to the inflated size, as a small block can expand to a very large one.
        std::optional<QByteArray> inflated = QB::gzipInflate(block, MaximumEnvelopeLength);
        if (!inflated)
            return std::nullopt;
        archive = *inflated;
    }
    QBError error;
    const QVariant root = QBKeyedUnarchiver::unarchivedObject(archive, {}, nullptr, &error);
    // The whole tree is checked before anything is taken from it, so receiveFrame() reads its
    // fields from strings, integers, lists and maps alone.
    if (!error.isNull() || root.metaType().id() != QMetaType::QVariantMap || !isAllowedEnvelopeValue(root, 0))
        return std::nullopt;
    return root.toMap();
}

void QBDataConnection::sendMessage(const QVariantMap& message, const QMap<QString, QString>& files,
                                   std::function<void(bool)> completionHandler)
{
    // In these cases nothing is sent and completionHandler is not called either.
    if (message.isEmpty() || !isValid())
        return;
    performOnThread([this, message, files, completionHandler = std::move(completionHandler)] {
        const bool sent = sendOnThread(message, files);
        if (completionHandler)
            postToMain([completionHandler, sent](QBTCPConnection&) { completionHandler(sent); });
    });
}

bool QBDataConnection::sendOnThread(const QVariantMap& message, const QMap<QString, QString>& files)
{
    QVariantMap envelope{{QStringLiteral("authorizationID"), currentLocalIdentifier()},
                         {QStringLiteral("application"), QBApplicationInfo::applicationName()},
                         {QStringLiteral("version"), QBApplicationInfo::version()},
                         {QStringLiteral("message"), message}};
    QVariantList entries;
    QList<QPair<QString, quint64>> fileSizes;
    quint64 filesLength = 0;
    // Every file is checked before the first byte goes out, so an unreadable one cannot leave a
    // frame half written. The size read here is used for the entry, the total and the later write.
    for (auto it = files.cbegin(); it != files.cend(); ++it) { // QMap: ascending names
        const QFileInfo info(it.value());
        if (!info.isFile() || !info.isReadable()) {
            invalidate();
            return false;
        }
        const quint64 size = quint64(info.size());
        entries.append(QVariantMap{{QStringLiteral("name"), it.key()},
                                   {QStringLiteral("file"), info.fileName()},
                                   {QStringLiteral("size"), size}});
        fileSizes.append({it.value(), size});
        filesLength += size;
    }
    envelope.insert(QStringLiteral("files"), entries);

    const bool compress = usesCompression();
    const QByteArray block = encodeEnvelope(envelope, compress);
    if (block.isEmpty()) {
        invalidate();
        return false;
    }
    setBytesToProcess(quint64(block.size()) + filesLength);
    setBytesProcessed(0);

    // Marker (4), archive length (8) and total length (8). The total includes the archive: a block
    // of 300 bytes with 1000 bytes of files is announced as 300 and 1300.
    char header[20];
    std::memcpy(header, MarkerPrefix, 3);
    header[3] = compress ? Compressed : Plain;
    writeBigEndian(header + 4, quint64(block.size()));
    writeBigEndian(header + 12, quint64(block.size()) + filesLength);
    if (!writeExactly(header, sizeof header) || !writeData(block))
        return false;
    for (const auto& [path, size] : fileSizes)
        if (!writeFile(path, size))
            return false;
    return flush();
}

void QBDataConnection::terminate()
{
    if (!isValid())
        return;
    // Set at once, before the frame is written, so the end already counts as intended while the
    // work is under way. The connection is invalidated only after the flush, or the marker might
    // not go out.
    wasTerminated_.store(true);
    performOnThread([this] {
        const char frame[4] = {MarkerPrefix[0], MarkerPrefix[1], MarkerPrefix[2], Terminate};
        if (writeExactly(frame, sizeof frame))
            flush();
        invalidate();
    });
}

void QBDataConnection::receiveData()
{
    receiveFrame();
}

void QBDataConnection::receiveFrame()
{
    char marker[4];
    if (!readExactly(marker, sizeof marker))
        return;
    if (std::memcmp(marker, MarkerPrefix, 3) != 0 || (marker[3] != Terminate && marker[3] != Plain
                                                      && marker[3] != Compressed))
        return; // unknown markers are skipped
    if (marker[3] == Terminate) {
        wasTerminated_.store(true);
        invalidate();
        return;
    }
    char lengths[16];
    if (!readExactly(lengths, sizeof lengths))
        return;
    // Both lengths come from the peer and are checked before the block is allocated. A total below
    // the archive length is refused because the difference, the length of the files, is unsigned
    // and would wrap to a huge number.
    const quint64 archiveLength = qFromBigEndian<quint64>(lengths);
    const quint64 totalLength = qFromBigEndian<quint64>(lengths + 8);
    if (archiveLength == 0 || archiveLength > MaximumArchiveLength || totalLength < archiveLength) {
        qCWarning(lcQBNetwork) << "Peer frame refused: archive length" << archiveLength << "total" << totalLength;
        invalidate();
        return;
    }
    // Refused from the lengths alone, before the envelope is read.
    if (totalLength != archiveLength && !isPaired()) {
        qCWarning(lcQBNetwork) << "Peer frame refused: files from a peer that has not paired";
        invalidate();
        return;
    }
    const bool compressed = marker[3] == Compressed;
    // Follows the peer's latest frame, whichever kind it was.
    usesCompression_.store(compressed);
    setBytesToProcess(totalLength);
    setBytesProcessed(0);

    QByteArray block(qsizetype(archiveLength), Qt::Uninitialized);
    if (!readIntoData(block))
        return;
    const std::optional<QVariantMap> envelope = decodeEnvelope(block, compressed);
    if (!envelope) {
        qCWarning(lcQBNetwork) << "Peer frame refused: its envelope does not decode";
        invalidate();
        return;
    }
    setAuthorizationID(envelope->value(QStringLiteral("authorizationID")).toString());
    {
        // application() and version() may be called from other threads; the inner block releases
        // the lock before the files are read.
        std::lock_guard lock(propertiesMutex_);
        application_ = envelope->value(QStringLiteral("application")).toString();
        version_ = envelope->value(QStringLiteral("version")).toString();
    }

    const QVariantList entries = envelope->value(QStringLiteral("files")).toList();
    QString folder;
    QMap<QString, QString> received;
    // The earlier check compares lengths only. Entries for empty files add no bytes, so a frame of
    // 300 and 300 could still list some; this one catches them.
    if (!entries.isEmpty() && !isPaired()) {
        qCWarning(lcQBNetwork) << "Peer frame refused: files from a peer that has not paired";
        invalidate();
        return;
    }
    if (!entries.isEmpty()) {
        folder = makeWorkingFolder();
        if (!readFiles(entries, totalLength - archiveLength, folder, received)) {
            invalidate();
            if (!folder.isEmpty())
                QDir(folder).removeRecursively();
            return;
        }
    } else if (totalLength != archiveLength) {
        // Bytes are announced that no entry accounts for. Left in the stream, they would be read
        // as the marker of the next frame.
        qCWarning(lcQBNetwork) << "Peer frame refused: its lengths disagree with its files";
        invalidate();
        return;
    }
    // The connection may have become invalid while the files were being read. The message is then
    // not delivered, so the folder is removed here.
    if (!isValid()) {
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        return;
    }
    const QVariantMap message = envelope->value(QStringLiteral("message")).toMap();
    postToMain([message, received, folder](QBTCPConnection& connection) {
        if (auto* delegate = dynamic_cast<QBDataConnectionDelegate*>(connection.delegate()))
            delegate->connectionDidReceiveMessage(static_cast<QBDataConnection*>(&connection), message, received);
        // The files last only as long as the delegate's call, so it must move or copy what it
        // wants to keep before returning. The folder also goes when there is no delegate of this
        // type.
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
    });
}

// Checks the complete list before reading any file, then reads the files in the order of their
// entries. On false the caller removes the folder with whatever was written.
bool QBDataConnection::readFiles(const QVariantList& entries, quint64 filesLength, const QString& folder,
                                 QMap<QString, QString>& received)
{
    if (entries.size() > MaximumFileCount) {
        qCWarning(lcQBNetwork) << "Peer frame refused:" << entries.size() << "files";
        return false;
    }
    quint64 announced = 0;
    std::set<QString> names;
    struct Planned {
        QString name, suffix;
        quint64 length;
    };
    QList<Planned> plan;
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        const QString name = entry.value(QStringLiteral("name")).toString();
        const QVariant size = entry.value(QStringLiteral("size"));
        // Names must be unique because they are the keys of received: a second entry of the same
        // name would replace the path of the first.
        if (name.isEmpty() || !names.insert(name).second || !size.canConvert<quint64>()
            || size.toLongLong() < 0) {
            qCWarning(lcQBNetwork) << "Peer frame refused: a file entry is missing, repeated or malformed";
            return false;
        }
        const quint64 length = size.toULongLong();
        // Written as a subtraction because adding the peer's number could overflow. announced
        // never exceeds filesLength, so the difference cannot wrap: with 1000 in all and 700
        // announced, 300 still fits and 301 is refused.
        if (length > filesLength - announced) {
            qCWarning(lcQBNetwork) << "Peer frame refused: its files are longer than announced";
            return false;
        }
        announced += length;
        plan.append({name, safeSuffix(entry.value(QStringLiteral("file")).toString()), length});
    }
    // Fewer bytes than announced are refused too: the rest would stay in the stream and be taken
    // for the next frame.
    if (announced != filesLength) {
        qCWarning(lcQBNetwork) << "Peer frame refused: its lengths disagree with its files";
        return false;
    }
    // An empty name means that makeWorkingFolder() failed. QDir would take it for the current
    // directory and the files would land there.
    if (folder.isEmpty())
        return false;
    const QStorageInfo storage(folder);
    // Skipped when the volume cannot be determined; a full disk then shows up only while writing.
    if (storage.isValid() && quint64(storage.bytesAvailable()) < filesLength) {
        qCWarning(lcQBNetwork) << "Peer frame refused: not enough free space for" << filesLength << "bytes";
        return false;
    }
    // Numbers follow the order of the entries and start at 1: files ending in ".txt" and ".jpg"
    // become "1.txt" and "2.jpg", so equal names from the sender do not collide.
    int index = 0;
    for (const auto& [name, suffix, length] : plan) {
        // The sender's file name never becomes a path: files are numbered, keeping
        // only a plain extension (readers of archives look at it).
        const QString path = QDir(folder).filePath(QString::number(++index) + suffix);
        if (!readIntoFile(path, length))
            return false;
        // Maps the name given by the sender to the local path, and only after the file has been
        // read completely.
        received.insert(name, path);
    }
    return true;
}
