#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <algorithm>

#include "platform/QBError.h"

// Decodes a UTF-8 file a chunk at a time into a caller's buffer, so that a large
// file passes through a few reused buffers instead of one copy of its bytes and
// one of its text, each on fresh pages. Only a seekable file that is valid UTF-8
// throughout is decoded this way: open() reads it once to check, so that a reader
// of its text never starts on a file it cannot decode. One leading byte-order mark
// goes, as in CSVTextFromFile.
class QBUTF8FileDecoder {
public:
    enum class Opened {
        Valid,
        NotValid, // not UTF-8, or a pipe that cannot be read twice
        Unreadable,
    };
    // Checks the file in reads of chunkBytes; a file that cannot be read fails
    // with QBCSVReaderUnreadableFileError.
    Opened open(const QString& path, qsizetype chunkBytes, QBError* error);

    // The room decode() may need for byteCount bytes.
    static qsizetype maximumUnits(qsizetype byteCount) { return std::max<qsizetype>(byteCount, 3) + 4; }
    // Decodes up to byteCount more bytes of the file into out; the number of
    // UTF-16 units written, 0 at the end of the file, -1 on a read error or when
    // the file changed into something other than UTF-8 since open() (error set).
    qsizetype decode(char16_t* out, qsizetype byteCount, QBError* error);

private:
    qsizetype readBytes(char* out, qsizetype count);
    bool checkValid(qsizetype chunkBytes, QBError* error);
    void failReading(QBError* error, const QString& reason) const;

    QFile file_;
    QByteArray bytes_;
    QStringDecoder decoder_ {QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    qint64 validBytes_ = 0;
    qint64 decodedBytes_ = 0;
    bool started_ = false;
};
