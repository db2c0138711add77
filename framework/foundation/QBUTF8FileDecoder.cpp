#include "foundation/QBUTF8FileDecoder.h"

#include <cstring>

#include "foundation/QBCSVReader.h"

namespace {

constexpr char byteOrderMark[] = "\xEF\xBB\xBF";

} // namespace

void QBUTF8FileDecoder::failReading(QBError* error, const QString& reason) const
{
    QBError::set(error, QBCSVReaderErrorDomain, QBCSVReaderUnreadableFileError,
                 QStringLiteral("The file \u201c%1\u201d could not be read: %2").arg(file_.fileName(), reason));
}

// The count bytes asked for, fewer only at the end of the file; -1 on a read error.
qsizetype QBUTF8FileDecoder::readBytes(char* out, qsizetype count)
{
    qsizetype done = 0;
    while (done < count) {
        const qint64 read = file_.read(out + done, count - done);
        if (read < 0)
            return -1;
        if (read == 0)
            break;
        done += qsizetype(read);
    }
    return done;
}

// Valid UTF-8 stays valid when cut before an ASCII byte (never part of a longer
// sequence), so each read is checked up to its last ASCII byte and the rest waits
// for the next read.
bool QBUTF8FileDecoder::checkValid(qsizetype chunkBytes, QBError* error)
{
    qsizetype kept = 0;
    for (;;) {
        if (bytes_.size() < kept + chunkBytes)
            bytes_.resize(kept + chunkBytes);
        const qsizetype read = readBytes(bytes_.data() + kept, chunkBytes);
        if (read < 0) {
            failReading(error, file_.errorString());
            return false;
        }
        validBytes_ += read;
        if (read == 0)
            return QByteArrayView(bytes_.constData(), kept).isValidUtf8();
        const qsizetype end = kept + read;
        qsizetype cut = end;
        while (cut > kept && uchar(bytes_[cut - 1]) >= 0x80)
            --cut;
        if (cut == kept)
            cut = 0; // the kept bytes hold no ASCII byte either
        if (!QByteArrayView(bytes_.constData(), cut).isValidUtf8())
            return false;
        kept = end - cut;
        if (cut > 0)
            std::memmove(bytes_.data(), bytes_.constData() + cut, size_t(kept));
    }
}

QBUTF8FileDecoder::Opened QBUTF8FileDecoder::open(const QString& path, qsizetype chunkBytes, QBError* error)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        failReading(error, file_.errorString());
        return Opened::Unreadable;
    }
    if (file_.isSequential())
        return Opened::NotValid;
    QBError readError;
    if (!checkValid(chunkBytes, &readError)) {
        if (readError.isNull())
            return Opened::NotValid;
        if (error)
            *error = readError;
        return Opened::Unreadable;
    }
    if (!file_.seek(0)) {
        failReading(error, file_.errorString());
        return Opened::Unreadable;
    }
    return Opened::Valid;
}

qsizetype QBUTF8FileDecoder::decode(char16_t* out, qsizetype byteCount, QBError* error)
{
    if (!started_)
        byteCount = std::max<qsizetype>(byteCount, 3); // room to see the byte-order mark
    if (bytes_.size() < byteCount)
        bytes_.resize(byteCount);
    for (;;) {
        const qsizetype read = readBytes(bytes_.data(), byteCount);
        if (read < 0) {
            failReading(error, file_.errorString());
            return -1;
        }
        decodedBytes_ += read;
        if (read == 0) {
            if (decodedBytes_ != validBytes_) {
                failReading(error, QStringLiteral("it changed while it was read"));
                return -1;
            }
            return 0;
        }
        QByteArrayView bytes(bytes_.constData(), read);
        if (!started_) {
            started_ = true;
            if (bytes.startsWith(byteOrderMark))
                bytes = bytes.sliced(3);
        }
        const QChar* end = decoder_.appendToBuffer(reinterpret_cast<QChar*>(out), bytes);
        if (decoder_.hasError()) {
            failReading(error, QStringLiteral("it changed while it was read"));
            return -1;
        }
        // Bytes that only begin a character (or only the byte-order mark) give no
        // text yet: read on, since 0 means the end.
        if (const qsizetype units = end - reinterpret_cast<const QChar*>(out))
            return units;
    }
}
