/*
 * Validates the raw bytes of a binary property list without building any values from it. The
 * trailer is checked first because the offset table is located from it, and the offsets next
 * because the text scan and the walk reach the data through them. A depth-first walk from the top
 * object then looks for cycles, excessive depth and excessive size. The first problem found ends
 * the check with false and, if the caller gave a string for it, a short phrase naming the problem.
 */
#include "platform/QBKeyedArchiverSupport.h"

#include <vector>

namespace QBKeyedArchiveFormat {

namespace {

// Bounds-checked access to borrowed bytes, so the byte array must outlive it. Code that indexes
// data directly has to prove the range itself.
struct Reader {
    const uchar* data;
    quint64 size;

    bool read(quint64 offset, int width, quint64& out) const
    {
        // Comparing the width with what is left avoids adding to an offset that may be close to
        // the 64-bit limit. With size 100, offset 98 and width 4, 4 > 2 refuses the read.
        if (width < 1 || width > 8 || offset > size || quint64(width) > size - offset)
            return false;
        // Numbers are stored with the highest byte first: bytes 01 02 become (1 << 8) | 2 = 258.
        out = 0;
        for (int i = 0; i < width; ++i)
            out = (out << 8) | data[offset + i];
        return true;
    }
};

} // namespace

bool checkBinaryPropertyList(const QByteArray& bytes, int maxDepth, quint64 maxNodes, QString* problem)
{
    const auto failure = [problem](const char* what) {
        if (problem)
            *problem = QString::fromLatin1(what);
        return false;
    };
    const Reader r{reinterpret_cast<const uchar*>(bytes.constData()), quint64(bytes.size())};
    if (r.size < 8 + 32 || !bytes.startsWith("bplist0"))
        return failure("it is not a binary property list");

    // The size test above guarantees at least 40 bytes, so this cannot wrap, and the three 8-byte
    // reads below, which end exactly at the file's end, cannot fail.
    const quint64 trailer = r.size - 32;
    const int offsetSize = r.data[trailer + 6];
    const int refSize = r.data[trailer + 7];
    quint64 count = 0, top = 0, tableOffset = 0;
    r.read(trailer + 8, 8, count);
    r.read(trailer + 16, 8, top);
    r.read(trailer + 24, 8, tableOffset);
    // The width is tested before it divides. Dividing the space instead of multiplying the count
    // avoids overflow and also bounds the vector allocated next: a trailer at 100, a table at 80
    // and 2-byte offsets allow at most 10 objects.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 || top >= count
        || tableOffset < 8 || tableOffset > trailer || count > (trailer - tableOffset) / quint64(offsetSize))
        return failure("its trailer is inconsistent");

    std::vector<quint64> offsets(count);
    for (quint64 i = 0; i < count; ++i) {
        // Once an offset passes, its marker byte can be read without another bounds test.
        if (!r.read(tableOffset + i * quint64(offsetSize), offsetSize, offsets[i]) || offsets[i] < 8
            || offsets[i] >= tableOffset)
            return failure("an object lies outside the file");
    }

    // Texts: within the file and without NUL characters (the property-list library
    // stops the program on a text whose length disagrees with its C string).
    for (quint64 i = 0; i < count; ++i) {
        const quint64 at = offsets[i];
        const uchar marker = r.data[at];
        const int type = marker >> 4;
        if (type != 0x5 && type != 0x6)
            continue;
        quint64 length = marker & 0x0F;
        quint64 pos = at + 1;
        // A low nibble of 15 means the length follows as an integer object: 5F 10 20 is a text of
        // 0x20 = 32 bytes that starts three bytes after its marker.
        if (length == 0x0F) {
            if (pos >= tableOffset || (r.data[pos] >> 4) != 0x1)
                return failure("a text's length is malformed");
            // The nibble can give widths up to 32768; read() refuses those above 8.
            const int width = 1 << (r.data[pos] & 0x0F);
            if (!r.read(pos + 1, width, length))
                return failure("a text's length is malformed");
            pos += 1 + quint64(width);
        }
        const quint64 unit = type == 0x6 ? 2 : 1;
        // The length's own bytes were checked against the file's end, not the table's start, so
        // pos is compared first to keep the subtraction from wrapping.
        if (pos > tableOffset || length > (tableOffset - pos) / unit)
            return failure("a text lies outside the file");
        for (quint64 k = 0; k < length; ++k) {
            // A two-byte unit is NUL only if both bytes are zero; the letter A is 00 41 and
            // passes.
            const bool zero = unit == 1 ? r.data[pos + k] == 0 : (r.data[pos + 2 * k] == 0 && r.data[pos + 2 * k + 1] == 0);
            if (zero)
                return failure("a text holds a NUL character");
        }
    }

    // Children of a container: (first reference offset, number of references).
    const auto children = [&](quint64 index, quint64& first, quint64& n) -> bool {
        const quint64 at = offsets[index];
        const uchar marker = r.data[at];
        const int type = marker >> 4;
        n = 0;
        first = 0;
        if (type != 0xA && type != 0xC && type != 0xD)
            return true;
        quint64 length = marker & 0x0F;
        quint64 pos = at + 1;
        if (length == 0x0F) {
            if (pos >= r.size || (r.data[pos] >> 4) != 0x1)
                return false;
            const int width = 1 << (r.data[pos] & 0x0F);
            if (!r.read(pos + 1, width, length))
                return false;
            pos += 1 + quint64(width);
        }
        // A dictionary holds its key references followed by as many value references, so 3 entries
        // give 6.
        n = type == 0xD ? length * 2 : length;
        if (length > r.size || n > (tableOffset - pos) / quint64(refSize))
            return false;
        first = pos;
        return true;
    };

    // Iterative depth-first walk: colour 1 while on the path, 2 when done; sizes memoised.
    std::vector<quint8> colour(count, 0);
    // Node total of each object's expanded subtree, itself included; it is final once the colour
    // is 2.
    std::vector<quint64> nodes(count, 0);
    struct Frame {
        quint64 index, first, n, next;
    };
    std::vector<Frame> stack;
    const auto push = [&](quint64 index) -> bool {
        quint64 first = 0, n = 0;
        if (!children(index, first, n))
            return false;
        colour[index] = 1;
        nodes[index] = 1;
        stack.push_back({index, first, n, 0});
        return true;
    };
    if (!push(top))
        return failure("a container's references lie outside the file");
    while (!stack.empty()) {
        if (stack.size() > size_t(maxDepth))
            return failure("it is nested too deeply");
        Frame& f = stack.back();
        // A leaf has no references, so it finishes on the turn after it was pushed. Its index is
        // used before pop_back(), which ends the life of f.
        if (f.next == f.n) {
            colour[f.index] = 2;
            const quint64 done = nodes[f.index];
            stack.pop_back();
            if (!stack.empty()) {
                quint64& parent = nodes[stack.back().index];
                parent += done;
                if (parent > maxNodes)
                    return failure("it expands to too many values");
            }
            continue;
        }
        quint64 child = 0;
        r.read(f.first + f.next * quint64(refSize), refSize, child);
        ++f.next;
        if (child >= count)
            return failure("a reference points outside the object table");
        if (colour[child] == 1)
            return failure("a container contains itself");
        // A finished child adds its stored total without a second walk. Three arrays, each naming
        // the next twice and the last naming one text twice, total 15, 7 and 3.
        if (colour[child] == 2) {
            quint64& parent = nodes[f.index];
            parent += nodes[child];
            if (parent > maxNodes)
                return failure("it expands to too many values");
            continue;
        }
        // push() may reallocate the stack and leave f dangling, so f must not be used after it.
        if (!push(child))
            return failure("a container's references lie outside the file");
    }
    return true;
}

} // namespace QBKeyedArchiveFormat
