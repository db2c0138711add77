/*
 * Turns a libplist tree into the bytes of a binary property list in two passes. visit() gives
 * nodes their numbers in objects_, lets equal scalars, strings and keys share one, and gathers the
 * containers' child numbers in refs_. serialized() then writes the header, the objects in number
 * order, the offset table and the trailer; it has to come second, because the width of a reference
 * depends on the final object count. String and data values stay in the tree and are fetched again
 * while writing, so the tree must stay alive and unchanged until write() returns.
 */
#include "platform/QBBinaryPropertyListWriter.h"

#include <QHash>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The high four bits give the kind; the low four are zero where a width or count is or-ed in.
// FalseMarker, TrueMarker and DateMarker are complete as they stand.
enum Marker : quint8 {
    FalseMarker = 0x08,
    TrueMarker = 0x09,
    IntegerMarker = 0x10,
    RealMarker = 0x20,
    DateMarker = 0x33,
    DataMarker = 0x40,
    AsciiMarker = 0x50,
    Utf16Marker = 0x60,
    UidMarker = 0x80,
    ArrayMarker = 0xA0,
    DictionaryMarker = 0xD0,
};

// The fewest of 1, 2, 3, 4 or 8 bytes that hold value: references and offsets may take
// three bytes, integers take four instead.
int bytesNeeded(quint64 value)
{
    if (value <= 0xFF)
        return 1;
    if (value <= 0xFFFF)
        return 2;
    if (value <= 0xFFFFFF)
        return 3;
    if (value <= 0xFFFFFFFFull)
        return 4;
    return 8;
}

// An integer's marker holds its width as a power of two, which cannot say three: 70000 fits in 3
// bytes but is written in 4.
int integerBytesNeeded(quint64 value)
{
    const int size = bytesNeeded(value);
    return size == 3 ? 4 : size;
}

int log2OfSize(int size)
{
    return size == 8 ? 3 : size == 4 ? 2 : size == 2 ? 1 : 0;
}

// Lays out eight bytes and keeps the last size of them: 0x0102 with size 2 leaves 01 02. Higher
// bytes are cut without notice, so size has to come from the value or a larger one.
void appendBigEndian(QByteArray& out, quint64 value, int size)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes + 8 - size, size);
}

bool isAscii(const char* text, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// UTF-8 to big-endian UTF-16 code units with libplist's leniency: continuation bytes
// are only checked for their high bit, and the text ends at the first byte that starts
// no sequence.
QByteArray utf16BigEndian(const char* text, qsizetype length, quint64* units)
{
    QByteArray out;
    // No sequence yields more than two output bytes per input byte, so the buffer need not grow:
    // even a four-byte sequence becomes two units, again four bytes.
    out.reserve(length * 2);
    auto unit = [&](quint32 value) {
        out.append(char(value >> 8));
        out.append(char(value & 0xFF));
    };
    auto at = [&](qsizetype i) -> quint32 { return i < length ? static_cast<unsigned char>(text[i]) : 0; };
    qsizetype i = 0;
    while (i < length) {
        const quint32 c0 = at(i), c1 = at(i + 1), c2 = at(i + 2), c3 = at(i + 3);
        // The longest form is tried first, since a lead byte of 0xF0 or more also passes the
        // shorter tests. F0 9F 98 80 is 1F600; less 0x10000 that is F600, whose top bits 3D and
        // low ten bits 200 give D83D DE00.
        if (c0 >= 0xF0 && i + 3 < length && c1 >= 0x80 && c2 >= 0x80 && c3 >= 0x80) {
            const quint32 w = ((((c0 & 7) << 18) | ((c1 & 0x3F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F)) & 0x1FFFFF)
                              - 0x10000;
            unit(0xD800 + ((w >> 10) & 0xFFFF));
            unit(0xDC00 + (w & 0x3FF));
            i += 4;
        } else if (c0 >= 0xE0 && i + 2 < length && c1 >= 0x80 && c2 >= 0x80) {
            unit(((c0 & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F));
            i += 3;
        } else if (c0 >= 0xC0 && i + 1 < length && c1 >= 0x80) {
            unit(((c0 & 0x1F) << 6) | (c1 & 0x3F));
            i += 2;
        } else if (c0 < 0x80) {
            unit(c0);
            i += 1;
        } else {
            break;
        }
    }
    *units = quint64(out.size() / 2);
    return out;
}

// libplist hands out a date only as whole seconds and microseconds, which loses bits
// of the stored double; its own writer gives the exact eight bytes.
quint64 dateBits(plist_t node)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    // A lone node makes a whole file whose first object follows the 8-byte header, so the marker
    // is at byte 8 and the double at 9 to 16. If that shape is not found, the bits stay 0.
    plist_to_bin(node, &bytes, &length);
    quint64 bits = 0;
    constexpr uint32_t headerSize = 8;
    if (bytes && length >= headerSize + 9 && static_cast<unsigned char>(bytes[headerSize]) == DateMarker)
        bits = qFromBigEndian<quint64>(bytes + headerSize + 1);
    plist_to_bin_free(bytes);
    return bits;
}

// Reals are joined by bit pattern, not by ==, so 0.0 and -0.0 stay apart and a NaN can match
// itself.
quint64 realBits(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// 24 bytes an object: an archive of a large document holds millions.
struct Object {
    plist_t node = nullptr;
    // Scalars: the value or its bits; keys: the index of their text (libplist gives no
    // pointer to it); containers: the first of their references in the flat list.
    quint64 value = 0;
    quint32 refCount = 0; // an array's items; twice a dictionary's pairs
    plist_type type = PLIST_NONE;
};

class Writer {
public:
    QByteArray write(plist_t root)
    {
        visit(root);
        return serialized();
    }

private:
    // An object's index here is the number that references carry and its place in the offset
    // table, so nothing may be reordered or removed once added.
    std::vector<Object> objects_;
    std::vector<QByteArray> keyTexts_;
    quint64 payloadBytes_ = 0; // of text and data, to size the output once
    std::vector<quint64> refs_;    // per container: keys then values for dictionaries
    // A stack shared by the open containers: each one's children lie above its start mark, and
    // finishContainer() cuts them off again.
    std::vector<quint64> pending_; // children of the containers being visited
    QHash<QByteArray, quint64> strings_;
    // Separate from strings_, so a key and a string value with the same text become two objects.
    QHash<QByteArray, quint64> keys_;
    // One table for each scalar type, since true, the integer 1 and the UID 1 have the same value
    // but must not share an object.
    QHash<quint64, quint64> scalars_[5];

    quint64 addObject(Object object)
    {
        objects_.push_back(std::move(object));
        return quint64(objects_.size() - 1);
    }

    // Scalars equal by type and value share one object, as libplist's table has it.
    quint64 uniqued(QHash<quint64, quint64>& table, plist_t node, plist_type type, quint64 value)
    {
        const auto it = table.constFind(value);
        if (it != table.cend())
            return it.value();
        const quint64 index = addObject({node, value, 0, type});
        table.insert(value, index);
        return index;
    }

    // Takes over key and frees it on both paths. The lookup only borrows its bytes; a new key is
    // copied before the free.
    quint64 visitKey(char* key)
    {
        // Most keys recur: look them up in place and copy only a new one.
        const auto it = keys_.constFind(QByteArray::fromRawData(key, qstrlen(key)));
        if (it != keys_.cend()) {
            std::free(key);
            return it.value();
        }
        QByteArray text(key);
        std::free(key);
        const quint64 index = addObject({nullptr, quint64(keyTexts_.size()), 0, PLIST_KEY});
        payloadBytes_ += quint64(text.size());
        keyTexts_.push_back(text);
        keys_.insert(text, index);
        return index;
    }

    quint64 visitString(plist_t node)
    {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        // Points into the tree, which outlives the writer.
        const QByteArray key = QByteArray::fromRawData(text ? text : "", text ? qsizetype(length) : 0);
        const auto it = strings_.constFind(key);
        if (it != strings_.cend())
            return it.value();
        const quint64 index = addObject({node, 0, 0, PLIST_STRING});
        payloadBytes_ += quint64(key.size());
        strings_.insert(key, index);
        return index;
    }

    quint64 visitArray(plist_t node)
    {
        // The container takes its number before its children, which makes the root object 0, as
        // the trailer states.
        const quint64 index = addObject({node, 0, 0, PLIST_ARRAY});
        const size_t start = pending_.size();
        plist_array_iter iter = nullptr;
        plist_array_new_iter(node, &iter);
        for (plist_t item = nullptr;;) {
            plist_array_next_item(node, iter, &item);
            if (!item)
                break;
            // visit() may push and cut on pending_ for nested containers but leaves its size as
            // found, so pushing after it returns keeps this container's children together.
            const quint64 ref = visit(item);
            pending_.push_back(ref);
        }
        std::free(iter);
        finishContainer(index, start, false);
        return index;
    }

    quint64 visitDictionary(plist_t node)
    {
        const quint64 index = addObject({node, 0, 0, PLIST_DICT});
        const size_t start = pending_.size();
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!value) {
                std::free(key);
                break;
            }
            const quint64 keyRef = visitKey(key);
            pending_.push_back(keyRef);
            const quint64 valueRef = visit(value);
            pending_.push_back(valueRef);
        }
        std::free(iter);
        finishContainer(index, start, true);
        return index;
    }

    // Moves the container's child references from the pending stack to the flat list,
    // a dictionary's keys before its values.
    void finishContainer(quint64 index, size_t start, bool pairs)
    {
        Object& object = objects_[index];
        object.value = quint64(refs_.size());
        object.refCount = quint32(pending_.size() - start);
        // Pairs lie as k1 v1 k2 v2 and are stored as k1 k2 v1 v2; refCount counts all 4, so the
        // dictionary's written count is half of it.
        if (pairs) {
            for (size_t i = start; i < pending_.size(); i += 2)
                refs_.push_back(pending_[i]);
            for (size_t i = start + 1; i < pending_.size(); i += 2)
                refs_.push_back(pending_[i]);
        } else {
            refs_.insert(refs_.end(), pending_.begin() + qsizetype(start), pending_.end());
        }
        pending_.resize(start);
    }

    quint64 visit(plist_t node)
    {
        const plist_type type = plist_get_node_type(node);
        switch (type) {
        case PLIST_BOOLEAN: {
            uint8_t value = 0;
            plist_get_bool_val(node, &value);
            return uniqued(scalars_[0], node, type, value);
        }
        case PLIST_UINT: {
            uint64_t value = 0;
            plist_get_uint_val(node, &value);
            return uniqued(scalars_[1], node, type, value);
        }
        case PLIST_REAL: {
            double value = 0;
            plist_get_real_val(node, &value);
            return uniqued(scalars_[2], node, type, realBits(value));
        }
        case PLIST_DATE:
            return uniqued(scalars_[3], node, type, dateBits(node));
        case PLIST_UID: {
            uint64_t value = 0;
            plist_get_uid_val(node, &value);
            return uniqued(scalars_[4], node, type, value);
        }
        case PLIST_STRING:
            return visitString(node);
        case PLIST_ARRAY:
            return visitArray(node);
        case PLIST_DICT:
            return visitDictionary(node);
        case PLIST_DATA: {
            uint64_t length = 0;
            plist_get_data_ptr(node, &length);
            payloadBytes_ += length;
            // Never joined: see the header.
            return addObject({node, 0, 0, type});
        }
        default:
            return addObject({node, 0, 0, type});
        }
    }

    static void appendCountedMarker(QByteArray& out, quint8 marker, quint64 count)
    {
        // 0x0F in the low bits announces a separate count, so 15 itself needs the long form: 14
        // ASCII characters start 5E, 20 start 5F 10 14.
        out.append(char(marker | (count < 15 ? count : 0x0F)));
        if (count >= 15)
            appendInteger(out, count);
    }

    static void appendInteger(QByteArray& out, quint64 value)
    {
        // 300 needs two bytes, so it is written 11 01 2C.
        const int size = integerBytesNeeded(value);
        out.append(char(IntegerMarker | log2OfSize(size)));
        appendBigEndian(out, value, size);
    }

    static void appendUid(QByteArray& out, quint64 value)
    {
        // A UID is cut to its low 32 bits, and its marker stores the width less one: 300 is
        // written 81 01 2C.
        value = quint32(value);
        const int size = integerBytesNeeded(value);
        out.append(char(UidMarker | (size - 1)));
        appendBigEndian(out, value, size);
    }

    static void appendReal(QByteArray& out, quint64 bits)
    {
        double value;
        std::memcpy(&value, &bits, sizeof value);
        const float single = float(value);
        // Four bytes are used when nothing is lost: 0.5 survives the trip through float, 0.1 does
        // not and takes eight. A NaN never equals itself and also takes eight.
        if (double(single) == value) {
            quint32 singleBits;
            std::memcpy(&singleBits, &single, sizeof singleBits);
            out.append(char(RealMarker | 2));
            appendBigEndian(out, singleBits, 4);
        } else {
            out.append(char(RealMarker | 3));
            appendBigEndian(out, bits, 8);
        }
    }

    static void appendText(QByteArray& out, const char* text, qsizetype length)
    {
        if (isAscii(text, length)) {
            appendCountedMarker(out, AsciiMarker, quint64(length));
            out.append(text, length);
            return;
        }
        quint64 units = 0;
        const QByteArray utf16 = utf16BigEndian(text, length, &units);
        // The count is in UTF-16 units, not bytes: the two UTF-8 bytes C3 A9 become one unit and
        // are written 61 00 E9.
        appendCountedMarker(out, Utf16Marker, units);
        out.append(utf16);
    }

    void appendRefs(QByteArray& out, const Object& object, int refSize) const
    {
        for (quint64 i = 0; i < object.refCount; ++i)
            appendBigEndian(out, refs_[object.value + i], refSize);
    }

    void appendObject(QByteArray& out, const Object& object, int refSize) const
    {
        switch (object.type) {
        case PLIST_BOOLEAN:
            out.append(char(object.value ? TrueMarker : FalseMarker));
            break;
        case PLIST_UINT:
            appendInteger(out, object.value);
            break;
        case PLIST_REAL:
            appendReal(out, object.value);
            break;
        case PLIST_DATE:
            out.append(char(DateMarker));
            appendBigEndian(out, object.value, 8);
            break;
        case PLIST_UID:
            appendUid(out, object.value);
            break;
        case PLIST_KEY:
            appendText(out, keyTexts_[object.value].constData(), keyTexts_[object.value].size());
            break;
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* text = plist_get_string_ptr(object.node, &length);
            appendText(out, text ? text : "", text ? qsizetype(length) : 0);
            break;
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* bytes = plist_get_data_ptr(object.node, &length);
            appendCountedMarker(out, DataMarker, length);
            if (bytes)
                out.append(bytes, qsizetype(length));
            break;
        }
        case PLIST_ARRAY:
            appendCountedMarker(out, ArrayMarker, object.refCount);
            appendRefs(out, object, refSize);
            break;
        case PLIST_DICT:
            appendCountedMarker(out, DictionaryMarker, object.refCount / 2);
            appendRefs(out, object, refSize);
            break;
        default:
            break;
        }
    }

    QByteArray serialized() const
    {
        const quint64 count = quint64(objects_.size());
        // Taken from the count, one more than the highest number, so 256 objects already use
        // two-byte references.
        const int refSize = bytesNeeded(count);
        QByteArray out;
        // An object's marker and number take at most 9 bytes, its offset 4 below 4 GiB; text
        // past ASCII or long counts may still grow the buffer once.
        out.reserve(qsizetype(8 + count * 13 + payloadBytes_ + refs_.size() * size_t(refSize) + 32));
        out.append("bplist00", 8);
        std::vector<quint64> offsets;
        offsets.reserve(objects_.size());
        for (const Object& object : objects_) {
            // Noted before the object is written, so entry i is where object i's marker lands.
            offsets.push_back(quint64(out.size()));
            appendObject(out, object, refSize);
        }
        const quint64 tableOffset = quint64(out.size());
        // The table lies behind every object, so a width that holds its offset holds each entry.
        const int offsetSize = bytesNeeded(tableOffset);
        for (quint64 offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        // The trailer is 6 zero bytes, two widths and three 8-byte numbers, 32 bytes in all, and
        // has to end the file because readers find it from the end.
        out.append(6, '\0');
        out.append(char(offsetSize));
        out.append(char(refSize));
        appendBigEndian(out, count, 8);
        appendBigEndian(out, 0, 8); // the root is the first object
        appendBigEndian(out, tableOffset, 8);
        return out;
    }
};

} // namespace

QByteArray QBBinaryPropertyListWriter::data(plist_t root)
{
    // A null root gives an empty array, not an empty property list.
    if (!root)
        return {};
    return Writer().write(root);
}
