/*
 * Feeds the same bytes to libplist and to the reader, turns both results into one text form and
 * compares the texts. The two dump overloads are the hinge: one walks a plist_t tree, the other a
 * reader's objects by index, and they must keep the same prefixes, separators and order.
 * libplistReading and ourReading wrap them and give nothing on refusal. Inputs are trees written
 * out, single objects wrapped by listOf, whole files put together by plistOf, and files with
 * random damage. The last three tests leave libplist out and check refusal messages, lookup by key
 * and date conversion.
 */
#include "platform/QBBinaryPropertyListReader.h"

#include "QBPropertyListShapes.h"
#include "platform/QBBinaryPropertyListWriter.h"
#include "platform/QBKeyedArchiverSupport.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QRandomGenerator>

#include <climits>
#include <cstring>

// The reader replaces libplist's plist_from_bin under the keyed unarchiver, so what
// libplist reads it must read alike: each case compares the two readings as texts.
using namespace QBPropertyListShapes;
using Reader = QBBinaryPropertyListReader;

namespace {

// Gives the bit pattern instead of decimal digits, so two readings agree only if the doubles are
// identical: 0.0 gives 0, but -0.0 gives 9223372036854775808. NaNs are folded into one word, since
// their payload bits may differ.
std::string realText(double value)
{
    if (std::isnan(value))
        return "nan";
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return std::to_string(bits);
}

// libplist hands a date out as whole seconds and microseconds, truncated the way the
// processor truncates (out of range: the lowest integer).
std::string dateText(double seconds)
{
    // Converting a double outside the target range is undefined in C++, so the range is tested
    // first. NaN fails the comparison too and ends as INT_MIN.
    const auto truncated32 = [](double x) { return std::fabs(x) < 2147483648.0 ? qint32(x) : INT_MIN; };
    const double whole = std::fabs(seconds) < 9.2e18 ? double(qint64(seconds)) : double(LLONG_MIN);
    // The microseconds carry no sign: -100.125 has the whole part -100, leaves 0.125 and gives
    // -100s125000.
    return std::to_string(truncated32(seconds)) + "s" + std::to_string(truncated32(std::fabs(seconds - whole) * 1e6));
}

// libplist hands texts out as it found their bytes; the program reads them as UTF-8.
std::string utf8(const char* text)
{
    // QString::fromUtf8 puts U+FFFD in place of malformed sequences, so bad bytes are compared in
    // the form the program would see.
    return QString::fromUtf8(text).toStdString();
}

// Walks the tree depth first and writes the same notation as the overload for Reader, for example
// [int 1,text a,]; a change to a prefix or separator has to be made in both. Texts, data and keys
// come as heap copies and are freed here, while items and values stay owned by the tree.
std::string dump(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b ? "true" : "false";
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return "int " + std::to_string(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return "real " + realText(v);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return "date " + std::to_string(sec) + "s" + std::to_string(usec);
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return "uid " + std::to_string(v);
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string out = "text " + utf8(text);
        std::free(text);
        return out;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        std::string out = "data " + QByteArray(bytes, qsizetype(length)).toHex().toStdString();
        std::free(bytes);
        return out;
    }
    case PLIST_ARRAY: {
        // Through an iterator: plist_array_get_item walks from the start each time.
        std::string out = "[";
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        for (plist_t item = nullptr;;) {
            plist_array_next_item(node, it, &item);
            if (!item)
                break;
            out += dump(item) + ",";
        }
        std::free(it);
        return out + "]";
    }
    case PLIST_DICT: {
        std::string out = "{";
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            // Null again in each round, because a null key is the sign that the dictionary is
            // done. Pairs come out in stored order, so a different order of keys counts as a
            // difference.
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key)
                break;
            out += utf8(key) + ":" + dump(value) + ",";
            std::free(key);
        }
        std::free(it);
        return out + "}";
    }
    default:
        return "?";
    }
}

// An object means something only together with its reader, so both travel through the recursion.
// It ends because read() refuses containers that contain themselves.
std::string dump(const Reader& reader, Reader::Object object)
{
    switch (reader.type(object)) {
    case Reader::Type::Boolean: return reader.boolean(object) ? "true" : "false";
    case Reader::Type::Integer: return "int " + std::to_string(reader.integer(object));
    case Reader::Type::Real: return "real " + realText(reader.real(object));
    case Reader::Type::Date: return "date " + dateText(reader.date(object));
    case Reader::Type::UID: return "uid " + std::to_string(reader.uid(object));
    case Reader::Type::String: return "text " + reader.string(object).toStdString();
    case Reader::Type::Data: return "data " + reader.data(object).toHex().toStdString();
    case Reader::Type::Array: {
        std::string out = "[";
        for (quint32 i = 0; i < reader.count(object); ++i)
            out += dump(reader, reader.item(object, i)) + ",";
        return out + "]";
    }
    case Reader::Type::Dictionary: {
        std::string out = "{";
        for (quint32 i = 0; i < reader.count(object); ++i)
            out += reader.string(reader.key(object, i)).toStdString() + ":" + dump(reader, reader.value(object, i)) + ",";
        return out + "}";
    }
    default: return "?";
    }
}

// libplist's reading, or nothing where it refuses; only after the structural check
// the program has always run first (libplist recurses without bound and stops the
// program on some malformed texts).
std::optional<std::string> libplistReading(const QByteArray& bytes)
{
    if (!QBKeyedArchiveFormat::checkBinaryPropertyList(bytes, 512, 1000000, nullptr))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    std::string out = dump(root);
    plist_free(root);
    return out;
}

std::optional<std::string> ourReading(const QByteArray& bytes)
{
    // The reader must live until dump has finished with its objects.
    Reader reader;
    if (!reader.read(bytes))
        return std::nullopt;
    return dump(reader, reader.root());
}

// For inputs both sides must accept. libplist is asserted first, so a failure there points at the
// input and not at the reader. ASSERT_TRUE leaves only this helper, which protects the
// dereferences below, while the calling loop goes on with the next input.
void expectSameReading(const QByteArray& bytes, const std::string& what)
{
    const std::optional<std::string> theirs = libplistReading(bytes);
    ASSERT_TRUE(theirs) << what;
    const std::optional<std::string> ours = ourReading(bytes);
    ASSERT_TRUE(ours) << what;
    EXPECT_EQ(*ours, *theirs) << what;
}

// The random trees are written by QBBinaryPropertyListWriter, so the reader also meets the
// program's own output. The seed stands in the failure message and names the tree that failed.
TEST(QBBinaryPropertyListReader, ReadsWhatLibplistReadsForEachShapeAndRandomTrees)
{
    for (const Shape& shape : shapes())
        expectSameReading(libplistBytesOfOwnedTree(shape.make()), shape.name);
    for (quint32 seed = 1; seed <= 150; ++seed) {
        RandomTree tree(seed);
        plist_t root = plist_new_array();
        for (int i = 0; i < 3; ++i)
            plist_array_append_item(root, tree.make(4));
        expectSameReading(QBBinaryPropertyListWriter::data(root), "seed " + std::to_string(seed));
        plist_free(root);
    }
}

// A list of one object after the root, one-byte references and offsets.
QByteArray listOf(const QByteArray& object, quint8 rootMarker = 0xA1)
{
    QByteArray bytes("bplist00");
    // The header takes bytes 0 to 7, so the root's marker is at 8, its one reference at 9 and the
    // object at 10; the offset table therefore holds 8 and 10. In A1 the high half means array and
    // the low half one element.
    bytes.append(char(rootMarker)).append(char(1)).append(object);
    bytes.append(char(8)).append(char(10));
    // Big-endian fields: offset size at 6, reference size at 7, object count ending at 15, root
    // index ending at 23 and left at 0, table offset ending at 31.
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 2;
    // The table is the last two bytes so far: with the object 08 the file has 13 bytes here and
    // the table starts at 11. One byte holds this offset, so the object must be short enough to
    // keep it below 256.
    trailer[31] = char(bytes.size() - 2);
    return bytes + trailer;
}

TEST(QBBinaryPropertyListReader, ReadsAndRefusesEachEncodingAsLibplistDoes)
{
    struct Case {
        const char* name;
        QByteArray object;
        // Expected of both readers, so the table also notices when libplist itself starts to
        // accept or refuse an encoding.
        bool readable;
    };
    // The first byte of an object holds its type in the high half and a size in the low half. For
    // numbers the size is a power of two: 13 is an integer of 2^3 = 8 bytes, 22 a real of 4. For a
    // UID it is one less than the byte count, so 82 has 3 bytes. For texts and data it counts
    // units, and F says that the length follows as an integer object: 5f 10 03 announces 3
    // characters. 62 d83d de00 holds two UTF-16 units that make one character, U+1F600.
    const Case cases[] = {
        {"false", QByteArray::fromHex("08"), true},
        {"true", QByteArray::fromHex("09"), true},
        {"null", QByteArray::fromHex("00"), false},
        {"fill", QByteArray::fromHex("0f"), false},
        {"1-byte integer", QByteArray::fromHex("10ff"), true},
        {"8-byte integer", QByteArray::fromHex("13fffffffffffffffe"), true},
        {"16-byte integer", QByteArray::fromHex("1401020304050607081112131415161718"), true},
        {"32-byte integer", QByteArray::fromHex("15" + QByteArray(64, '1')), false},
        {"4-byte real", QByteArray::fromHex("223fc00000"), true},
        {"2-byte real", QByteArray::fromHex("213fc0"), false},
        {"date", QByteArray::fromHex("33c059080000000000"), true},
        {"4-byte date", QByteArray::fromHex("323fc00000"), false},
        {"3-byte UID", QByteArray::fromHex("82010205"), true},
        {"4-byte UID", QByteArray::fromHex("8301020305"), true},
        {"5-byte UID", QByteArray::fromHex("840102030405"), false},
        {"ASCII text with high bytes", QByteArray::fromHex("52c3a9"), true},
        {"UTF-16 pair", QByteArray::fromHex("62d83dde00"), true},
        {"UTF-16 lone high then letter", QByteArray::fromHex("62d8000061"), true},
        {"UTF-16 letter, lone low, letter", QByteArray::fromHex("630061dc000062"), true},
        {"UTF-16 two high surrogates", QByteArray::fromHex("63d800d8000061"), true},
        {"length in 1 byte", QByteArray::fromHex("5f1003616263"), true},
        {"length in 16 bytes", QByteArray::fromHex("5f14" + QByteArray(30, '0') + "03616263"), false},
        {"length without an integer", QByteArray::fromHex("5f2003616263"), false},
        {"data with a long length", QByteArray::fromHex("4f10020102"), true},
        {"empty set", QByteArray::fromHex("c0"), true},
        {"UTF-8 text type", QByteArray::fromHex("726869"), false},
        {"type 9", QByteArray::fromHex("9101"), false},
        {"type B", QByteArray::fromHex("b101"), false},
        {"type E", QByteArray::fromHex("e101"), false},
        {"type F", QByteArray::fromHex("f101"), false},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = listOf(c.object);
        const std::optional<std::string> theirs = libplistReading(bytes);
        const std::optional<std::string> ours = ourReading(bytes);
        EXPECT_EQ(bool(theirs), c.readable) << c.name;
        EXPECT_EQ(bool(ours), c.readable) << c.name;
        if (ours && theirs) {
            EXPECT_EQ(*ours, *theirs) << c.name;
        }
    }
}

// Random bytes changed in written files: whatever libplist reads (behind the check),
// the reader reads alike; whatever the reader accepts it walks without reading outside
// the bytes (the sanitizers watch).
TEST(QBBinaryPropertyListReader, ReadsEveryDamagedFileLibplistReads)
{
    std::vector<QByteArray> files = {libplistBytesOfOwnedTree(keyedArchiveShape(6)), libplistBytesOfOwnedTree(keysAndStringsOfOneText()),
                                     libplistBytesOfOwnedTree(dates()), libplistBytesOfOwnedTree(reals()), libplistBytesOfOwnedTree(blobs())};
    for (quint32 seed = 1; seed <= 4; ++seed) {
        RandomTree tree(seed);
        files.push_back(libplistBytesOfOwnedTree(tree.make(3)));
    }
    QRandomGenerator random(7);
    int readByBoth = 0;
    for (const QByteArray& file : files) {
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = file;
            // One to three changes. Two may hit one position and a new byte may equal the old, so
            // a file can also come through intact.
            const int changes = 1 + int(random.bounded(3));
            for (int i = 0; i < changes; ++i)
                bytes[qsizetype(random.bounded(int(bytes.size())))] = char(random.bounded(256));
            // Runs before libplist's verdict is looked at, so the reader also walks files that
            // libplist or the check refuses. The comparison goes one way: the reader may accept
            // more than they do.
            const std::optional<std::string> ours = ourReading(bytes);
            const std::optional<std::string> theirs = libplistReading(bytes);
            if (!theirs)
                continue;
            ++readByBoth;
            ASSERT_TRUE(ours) << bytes.toHex().toStdString();
            EXPECT_EQ(*ours, *theirs) << bytes.toHex().toStdString();
        }
    }
    // Nine files with 400 rounds make 3600 attempts; the floor keeps the test from passing when
    // nearly all of them were skipped.
    EXPECT_GT(readByBoth, 500); // most changes hit values, which stay readable
}

// Raw objects in order, object 0 the root, one-byte references and offsets; the
// trailer's fields can be overridden.
QByteArray plistOf(const std::vector<QByteArray>& objects, int objectCount = -1, int top = 0, int referenceSize = 1)
{
    QByteArray bytes("bplist00");
    QByteArray table;
    for (const QByteArray& object : objects) {
        // Taken before the object is appended, so it is the object's start. Offsets are one byte
        // wide, so the table has to start below 256.
        table.append(char(bytes.size()));
        bytes.append(object);
    }
    const int tableOffset = int(bytes.size());
    bytes.append(table);
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = char(referenceSize);
    // A negative count means the true one, which leaves 0 free for a trailer that claims no
    // objects.
    trailer[15] = char(objectCount < 0 ? int(objects.size()) : objectCount);
    trailer[23] = char(top);
    trailer[31] = char(tableOffset);
    return bytes + trailer;
}

// List i holds object i + 1 alone, and a boolean closes the chain: depth 2 gives a1 01, a1 02, 08.
QByteArray nestedLists(int depth)
{
    std::vector<QByteArray> objects;
    for (int i = 0; i < depth; ++i)
        objects.push_back(QByteArray::fromHex("a1") + char(i + 1));
    objects.push_back(QByteArray::fromHex("08"));
    return plistOf(objects);
}

TEST(QBBinaryPropertyListReader, RefusesMalformedFilesWithAClearProblem)
{
    // 46 bytes: list at 8, text at 10, table at 12, trailer from 14. The edits below count from
    // the end: 26 back is the trailer's offset size, 33 back the table entry of object 1, and the
    // last byte the low end of the table offset.
    const QByteArray valid = plistOf({QByteArray::fromHex("a101"), QByteArray::fromHex("5161")});
    QByteArray hugeOffsetSize = valid;
    hugeOffsetSize[hugeOffsetSize.size() - 26] = char(9);
    QByteArray offsetPastTable = valid;
    offsetPastTable[offsetPastTable.size() - 33] = char(100);
    QByteArray tablePastTrailer = valid;
    tablePastTrailer[tablePastTrailer.size() - 1] = char(120);
    // Two lists that name each other twice: 2^20 values once expanded.
    std::vector<QByteArray> doubling;
    // List 0 is reached once, list 1 twice, list 2 four times, and the closing boolean 2^20 =
    // 1048576 times, from only 21 objects.
    for (int i = 0; i < 20; ++i)
        doubling.push_back(QByteArray::fromHex("a2") + char(i + 1) + char(i + 1));
    doubling.push_back(QByteArray::fromHex("08"));

    struct Case {
        const char* name;
        QByteArray bytes;
        const char* problem;
        Reader::Limits limits = {};
    };
    Reader::Limits small;
    small.maxBytes = 20;
    Reader::Limits shallow;
    shallow.maxDepth = 32;
    Reader::Limits fewValues;
    fewValues.maxExpandedValues = 100000;
    // The large counts strain the arithmetic. 2^32 elements become 0 when cut to 32 bits and would
    // look like an empty list; 0x40000000 UTF-16 units are 2^31 bytes, one more than a signed
    // 32-bit integer holds. In the rows about containment, list 0 names 1 and list 1 names 0, and
    // the dictionary names itself as its value.
    const Case cases[] = {
        {"empty", QByteArray(), "not a binary property list"},
        {"other bytes", QByteArray(64, 'x'), "not a binary property list"},
        {"truncated", valid.left(valid.size() - 5), "trailer is inconsistent"},
        {"larger than allowed", valid, "too large", small},
        {"no objects", plistOf({QByteArray::fromHex("08")}, 0), "trailer is inconsistent"},
        {"root past the table", plistOf({QByteArray::fromHex("08")}, 1, 3), "trailer is inconsistent"},
        {"offsets of 9 bytes", hugeOffsetSize, "trailer is inconsistent"},
        {"table past the trailer", tablePastTrailer, "trailer is inconsistent"},
        {"offset past the table", offsetPastTable, "outside the file"},
        {"reference past the table", plistOf({QByteArray::fromHex("a107")}), "outside the object table"},
        {"count past the end", plistOf({QByteArray::fromHex("af13ffffffffffffff0001")}), "references lie outside"},
        {"count of 2^32", plistOf({QByteArray::fromHex("af130000000100000000")}), "references lie outside"},
        {"text past the end", plistOf({QByteArray::fromHex("5f12ffffff0061")}), "lies outside the file"},
        {"UTF-16 past the end", plistOf({QByteArray::fromHex("6f1240000000")}), "lies outside the file"},
        {"list containing itself", plistOf({QByteArray::fromHex("a10100"), QByteArray::fromHex("a100")}),
         "contains itself"},
        {"dictionary containing itself", plistOf({QByteArray::fromHex("d10100"), QByteArray::fromHex("5161")}),
         "contains itself"},
        {"key that is no text", plistOf({QByteArray::fromHex("d10101"), QByteArray::fromHex("1001")}),
         "key is not a text"},
        {"nested past the limit", nestedLists(40), "nested too deeply", shallow},
        {"expanding past the limit", plistOf(doubling), "too many values", fewValues},
        {"unknown type", plistOf({QByteArray::fromHex("7161")}), "unknown type"},
    };
    for (const Case& c : cases) {
        Reader reader;
        QString problem;
        EXPECT_FALSE(reader.read(c.bytes, c.limits, &problem)) << c.name;
        EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << c.name << ": " << problem.toStdString();
        EXPECT_EQ(reader.objectCount(), 0u) << c.name;
    }
    // The deep and the doubling file pass under the default limits, so their refusals above come
    // from the tighter limits alone.
    Reader reader;
    EXPECT_TRUE(reader.read(nestedLists(40)));
    EXPECT_TRUE(reader.read(plistOf(doubling)));
}

// The root d2 01 02 03 04 has two pairs, with the key references first and the value references
// after them: keys 1 and 2, values 3 and 4. So name leads to object 3 and the UTF-16 key to object
// 4.
TEST(QBBinaryPropertyListReader, FindsValuesByKeyAndLeavesUnreachableObjectsUnread)
{
    // {"name": "a", "n\u00e4me": 2} in ASCII and UTF-16 keys, and one object nobody names.
    const QByteArray bytes = plistOf({QByteArray::fromHex("d201020304"), QByteArray::fromHex("546e616d65"),
                                      QByteArray::fromHex("64006e00e4006d0065"), QByteArray::fromHex("5161"),
                                      QByteArray::fromHex("1002"), QByteArray::fromHex("00")});
    Reader reader;
    QString problem;
    ASSERT_TRUE(reader.read(bytes, &problem)) << problem.toStdString();
    const Reader::Object root = reader.root();
    EXPECT_EQ(reader.string(*reader.value(root, "name")), QStringLiteral("a"));
    // The wanted key is UTF-8 (c3 a4) and the stored one UTF-16 (00e4), so the lookup has to match
    // characters, not stored bytes.
    EXPECT_EQ(reader.integer(*reader.value(root, QByteArrayView("n\xc3\xa4me"))), 2u);
    EXPECT_FALSE(reader.value(root, "other"));
    EXPECT_FALSE(reader.value(*reader.value(root, "name"), "name")); // not a dictionary
    // Object 5 is the null marker 00, which is refused inside a list in the encoding test above.
    // Here nothing refers to it, so the file is still read.
    EXPECT_EQ(reader.type(5), Reader::Type::Unread);
    EXPECT_EQ(reader.integer(*reader.value(root, "name")), 0u); // another type answers empty
}

// Seconds count from the start of 2001 in UTC, and a part of a millisecond goes to the earlier
// one: 100.0005 gives .000 and -0.0004 goes back to .999 of the second before. 0.3 still has to
// give 300 although its double lies slightly below 0.3.
TEST(QBBinaryPropertyListReader, DatesComeToTheMillisecond)
{
    struct Case {
        double seconds;
        const char* instant; // empty: no valid instant
    };
    const Case cases[] = {
        {0.0, "2001-01-01T00:00:00.000Z"},
        {0.3, "2001-01-01T00:00:00.300Z"},
        {100.0005, "2001-01-01T00:01:40.000Z"},
        {-100.125, "2000-12-31T23:58:19.875Z"},
        {-0.0004, "2000-12-31T23:59:59.999Z"},
        {1e12, ""},
        {std::nan(""), ""},
    };
    for (const Case& c : cases) {
        quint64 bits = 0;
        std::memcpy(&bits, &c.seconds, sizeof bits);
        QByteArray object = QByteArray::fromHex("33");
        // The format stores the double with its highest byte first, and shifting gives that order
        // on any host.
        for (int i = 7; i >= 0; --i)
            object.append(char(bits >> (8 * i)));
        Reader reader;
        ASSERT_TRUE(reader.read(plistOf({object})));
        const QDateTime instant = reader.dateTime(reader.root());
        EXPECT_EQ(instant.isValid() ? instant.toString(Qt::ISODateWithMs).toStdString() : std::string(), c.instant)
            << c.seconds;
    }
}

} // namespace
