#include "foundation/QBCSVStreamReader.h"

#include <QChar>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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
    asciiStops_[u'"'] = asciiStops_[u'\n'] = asciiStops_[u'\r'] = true;
    if (!separator.isEmpty()) {
        hasSeparator_ = true;
        separator_ = separator.front().unicode();
        if (separator_ < 0x80)
            asciiStops_[separator_] = true;
        else
            hasWideSeparator_ = true;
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

// A field stays a view while its pieces follow each other in the text (a quoted
// separator or line break only extends the run); the first gap copies it to the buffer.
void QBCSVStreamReader::appendToField(qsizetype start, qsizetype length)
{
    if (length == 0)
        return;
    if (!fieldBuffered_) {
        if (fieldLength_ == 0) {
            fieldStart_ = start;
            fieldLength_ = length;
            return;
        }
        if (start == fieldStart_ + fieldLength_) {
            fieldLength_ += length;
            return;
        }
        const qsizetype bufferStart = qsizetype(buffer_.size());
        buffer_.append(text_.utf16() + fieldStart_, size_t(fieldLength_));
        fieldStart_ = bufferStart;
        fieldBuffered_ = true;
    }
    buffer_.append(text_.utf16() + start, size_t(length));
    fieldLength_ += length;
}

void QBCSVStreamReader::endField()
{
    spans_.push_back({fieldStart_, fieldLength_, fieldBuffered_});
    fieldStart_ = 0;
    fieldLength_ = 0;
    fieldBuffered_ = false;
}

// White space after a separator is dropped (but never the separator itself).
void QBCSVStreamReader::skipWhiteSpace()
{
    const qsizetype n = text_.size();
    const char16_t* data = text_.utf16();
    while (position_ < n && data[position_] != separator_ && isWhiteSpace(data[position_]))
        ++position_;
}

// The end of the run of characters that are not stop characters, from position_.
qsizetype QBCSVStreamReader::endOfRun() const
{
    const qsizetype n = text_.size();
    const char16_t* data = text_.utf16();
    qsizetype end = position_;
#if defined(__SSE2__)
    // Eight characters at a time against the four stops.
    const __m128i quote = _mm_set1_epi16(short(u'"'));
    const __m128i lineFeed = _mm_set1_epi16(short(u'\n'));
    const __m128i carriageReturn = _mm_set1_epi16(short(u'\r'));
    const __m128i separator = _mm_set1_epi16(short(hasSeparator_ ? separator_ : u'"'));
    for (; end + 8 <= n; end += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + end));
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, lineFeed)),
                                           _mm_or_si128(_mm_cmpeq_epi16(units, carriageReturn),
                                                        _mm_cmpeq_epi16(units, separator)));
        if (const int mask = _mm_movemask_epi8(stops))
            return end + (__builtin_ctz(unsigned(mask)) >> 1);
    }
#endif
    while (end < n && !isStop(data[end]))
        ++end;
    return end;
}

void QBCSVStreamReader::makeViews()
{
    fields_.resize(spans_.size());
    const char16_t* data = text_.utf16();
    for (size_t i = 0; i < spans_.size(); ++i) {
        const Span& span = spans_[i];
        fields_[i] = QStringView((span.buffered ? buffer_.data() : data) + span.start, span.length);
    }
}

bool QBCSVStreamReader::readRow()
{
    const qsizetype n = text_.size();
    const char16_t* data = text_.utf16();
    while (position_ < n) {
        spans_.clear();
        buffer_.clear();
        bool quoted = false;
        while (position_ < n) {
            const qsizetype start = position_;
            position_ = endOfRun();
            appendToField(start, position_ - start);
            if (position_ >= n)
                break;
            const char16_t c = data[position_];
            if (c == u'"') {
                ++position_;
                if (quoted && position_ < n && data[position_] == u'"') {
                    appendToField(position_, 1); // the second quote of the pair
                    ++position_;
                } else {
                    quoted = !quoted;
                }
            } else if (hasSeparator_ && c == separator_) {
                ++position_;
                if (quoted) {
                    appendToField(position_ - 1, 1);
                } else {
                    endField();
                    skipWhiteSpace();
                }
            } else {
                const qsizetype breakStart = position_;
                while (position_ < n && isLineBreak(data[position_]))
                    ++position_;
                if (!quoted)
                    break;
                appendToField(breakStart, position_ - breakStart);
            }
        }
        // A row's last field counts unless the row has no field at all.
        if (fieldLength_ != 0 || !spans_.empty())
            endField();
        if (spans_.empty())
            continue; // blank lines and lone empty quotes make no rows
        makeViews();
        return true;
    }
    fields_.clear();
    return false;
}
