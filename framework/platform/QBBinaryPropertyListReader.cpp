/*
 * Checks a binary property list once, then answers from the kept bytes. read() validates the
 * trailer and hands over to readTree(), which walks from the root and has readEntry() record the
 * start, length and kind of the objects it meets in entries_. The accessors index entries_ and the
 * bytes without bounds checks, so they need a read() that returned true and object numbers that
 * came from root(), item(), key() or value(). A failed read() clears entries_, which leaves no
 * valid object number, not even root().
 */
#include "platform/QBBinaryPropertyListReader.h"

#include <cmath>
#include <cstring>

namespace {

constexpr quint64 headerSize = 8;
constexpr quint64 trailerSize = 32;

bool failure(QString* problem, const char* what)
{
    if (problem)
        *problem = QString::fromLatin1(what);
    return false;
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

} // namespace

bool QBBinaryPropertyListReader::read(const QByteArray& data, QString* problem)
{
    return read(data, Limits(), problem);
}

bool QBBinaryPropertyListReader::read(const QByteArray& data, const Limits& limits, QString* problem)
{
    *this = QBBinaryPropertyListReader();
    const quint64 size = quint64(data.size());
    // Entry keeps starts and lengths in 32 bits, so a file past that range is refused whatever
    // maxBytes allows.
    if (data.size() > limits.maxBytes || size > std::numeric_limits<quint32>::max())
        return failure(problem, "it is too large");
    if (size < headerSize + trailerSize || !data.startsWith("bplist00"))
        return failure(problem, "it is not a binary property list");
    bytes_ = data;
    data_ = reinterpret_cast<const uchar*>(bytes_.constData());

    const quint64 trailer = size - trailerSize;
    const int offsetSize = data_[trailer + 6];
    referenceSize_ = data_[trailer + 7];
    const quint64 count = bigEndian(trailer + 8, 8);
    const quint64 top = bigEndian(trailer + 16, 8);
    const quint64 table = bigEndian(trailer + 24, 8);
    // The table's room is divided rather than count multiplied, so a huge count cannot overflow
    // the test. In a 100-byte file the trailer starts at 68; with the table at 50 and 2-byte
    // offsets, (68 - 50) / 2 lets at most 9 objects pass.
    if (offsetSize < 1 || offsetSize > 8 || referenceSize_ < 1 || referenceSize_ > 8 || count == 0 || top >= count
        || table < headerSize || table > trailer || count > (trailer - table) / quint64(offsetSize)) {
        *this = QBBinaryPropertyListReader();
        return failure(problem, "its trailer is inconsistent");
    }
    objectsEnd_ = table;
    offsetSize_ = offsetSize;
    // count is at most the table's size in bytes by now, which bounds this allocation and lets
    // each object number fit in 32 bits.
    entries_.assign(count, Entry{0, 0, Type::Unread, false});
    root_ = Object(top);
    if (!readTree(limits, problem)) {
        *this = QBBinaryPropertyListReader();
        return false;
    }
    return true;
}

// The object's marker and extent, checked against the bytes before the offset table.
bool QBBinaryPropertyListReader::readEntry(Object object, QString* problem)
{
    const quint64 at = bigEndian(objectsEnd_ + quint64(object) * quint64(offsetSize_), offsetSize_);
    if (at < headerSize || at >= objectsEnd_)
        return failure(problem, "an object lies outside the file");
    const uchar marker = data_[at];
    const int kind = marker >> 4;
    quint64 length = marker & 0x0F;
    quint64 pos = at + 1;
    // Compares by subtraction, since pos + bytes could wrap for a length near 2^64; pos is tested
    // first because the difference is unsigned.
    const auto fits = [&](quint64 bytes) { return pos <= objectsEnd_ && bytes <= objectsEnd_ - pos; };
    // Lengths of 15 and more follow the marker as an integer of 1 to 8 bytes.
    const auto readLength = [&]() -> bool {
        if (length != 0x0F)
            return true;
        // The count must itself be an integer object of 1, 2, 4 or 8 bytes. A text that starts 5F
        // 10 14 has width 1 and length 20, and pos ends on its first character.
        if (pos >= objectsEnd_ || (data_[pos] >> 4) != 0x1 || (data_[pos] & 0x0F) > 3)
            return false;
        const int width = 1 << (data_[pos] & 0x0F);
        ++pos;
        if (!fits(quint64(width)))
            return false;
        length = bigEndian(pos, width);
        pos += quint64(width);
        return true;
    };

    Entry entry{quint32(pos), 0, Type::Unread, false};
    switch (kind) {
    case 0x0:
        if (marker != 0x08 && marker != 0x09)
            return failure(problem, "an object has an unknown type");
        // The marker is the value, so start points at the marker itself, where boolean() reads it.
        entry = {quint32(at), 1, Type::Boolean, false};
        break;
    case 0x1:
        // The low four bits are an exponent: 0x13 means 1 << 3, or 8 bytes, and 0x14 the widest
        // accepted, 16.
        if (length > 4 || !fits(1ull << length))
            return failure(problem, "an integer is malformed");
        entry.type = Type::Integer;
        entry.length = quint32(1u << length);
        break;
    case 0x2:
    case 0x3:
        if ((length != 2 && length != 3) || (kind == 0x3 && length != 3) || !fits(1ull << length))
            return failure(problem, "a real or a date is malformed");
        entry.type = kind == 0x2 ? Type::Real : Type::Date;
        entry.length = quint32(1u << length);
        break;
    case 0x4:
    case 0x5:
    case 0x6: {
        const quint64 unit = kind == 0x6 ? 2 : 1;
        // length is held to the remaining room divided by unit before length * unit is formed, so
        // an 8-byte length cannot wrap the product. qMin keeps the unsigned subtraction from
        // wrapping.
        if (!readLength() || length > (objectsEnd_ - qMin(pos, objectsEnd_)) / unit || !fits(length * unit))
            return failure(problem, "a text or a data block lies outside the file");
        entry = {quint32(pos), quint32(length), kind == 0x4 ? Type::Data : Type::String, kind == 0x6};
        break;
    }
    case 0x8:
        // A UID stores its width less one, so 0x80 has one payload byte and 0x83 four.
        if (length > 3 || !fits(length + 1))
            return failure(problem, "a UID is malformed");
        entry.type = Type::UID;
        entry.length = quint32(length + 1);
        break;
    case 0xA:
    case 0xC:
    case 0xD: {
        if (!readLength())
            return failure(problem, "a container's count is malformed");
        const quint64 references = kind == 0xD ? length * 2 : length;
        // The first test rejects a length whose doubling above may have wrapped, before the
        // product is used; what passes is under 2^32, so the product fits in 64 bits.
        if (length > objectsEnd_ || !fits(references * quint64(referenceSize_)))
            return failure(problem, "a container's references lie outside the file");
        entry = {quint32(pos), quint32(length), kind == 0xD ? Type::Dictionary : Type::Array, false};
        break;
    }
    default:
        return failure(problem, "an object has an unknown type");
    }
    entries_[object] = entry;
    return true;
}

// An iterative depth-first walk from the root that reads each reachable object once:
// colour 1 while on the path (met again, it contains itself), 2 when done.
bool QBBinaryPropertyListReader::readTree(const Limits& limits, QString* problem)
{
    const quint64 count = entries_.size();
    // Without a limit on expanded values the vector stays empty, so each use of expanded must be
    // guarded by bounded.
    const bool bounded = limits.maxExpandedValues != std::numeric_limits<quint64>::max();
    std::vector<quint8> colour(count, 0);
    std::vector<quint64> expanded(bounded ? count : 0, 0);
    struct Frame {
        Object object;
        quint32 next, references;
    };
    std::vector<Frame> stack;
    const auto visit = [&](Object object) -> bool {
        if (!readEntry(object, problem))
            return false;
        colour[object] = 2;
        if (bounded)
            expanded[object] = 1;
        const Entry& entry = entries_[object];
        if (entry.type != Type::Array && entry.type != Type::Dictionary)
            return true;
        if (stack.size() >= size_t(qMax(0, limits.maxDepth)))
            return failure(problem, "it is nested too deeply");
        colour[object] = 1;
        stack.push_back({object, 0, entry.type == Type::Dictionary ? entry.length * 2 : entry.length});
        return true;
    };
    // Adds a child's expanded size to its parent. An array of 10 scalars counts 11; an outer array
    // that refers to it three times counts 1 + 3 * 11 = 34, though the file stores the inner one
    // once.
    const auto add = [&](Object parent, quint64 values) -> bool {
        if (!bounded)
            return true;
        expanded[parent] += values;
        return expanded[parent] <= limits.maxExpandedValues || failure(problem, "it expands to too many values");
    };
    if (!visit(root_))
        return false;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.references) {
            // Copied out because frame dies with pop_back(), and the total is still owed to the
            // parent.
            const Object done = frame.object;
            colour[done] = 2;
            stack.pop_back();
            if (!stack.empty() && !add(stack.back().object, bounded ? expanded[done] : 0))
                return false;
            continue;
        }
        const Entry& container = entries_[frame.object];
        // A dictionary's first length references are its keys, the rest its values: of 3 pairs, 0
        // to 2 are keys and 3 to 5 values.
        const bool isKey = container.type == Type::Dictionary && frame.next < container.length;
        const quint64 child = bigEndian(container.start + quint64(frame.next) * quint64(referenceSize_), referenceSize_);
        ++frame.next;
        if (child >= count)
            return failure(problem, "a reference points outside the object table");
        if (colour[child] == 1)
            return failure(problem, "a container contains itself");
        if (colour[child] == 2) {
            if (isKey && entries_[child].type != Type::String)
                return failure(problem, "a dictionary's key is not a text");
            if (!add(frame.object, bounded ? expanded[child] : 0))
                return false;
            continue;
        }
        const Object parent = frame.object; // visit() may move the stack
        if (!visit(Object(child)))
            return false;
        if (isKey && entries_[child].type != Type::String)
            return failure(problem, "a dictionary's key is not a text");
        // A scalar child is done already and adds its 1 here. A container child still has colour 1
        // and adds its whole total when it is popped.
        if (colour[child] == 2 && !add(parent, 1))
            return false;
    }
    return true;
}

bool QBBinaryPropertyListReader::boolean(Object object) const
{
    return isType(object, Type::Boolean) && data_[entries_[object].start] == 0x09;
}

// Shorter integers are widened with zeros: FF in one byte gives 255, while eight bytes of FF give
// 2^64 - 1, which is -1 once cast to signed.
quint64 QBBinaryPropertyListReader::integer(Object object) const
{
    const Entry& entry = entries_[object];
    if (entry.type != Type::Integer)
        return 0;
    // Of a 16-byte integer only the low 8 bytes count.
    return bigEndian(entry.start + (entry.length > 8 ? entry.length - 8 : 0), int(qMin(entry.length, 8u)));
}

// Also answers for a Date, which date() builds on.
double QBBinaryPropertyListReader::real(Object object) const
{
    const Entry& entry = entries_[object];
    if (entry.type != Type::Real && entry.type != Type::Date)
        return 0.0;
    const quint64 bits = bigEndian(entry.start, int(entry.length));
    if (entry.length == 4) {
        float value = 0;
        const quint32 narrow = quint32(bits);
        std::memcpy(&value, &narrow, sizeof value);
        return double(value);
    }
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double QBBinaryPropertyListReader::date(Object object) const
{
    return isType(object, Type::Date) ? real(object) : 0.0;
}

QDateTime QBBinaryPropertyListReader::dateTime(Object object) const
{
    constexpr qint64 referenceDate = 978307200000; // 2001-01-01 in milliseconds since 1970
    const double seconds = date(object);
    // The type is tested because date() answers 0.0 for other objects, which would pass for the
    // start of 2001. The bound keeps seconds * 1e6 at 1e17 or less, within 64 bits.
    if (!isType(object, Type::Date) || !std::isfinite(seconds) || std::fabs(seconds) > 1e11)
        return {};
    const qint64 microseconds = std::llround(seconds * 1e6);
    // Division truncates towards zero, so negative remainders step down one more: -1500
    // microseconds give -1 - 1 = -2 milliseconds, and 1500 give 1.
    const qint64 milliseconds = microseconds / 1000 - (microseconds % 1000 < 0 ? 1 : 0);
    return QDateTime::fromMSecsSinceEpoch(referenceDate + milliseconds, Qt::UTC);
}

quint64 QBBinaryPropertyListReader::uid(Object object) const
{
    const Entry& entry = entries_[object];
    return entry.type == Type::UID ? bigEndian(entry.start, int(entry.length)) : 0;
}

QByteArray QBBinaryPropertyListReader::data(Object object) const
{
    const Entry& entry = entries_[object];
    if (entry.type != Type::Data)
        return {};
    return QByteArray(reinterpret_cast<const char*>(data_ + entry.start), qsizetype(entry.length));
}

QString QBBinaryPropertyListReader::string(Object object) const
{
    const Entry& entry = entries_[object];
    if (entry.type != Type::String)
        return {};
    const uchar* at = data_ + entry.start;
    if (!entry.wide)
        return QString::fromUtf8(reinterpret_cast<const char*>(at), qsizetype(entry.length));
    // UTF-16, big-endian; an unpaired surrogate is dropped, as libplist does.
    QString out;
    out.reserve(qsizetype(entry.length));
    for (quint32 i = 0; i < entry.length; ++i) {
        const auto unit = char16_t((at[2 * i] << 8) | at[2 * i + 1]);
        // A valid pair is taken whole and its second unit skipped. In D83D 0041 the lone high
        // surrogate is dropped and the next turn reads 0041 as "A".
        if (isHighSurrogate(unit)) {
            if (i + 1 < entry.length) {
                const auto next = char16_t((at[2 * i + 2] << 8) | at[2 * i + 3]);
                if (isLowSurrogate(next)) {
                    out.append(QChar(unit));
                    out.append(QChar(next));
                    ++i;
                }
            }
            continue;
        }
        if (!isLowSurrogate(unit))
            out.append(QChar(unit));
    }
    return out;
}

bool QBBinaryPropertyListReader::stringEquals(Object object, QByteArrayView utf8) const
{
    const Entry& entry = entries_[object];
    if (entry.type != Type::String)
        return false;
    if (entry.wide)
        return string(object).toUtf8() == utf8;
    // Length 0 is settled before memcmp, which must not be given the null pointer an empty view
    // may hold.
    return qsizetype(entry.length) == utf8.size()
           && (entry.length == 0 || std::memcmp(data_ + entry.start, utf8.data(), entry.length) == 0);
}

quint32 QBBinaryPropertyListReader::count(Object object) const
{
    const Entry& entry = entries_[object];
    return entry.type == Type::Array || entry.type == Type::Dictionary ? entry.length : 0;
}

std::optional<QBBinaryPropertyListReader::Object> QBBinaryPropertyListReader::value(Object dictionary,
                                                                                    QByteArrayView utf8Key) const
{
    if (!isType(dictionary, Type::Dictionary))
        return std::nullopt;
    const quint32 pairs = entries_[dictionary].length;
    for (quint32 i = 0; i < pairs; ++i) {
        const Object k = key(dictionary, i);
        const Entry& entry = entries_[k];
        // Keys are texts (read() checked); most are ASCII, compared in place.
        const bool equal = entry.wide ? stringEquals(k, utf8Key)
                                      : qsizetype(entry.length) == utf8Key.size()
                                            && (entry.length == 0
                                                || std::memcmp(data_ + entry.start, utf8Key.data(), entry.length) == 0);
        // Values start pairs references after the keys: with 3 pairs, the value of key 1 is
        // reference 4.
        if (equal)
            return reference(dictionary, pairs + i);
    }
    return std::nullopt;
}
