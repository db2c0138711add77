#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/QBFileWriteback.h"
#include "platform/QBError.h"

class QIODevice;
class QBStringEncoding;

// Where a writer puts its text, once and in order. The text is encoded as it
// comes, in chunks, with one converter whose state lasts across chunks (a
// surrogate pair split between two writes stays one character), into a
// device or into memory. A device's bytes are written on a thread of the
// sink's own, a few chunks behind the writer, which goes on meanwhile;
// finish() waits for the last. Text the encoding cannot hold, or a device that
// refuses bytes, fails the sink: later writes are ignored and the error names
// the character and its line. The first LogTextLimit characters of the text
// are kept for the log, or the whole text when asked.
class ZVExportTextSink {
public:
    static constexpr qsizetype LogTextLimit = 64 * 1024;
    // The bytes handed to a device's thread at a time: large enough that handing a
    // chunk over is rare beside writing it.
    static constexpr qsizetype DeviceChunkBytes = 256 * 1024;

    // No device: the bytes are kept in memory (data()).
    explicit ZVExportTextSink(const QBStringEncoding* encoding, QIODevice* device = nullptr);
    ~ZVExportTextSink();
    ZVExportTextSink(const ZVExportTextSink&) = delete;
    ZVExportTextSink& operator=(const ZVExportTextSink&) = delete;

    void write(QStringView text);
    ZVExportTextSink& operator<<(QStringView text)
    {
        write(text);
        return *this;
    }
    // Encodes what is left and ends the converter's state; false when the sink failed.
    bool finish();

    // Ignores every later write and fails the sink: its run was cancelled.
    void stop();

    bool hasFailed() const { return failed_; }
    // Why the sink failed; asked once it has finished.
    const QBError& error() const { return error_; }
    // The bytes, when kept in memory, and their count: asked once the sink has finished.
    const QByteArray& data() const { return data_; }
    qint64 byteCount() const { return byteCount_; }
    qint64 characterCount() const { return characterCount_; }

    // Keeps the whole text (text()) instead of its first LogTextLimit characters.
    void setKeepsWholeText(bool keeps) { keepsWholeText_ = keeps; }
    // The whole text when kept, else its beginning.
    const QString& text() const { return text_; }
    bool isTextTruncated() const { return !keepsWholeText_ && characterCount_ > text_.size(); }

private:
    struct Converter;
    struct Writer;
    // Hands the bytes gathered to the device's thread.
    void handOver();
    // The device's thread: writes the chunks handed over, in order.
    void writeChunks();
    void writeToDevice(const char* bytes, qsizetype size);
    void endWriter();
    void encodePending(bool flush);
    void emitBytes(const char* bytes, qsizetype size);
    void fail(const QString& message, int code);
    // Fails the sink unless it has failed already (either thread may): the first names the error.
    bool failWith(QBError error);
    qint64 lineAt(QStringView chunk, qsizetype offset) const;

    std::unique_ptr<Converter> converter_;
    QIODevice* device_;
    // A file's bytes reach the disk as they come, not all at its commit.
    QBFileWriteback writeback_;
    std::unique_ptr<Writer> writer_;
    // The text not encoded yet: its room is kept from chunk to chunk, each write copied to its end.
    std::u16string pending_;
    // A device's bytes not handed over yet.
    QByteArray outgoing_;
    QByteArray data_;
    QString text_;
    // Held while the sink fails: the writer's thread (text it cannot encode, a stop) and the device's (a refused write) may both.
    std::mutex failing_;
    QBError error_;
    qint64 byteCount_ = 0;
    qint64 characterCount_ = 0;
    qint64 linesBefore_ = 0;
    bool keepsWholeText_ = false;
    std::atomic<bool> failed_ = false;
    bool finished_ = false;
};
