/*
 * Builds libplist trees in memory and turns them into binary property-list bytes. The fixed
 * builders are gathered in one table of named factories, while a seeded generator supplies random
 * trees up to a given depth. Children pass into the ownership of the container they are added to,
 * so a caller holds just the root and frees it once, either itself or through
 * libplistBytesOfOwnedTree.
 */
#pragma once

// libplist trees of the shapes the binary property-list tests compare with libplist:
// every encoding bound the format has, and random trees over small value pools.
#include <plist/plist.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace QBPropertyListShapes {

// What libplist writes for the tree; the tree stays the caller's.
inline QByteArray libplistBytes(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // QByteArray copies the buffer here, which is why libplist's own allocation can be released on
    // the next line. The length is passed explicitly because the binary format contains zero
    // bytes.
    QByteArray out(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return out;
}

// The same, freeing the tree.
inline QByteArray libplistBytesOfOwnedTree(plist_t root)
{
    QByteArray out = libplistBytes(root);
    plist_free(root);
    return out;
}

// Takes ownership of the items: freeing the returned array frees them too, so a node must not be
// given to two containers.
inline plist_t arrayOf(std::initializer_list<plist_t> items)
{
    plist_t array = plist_new_array();
    for (plist_t item : items)
        plist_array_append_item(array, item);
    return array;
}

inline plist_t arrayOfCount(int count, const std::function<plist_t(int)>& item)
{
    plist_t array = plist_new_array();
    for (int i = 0; i < count; ++i)
        plist_array_append_item(array, item(i));
    return array;
}

// The constructor is a parameter so that one list of values can be written both as integers and as
// UIDs, which the format encodes differently.
inline plist_t integers(std::initializer_list<quint64> values, plist_t (*make)(uint64_t))
{
    plist_t array = plist_new_array();
    for (quint64 value : values)
        plist_array_append_item(array, make(value));
    return array;
}

// Values sit on both sides of the one-, two-, four- and eight-byte limits, such as 255 and 256 or
// 0xFFFFFFFF and 0x100000000. The signed 64-bit maximum is followed by its successor, 2^63, which
// only fits unsigned. quint64(-1000) wraps to 2^64 - 1000, so it also lies in that upper half.
inline const std::initializer_list<quint64> integerBoundaries = {
    0, 1, 14, 15, 254, 255, 256, 65534, 65535, 65536, 0xFFFFFFFEull, 0xFFFFFFFFull, 0x100000000ull,
    quint64(std::numeric_limits<qint64>::max()), quint64(std::numeric_limits<qint64>::max()) + 1,
    std::numeric_limits<quint64>::max(), quint64(-1000)};

// Mixes values a float holds exactly, such as 0.5, with values that need a double, such as 0.1.
// The last two look alike but differ: 0.2f widened to double keeps the float's rounding, so it is
// not equal to 0.2. Signed zeros, infinities, NaN and the smallest subnormal are included too.
inline plist_t reals()
{
    const double values[] = {0.0, -0.0, 0.5, 0.1, 3.0, -12.5, 100.25, 1e300, -1e300, 1e-300, 5e-324,
                             double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::min()),
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 0.2f, 0.2};
    plist_t array = plist_new_array();
    for (double value : values)
        plist_array_append_item(array, plist_new_real(value));
    return array;
}

// Arguments are seconds and microseconds, and the microseconds always count forward: -1 with
// 999000 is -0.001 seconds. The date (100, 250000) occurs twice to give the writer an equal pair.
inline plist_t dates()
{
    return arrayOf({plist_new_date(0, 0), plist_new_date(100, 250000), plist_new_date(-1, 999000),
                    plist_new_date(631152000, 123456), plist_new_date(-978307200, 0), plist_new_date(100, 250000),
                    plist_new_date(2147483647, 999999)});
}

inline plist_t texts()
{
    // Lengths 14, 15 and 16 surround the point where a length no longer fits in the marker byte.
    // The emoji needs two UTF-16 units, and three entries are malformed UTF-8. "ab\xff" and "cd"
    // are separate literals because the hex escape would otherwise swallow the c and d as further
    // digits. The last two entries repeat earlier ones.
    const char* values[] = {"", "a", "abcdefghijklmn", "abcdefghijklmno", "abcdefghijklmnop", "\xc3\xa9",
                            "caf\xc3\xa9 cr\xc3\xa8me", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80 grin",
                            "\xe2\x82\xac 15 characters!", "ab\xff" "cd", "trail\xc3", "\xe6\x97", "\x7f",
                            "a", "abcdefghijklmno"};
    plist_t array = plist_new_array();
    for (const char* value : values)
        plist_array_append_item(array, plist_new_string(value));
    // 300 characters need a two-byte length and 70000 a four-byte one. The temporary std::string
    // lives until the statement ends, long enough for libplist to copy the text.
    plist_array_append_item(array, plist_new_string(std::string(300, 'x').c_str()));
    plist_array_append_item(array, plist_new_string(std::string(70000, 'y').c_str()));
    return array;
}

inline plist_t blobs()
{
    // Sizes are given explicitly, since the last block starts with a zero byte and would count as
    // empty if measured as a C string.
    return arrayOf({plist_new_data("", 0), plist_new_data("abcdefghijklmn", 14), plist_new_data("abcdefghijklmno", 15),
                    plist_new_data(std::string(300, 'z').c_str(), 300), plist_new_data("\0\1\2", 3)});
}

// Uses "name" and "other" both as keys and as values, in two dictionaries, so a writer that shares
// equal strings has to do so across these roles. The "ones" array does the opposite: integer, UID
// and real 1 are equal in number but differ in type, and only the two integers are the same
// object.
inline plist_t keysAndStringsOfOneText()
{
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "name", plist_new_string("name"));
    plist_dict_set_item(dict, "other", plist_new_string("name"));
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "name", plist_new_string("other"));
    plist_dict_set_item(inner, "flag", plist_new_bool(true));
    plist_dict_set_item(inner, "n\xc3\xa4me", plist_new_uint(1));
    plist_dict_set_item(dict, "inner", inner);
    plist_dict_set_item(dict, "flags", arrayOf({plist_new_bool(true), plist_new_bool(false), plist_new_bool(true)}));
    plist_dict_set_item(dict, "ones", arrayOf({plist_new_uint(1), plist_new_uid(1), plist_new_real(1), plist_new_uint(1)}));
    return dict;
}

inline plist_t wideDictionary(int pairs)
{
    plist_t dict = plist_new_dict();
    // Keys are all distinct but values repeat every seven pairs, so 300 pairs carry 300 different
    // keys and just 7 different numbers.
    for (int i = 0; i < pairs; ++i)
        plist_dict_set_item(dict, ("key" + std::to_string(i)).c_str(), plist_new_uint(quint64(i % 7)));
    return dict;
}

// Wraps the leaf from the inside out, alternating dictionary and array. Depth 2 gives an array
// holding a dictionary whose "child" is the leaf; depth 0 gives the bare string.
inline plist_t nested(int depth)
{
    plist_t node = plist_new_string("leaf");
    for (int i = 0; i < depth; ++i) {
        plist_t outer = i % 2 ? plist_new_array() : plist_new_dict();
        if (i % 2)
            plist_array_append_item(outer, node);
        else
            plist_dict_set_item(outer, "child", node);
        node = outer;
    }
    return node;
}

// The shape the keyed archiver writes: $objects with class descriptions and UIDs.
inline plist_t keyedArchiveShape(int count)
{
    // UIDs are positions in this array, so the append order matters: 0 is "$null", 1 the class
    // description, and item i sits at 2 + 2i with its name string right after it. That is why
    // "$class" is 1 and the root is 2.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "$classname", plist_new_string("Item"));
    plist_dict_set_item(description, "$classes", arrayOf({plist_new_string("Item"), plist_new_string("NSObject")}));
    plist_array_append_item(objects, description);
    for (int i = 0; i < count; ++i) {
        plist_t object = plist_new_dict();
        plist_dict_set_item(object, "$class", plist_new_uid(1));
        plist_dict_set_item(object, "amount", plist_new_real(i * 0.25));
        plist_dict_set_item(object, "index", plist_new_uint(quint64(i)));
        // Stays inside the array for any count: with 400 items the largest UID is 402, while the
        // array has 802 entries.
        plist_dict_set_item(object, "next", plist_new_uid(quint64(i + 3)));
        plist_array_append_item(objects, object);
        plist_array_append_item(objects, plist_new_string(("name " + std::to_string(i % 50)).c_str()));
    }
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(2));
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(root, "$version", plist_new_uint(100000));
    plist_dict_set_item(root, "$top", top);
    plist_dict_set_item(root, "$objects", objects);
    return root;
}

// Holds a factory instead of a tree, so listing the shapes allocates no nodes and each call yields
// a fresh tree that the caller must free.
struct Shape {
    const char* name;
    std::function<plist_t()> make;
};

inline std::vector<Shape> shapes()
{
    // Object counts include the array itself: 253 different integers plus their array make 254
    // objects. 3000 integers push references past one byte and 70000 past two, while "repeated
    // values" has 500 items but only three different numbers.
    return {
        {"empty dictionary", [] { return plist_new_dict(); }},
        {"empty array", [] { return plist_new_array(); }},
        {"lone scalar", [] { return plist_new_uint(300); }},
        {"lone string", [] { return plist_new_string("top"); }},
        {"integers", [] { return integers(integerBoundaries, plist_new_uint); }},
        {"uids", [] { return integers(integerBoundaries, plist_new_uid); }},
        {"reals", reals},
        {"dates", dates},
        {"texts", texts},
        {"data", blobs},
        {"keys and strings", keysAndStringsOfOneText},
        {"14 items", [] { return arrayOfCount(14, [](int i) { return plist_new_uint(quint64(i)); }); }},
        {"15 items", [] { return arrayOfCount(15, [](int i) { return plist_new_uint(quint64(i)); }); }},
        {"254 objects", [] { return arrayOfCount(253, [](int i) { return plist_new_uint(quint64(i)); }); }},
        {"255 objects", [] { return arrayOfCount(254, [](int i) { return plist_new_uint(quint64(i)); }); }},
        {"256 objects", [] { return arrayOfCount(255, [](int i) { return plist_new_uint(quint64(i)); }); }},
        {"two-byte references", [] { return arrayOfCount(3000, [](int i) { return plist_new_uint(quint64(i)); }); }},
        {"three-byte references and offsets",
         [] { return arrayOfCount(70000, [](int i) { return plist_new_uint(quint64(i)); }); }},
        {"repeated values", [] { return arrayOfCount(500, [](int i) { return plist_new_uint(quint64(i % 3)); }); }},
        {"15 pairs", [] { return wideDictionary(15); }},
        {"300 pairs", [] { return wideDictionary(300); }},
        {"deep nesting", [] { return nested(200); }},
        {"keyed archive", [] { return keyedArchiveShape(400); }},
    };
}

// Random trees over small value pools, so equal strings, keys and numbers recur at
// every depth. Data blocks stay distinct: libplist joins equal ones only by chance.
class RandomTree {
public:
    // The seed fixes the random sequence, so a failing tree can be built again from its seed.
    explicit RandomTree(quint32 seed) : random_(seed) {}

    plist_t make(int depth)
    {
        // Kinds 0 to 6 are scalars and 7 to 9 containers. At depth 0 only scalars can be drawn,
        // and each container passes on depth - 1, which is what ends the recursion.
        const int kind = int(random_.bounded(depth > 0 ? 10 : 7));
        switch (kind) {
        case 0: return plist_new_bool(random_.bounded(2) == 1);
        case 1: return plist_new_uint(pick({0, 1, 255, 256, 70000, 0x1FFFFFFFFull, quint64(-5)}));
        case 2: return plist_new_real(pickReal());
        case 3: return plist_new_uid(pick({0, 1, 200, 300, 0x10000, 0x100000002ull}));
        case 4: return plist_new_string(pickText());
        case 5: return plist_new_date(int32_t(random_.bounded(-1000, 1000)), int32_t(random_.bounded(0, 1000000)));
        case 6: {
            // The running number makes each block unique even when the padding length repeats: the
            // third block with two padding bytes is "3dd". The digits end at the first d, so no
            // two blocks can coincide.
            const QByteArray bytes = QByteArray::number(++blobs_) + QByteArray(int(random_.bounded(20)), 'd');
            return plist_new_data(bytes.constData(), quint64(bytes.size()));
        }
        case 7:
        case 8: {
            plist_t dict = plist_new_dict();
            // Zero to 19 pairs, so empty dictionaries occur as well as counts around 15. Keys come
            // from a pool of nine texts and setting an existing key replaces its value, so the
            // finished dictionary has at most nine entries.
            const int pairs = int(random_.bounded(20));
            for (int i = 0; i < pairs; ++i)
                plist_dict_set_item(dict, pickText(), make(depth - 1));
            return dict;
        }
        default: {
            plist_t array = plist_new_array();
            const int items = int(random_.bounded(20));
            for (int i = 0; i < items; ++i)
                plist_array_append_item(array, make(depth - 1));
            return array;
        }
        }
    }

private:
    QRandomGenerator random_;
    // Counts on across calls of make, keeping blocks distinct between trees from the same
    // generator.
    int blobs_ = 0;

    // The list must not be empty, because an element is read unconditionally. It is returned by
    // value, as the list's storage ends with the caller's expression.
    quint64 pick(std::initializer_list<quint64> values)
    {
        return *(values.begin() + random_.bounded(int(values.size())));
    }

    double pickReal()
    {
        // 0.5 and -2.75 fit a float exactly, 0.1 does not, 1e40 exceeds the float range and 1e-310
        // is subnormal even as a double.
        const double values[] = {0.5, 0.1, -2.75, 1e-310, 1e40, std::nan(""), 12345.678};
        return values[random_.bounded(int(std::size(values)))];
    }

    // Serves both keys and string values, so the same text can turn up in either role. The pointer
    // refers to a literal and must not be freed.
    const char* pickText()
    {
        static const char* values[] = {"a", "b", "name", "$class", "caf\xc3\xa9", "\xe2\x82\xac",
                                       "sixteen chars!!!", "\xf0\x9f\x8d\x95 pizza", ""};
        return values[random_.bounded(int(std::size(values)))];
    }
};

} // namespace QBPropertyListShapes
