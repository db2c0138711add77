/*
 * Encodes a stream of UTF-16 text and keeps the bytes in memory or, given a device, has a second
 * thread write them. Text gathers in pending_ until a chunk is full, is encoded by
 * encodePending(), and goes through emitBytes() into data_ or outgoing_, whose full chunks
 * handOver() queues for writeChunks(). The first failure, on either thread or through stop(), is
 * kept and makes later calls do nothing. Only finish() encodes the last partial chunk, and its
 * result counts once the thread has ended.
 */
#include "export/ZVExportTextSink.h"

#include <QFileDevice>
#include <QIODevice>

#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include <unicode/ucnv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "export/ZVExportLogging.h"
#include "foundation/QBStringEncoding.h"
#include "foundation/QBTextEncoding.h"

namespace {

// Serves twice: as the number of UTF-16 units that triggers encoding, and as the size in bytes of
// the buffer ICU fills.
constexpr qsizetype ChunkSize = 16 * 1024;

struct IcuCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

QString characterName(QStringView character)
{
    if (character.isEmpty())
        return QStringLiteral("?");
    // The units D83D DE00 give U+1F600, while a lone surrogate keeps its own number. Padding only
    // lengthens: E9 becomes U+00E9.
    const char32_t code = character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()
                              ? QChar::surrogateToUcs4(character[0], character[1])
                              : character[0].unicode();
    return QStringLiteral("\"%1\" (U+%2)")
        .arg(character.toString(), QString::number(uint(code), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// UTF-8 of whole characters, written by hand: the converter's generality costs more
// than the text's own bytes. Counts the line feeds on the way; false at the first
// surrogate without its other half, for the converter to name it.
bool appendUTF8(QStringView text, QByteArray& out, qint64& lineFeeds)
{
    const qsizetype start = out.size();
    // Three bytes a unit is the most UTF-8 needs: a single unit takes up to three, a surrogate
    // pair four for its two. The writes below therefore need no bounds checks, and the excess is
    // cut off at the end.
    out.resize(start + text.size() * 3);
    char* at = out.data() + start;
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qint64 feeds = 0;
    // Each round runs the fast loops as far as they go, then encodes one character by itself, so
    // ASCII after an accent is fast again.
    for (qsizetype i = 0; i < size; ++i) {
#if defined(__SSE2__)
        // Most text is ASCII: sixteen units narrowed at once while they all are. The feeds are
        // counted per lane (a compare gives -1 where one is), the lanes summed once the run ends.
        const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        const __m128i feed = _mm_set1_epi16(u'\n');
        __m128i lanes = zero;
        // A lane takes two feeds a step: it is summed before it could wrap.
        qsizetype steps = 0;
        auto sumLanes = [&] {
            // Adds neighbouring 16-bit lanes into four 32-bit sums, which cannot overflow here.
            const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
            alignas(16) qint32 sums[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(sums), pairs);
            feeds += qint64(sums[0]) + sums[1] + sums[2] + sums[3];
            lanes = zero;
            steps = 0;
        };
        while (i + 16 <= size) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
            const __m128i wide = _mm_and_si128(_mm_or_si128(first, second), high);
            // A unit below 0x80 leaves no bit under the mask, so all sixteen are ASCII only if
            // every lane compares equal to zero, which sets all 16 bits of the byte mask.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, zero)) != 0xFFFF)
                break;
            lanes = _mm_sub_epi16(_mm_sub_epi16(lanes, _mm_cmpeq_epi16(first, feed)), _mm_cmpeq_epi16(second, feed));
            // The packing saturates, but these units are all below 0x80, so each comes out as its
            // exact byte.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(first, second));
            at += 16;
            i += 16;
            // At two feeds a step, 16000 steps reach 32000 at most, within the 32767 a signed lane
            // holds.
            if (++steps == 16000)
                sumLanes();
        }
        sumLanes();
#endif
        // Eight units at a time while they all are ASCII.
        while (i + 8 <= size) {
            char16_t any = 0;
            for (int k = 0; k < 8; ++k)
                any |= units[i + k];
            // One unit of 0x80 or more sets a high bit in the combined value, so a single test
            // covers all eight.
            if (any >= 0x80)
                break;
            for (int k = 0; k < 8; ++k) {
                feeds += units[i + k] == u'\n';
                at[k] = char(units[i + k]);
            }
            at += 8;
            i += 8;
        }
        if (i >= size)
            break;
        // Takes two, three or four bytes above ASCII: 00E9 becomes C3 A9, and 20AC becomes E2 82
        // AC.
        const char32_t u = units[i];
        if (u < 0x80) {
            feeds += u == u'\n';
            *at++ = char(u);
        } else if (u < 0x800) {
            *at++ = char(0xC0 | (u >> 6));
            *at++ = char(0x80 | (u & 0x3F));
        } else if (u < 0xD800 || u > 0xDFFF) {
            *at++ = char(0xE0 | (u >> 12));
            *at++ = char(0x80 | ((u >> 6) & 0x3F));
            *at++ = char(0x80 | (u & 0x3F));
        } else {
            // Broken means a low half first, or a high half at the end or before anything but a
            // low half. The output is cut back and lineFeeds left as it was, so the caller can
            // encode the same text again from its start.
            if (u > 0xDBFF || i + 1 >= size || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                out.resize(start);
                return false;
            }
            // Steps onto the low half; the loop's own increment then passes it.
            const char32_t code = QChar::surrogateToUcs4(char16_t(u), units[++i]);
            *at++ = char(0xF0 | (code >> 18));
            *at++ = char(0x80 | ((code >> 12) & 0x3F));
            *at++ = char(0x80 | ((code >> 6) & 0x3F));
            *at++ = char(0x80 | (code & 0x3F));
        }
    }
    out.resize(at - out.data());
    lineFeeds += feeds;
    return true;
}

} // namespace

// The encoding's state from chunk to chunk. Without an ICU converter, encodePending() falls back
// to QBDataFromString().
struct ZVExportTextSink::Converter {
    std::unique_ptr<UConverter, IcuCloser> icu;
    qint64 encoding = QBStringEncodingValue::UTF8;
    QString charset;
    // UTF-8 itself: encoded by hand while the text holds only whole characters.
    bool plainUTF8 = false;
    // Reused for every chunk encoded by hand, to save allocations.
    QByteArray bytes;
};

// What the encoding thread and the writing thread share. The lock guards waiting, spare and
// ending; the one condition serves both sides, the writer waiting for a chunk or the end,
// handOver() for room.
struct ZVExportTextSink::Writer {
    // Chunks handed over and not written yet: the text runs no further ahead of the device.
    static constexpr size_t MostWaiting = 4;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<QByteArray> waiting;
    // Written chunks' room, for the next ones.
    std::vector<QByteArray> spare;
    bool ending = false;
    std::thread thread;
};

ZVExportTextSink::ZVExportTextSink(const QBStringEncoding* encoding, QIODevice* device)
    : converter_(std::make_unique<Converter>())
    , device_(device)
    , writeback_(qobject_cast<QFileDevice*>(device))
{
    // No encoding means UTF-8.
    converter_->encoding = encoding ? encoding->value() : QBStringEncodingValue::UTF8;
    converter_->charset = QBCharsetForStringEncoding(converter_->encoding);
    if (converter_->charset.isEmpty()) {
        // Returns before a thread is started; the sink is then failed from the outset and write()
        // ignores its text.
        fail(QStringLiteral("Unknown text encoding."), QBTextEncodingUnknownEncodingError);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    converter_->icu.reset(ucnv_open(converter_->charset.toLatin1().constData(), &status));
    if (U_FAILURE(status)) {
        converter_->icu.reset(); // converted chunk by chunk by the foundation below
    } else {
        // By default ICU puts a substitute for what it cannot encode. Stopping instead turns such
        // a character into an error that can be reported.
        ucnv_setFromUCallBack(converter_->icu.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        // Needs a working converter too, because a broken surrogate is passed on to it.
        converter_->plainUTF8 = converter_->encoding == QBStringEncodingValue::UTF8 && U_SUCCESS(status);
    }
    if (device_) {
        writer_ = std::make_unique<Writer>();
        // Started last, with writer_ already set, since writeChunks() reads it at once.
        writer_->thread = std::thread([this] { writeChunks(); });
    }
}

ZVExportTextSink::~ZVExportTextSink()
{
    // Never past the device: a sink dropped unfinished stops its thread first.
    if (!finished_)
        stop();
    endWriter();
}

void ZVExportTextSink::write(QStringView text)
{
    if (failed_ || finished_ || text.isEmpty())
        return;
    // Counts UTF-16 units, so a surrogate pair counts as two.
    characterCount_ += text.size();
    if (keepsWholeText_)
        text_.append(text);
    else if (text_.size() < LogTextLimit)
        text_.append(text.left(LogTextLimit - text_.size()));
    pending_.append(text.utf16(), size_t(text.size()));
    if (qsizetype(pending_.size()) >= ChunkSize)
        encodePending(false);
}

bool ZVExportTextSink::finish()
{
    if (!finished_ && !failed_) {
        // Flushing tells the encoder that no more text follows: a high surrogate still waiting for
        // its other half now becomes an error.
        encodePending(true);
        if (writer_ && !outgoing_.isEmpty())
            handOver();
    }
    finished_ = true;
    endWriter();
    // Read after the thread is joined, because the device may fail on the very last chunks.
    return !failed_;
}

void ZVExportTextSink::handOver()
{
    Writer& writer = *writer_;
    std::unique_lock lock(writer.lock);
    // Blocks the encoding while four chunks wait, which bounds the memory used when the device is
    // slow. A failure ends the wait too.
    writer.changed.wait(lock, [&] { return writer.waiting.size() < Writer::MostWaiting || failed_; });
    if (failed_)
        return;
    // Moves the chunk away, so outgoing_ must be given a new buffer before more bytes are
    // appended.
    writer.waiting.push_back(std::move(outgoing_));
    if (!writer.spare.empty()) {
        outgoing_ = std::move(writer.spare.back());
        writer.spare.pop_back();
    } else {
        outgoing_ = QByteArray();
        // A chunk is handed over once it reaches its size, after the last text encoded into
        // it: at most ChunkSize units, three bytes a unit at most, beyond.
        outgoing_.reserve(DeviceChunkBytes + 3 * ChunkSize);
    }
    lock.unlock();
    writer.changed.notify_all();
}

void ZVExportTextSink::writeChunks()
{
    Writer& writer = *writer_;
    for (;;) {
        std::unique_lock lock(writer.lock);
        writer.changed.wait(lock, [&] { return !writer.waiting.empty() || writer.ending; });
        // Tests the queue rather than the ending flag, so chunks still waiting when the end is
        // announced are written first.
        if (writer.waiting.empty())
            return;
        QByteArray bytes = std::move(writer.waiting.front());
        writer.waiting.pop_front();
        // Writing must happen without the lock: handOver() can queue meanwhile, and a failing
        // write reaches failWith(), which takes this same lock.
        lock.unlock();
        writer.changed.notify_all();
        // After a failure the queue is still emptied, only without writing.
        if (!failed_)
            writeToDevice(bytes.constData(), bytes.size());
        // Emptied, its room kept.
        bytes.resize(0);
        lock.lock();
        writer.spare.push_back(std::move(bytes));
    }
}

void ZVExportTextSink::endWriter()
{
    // Does nothing without a device or once the thread is joined, so the destructor may call it
    // again after finish().
    if (!writer_ || !writer_->thread.joinable())
        return;
    {
        std::lock_guard lock(writer_->lock);
        writer_->ending = true;
    }
    writer_->changed.notify_all();
    writer_->thread.join();
}

qint64 ZVExportTextSink::lineAt(QStringView chunk, qsizetype offset) const
{
    // Counts from one. With two feeds in earlier chunks, offset 4 in "ab", a feed, "cd" gives 2 +
    // 1 + 1 = 4.
    return linesBefore_ + chunk.left(offset).count(u'\n') + 1;
}

void ZVExportTextSink::emitBytes(const char* bytes, qsizetype size)
{
    if (size <= 0 || failed_)
        return;
    // Counts bytes as they are encoded, which may be ahead of what the device has taken.
    byteCount_ += size;
    if (!device_) {
        data_.append(bytes, size);
        return;
    }
    outgoing_.append(bytes, size);
    if (outgoing_.size() >= DeviceChunkBytes)
        handOver();
}

void ZVExportTextSink::writeToDevice(const char* bytes, qsizetype size)
{
    // Runs on the writing thread; a partial write counts as a failure.
    if (device_->write(bytes, size) != size)
        fail(QStringLiteral("The bytes could not be written: %1").arg(device_->errorString()), 0);
    else
        writeback_.wrote(size);
}

void ZVExportTextSink::stop()
{
    // Bypasses fail(), so a cancellation is not logged; an error already kept stays.
    failWith(QBError(QStringLiteral("ZVExportErrorDomain"), 0, QStringLiteral("Cancelled")));
}

void ZVExportTextSink::fail(const QString& message, int code)
{
    // Code 0 selects the export's own error domain, any other code the text encoding one. Only the
    // failure that is kept gets logged.
    if (failWith(QBError(code ? QBTextEncodingErrorDomain : QStringLiteral("ZVExportErrorDomain"), code, message)))
        qCWarning(lcZVExport).noquote() << message;
}

bool ZVExportTextSink::failWith(QBError error)
{
    {
        std::lock_guard lock(failing_);
        // Both threads may fail; whichever comes first keeps its error, and the other changes
        // nothing.
        if (failed_)
            return false;
        error_ = std::move(error);
        failed_ = true;
    }
    // A writer waiting for room goes on, and drops what it would have handed over.
    if (writer_) {
        { std::lock_guard lock(writer_->lock); }
        // The lock taken and released just before keeps this wake-up from being lost: handOver()
        // tests failed_ under it, so it either sees the failure or is already waiting.
        writer_->changed.notify_all();
    }
    return true;
}

void ZVExportTextSink::encodePending(bool flush)
{
    QStringView chunk(pending_);
    if (converter_->plainUTF8) {
        // A pair's first half at the end waits for the second in the next chunk.
        const qsizetype usable = !flush && !chunk.isEmpty() && chunk.back().isHighSurrogate() ? chunk.size() - 1 : chunk.size();
        converter_->bytes.resize(0);
        if (appendUTF8(chunk.left(usable), converter_->bytes, linesBefore_)) {
            emitBytes(converter_->bytes.constData(), converter_->bytes.size());
            // Leaves at most the waiting first half in pending_, to be joined by the next text.
            pending_.erase(0, size_t(usable));
            return;
        }
        // The converter takes the chunk from its start and names the broken character.
        converter_->plainUTF8 = false;
    }
    if (converter_->icu) {
        const UChar* source = reinterpret_cast<const UChar*>(chunk.data());
        const UChar* const start = source;
        const UChar* const end = source + chunk.size();
        char buffer[ChunkSize];
        for (;;) {
            char* target = buffer;
            UErrorCode status = U_ZERO_ERROR;
            // ICU moves source and target forward itself and, while not flushing, remembers a
            // pair's first half, so this path holds nothing back.
            ucnv_fromUnicode(converter_->icu.get(), &target, buffer + sizeof buffer, &source, end, nullptr, flush, &status);
            // Comes before the status is examined, since bytes are produced even when the buffer
            // overflows or a character fails.
            emitBytes(buffer, target - buffer);
            if (status == U_BUFFER_OVERFLOW_ERROR)
                continue;
            if (U_FAILURE(status)) {
                UChar invalid[8];
                int8_t length = 8;
                UErrorCode ignored = U_ZERO_ERROR;
                ucnv_getInvalidUChars(converter_->icu.get(), invalid, &length, &ignored);
                // If ICU cannot tell the character, the view is empty and the message shows a
                // question mark.
                const QStringView character(reinterpret_cast<const QChar*>(invalid), U_SUCCESS(ignored) ? length : 0);
                const qsizetype offset = source - start;
                fail(QStringLiteral("The character %1 on line %2 cannot be written in %3.")
                         .arg(characterName(character))
                         .arg(lineAt(chunk, offset))
                         .arg(converter_->charset),
                     QBTextEncodingUnrepresentableTextError);
                return;
            }
            break;
        }
        // Added only after the whole chunk is encoded, because lineAt() counts the current chunk's
        // feeds itself.
        linesBefore_ += chunk.count(u'\n');
        pending_.clear();
        return;
    }
    // An engine without kept state: stateless encodings only, whole characters per chunk.
    qsizetype usable = chunk.size();
    if (!flush && usable > 0 && chunk[usable - 1].isHighSurrogate())
        --usable;
    const QString part = chunk.left(usable).toString();
    QBError error;
    const std::optional<QByteArray> bytes = QBDataFromString(part, converter_->encoding, &error);
    if (!bytes) {
        // The failed conversion does not say where it stopped, so the characters are tried one at
        // a time, pairs kept together, until one is refused. If each passes alone, the message
        // names a question mark.
        qsizetype at = 0;
        while (at < part.size()) {
            const qsizetype width = part[at].isHighSurrogate() && at + 1 < part.size() ? 2 : 1;
            if (!QBDataFromString(part.mid(at, width), converter_->encoding))
                break;
            at += width;
        }
        fail(QStringLiteral("The character %1 on line %2 cannot be written in %3.")
                 .arg(characterName(QStringView(part).mid(at, at < part.size() && part[at].isHighSurrogate() ? 2 : 1)))
                 .arg(lineAt(part, at))
                 .arg(converter_->charset),
             QBTextEncodingUnrepresentableTextError);
        return;
    }
    emitBytes(bytes->constData(), bytes->size());
    linesBefore_ += part.count(u'\n');
    pending_.erase(0, size_t(usable));
}
