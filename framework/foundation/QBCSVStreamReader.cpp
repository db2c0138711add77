#include "foundation/QBCSVStreamReader.h"

#include <QChar>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "foundation/QBCSVReader.h"
#include "foundation/QBUTF8FileDecoder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr qint64 UTF8Encoding = 4;
// A read's bytes and their text stay in the processor's caches while the rows are cut.
qsizetype fileChunkBytes = 256 * 1024;

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhiteSpace(char16_t c)
{
    if (c == u'\t' || c == u' ')
        return true;
    if (c < 0x80)
        return false;
    return QChar::category(char32_t(c)) == QChar::Separator_Space;
}

} // namespace

QBCSVStreamReader::QBCSVStreamReader(QStringView text, QStringView separator) : text_(text)
{
    setSeparator(separator);
}

QBCSVStreamReader::QBCSVStreamReader(QBUTF8FileDecoder& decoder, QStringView separator, QBError* error)
    : complete_(false), decoder_(&decoder), error_(error)
{
    setSeparator(separator);
}

QBCSVStreamReader::~QBCSVStreamReader() = default;

void QBCSVStreamReader::setSeparator(QStringView separator)
{
    if (!separator.isEmpty()) {
        hasSeparator_ = true;
        separator_ = separator.front().unicode();
    }
}

void QBCSVStreamReader::readRows(QStringView text, QStringView separator, const RowHandler& onRow)
{
    QBCSVStreamReader reader(text, separator);
    while (reader.readRow()) {
        if (!onRow(reader.fields()))
            return;
    }
}

bool QBCSVStreamReader::readFile(const QString& path, qint64 encoding, QStringView separator, const RowHandler& onRow,
                                 QBError* error)
{
    if (encoding == UTF8Encoding && QFileInfo(path).isFile()) {
        QBUTF8FileDecoder decoder;
        switch (decoder.open(path, fileChunkBytes, error)) {
        case QBUTF8FileDecoder::Opened::Unreadable:
            return false;
        case QBUTF8FileDecoder::Opened::Valid: {
            QBCSVStreamReader reader(decoder, separator, error);
            while (reader.readRow()) {
                if (!onRow(reader.fields()))
                    return true;
            }
            return !reader.failed_;
        }
        case QBUTF8FileDecoder::Opened::NotValid:
            break; // decoded whole, for the decoding's own result or error
        }
    }
    const std::optional<QString> text = QB::CSVTextFromFile(path, encoding, error);
    if (!text)
        return false;
    readRows(*text, separator, onRow);
    return true;
}

qsizetype QBCSVStreamReader::setFileChunkSizeForTesting(qsizetype bytes)
{
    return std::exchange(fileChunkBytes, std::max<qsizetype>(bytes, 1));
}

// Moves the unfinished row to the front of the buffer and decodes more of the file
// after it: at least as much again as the row so far, so that a row as long as the
// file is scanned a few times over, not once per read.
void QBCSVStreamReader::readMore(qsizetype rowStart)
{
    const qsizetype kept = text_.size() - rowStart;
    const qsizetype bytes = std::max(fileChunkBytes, kept);
    const qsizetype needed = kept + QBUTF8FileDecoder::maximumUnits(bytes);
    if (needed > chunkCapacity_) {
        const qsizetype capacity = std::max(needed, 2 * chunkCapacity_);
        auto grown = std::make_unique_for_overwrite<char16_t[]>(size_t(capacity));
        if (kept > 0)
            std::memcpy(grown.get(), text_.utf16() + rowStart, size_t(kept) * sizeof(char16_t));
        chunk_ = std::move(grown);
        chunkCapacity_ = capacity;
    } else if (kept > 0 && rowStart > 0) {
        std::memmove(chunk_.get(), text_.utf16() + rowStart, size_t(kept) * sizeof(char16_t));
    }
    position_ = 0;
    stopsStart_ = -64; // the marks were for the text before
    const qsizetype decoded = decoder_->decode(chunk_.get() + kept, bytes, error_);
    if (decoded < 0) {
        failed_ = true;
        complete_ = true;
        text_ = QStringView();
        return;
    }
    complete_ = decoded == 0;
    text_ = QStringView(chunk_.get(), kept + decoded);
}

// The piece does not follow the field in the text: from now on the field is
// assembled in the buffer.
QBCSVStreamReader::Field QBCSVStreamReader::appendPiece(Field field, qsizetype start, qsizetype length)
{
    if (!field.buffered) {
        const qsizetype bufferStart = qsizetype(buffer_.size());
        buffer_.append(text_.utf16() + field.start, size_t(field.length));
        field.start = bufferStart;
        field.buffered = true;
    }
    buffer_.append(text_.utf16() + start, size_t(length));
    field.length += length;
    return field;
}

void QBCSVStreamReader::growFields()
{
    spans_.resize(std::max<size_t>(16, 2 * spans_.size()));
}

// White space after a separator is dropped (but never the separator itself).
qsizetype QBCSVStreamReader::afterWhiteSpace(qsizetype position) const
{
    const qsizetype n = text_.size();
    const char16_t* data = text_.utf16();
    while (position < n && data[position] != separator_ && isWhiteSpace(data[position]))
        ++position;
    return position;
}

// Marks the stops among the (up to) 64 characters from position, one bit each.
void QBCSVStreamReader::markStops(qsizetype position)
{
    const qsizetype n = text_.size();
    const char16_t* data = text_.utf16() + position;
    const char16_t separator = hasSeparator_ ? separator_ : u'"';
    quint64 stops = 0;
    qsizetype count = std::min<qsizetype>(n - position, 64);
    qsizetype i = 0;
#if defined(__SSE2__)
    if (count == 64) {
        const __m128i quote = _mm_set1_epi16(short(u'"'));
        const __m128i lineFeed = _mm_set1_epi16(short(u'\n'));
        const __m128i carriageReturn = _mm_set1_epi16(short(u'\r'));
        const __m128i wanted = _mm_set1_epi16(short(separator));
        const auto stopsIn = [&](const char16_t* units) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
            return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, quote), _mm_cmpeq_epi16(u, lineFeed)),
                                _mm_or_si128(_mm_cmpeq_epi16(u, carriageReturn), _mm_cmpeq_epi16(u, wanted)));
        };
        for (; i < 64; i += 16) {
            const __m128i packed = _mm_packs_epi16(stopsIn(data + i), stopsIn(data + i + 8));
            stops |= quint64(unsigned(_mm_movemask_epi8(packed))) << i;
        }
    }
#endif
    for (; i < count; ++i) {
        const char16_t c = data[i];
        if (c == u'"' || c == u'\n' || c == u'\r' || c == separator)
            stops |= quint64(1) << i;
    }
    stopsStart_ = position;
    stops_ = stops;
}

// The first stop character at or after position; the end of the text without one.
qsizetype QBCSVStreamReader::nextStop(qsizetype position)
{
    const qsizetype n = text_.size();
    for (;;) {
        const qsizetype offset = position - stopsStart_;
        if (offset >= 0 && offset < 64) {
            if (const quint64 ahead = stops_ >> offset)
                return position + std::countr_zero(ahead);
            position = stopsStart_ + 64;
        }
        if (position >= n)
            return n;
        markStops(position);
    }
}

void QBCSVStreamReader::makeViews()
{
    fields_.resize(fieldCount_);
    const char16_t* data = text_.utf16();
    for (size_t i = 0; i < fieldCount_; ++i) {
        const Field& span = spans_[i];
        fields_[i] = QStringView((span.buffered ? buffer_.data() : data) + span.start, span.length);
    }
}

// Walks from stop to stop: inside quotes only a quote counts, outside a separator
// ends a field and a line break the row. A piece of a field runs from runStart to
// the next stop; a field stays a view while its pieces follow each other in the
// text (a quoted separator or line break only extends the piece), and the first
// gap (a quote left out) copies it to the buffer.
QBCSVStreamReader::Scan QBCSVStreamReader::scanRow()
{
    const qsizetype n = text_.size();
    if (position_ >= n)
        return complete_ ? Scan::End : Scan::Cut;
    const char16_t* data = text_.utf16();
    fieldCount_ = 0;
    buffer_.clear();
    // The field being read, in registers: each part is stored on its own, since
    // copying the three at once after storing them one by one stalls the processor.
    qsizetype fieldStart = 0;
    qsizetype fieldLength = 0;
    bool fieldBuffered = false;
    const auto append = [&](qsizetype start, qsizetype length) {
        if (length == 0)
            return;
        if (fieldLength == 0 && !fieldBuffered) {
            fieldStart = start;
            fieldLength = length;
        } else if (!fieldBuffered && start == fieldStart + fieldLength) {
            fieldLength += length;
        } else {
            const Field field = appendPiece({fieldStart, fieldLength, fieldBuffered}, start, length);
            fieldStart = field.start;
            fieldLength = field.length;
            fieldBuffered = field.buffered;
        }
    };
    const auto endField = [&] {
        if (fieldCount_ == spans_.size())
            growFields();
        Field& span = spans_[fieldCount_++];
        span.start = fieldStart;
        span.length = fieldLength;
        span.buffered = fieldBuffered;
        fieldStart = 0;
        fieldLength = 0;
        fieldBuffered = false;
    };
    // A row's last field counts unless the row has no field at all.
    const auto finishRow = [&]() {
        if (fieldLength != 0 || fieldCount_ != 0)
            endField();
        return fieldCount_ == 0 ? Scan::BlankLine : Scan::Row; // lone empty quotes make no rows either
    };
    bool quoted = false;
    qsizetype runStart = position_;
    qsizetype position = position_;
    for (;;) {
        const qsizetype stop = nextStop(position);
        if (stop >= n) {
            append(runStart, n - runStart);
            position_ = n;
            return complete_ ? finishRow() : Scan::Cut;
        }
        const char16_t c = data[stop];
        if (c == u'"') {
            append(runStart, stop - runStart);
            if (quoted && stop + 1 < n && data[stop + 1] == u'"') {
                runStart = stop + 1; // the second quote of the pair starts the next piece
                position = stop + 2;
            } else {
                quoted = !quoted;
                runStart = position = stop + 1;
            }
        } else if (quoted) {
            position = stop + 1; // a quoted separator or line break is text
        } else if (hasSeparator_ && c == separator_) {
            append(runStart, stop - runStart);
            endField();
            position = stop + 1;
            if (position < n && (data[position] == u' ' || data[position] == u'\t' || data[position] >= 0x80))
                position = afterWhiteSpace(position);
            runStart = position;
        } else {
            // The run of line breaks may go on in the text not read yet (where
            // U+2028 and the like would be text without the line feed before them).
            append(runStart, stop - runStart);
            position = stop;
            while (position < n && isLineBreak(data[position]))
                ++position;
            if (position == n && !complete_)
                return Scan::Cut;
            position_ = position;
            return finishRow();
        }
    }
}

bool QBCSVStreamReader::readRow()
{
    for (;;) {
        const qsizetype rowStart = position_;
        switch (scanRow()) {
        case Scan::Row:
            makeViews();
            return true;
        case Scan::BlankLine:
            break;
        case Scan::Cut:
            readMore(rowStart);
            break;
        case Scan::End:
            fields_.clear();
            return false;
        }
    }
}

std::span<const QStringView> QBCSVStreamReader::withUnixLineEnds(std::span<const QStringView> fields,
                                                                 std::vector<QString>& texts,
                                                                 std::vector<QStringView>& views)
{
    const auto hasReturn = [](QStringView field) { return field.contains(u'\r'); };
    if (std::none_of(fields.begin(), fields.end(), hasReturn))
        return fields;
    texts.clear();
    texts.reserve(fields.size()); // the views below point into it
    views.assign(fields.begin(), fields.end());
    for (QStringView& field : views) {
        if (hasReturn(field)) {
            texts.push_back(field.toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            field = texts.back();
        }
    }
    return views;
}
