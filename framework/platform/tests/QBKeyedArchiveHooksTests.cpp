/*
 * Checks the settings that belong to one archiver or unarchiver rather than to the whole program.
 * The archive and unarchive helpers install a context and matching class names on either side and
 * pass a root value through. While writing, an item may put a small reference in its place, and
 * while reading, that reference may give way to an item the caller already has; the context object
 * decides both. Other tests drive the coders directly and look at the raw property list to see
 * which class names were written.
 */
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <QSize>

#include <cstdlib>

// The per-archive parts of the archiver: class-name tables, replacement and
// substitution, single-precision reals, collection kinds, value coders, type tests.
namespace {

// Stands in for an object that is archived by its identifier only.
class HookReference : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(HookReference)
public:
    QString identifier;
    void encodeWithCoder(QBKeyedArchiver& coder) const override { coder.encodeObject(identifier, "id"); }
    void initWithCoder(QBKeyedUnarchiver& coder) override { identifier = coder.decodeString("id"); }
    // Both this and the replacement hook of HookItem are defined after HookContext, because their
    // bodies need that type complete.
    QBRuntimeObject* awakeAfterUsingCoder(QBKeyedUnarchiver& coder) override;
};
QB_DEFINE_RUNTIME_CLASS(HookReference, QBRuntimeObject, [](QBClassBuilder<HookReference>& c) { c.creatable(); })

class HookItem : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(HookItem)
public:
    QString identifier;
    float weight = 0;
    // Takes any archivable value; the precision test puts a double here, next to the float in
    // weight.
    QVariant extra;
    // Borrowed pointers: the items live on the test's stack while writing, and in the list of
    // owned objects after reading.
    QList<HookItem*> links;

    void encodeWithCoder(QBKeyedArchiver& coder) const override
    {
        coder.encodeObject(identifier, "id");
        coder.encodeFloat(weight, "weight");
        coder.encodeObject(extra, "extra");
        coder.encodeObject(qbWrapList(links), "links");
    }
    void initWithCoder(QBKeyedUnarchiver& coder) override
    {
        identifier = coder.decodeString("id");
        weight = coder.decodeFloat("weight");
        extra = coder.decodeObject("extra");
        links = coder.decodeArrayOfObjects<HookItem>("links");
    }
    std::unique_ptr<QBRuntimeObject> replacementObjectForKeyedArchiver(QBKeyedArchiver& coder) const override;
};
QB_DEFINE_RUNTIME_CLASS(HookItem, QBRuntimeObject, [](QBClassBuilder<HookItem>& c) { c.creatable(); })

// The caller's context: whether items go by reference, and the items known by identifier.
struct HookContext : QBKeyedCoderContext {
    // While false, items are archived in full; only the writing side looks at it.
    bool byReference = false;
    // Used on the reading side only. The pointers are borrowed, so the items must outlive the
    // decoding and any use of its result.
    QHash<QString, HookItem*> known;
};

// A null result means that the item is archived as it is. That happens without a context too,
// since dynamic_cast of a null pointer gives null. Only the identifier goes into the reference;
// weight, extra and links are left out of the archive.
std::unique_ptr<QBRuntimeObject> HookItem::replacementObjectForKeyedArchiver(QBKeyedArchiver& coder) const
{
    auto* context = dynamic_cast<HookContext*>(coder.context());
    if (!context || !context->byReference)
        return nullptr;
    auto reference = std::make_unique<HookReference>();
    reference->identifier = identifier;
    return reference;
}

// Needs the identifier, so it can only work once initWithCoder has run. A null result keeps the
// reference itself, which covers both a missing context and an unknown identifier, as QHash::value
// gives a null pointer for an absent key. With "T" mapped to an item, a reference holding "T" is
// replaced by that item.
QBRuntimeObject* HookReference::awakeAfterUsingCoder(QBKeyedUnarchiver& coder)
{
    auto* context = dynamic_cast<HookContext*>(coder.context());
    return context ? context->known.value(identifier) : nullptr;
}

QByteArray archive(const QVariant& root, HookContext* context = nullptr)
{
    QBKeyedArchiver archiver;
    // The context and the names are set before the root is encoded, so that they are in force when
    // its objects are written.
    archiver.setContext(context);
    archiver.setArchivedName("TSKItem", HookItem::staticClass());
    archiver.setArchivedName("TSKReference", HookReference::staticClass());
    archiver.encodeObject(root, QBKeyedArchiveRootObjectKey);
    QBError error;
    const QByteArray bytes = archiver.encodedData(&error);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so compiles
    // only in a void function.
    EXPECT_TRUE(error.isNull()) << error.message().toStdString();
    return bytes;
}

QVariant unarchive(const QByteArray& bytes, QBError* error, HookContext* context = nullptr,
                   std::vector<std::unique_ptr<QBRuntimeObject>>* owned = nullptr)
{
    QVariant root;
    // The decoder exists only for the length of the callback, so the root is carried out through a
    // captured variable. The names must mirror those set in archive, or the classes in the bytes
    // would not be recognized.
    QBKeyedUnarchiver::decodeArchive(bytes, {}, [&](QBKeyedUnarchiver& coder) {
        coder.setContext(context);
        coder.setClassForArchivedName("TSKItem", HookItem::staticClass());
        coder.setClassForArchivedName("TSKReference", HookReference::staticClass());
        root = coder.decodeObject(QBKeyedArchiveRootObjectKey);
        // A caller that wants to look into decoded objects has to pass a list and keep it as long
        // as it uses them. The assignment also destroys whatever objects the list held from an
        // earlier call.
        if (owned)
            *owned = coder.takeOwnedObjects();
    }, error);
    return root;
}

// Collects the name in each class record of the raw archive, in table order and with repeats kept,
// so that callers can count them. It goes through the property list library instead of the
// unarchiver, so the result does not depend on the code being tested.
QStringList classNames(const QByteArray& bytes)
{
    QStringList names;
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    plist_t objects = plist_dict_get_item(root, "$objects");
    for (uint32_t i = 0; i < plist_array_get_size(objects); ++i) {
        plist_t name = plist_dict_get_item(plist_array_get_item(objects, i), "$classname");
        // Entries without a class name are skipped: instances, and also plain texts and numbers,
        // for which the lookup gives null.
        if (!name)
            continue;
        char* text = nullptr;
        plist_get_string_val(name, &text);
        names.append(QString::fromUtf8(text));
        // The library hands out the text as an allocated copy, while the nodes themselves are
        // borrowed from root and go with it.
        std::free(text);
    }
    plist_free(root);
    return names;
}

TEST(KeyedArchiveHooks, PerArchiveClassNamesWorkBothWaysAndAreTheArchivesOnly)
{
    HookItem item;
    item.identifier = "A";
    const QByteArray bytes = archive(qbWrap(&item));
    EXPECT_TRUE(classNames(bytes).contains("TSKItem"));
    // The name from the table takes the place of the class's own name instead of being added
    // beside it.
    EXPECT_FALSE(classNames(bytes).contains("HookItem"));

    QBError error;
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    auto* decoded = qbUnwrap<HookItem>(unarchive(bytes, &error, nullptr, &owned));
    ASSERT_TRUE(decoded) << error.message().toStdString();
    EXPECT_EQ(decoded->identifier, "A");

    // Without the table the name means nothing, even with the class allowed.
    EXPECT_FALSE(QBKeyedUnarchiver::unarchivedObject(bytes, {&HookItem::staticClass()}, &owned, &error).isValid());
    EXPECT_EQ(error.code(), QBKeyedArchiveErrorClassNotAllowed);
}

TEST(KeyedArchiveHooks, ReplacementIsWrittenOnceAndSubstitutedOnReading)
{
    HookItem target;
    target.identifier = "T";
    HookItem holder;
    holder.identifier = "H";
    holder.links = {&target, &target};

    HookContext writing;
    writing.byReference = true;
    QBKeyedArchiver archiver;
    archiver.setContext(&writing);
    // Only the reference class gets an archive name here. An item written in full would therefore
    // appear as HookItem, which the check further down rules out.
    archiver.setArchivedName("TSKReference", HookReference::staticClass());
    // The list is the root, not the holder: with byReference set the holder would itself be
    // replaced, and its links would never be written.
    archiver.encodeObject(qbWrapList(holder.links), QBKeyedArchiveRootObjectKey);
    const QByteArray bytes = archiver.encodedData();
    EXPECT_EQ(classNames(bytes).count("TSKReference"), 1);
    EXPECT_FALSE(classNames(bytes).contains("HookItem"));

    // A reference whose identifier is known reads as the known object; unknown, as itself.
    HookItem known;
    HookContext reading;
    reading.known.insert("T", &known);
    QBError error;
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    const QVariantList resolved = unarchive(bytes, &error, &reading, &owned).toList();
    ASSERT_EQ(resolved.size(), 2) << error.message().toStdString();
    // Compares addresses, so an equal copy of the known item would not pass.
    EXPECT_EQ(qbUnwrap(resolved[0]), &known);
    EXPECT_EQ(qbUnwrap(resolved[1]), &known);

    // Nothing is known in this context, so the lookup of "T" gives null and the decoded reference
    // stays in the list.
    HookContext empty;
    const QVariantList unresolved = unarchive(bytes, &error, &empty, &owned).toList();
    ASSERT_EQ(unresolved.size(), 2);
    auto* reference = qbUnwrap<HookReference>(unresolved[0]);
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->identifier, "T");
}

TEST(KeyedArchiveHooks, SinglePrecisionRealsAreWrittenNarrowAndReadFromEitherWidth)
{
    HookItem item;
    item.weight = 0.1f;
    item.extra = 0.1; // a double under another key
    const QByteArray bytes = archive(qbWrap(&item));
    // In a binary property list a real is marked 0x2n and followed by 2^n bytes: 0x22 announces 4
    // bytes, 0x23 announces 8.
    EXPECT_TRUE(bytes.contains(char(0x22))) << "a 4-byte real marker";

    QBError error;
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    auto* decoded = qbUnwrap<HookItem>(unarchive(bytes, &error, nullptr, &owned));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->weight, 0.1f);
    // As a double, 0.1f is about 0.10000000149, so this comparison would fail if the value had
    // been narrowed on its way.
    EXPECT_EQ(decoded->extra, QVariant(0.1));

    QBKeyedUnarchiver::decodeArchive(bytes, {}, [&](QBKeyedUnarchiver& coder) {
        coder.setClassForArchivedName("TSKItem", HookItem::staticClass());
        // The name now has both a class and a value decoder. The decoder is expected to win, so
        // the root comes back as its result and not as a HookItem.
        coder.setValueDecoder("TSKItem", [](QBKeyedUnarchiver& inner) {
            EXPECT_EQ(inner.decodeFloat("extra"), 0.1f); // a double narrowed
            EXPECT_EQ(inner.decodeDouble("weight"), double(0.1f));
            return QVariant(true);
        });
        // The value true can only come from the decoder above, which proves that its expectations
        // ran at all.
        EXPECT_EQ(coder.decodeObject(QBKeyedArchiveRootObjectKey), QVariant(true));
    }, &error);
    EXPECT_TRUE(error.isNull()) << error.message().toStdString();
}

TEST(KeyedArchiveHooks, CollectionsKeepTheirPlatformClassNames)
{
    using Kind = QBArchivedCollection::Kind;
    const struct {
        Kind kind;
        const char* name;
    } cases[] = {
        {QBArchivedCollection::Array, "NSArray"},
        {QBArchivedCollection::MutableArray, "NSMutableArray"},
        {QBArchivedCollection::Set, "NSSet"},
        {QBArchivedCollection::MutableSet, "NSMutableSet"},
        {QBArchivedCollection::OrderedSet, "NSOrderedSet"},
        {QBArchivedCollection::MutableOrderedSet, "NSMutableOrderedSet"},
    };
    for (const auto& c : cases) {
        // The number is a qlonglong because integers are read back as 64-bit values.
        const QBArchivedCollection written{c.kind, {QString("a"), qlonglong(2)}};
        QBKeyedArchiver archiver;
        archiver.encodeObject(QVariant::fromValue(written), "values");
        const QByteArray bytes = archiver.encodedData();
        // Whole names are compared, so "NSMutableArray" in the archive does not satisfy a search
        // for "NSArray".
        EXPECT_TRUE(classNames(bytes).contains(c.name)) << c.name;

        QBError error;
        QBKeyedUnarchiver::decodeArchive(bytes, {}, [&](QBKeyedUnarchiver& coder) {
            EXPECT_EQ(coder.archivedClassNameForKey("values"), c.name);
            EXPECT_EQ(coder.decodeCollection("values"), written) << c.name;
            EXPECT_EQ(coder.decodeArray("values"), written.values) << c.name; // plain readers still read it
        }, &error);
        EXPECT_TRUE(error.isNull()) << error.message().toStdString();
    }
}

TEST(KeyedArchiveHooks, TypeTestLeavesTheDecoderUsable)
{
    QBKeyedArchiver archiver;
    archiver.encodeInt(3, "asNumber");
    archiver.encodeObject(QString("Deposit"), "asText");
    const QByteArray bytes = archiver.encodedData();

    QBError error;
    QBKeyedUnarchiver::decodeArchive(bytes, {}, [&](QBKeyedUnarchiver& coder) {
        // Written with encodeInt, yet reported as LongLong: the archive does not keep the original
        // width.
        EXPECT_EQ(coder.typeOfValueForKey("asNumber").id(), QMetaType::LongLong);
        EXPECT_EQ(coder.typeOfValueForKey("asText").id(), QMetaType::QString);
        EXPECT_FALSE(coder.typeOfValueForKey("absent").isValid());
        EXPECT_EQ(coder.archivedClassNameForKey("asNumber"), QString());
        // Asking about an absent key, or for the class name of a bare number, must not count as a
        // failure, or the reads after it would be spoiled.
        EXPECT_FALSE(coder.hasFailed());
        EXPECT_EQ(coder.decodeInt("asNumber"), 3);
        EXPECT_EQ(coder.decodeString("asText"), "Deposit");
    }, &error);
    EXPECT_TRUE(error.isNull()) << error.message().toStdString();
}

TEST(KeyedArchiveHooks, ValueCodersWriteAndStrictlyReadPlatformObjects)
{
    QBKeyedArchiver archiver;
    // The first name is the one written as the class name, as the check on the raw archive
    // confirms.
    archiver.setValueEncoder(QMetaType::fromType<QSize>(), {"NSSizeBox", "NSObject"},
                             [](QBKeyedArchiver& coder, const QVariant& value) {
                                 coder.encodeInt(value.toSize().width(), "w");
                                 coder.encodeInt(value.toSize().height(), "h");
                             });
    archiver.encodeObject(QVariantList{QSize(3, 4)}, "good");
    // Both lists sit in one archive, and the bad one begins with a valid size, so the test can
    // tell whether one bad element spoils the whole list.
    archiver.encodeObject(QVariantList{QSize(3, 4), QSize(-1, 5)}, "bad");
    const QByteArray bytes = archiver.encodedData();
    EXPECT_TRUE(classNames(bytes).contains("NSSizeBox"));

    // Each call opens a new decoder on the same bytes, so the failure provoked by "bad" cannot
    // carry over into another read.
    const auto decodeSizes = [&](const QString& key, QBError* error) {
        QVariantList sizes;
        QBKeyedUnarchiver::decodeArchive(bytes, {}, [&](QBKeyedUnarchiver& coder) {
            coder.setValueDecoder("NSSizeBox", [](QBKeyedUnarchiver& inner) -> QVariant {
                const QSize size(inner.decodeInt("w"), inner.decodeInt("h"));
                if (size.width() < 0)
                    inner.failWithError(QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCorrupt, "negative"));
                // Reached after a failure as well, because failWithError only records the error.
                // The size returned then is dropped: reading "bad" gives an empty list, without
                // even its valid first element.
                return size;
            });
            sizes = coder.decodeArray(key);
        }, error);
        return sizes;
    };
    QBError error;
    EXPECT_EQ(decodeSizes("good", &error), QVariantList{QSize(3, 4)});
    EXPECT_TRUE(error.isNull()) << error.message().toStdString();
    EXPECT_TRUE(decodeSizes("bad", &error).isEmpty());
    EXPECT_EQ(error.message(), "negative");

    // Unknown to a reader that registered nothing: refused, not guessed.
    QBKeyedUnarchiver::decodeArchive(bytes, {}, [&](QBKeyedUnarchiver& coder) { coder.decodeArray("good"); }, &error);
    EXPECT_EQ(error.code(), QBKeyedArchiveErrorClassNotAllowed);
}

} // namespace
