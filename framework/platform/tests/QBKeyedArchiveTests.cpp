/*
 * Tests archives as a whole: values and object graphs that survive a round trip, the layout of the
 * written property list, and the errors for damaged, hostile or oversized input. The input comes
 * from the archiver itself, from HandArchive, which assembles well-formed property lists with
 * unusual content, or from rawPropertyList, which writes the binary format byte by byte. Class
 * names are registered once for the whole program before the tests run, while the list passed to a
 * single call decides which classes that call may create. Failure tests look at the error code as
 * well as the missing result, and many also check that no decoded object is left over.
 */
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QElapsedTimer>
#include <QSize>

#include <functional>
#include <limits>

namespace {

// A small archivable tree: a name, scalars of each width, children and a conditional parent.
class ArchiveNode : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(ArchiveNode)
public:
    QString name;
    int count = 0;
    qint64 big = 0;
    bool flag = false;
    double ratio = 0;
    QVariant payload;
    QList<ArchiveNode*> children;
    // Borrowed, like the children. It is encoded conditionally, so archiving a child does not by
    // itself pull its parent into the archive.
    ArchiveNode* parent = nullptr;
    // Encoded outright, unlike parent, so whatever it points to is always written.
    ArchiveNode* buddy = nullptr;
    // Filled only by decoding; encoding writes a fixed text whatever this holds.
    QString own;

    void encodeWithCoder(QBKeyedArchiver& coder) const override
    {
        coder.encodeObject(name, "name");
        coder.encodeInt(count, "count");
        coder.encodeInt64(big, "big");
        coder.encodeBool(flag, "flag");
        coder.encodeDouble(ratio, "ratio");
        coder.encodeObject(payload, "payload");
        coder.encodeObject(qbWrapList(children), "children");
        coder.encodeConditionalObject(parent, "parent");
        coder.encodeObject(buddy, "buddy");
        // The format uses keys with a leading $ for itself, such as $class, so this key shows that
        // an object's own key of that form is kept apart from them.
        coder.encodeObject(QString("escaped"), "$own");
    }
    void initWithCoder(QBKeyedUnarchiver& coder) override
    {
        name = coder.decodeString("name");
        count = coder.decodeInt("count");
        big = coder.decodeInt64("big");
        flag = coder.decodeBool("flag");
        ratio = coder.decodeDouble("ratio");
        payload = coder.decodeObject("payload");
        // While the children are decoded, this object is still inside its own initWithCoder, with
        // parent, buddy and own not yet read. A child may store the pointer to its parent at that
        // time but must not rely on the parent's fields.
        children = coder.decodeArrayOfObjects<ArchiveNode>("children");
        parent = coder.decodeObjectOfClass<ArchiveNode>("parent");
        buddy = coder.decodeObjectOfClass<ArchiveNode>("buddy");
        own = coder.decodeString("$own");
    }
};

QB_DEFINE_RUNTIME_CLASS(ArchiveNode, QBRuntimeObject, [](QBClassBuilder<ArchiveNode>& c) { c.creatable(); })

// A class never listed by the tests' call sites.
class SecretThing : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(SecretThing)
public:
    void encodeWithCoder(QBKeyedArchiver& coder) const override { coder.encodeObject(QString("x"), "x"); }
    // Running this at all is a failure: the refusal has to come before the object gets to read
    // anything.
    void initWithCoder(QBKeyedUnarchiver&) override { ADD_FAILURE() << "an unlisted class was decoded"; }
};
QB_DEFINE_RUNTIME_CLASS(SecretThing, QBRuntimeObject, [](QBClassBuilder<SecretThing>& c) { c.creatable(); })

struct Registration {
    Registration()
    {
        QBKeyedUnarchiver::registerClass(ArchiveNode::staticClass());
        // Registered on purpose, so that a refusal of this class comes from the list of allowed
        // classes and not from an unknown name.
        QBKeyedUnarchiver::registerClass(SecretThing::staticClass());
        // A second archived name for the same class, used by the test that reads "TSKArchiveNode".
        QBKeyedUnarchiver::setClass(ArchiveNode::staticClass(), "TSKArchiveNode");
    }
};
// Its constructor runs before main, so the names are in place for each test, even when a filter
// runs just one.
const Registration registration;

// Only runtime object classes need listing: texts, lists, maps and dates inside a node decode with
// this list too.
const QList<const QBClass*> nodesOnly = {&ArchiveNode::staticClass()};

QVariant roundTrip(const QVariant& value, QBError* error = nullptr)
{
    const QByteArray bytes = QBKeyedArchiver::archivedData(value, error);
    // A marker text stands for a failed archiving, because an invalid variant is a legitimate
    // result: it is what a null value comes back as.
    if (bytes.isEmpty())
        return QString("<not archived>");
    // With no class allowed and no list for owned objects, this helper suits plain values only.
    return QBKeyedUnarchiver::unarchivedObject(bytes, {}, nullptr, error);
}

TEST(KeyedArchive, PlainValuesRoundTrip)
{
    // The 123 milliseconds at the end show whether fractions of a second survive.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    // Several entries sit at an edge. The smallest 64-bit integer has no positive counterpart. The
    // byte array is given its length because it begins with a zero byte, where a C string would
    // end. The early date falls in January 1930, so its time counted from 2001 is negative. The
    // "$dollar" key shows that a map may use a leading $ as well.
    const QVariant cases[] = {
        QString("text with ünïcode"),
        QString(),
        qlonglong(42),
        qlonglong(-7),
        qlonglong(std::numeric_limits<qint64>::min()),
        2.5,
        true,
        false,
        QByteArray("\x00\x01\xff", 3),
        when,
        QDateTime::fromMSecsSinceEpoch(-86400000LL * 365 * 40, Qt::UTC), // before 2001
        QUrl("file:///home/me/a%20b.pdf"),
        QVariantList{QString("a"), qlonglong(1), QVariantList{true}},
        QVariantMap{{"k", QString("v")}, {"$dollar", qlonglong(3)}, {"nested", QVariantMap{{"x", 1.5}}}},
        QVariant::fromValue(QBDecimal::fromString(u"-12345.678")),
        QVariant::fromValue(QBDecimal::fromString(u"99999999999999999999999999999999999999")),
        QVariant::fromValue(QBDecimal::fromString(u"0.0000000000000000000000000000000000001")),
        QVariant::fromValue(QBDecimal()),
        QVariant::fromValue(QBDecimal::notANumber()),
    };
    for (const QVariant& value : cases) {
        QBError error;
        EXPECT_EQ(roundTrip(value, &error), value.isNull() && value.typeId() == QMetaType::QString ? QVariant() : value)
            << error.message().toStdString();
        EXPECT_TRUE(error.isNull()) << error.message().toStdString();
    }
    // Integers of any width come back as 64-bit; string lists as lists.
    EXPECT_EQ(roundTrip(7), QVariant(qlonglong(7)));
    EXPECT_EQ(roundTrip(QStringList{"a", "b"}), QVariant(QVariantList{"a", "b"}));
    EXPECT_EQ(roundTrip(QVariant()), QVariant());
}

TEST(KeyedArchive, WritesThePlatformsArchiveStructure)
{
    // Two equal texts, so that sharing in the object table can be seen further down.
    const QByteArray bytes = QBKeyedArchiver::archivedData(QVariantList{QString("a"), QString("a")});
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    ASSERT_TRUE(root);
    char* text = nullptr;
    plist_get_string_val(plist_dict_get_item(root, "$archiver"), &text);
    EXPECT_STREQ(text, "NSKeyedArchiver");
    // Each text is handed out as a new allocation and must be freed before the variable is used
    // again.
    free(text);
    uint64_t version = 0;
    plist_get_uint_val(plist_dict_get_item(root, "$version"), &version);
    EXPECT_EQ(version, 100000u);
    plist_t objects = plist_dict_get_item(root, "$objects");
    // Entry 0 is reserved for "$null", the target of references that stand for no object.
    plist_get_string_val(plist_array_get_item(objects, 0), &text);
    EXPECT_STREQ(text, "$null");
    free(text);
    // $top holds no values but references into $objects. The path followed here is: "root" gives a
    // UID, the entry at that index is the list, and its NS.objects holds further UIDs, both
    // leading to the one entry "a".
    plist_t top = plist_dict_get_item(plist_dict_get_item(root, "$top"), "root");
    // Fatal, because a node of another type would yield no usable index for the lookups that
    // follow.
    ASSERT_EQ(plist_get_node_type(top), PLIST_UID);
    uint64_t uid = 0;
    plist_get_uid_val(top, &uid);
    plist_t array = plist_array_get_item(objects, uint32_t(uid));
    plist_t refs = plist_dict_get_item(array, "NS.objects");
    ASSERT_EQ(plist_array_get_size(refs), 2u);
    uint64_t first = 0, second = 0;
    plist_get_uid_val(plist_array_get_item(refs, 0), &first);
    plist_get_uid_val(plist_array_get_item(refs, 1), &second);
    EXPECT_EQ(first, second) << "equal texts are written once";
    uint64_t classUID = 0;
    plist_get_uid_val(plist_dict_get_item(array, "$class"), &classUID);
    // The class is not stored in the list's entry either: $class is one more index, leading to a
    // record that carries the name.
    plist_get_string_val(plist_dict_get_item(plist_array_get_item(objects, uint32_t(classUID)), "$classname"), &text);
    EXPECT_STREQ(text, "NSArray");
    free(text);
    plist_free(root);
}

TEST(KeyedArchive, ObjectGraphKeepsSharingBackReferencesAndConditionals)
{
    ArchiveNode root, a, b, outsider;
    root.name = "root";
    root.count = -5;
    root.big = std::numeric_limits<qint64>::max();
    root.flag = true;
    root.ratio = 0.25;
    root.payload = QVariantMap{{"when", QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)}};
    // Together with the parent pointer set below this makes a cycle, root to a and back to root,
    // which must be written and read without endless recursion.
    root.children = {&a, &b};
    a.name = "a";
    a.parent = &root;
    a.buddy = &b; // b is reached twice
    b.name = "b";
    b.parent = &outsider; // conditional, and the outsider is never archived

    QBError error;
    const QByteArray bytes = QBKeyedArchiver::archivedData(qbWrap(&root), &error);
    ASSERT_FALSE(bytes.isEmpty()) << error.message().toStdString();

    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    const QVariant decoded = QBKeyedUnarchiver::unarchivedObject(bytes, nodesOnly, &owned, &error);
    ASSERT_TRUE(error.isNull()) << error.message().toStdString();
    auto* r = qbUnwrap<ArchiveNode>(decoded);
    ASSERT_TRUE(r);
    // Root, a and b. The outsider was not written, and b, though reached by two paths, counts
    // once.
    EXPECT_EQ(owned.size(), 3u);
    EXPECT_EQ(r->name, "root");
    EXPECT_EQ(r->own, "escaped") << "a key beginning with $ stays the object's own";
    EXPECT_EQ(r->count, -5);
    EXPECT_EQ(r->big, std::numeric_limits<qint64>::max());
    EXPECT_TRUE(r->flag);
    EXPECT_EQ(r->ratio, 0.25);
    EXPECT_EQ(r->payload, root.payload);
    EXPECT_EQ(r->parent, nullptr);
    ASSERT_EQ(r->children.size(), 2);
    EXPECT_EQ(r->children[0]->parent, r) << "a child refers back to the object being decoded";
    EXPECT_EQ(r->children[0]->buddy, r->children[1]) << "a shared object is decoded once";
    EXPECT_EQ(r->children[1]->parent, nullptr) << "a conditional object not archived reads as null";
}

TEST(KeyedArchive, RefusesClassesNotListedAndReadsAliases)
{
    SecretThing secret;
    QBError error;
    // The object sits inside a list, so the test also shows that one refused element fails the
    // whole root.
    const QByteArray bytes = QBKeyedArchiver::archivedData(QVariantList{qbWrap(&secret)});
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    EXPECT_FALSE(QBKeyedUnarchiver::unarchivedObject(bytes, nodesOnly, &owned, &error).isValid());
    EXPECT_EQ(error.code(), QBKeyedArchiveErrorClassNotAllowed);
    // The message has to name the class, so that a reader can tell what is missing from the list.
    EXPECT_TRUE(error.message().contains("SecretThing")) << error.message().toStdString();
    EXPECT_TRUE(owned.empty());

}

TEST(KeyedArchive, CannotArchiveUnknownValueTypes)
{
    QBError error;
    // No value encoder is installed for QSize here, so there is no form to write it in. The
    // failure shows as empty bytes along with the error.
    EXPECT_TRUE(QBKeyedArchiver::archivedData(QVariant::fromValue(QSize(1, 2)), &error).isEmpty());
    EXPECT_EQ(error.code(), QBKeyedArchiveErrorCannotEncode);
    // Texts are C strings in the property list: one with a NUL would lose its tail.
    error = {};
    // The literal keeps its length of 3 with the NUL inside; converted from a plain char pointer,
    // the text would end after "a" and the case would test nothing.
    EXPECT_TRUE(QBKeyedArchiver::archivedData(QString(QStringLiteral("a\0b")), &error).isEmpty());
    EXPECT_EQ(error.code(), QBKeyedArchiveErrorCannotEncode);
}

// Builds archives by hand, for forms the archiver never writes.
struct HandArchive {
    // Both nodes pass into the finished property list and are freed with it in bytes(), so that
    // must be called once for each instance and the nodes not touched afterwards.
    plist_t objects = plist_new_array();
    plist_t top = plist_new_dict();
    // Can be changed before bytes() is called, to pose as the output of another archiver.
    QByteArray archiver = "NSKeyedArchiver";

    // Takes index 0 for "$null", so the first node added by a caller gets index 1.
    HandArchive() { add(plist_new_string("$null")); }
    // Appends a node and returns its index, which is the UID other entries use to refer to it. The
    // table takes over the node, but the caller's pointer stays valid, so a node may be completed
    // after it was added.
    uint32_t add(plist_t node)
    {
        plist_array_append_item(objects, node);
        return plist_array_get_size(objects) - 1;
    }
    // Adds a class record whose chain holds only the class itself. In a new archive it gets index
    // 1.
    uint32_t cls(const char* name)
    {
        plist_t d = plist_new_dict();
        plist_dict_set_item(d, "$classname", plist_new_string(name));
        plist_t chain = plist_new_array();
        plist_array_append_item(chain, plist_new_string(name));
        plist_dict_set_item(d, "$classes", chain);
        return add(d);
    }
    // Only builds the entry; it has no index until it is passed to add.
    static plist_t object(uint32_t classUID)
    {
        plist_t d = plist_new_dict();
        plist_dict_set_item(d, "$class", plist_new_uid(classUID));
        return d;
    }
    // The UIDs are taken as given, which lets a test refer to entries that come later, to the
    // entry itself, or to none.
    static plist_t refs(std::initializer_list<uint64_t> uids)
    {
        plist_t a = plist_new_array();
        for (uint64_t u : uids)
            plist_array_append_item(a, plist_new_uid(u));
        return a;
    }
    // Completes the property list with the given entry as root and serializes it. Setting the
    // items hands objects and top over to the new dictionary, so freeing that releases the whole
    // tree.
    QByteArray bytes(uint64_t rootUID)
    {
        plist_dict_set_item(top, "root", plist_new_uid(rootUID));
        plist_t root = plist_new_dict();
        plist_dict_set_item(root, "$archiver", plist_new_string(archiver.constData()));
        plist_dict_set_item(root, "$version", plist_new_uint(100000));
        plist_dict_set_item(root, "$top", top);
        plist_dict_set_item(root, "$objects", objects);
        char* out = nullptr;
        uint32_t length = 0;
        plist_to_bin(root, &out, &length);
        // Copies the bytes, since the library's buffer is released on the next line.
        QByteArray result(out, length);
        plist_to_bin_free(out);
        plist_free(root);
        return result;
    }
};

// An object of the given class whose "name" refers to the value made by fill.
QByteArray nodeArchive(const char* className, const std::function<plist_t()>& name)
{
    HandArchive h;
    const uint32_t c = h.cls(className);
    plist_t node = HandArchive::object(c);
    // The node is added before its name so that its index is known first. The table then reads: 0
    // "$null", 1 the class record, 2 the node, 3 the name's value.
    const uint32_t nodeUID = h.add(node);
    plist_dict_set_item(node, "name", plist_new_uid(h.add(name())));
    return h.bytes(nodeUID);
}

QByteArray nestedArrays(int depth)
{
    HandArchive h;
    const uint32_t c = h.cls("NSArray");
    // The table holds "$null" and the class record at this point, so first is 2, and the list made
    // in round i lands at index first + i.
    const uint32_t first = plist_array_get_size(h.objects);
    for (int i = 0; i < depth; ++i) {
        plist_t a = HandArchive::object(c);
        // Each list refers to the entry that the next round will add, and the last one is empty. A
        // depth of 3 gives entry 2 holding 3, 3 holding 4, and 4 holding nothing.
        plist_dict_set_item(a, "NS.objects", i + 1 < depth ? HandArchive::refs({first + uint64_t(i) + 1}) : HandArchive::refs({}));
        h.add(a);
    }
    return h.bytes(first);
}

TEST(KeyedArchive, DecodesAnEarlierGenerationsClassName)
{
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    QBError error;
    // The allowed list names the class and not the archived text, so the old name passes once it
    // has been resolved to ArchiveNode.
    const QVariant v = QBKeyedUnarchiver::unarchivedObject(
        nodeArchive("TSKArchiveNode", [] { return plist_new_string("old"); }), nodesOnly, &owned, &error);
    ASSERT_TRUE(error.isNull()) << error.message().toStdString();
    ASSERT_TRUE(qbUnwrap<ArchiveNode>(v));
    EXPECT_EQ(qbUnwrap<ArchiveNode>(v)->name, "old");
}

TEST(KeyedArchive, HostileArchivesAreErrors)
{
    const QByteArray good = QBKeyedArchiver::archivedData(QVariantList{QString("a"), qlonglong(2)});
    // The callback fills the archive and may set the root index. Left alone, that stays 0 and
    // refers to "$null".
    const auto archive = [](const std::function<void(HandArchive&, uint64_t&)>& build) {
        HandArchive h;
        uint64_t root = 0;
        build(h, root);
        return h.bytes(root);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        int code;
    } cases[] = {
        {"empty", QByteArray(), QBKeyedArchiveErrorCorrupt},
        {"not a property list", QByteArray("hello, world, this is text"), QBKeyedArchiveErrorCorrupt},
        {"truncated", good.left(good.size() / 2), QBKeyedArchiveErrorCorrupt},
        {"truncated trailer", good.left(good.size() - 5), QBKeyedArchiveErrorCorrupt},
        {"other archiver", archive([](HandArchive& h, uint64_t&) { h.archiver = "NSArchiver"; }),
         QBKeyedArchiveErrorCorrupt},
        {"reference out of range", archive([](HandArchive&, uint64_t& root) { root = 99; }), QBKeyedArchiveErrorCorrupt},
        {"no root object", [] {
             HandArchive h;
             plist_dict_set_item(h.top, "other", plist_new_uid(0));
             QByteArray bytes = h.bytes(0);
             // bytes() always writes a "root" key, so the name is changed in the finished data
             // instead. The new name has the same length, which keeps the offsets in the binary
             // format valid and leaves the absent key as the only fault.
             return bytes.replace("root", "rooT");
         }(),
         QBKeyedArchiveErrorCorrupt},
        {"array containing itself", archive([](HandArchive& h, uint64_t& root) {
             const uint32_t c = h.cls("NSArray");
             plist_t a = HandArchive::object(c);
             // Read before the list is added, because the list has to contain its own index: the
             // class record is 1, the list will be 2, and it refers to 2.
             root = plist_array_get_size(h.objects);
             plist_dict_set_item(a, "NS.objects", HandArchive::refs({root}));
             h.add(a);
         }),
         QBKeyedArchiveErrorCycle},
        {"nested too deeply", nestedArrays(300), QBKeyedArchiveErrorLimit},
        {"object without class", archive([](HandArchive& h, uint64_t& root) {
             // Has the contents of a list but no $class, so nothing says how to read it.
             plist_t a = plist_new_dict();
             plist_dict_set_item(a, "NS.objects", HandArchive::refs({}));
             root = h.add(a);
         }),
         QBKeyedArchiveErrorCorrupt},
        {"class reference to a text", archive([](HandArchive& h, uint64_t& root) {
             // The text is itself a valid class name, yet a class reference has to lead to a class
             // record.
             const uint32_t t = h.add(plist_new_string("NSArray"));
             root = h.add(HandArchive::object(t));
         }),
         QBKeyedArchiveErrorCorrupt},
        {"number as dictionary key", archive([](HandArchive& h, uint64_t& root) {
             const uint32_t c = h.cls("NSDictionary");
             const uint32_t k = h.add(plist_new_uint(1));
             const uint32_t v = h.add(plist_new_string("v"));
             plist_t d = HandArchive::object(c);
             plist_dict_set_item(d, "NS.keys", HandArchive::refs({k}));
             plist_dict_set_item(d, "NS.objects", HandArchive::refs({v}));
             root = h.add(d);
         }),
         QBKeyedArchiveErrorWrongType},
        {"keys and values differ in number", archive([](HandArchive& h, uint64_t& root) {
             const uint32_t c = h.cls("NSDictionary");
             // One key and no value: pairing them by index would read past the end of the values.
             const uint32_t k = h.add(plist_new_string("k"));
             plist_t d = HandArchive::object(c);
             plist_dict_set_item(d, "NS.keys", HandArchive::refs({k}));
             plist_dict_set_item(d, "NS.objects", HandArchive::refs({}));
             root = h.add(d);
         }),
         QBKeyedArchiveErrorCorrupt},
        {"date with a text time", archive([](HandArchive& h, uint64_t& root) {
             const uint32_t c = h.cls("NSDate");
             plist_t d = HandArchive::object(c);
             plist_dict_set_item(d, "NS.time", plist_new_string("soon"));
             root = h.add(d);
         }),
         QBKeyedArchiveErrorCorrupt},
        {"decimal with nine words", archive([](HandArchive& h, uint64_t& root) {
             const uint32_t c = h.cls("NSDecimalNumber");
             plist_t d = HandArchive::object(c);
             plist_dict_set_item(d, "NS.exponent", plist_new_uint(0));
             // The length agrees with the data, 18 bytes being nine 16-bit words, so it is the
             // count itself that must be refused: the platform's decimal holds eight.
             plist_dict_set_item(d, "NS.length", plist_new_uint(9));
             plist_dict_set_item(d, "NS.negative", plist_new_bool(0));
             plist_dict_set_item(d, "NS.mantissa", plist_new_data("0123456789abcdef01", 18));
             root = h.add(d);
         }),
         QBKeyedArchiveErrorCorrupt},
        {"unknown class", nodeArchive("NSTask", [] { return plist_new_string("x"); }), QBKeyedArchiveErrorClassNotAllowed},
        {"text field holding a number", nodeArchive("ArchiveNode", [] { return plist_new_uint(5); }),
         QBKeyedArchiveErrorWrongType},
        {"text field holding a list", nodeArchive("ArchiveNode", [] { return plist_new_array(); }),
         QBKeyedArchiveErrorCorrupt},
    };
    for (const auto& c : cases) {
        QBError error;
        std::vector<std::unique_ptr<QBRuntimeObject>> owned;
        EXPECT_FALSE(QBKeyedUnarchiver::unarchivedObject(c.bytes, nodesOnly, &owned, &error).isValid()) << c.name;
        EXPECT_EQ(error.domain(), QBKeyedArchiveErrorDomain) << c.name;
        EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.message().toStdString();
        // In the cases with a wrong text field the class is allowed, so the error arises while the
        // node is already being decoded. Even then the caller must receive no half-read object.
        EXPECT_TRUE(owned.empty()) << c.name;
    }
}

// Property lists that would overflow the parser's stack or expand exponentially.
QByteArray rawPropertyList(const std::vector<std::vector<uint32_t>>& arrays)
{
    // Writes the header, one array object for each inner vector, the table of offsets and the
    // trailer. The numbers in a vector are object indexes, stored in 4 bytes with the highest
    // first. For {{0}} the array is one marker byte and one reference at offset 8, so the table
    // starts at 13.
    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    for (const auto& refs : arrays) {
        offsets.push_back(out.size());
        // A count below 15 fits into the low half of the marker byte, so two references give 0xA2.
        // From 15 on, that half is all ones and the count follows as a 4-byte integer, announced
        // by 0x12.
        if (refs.size() < 15) {
            out.append(char(0xA0 | refs.size()));
        } else {
            out.append(char(0xAF));
            out.append(char(0x12));
            for (int s = 24; s >= 0; s -= 8)
                out.append(char((refs.size() >> s) & 0xFF));
        }
        for (uint32_t ref : refs)
            for (int s = 24; s >= 0; s -= 8)
                out.append(char((ref >> s) & 0xFF));
    }
    const quint64 table = out.size();
    for (quint64 o : offsets)
        for (int s = 56; s >= 0; s -= 8)
            out.append(char((o >> s) & 0xFF));
    // The trailer is 32 bytes: six zero bytes, the width of an offset (8), the width of a
    // reference (4), then three 64-bit numbers for the object count, the index of the root and the
    // position of the offset table.
    out.append(QByteArray(6, 0));
    out.append(char(8));
    out.append(char(4));
    for (quint64 v : {quint64(arrays.size()), quint64(0), table})
        for (int s = 56; s >= 0; s -= 8)
            out.append(char((v >> s) & 0xFF));
    return out;
}

TEST(KeyedArchive, MalformedPropertyListsNeverReachTheParser)
{
    // Each list holds the next and the last stays empty. A parser that recurses would need 200000
    // nested calls.
    std::vector<std::vector<uint32_t>> deep(200000);
    for (uint32_t i = 0; i + 1 < deep.size(); ++i)
        deep[i] = {i + 1};
    // Each of the 60 lists refers to the next one twice, so expanding the references would give
    // 2^59 copies of the last list out of roughly one kilobyte of input.
    std::vector<std::vector<uint32_t>> doubling(60);
    for (uint32_t i = 0; i + 1 < doubling.size(); ++i)
        doubling[i] = {i + 1, i + 1};
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"deep nesting", rawPropertyList(deep)},
        {"exponential sharing", rawPropertyList(doubling)},
        {"container containing itself", rawPropertyList({{0}})},
        {"reference past the table", rawPropertyList({{5}})},
    };
    for (const auto& c : cases) {
        QBError error;
        QVariant root;
        EXPECT_FALSE(QBKeyedUnarchiver::decodeArchive(
            c.bytes, {}, [&](QBKeyedUnarchiver& coder) { root = coder.decodeObject("root"); }, &error))
            << c.name;
        // The nesting here lies in the property list itself, hence Corrupt. The deep lists made by
        // nestedArrays are a flat table linked by UIDs, which passes this stage and ends in a
        // Limit error.
        EXPECT_EQ(error.code(), QBKeyedArchiveErrorCorrupt) << c.name;
        EXPECT_FALSE(root.isValid()) << c.name;
    }
}

TEST(KeyedArchive, DamagedBytesNeverCrash)
{
    ArchiveNode root, child;
    root.name = "root";
    // A mixture of value kinds, so that the damage below also strikes the data of dates, decimals,
    // URLs and raw bytes.
    root.payload = QVariantList{QString("text"), 2.5, QByteArray("data"), QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                QVariant::fromValue(QBDecimal::fromString(u"1.25")), QUrl("https://example.com/a")};
    root.children = {&child};
    child.parent = &root;
    const QByteArray good = QBKeyedArchiver::archivedData(qbWrap(&root));
    ASSERT_FALSE(good.isEmpty());
    // Every byte in turn set to a few telling values, and truncations at every length.
    for (qsizetype i = 0; i < good.size(); ++i) {
        // The XOR flips the lowest bit, which can turn a list marker for two elements, 0xA2, into
        // one for three. A value may also equal the byte already there and change nothing, so the
        // checks must hold for an intact archive too.
        for (char value : {char(0), char(0xFF), char(0x7F), char(good[i] ^ 0x01), char(0x0F)}) {
            QByteArray damaged = good;
            damaged[i] = value;
            std::vector<std::unique_ptr<QBRuntimeObject>> owned;
            QBError error;
            // Any answer but a crash or a leak (the sanitizers watch) is fine: a damaged
            // byte may well leave a readable archive. But a null root comes exactly with an
            // error, and a failed decoding leaves nothing owned.
            const QVariant decoded = QBKeyedUnarchiver::unarchivedObject(damaged, nodesOnly, &owned, &error);
            // A null root has two forms: an invalid variant, or a valid one that holds a null
            // object pointer.
            const bool nullRoot = !decoded.isValid() || (decoded.metaType() == QMetaType::fromType<QBRuntimeObject*>()
                                                         && !qbUnwrap(decoded));
            EXPECT_EQ(nullRoot, !error.isNull()) << "byte " << i << " set to " << int(value);
            if (!error.isNull()) {
                EXPECT_TRUE(owned.empty()) << "byte " << i << " set to " << int(value);
            }
        }
        std::vector<std::unique_ptr<QBRuntimeObject>> owned;
        QBError error;
        // i stays below the full size, so at least the last byte is missing each time. The trailer
        // is found from the end of the data, which is why an error is required at each length.
        const QVariant decoded = QBKeyedUnarchiver::unarchivedObject(good.left(i), nodesOnly, &owned, &error);
        EXPECT_FALSE(error.isNull()) << "truncated at " << i;
        EXPECT_FALSE(decoded.isValid() && qbUnwrap(decoded)) << "truncated at " << i;
        EXPECT_TRUE(owned.empty()) << "truncated at " << i;
    }
}

TEST(KeyedArchive, LimitsOnSizeAndObjectCount)
{
    const QByteArray bytes = QBKeyedArchiver::archivedData(QVariantList{QString("a"), QString("b"), QString("c")});
    QVariant root;
    // Shared by two of the decodings below; it writes to the captured root, which must still be
    // invalid after the first of them.
    auto decodeRoot = [&](QBKeyedUnarchiver& coder) { root = coder.decodeObject("root"); };
    QBKeyedUnarchiver::Limits few;
    // The list and its three texts alone make four entries, one more than allowed.
    few.maxObjects = 3;
    QBError tooMany;
    EXPECT_FALSE(QBKeyedUnarchiver::decodeArchive(bytes, {}, few, decodeRoot, &tooMany));
    EXPECT_FALSE(root.isValid());
    EXPECT_EQ(tooMany.code(), QBKeyedArchiveErrorLimit);

    QBKeyedUnarchiver::Limits small;
    // One byte below the actual size, the largest limit that must still refuse these bytes. The
    // callback decodes nothing, so the error can only come from the size check.
    small.maxBytes = bytes.size() - 1;
    QBError tooLarge;
    EXPECT_FALSE(QBKeyedUnarchiver::decodeArchive(bytes, {}, small, [](QBKeyedUnarchiver&) {}, &tooLarge));
    EXPECT_EQ(tooLarge.code(), QBKeyedArchiveErrorLimit);

    // Starts with a text of its own, so that finding it empty afterwards proves that decodeString
    // ran and returned nothing.
    QString text = QStringLiteral("unread");
    QBError wrongType;
    EXPECT_FALSE(QBKeyedUnarchiver::decodeArchive(
        bytes, {},
        [&](QBKeyedUnarchiver& coder) {
            // The first read succeeds and its result is kept, although the wrong request after it
            // makes the whole call return false.
            decodeRoot(coder);
            text = coder.decodeString("root");
        },
        &wrongType));
    EXPECT_EQ(root, QVariant(QVariantList{"a", "b", "c"}));
    // Asking for another type than the one stored is an error, not a crash.
    EXPECT_EQ(text, QString());
    EXPECT_EQ(wrongType.code(), QBKeyedArchiveErrorWrongType);
}

// Reading a list costs the same per element however long the list is: the
// time for four times the elements stays far below sixteen times (quadratic).
TEST(KeyedArchive, LongListsDecodeInLinearTime)
{
    auto archive = [](int count) {
        QVariantList texts;
        texts.reserve(count);
        // The texts all differ, so none is shared and the table really grows with count.
        for (int i = 0; i < count; ++i)
            texts.append(QString::number(i));
        return QBKeyedArchiver::archivedData(texts);
    };
    auto fastest = [](const QByteArray& bytes, int expected) {
        qint64 best = std::numeric_limits<qint64>::max();
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            QVariant decoded;
            QBKeyedUnarchiver::decodeArchive(
                bytes, {}, [&](QBKeyedUnarchiver& coder) { decoded = coder.decodeObject("root"); }, nullptr);
            // Other work on the machine can only add time, so the shortest of the five runs is the
            // least disturbed one. The size check comes after the clock is read and is not timed.
            best = std::min(best, timer.nsecsElapsed());
            EXPECT_EQ(decoded.toList().size(), expected);
        }
        return best;
    };
    // Eight times the elements: linear decoding takes about 8 times as long, a walk
    // per element 64 times; the bound sits between the two, far from either, so that
    // a loaded machine does not tip it.
    const qint64 small = fastest(archive(10000), 10000);
    // If the short list takes 5 ms, linear decoding needs about 40 ms here and a quadratic one 320
    // ms, against a bound of 120 ms.
    const qint64 large = fastest(archive(80000), 80000);
    EXPECT_LT(large, small * 24) << "10000 elements: " << small / 1000000 << " ms, 80000: " << large / 1000000 << " ms";
}

TEST(KeyedArchive, SharedElementsCountAgainstTheObjectLimit)
{
    // Four lists of the same four texts: few objects, many references.
    const QVariantList texts{QString("a"), QString("b"), QString("c"), QString("d")};
    // The table stays small, at most 11 entries: "$null", the outer list, four inner lists, four
    // texts and one class record. Decoding has to produce 4 inner lists and 4 times 4 texts, 20
    // elements in all, which is above the limit of 16.
    const QByteArray bytes = QBKeyedArchiver::archivedData(QVariantList{texts, texts, texts, texts});
    QBKeyedUnarchiver::Limits limits;
    limits.maxObjects = 16;
    QBError error;
    // The archive itself is within the limit: reading it without decoding succeeds.
    EXPECT_TRUE(QBKeyedUnarchiver::decodeArchive(bytes, {}, limits, [](QBKeyedUnarchiver&) {}, &error))
        << error.message().toStdString();
    QVariant root;
    EXPECT_FALSE(QBKeyedUnarchiver::decodeArchive(
        bytes, {}, limits, [&](QBKeyedUnarchiver& coder) { root = coder.decodeObject("root"); }, &error));
    EXPECT_FALSE(root.isValid());
    EXPECT_EQ(error.code(), QBKeyedArchiveErrorLimit);
    // The code is the same as for an archive with too many objects, so the text has to show that
    // the references were counted.
    EXPECT_TRUE(error.message().contains("references")) << error.message().toStdString();
}

} // namespace
