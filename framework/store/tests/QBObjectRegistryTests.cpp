#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

#include "StoreTestSupport.h"
#include "store/QBDatabaseConnection.h"
#include "store/QBObjectRegistry.h"

namespace {

class ObjectRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = QBDatabaseManager::open<TestManager>(
            QUrl::fromLocalFile(folder.filePath(QStringLiteral("registry.zdb"))), nullptr, false, false, &error);
        ASSERT_TRUE(manager) << error.message().toStdString();
    }

    QTemporaryDir folder;
    QBError error;
    std::unique_ptr<TestManager> manager;
};

TEST_F(ObjectRegistryTest, ObjectsOfAClassFollowCreationIDChangesAndDeletion)
{
    auto* first = QBDatabaseObject::create<TestItem>(manager.get());
    auto* second = QBDatabaseObject::create<TestItem>(manager.get());
    const QList<TestItem*> items = manager->objectsOfClass<TestItem>();
    EXPECT_EQ(QSet<TestItem*>(items.begin(), items.end()), (QSet<TestItem*>{first, second}));
    EXPECT_EQ(manager->objectsOfClass<TestRoot>().size(), 1) << "the root only";
    EXPECT_EQ(manager->objectsOfClass(QBDatabaseObject::staticClass()).size(), 3) << "subclasses count";

    first->setID(QStringLiteral("renamed"));
    EXPECT_EQ(manager->objectsOfClass<TestItem>().size(), 2) << "a new ID is no new object";
    // An object registered under a taken ID moves the holder to a fresh ID.
    second->setID(QStringLiteral("renamed"));
    EXPECT_EQ(manager->objectsOfClass<TestItem>().size(), 2);
    EXPECT_NE(first->ID(), QStringLiteral("renamed"));

    second->deleteObject();
    EXPECT_EQ(manager->objectsOfClass<TestItem>(), QList<TestItem*>{first});
    EXPECT_EQ(manager->objectsOfClass<TestItem>(true).size(), 2) << "deleted ones when asked";
    second->setDeleted(false);
    EXPECT_EQ(manager->objectsOfClass<TestItem>().size(), 2) << "an undeleted object is listed again";
}

TEST(ObjectRegistryHashTest, AnIDHashesAlikeAsTextAndAsUTF8Bytes)
{
    const QStringList IDs {QString(), QStringLiteral("A"), QStringLiteral("1234567"), QStringLiteral("12345678"),
                           QStringLiteral("123456789"), QStringLiteral("8F0C2D1E-5B7A-4C3D-9E2F-0A1B2C3D4E5F"),
                           QStringLiteral("Caf\u00e9-\u65e5\u672c"), QStringLiteral("\U0001F600 smile"),
                           QString(300, QLatin1Char('x')), QString(300, QChar(0x00e9))};
    for (const QString& ID : IDs) {
        const QByteArray bytes = ID.toUtf8();
        EXPECT_EQ(QBObjectRegistry::hashOf(QStringView(ID)), QBObjectRegistry::hashOf(QUtf8StringView(bytes)))
            << ID.toStdString();
    }
    EXPECT_NE(QBObjectRegistry::hashOf(u"12345678"), QBObjectRegistry::hashOf(u"12345679"));
    EXPECT_NE(QBObjectRegistry::hashOf(QStringView(u"a", 1)), QBObjectRegistry::hashOf(QStringView(u"a\0", 2)));
}

// The last bytes after the whole words count, each of them and nothing after them: a view
// into a longer text hashes as the same text alone, and a changed last byte changes the hash.
TEST(ObjectRegistryHashTest, AnIDsLastBytesCountAloneAtEveryLength)
{
    const QByteArray longer = QByteArrayLiteral("8F0C2D1E-5B7A-4C3D-9E2F-0A1B2C3D4E5F-tail");
    for (qsizetype size = 1; size <= 36; ++size) {
        const QByteArray alone = longer.left(size);
        QByteArray changed = alone;
        changed[size - 1] = char(changed[size - 1] ^ 0x01);
        EXPECT_EQ(QBObjectRegistry::hashOf(QUtf8StringView(longer.constData(), size)),
                  QBObjectRegistry::hashOf(QUtf8StringView(alone)))
            << size;
        EXPECT_NE(QBObjectRegistry::hashOf(QUtf8StringView(alone)), QBObjectRegistry::hashOf(QUtf8StringView(changed)))
            << size;
        const QString text = QString::fromLatin1(alone);
        EXPECT_EQ(QBObjectRegistry::hashOf(QStringView(text)), QBObjectRegistry::hashOf(QUtf8StringView(alone))) << size;
    }
}

TEST(ObjectRegistryHashTest, AStoredIDMatchesTheBytesOfTheSameTextOnly)
{
    struct Case {
        QString stored;
        QByteArray bytes;
        bool same;
    };
    const QList<Case> cases {
        {QStringLiteral("8F0C2D1E-5B7A-4C3D-9E2F-0A1B2C3D4E5F"), "8F0C2D1E-5B7A-4C3D-9E2F-0A1B2C3D4E5F", true},
        {QStringLiteral("8F0C2D1E-5B7A-4C3D-9E2F-0A1B2C3D4E5F"), "8F0C2D1E-5B7A-4C3D-9E2F-0A1B2C3D4E5E", false},
        {QStringLiteral("8F0C2D1E"), "9F0C2D1E", false},
        {QStringLiteral("abc"), "abcd", false},
        {QString(), "", true},
        {QStringLiteral("Caf\u00e9-\u65e5\u672c"), "Caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac", true},
        {QStringLiteral("Caf\u00e9"), "Caf\xc3\xa8", false},
        // As many units as bytes, but not the same text: Latin-1 read of UTF-8, and an accent against its letter.
        {QStringLiteral("\u00c3\u00a9"), "\xc3\xa9", false},
        {QStringLiteral("\u00e9"), "e", false},
        {QStringLiteral("\u0161"), "a", false},
        {QString(300, QLatin1Char('x')), QByteArray(300, 'x'), true},
        {QString(300, QLatin1Char('x')), QByteArray(300, 'x').replace(5, 1, "y"), false},
        {QString(40, QChar(0x0161)), QByteArray(40, 'a'), false},
        {QString(40, QChar(0x00e9)), QString(40, QChar(0x00e9)).toUtf8(), true},
        {QString::fromLatin1(QString(20, QChar(0x00e9)).toUtf8()), QString(20, QChar(0x00e9)).toUtf8(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QBObjectRegistry::sameID(QStringView(c.stored), QUtf8StringView(c.bytes)), c.same)
            << c.stored.toStdString() << " / " << c.bytes.toStdString();
}

// Random additions and removals (removal shifts later entries back, across the
// end of the table too) agree with a plain hash at every step, in a table that
// grows from small, in one reserved large enough to be mapped apart, and in one
// that grows halfway from the heap into a mapped table (entries move with the
// homes they keep, past removed ones).
TEST_F(ObjectRegistryTest, AddsAndRemovalsAgreeWithAPlainHash)
{
    std::vector<QBDatabaseObject*> objects;
    for (int i = 0; i < 3000; ++i) {
        objects.push_back(QBDatabaseObject::create<TestItem>(manager.get()));
        objects.back()->setID(QStringLiteral("ID-%1").arg(i));
    }
    // Growing from empty or reserved ahead (or halfway), with tags beside the addresses or in their alignment
    // bits only.
    struct Case {
        qsizetype reserved;
        bool narrowTags;
        qsizetype reservedHalfway = 0;
    };
    for (const Case c : {Case{0, false}, Case{200000, false}, Case{0, true}, Case{0, false, 200000}}) {
        const qsizetype reserved = c.reserved;
        SCOPED_TRACE(testing::Message() << reserved << (c.narrowTags ? " narrow" : " wide") << " then "
                                        << c.reservedHalfway);
        QBObjectRegistry registry = c.narrowTags ? QBObjectRegistry(QBObjectRegistry::NarrowTags{}) : QBObjectRegistry();
        registry.reserve(reserved);
        QHash<QString, QBDatabaseObject*> expected;
        QRandomGenerator random(7);
        const int steps = reserved > 0 ? 8000 : 40000;
        for (int step = 0; step < steps; ++step) {
            if (step == steps / 2 && c.reservedHalfway > 0) {
                ASSERT_EQ(registry.mappedBytes(), 0u);
                registry.reserve(c.reservedHalfway);
#if defined(Q_OS_LINUX)
                EXPECT_GT(registry.mappedBytes(), 0u);
#endif
            }
            QBDatabaseObject* object = objects[size_t(random.bounded(int(objects.size())))];
            if (random.bounded(3) == 0) {
                registry.removeObject(object);
                expected.remove(object->ID());
            } else {
                EXPECT_EQ(registry.addObject(object), !expected.contains(object->ID()));
                expected.insert(object->ID(), object);
            }
            if (step % 97 == 0) {
                ASSERT_EQ(registry.count(), expected.size());
                for (const QBDatabaseObject* made : objects) {
                    const QByteArray bytes = made->ID().toUtf8();
                    ASSERT_EQ(registry.objectForKey(made->ID()), expected.value(made->ID())) << step;
                    ASSERT_EQ(registry.objectForKey(QUtf8StringView(bytes)), expected.value(made->ID())) << step;
                }
            }
        }
        std::set<QBDatabaseObject*> listed(registry.begin(), registry.end());
        const QList<QBDatabaseObject*> values = expected.values();
        EXPECT_EQ(listed, std::set<QBDatabaseObject*>(values.begin(), values.end()));
    }
}

// A lookup that keeps its place, then an addition at that place, with random
// additions, removals and growth of the table in between (a stale place), agree
// with the plain additions of a second registry at every step.
TEST_F(ObjectRegistryTest, AdditionsAtALookedUpPlaceAgreeWithPlainAdditions)
{
    std::vector<QBDatabaseObject*> objects;
    for (int i = 0; i < 2000; ++i) {
        objects.push_back(QBDatabaseObject::create<TestItem>(manager.get()));
        objects.back()->setID(i % 7 == 0 ? QStringLiteral("\u00e9-%1").arg(i) : QStringLiteral("ID-%1").arg(i));
    }
    QBObjectRegistry placed, plain;
    QRandomGenerator random(11);
    auto anyObject = [&]() { return objects[size_t(random.bounded(int(objects.size())))]; };
    for (int step = 0; step < 30000; ++step) {
        QBDatabaseObject* object = anyObject();
        if (random.bounded(4) == 0) {
            placed.removeObject(object);
            plain.removeObject(object);
            continue;
        }
        QBObjectRegistry::Place place; // sometimes left as it is made: no lookup at all
        const int kind = random.bounded(5);
        const QByteArray bytes = object->ID().toUtf8();
        if (kind == 0) // from the text, or from its UTF-8 bytes as a stored row holds them
            place = step % 2 ? placed.prefetch(object->ID()) : placed.prefetch(QUtf8StringView(bytes));
        else if (kind > 1)
            ASSERT_EQ(placed.objectForKey(object->ID(), place), plain.objectForKey(object->ID())) << step;
        // Sometimes the table changes before the addition: the place is stale.
        switch (random.bounded(6)) {
        case 0: {
            QBDatabaseObject* other = anyObject();
            EXPECT_EQ(placed.addObject(other), plain.addObject(other)) << step;
            break;
        }
        case 1: {
            QBDatabaseObject* other = anyObject();
            placed.removeObject(other);
            plain.removeObject(other);
            break;
        }
        case 2: {
            const qsizetype size = placed.count() * 2 + 100;
            placed.reserve(size);
            plain.reserve(size);
            break;
        }
        default:
            break;
        }
        ASSERT_EQ(placed.addObject(object, place), plain.addObject(object)) << step;
        if (step % 101 == 0) {
            ASSERT_EQ(placed.count(), plain.count());
            for (const QBDatabaseObject* made : objects)
                ASSERT_EQ(placed.objectForKey(made->ID()), plain.objectForKey(made->ID())) << step;
        }
    }
    EXPECT_EQ(std::set<QBDatabaseObject*>(placed.begin(), placed.end()),
              std::set<QBDatabaseObject*>(plain.begin(), plain.end()));
}

// A row's ID is made into text after its place is taken from the row's bytes:
// whatever the bytes, the object registers under the text made from them.
TEST_F(ObjectRegistryTest, APlaceTakenFromARowsBytesRegistersTheTextMadeFromThem)
{
    const QList<QByteArray> rows {"8F0C2D1E-5B7A-4C3D-9E2F-0A1B2C3D4E5F", "Caf\xc3\xa9-\xe6\x97\xa5",
                                  "bad-\xff-utf8", "\xc3", "short", QByteArray("with\0zero", 9)};
    QBObjectRegistry registry;
    std::vector<QBDatabaseObject*> registered;
    for (const QByteArray& bytes : rows) {
        SCOPED_TRACE(bytes.toStdString());
        auto* object = QBDatabaseObject::create<TestItem>(manager.get());
        const QBObjectRegistry::Place place = registry.prefetch(QUtf8StringView(bytes));
        object->setID(QString::fromUtf8(bytes));
        ASSERT_TRUE(registry.addObject(object, place));
        registered.push_back(object);
        // Its ID is held from then on.
        EXPECT_FALSE(registry.addObject(object, registry.prefetch(QUtf8StringView(bytes))));
    }
    for (size_t i = 0; i < registered.size(); ++i) {
        const QString& ID = registered[i]->ID();
        EXPECT_EQ(registry.objectForKey(ID), registered[i]) << i;
        EXPECT_EQ(registry.objectForKey(QUtf8StringView(ID.toUtf8())), registered[i]) << i;
    }
    EXPECT_EQ(registry.count(), qsizetype(rows.size()));
}

// Rows whose IDs hold bytes of any kind, early in the table and past the first
// few dozen rows (read another way), open under the text read from them.
TEST_F(ObjectRegistryTest, StoredIDsOfAnyBytesOpenUnderTheTextReadFromThem)
{
    for (int i = 0; i < 60; ++i)
        QBDatabaseObject::create<TestItem>(manager.get())->setName(QStringLiteral("item %1").arg(i));
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    manager.reset();
    struct Case {
        int item;
        const char* stored; // an SQL value
        QString read; // null: a fresh ID
    };
    const QList<Case> cases {
        {3, "CAST(x'6261642dff' AS TEXT)", QStringLiteral("bad-\ufffd")},
        {40, "CAST(x'6261642dff' AS TEXT) || '2'", QStringLiteral("bad-\ufffd2")},
        {41, "'Caf\u00e9-\u65e5'", QStringLiteral("Caf\u00e9-\u65e5")},
        {42, "'8F0C2D1E-5B7A-4C3D-9E2F-0A1B2C3D4E5F'", QStringLiteral("8F0C2D1E-5B7A-4C3D-9E2F-0A1B2C3D4E5F")},
        {43, "NULL", QString()},
        {44, "CAST(x'c3' AS TEXT)", QStringLiteral("\ufffd")},
    };
    {
        auto connection = QBDatabaseConnection::create(
            QUrl::fromLocalFile(folder.filePath(QStringLiteral("registry.zdb"))), false, false);
        ASSERT_TRUE(connection);
        for (const Case& c : cases) {
            const QString update = QStringLiteral("UPDATE TestItem SET ID = %1 WHERE name = 'item %2'")
                                       .arg(QString::fromUtf8(c.stored))
                                       .arg(c.item);
            ASSERT_TRUE(connection->executeStatements(update, &error)) << error.message().toStdString();
        }
    }
    manager = QBDatabaseManager::open<TestManager>(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("registry.zdb"))), nullptr, false, false, &error);
    ASSERT_TRUE(manager) << error.message().toStdString();
    ASSERT_EQ(manager->items().size(), 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TestItem* item = nullptr;
        for (TestItem* candidate : manager->items()) {
            if (candidate->name() == QStringLiteral("item %1").arg(c.item))
                item = candidate;
        }
        ASSERT_TRUE(item);
        if (c.read.isNull())
            EXPECT_FALSE(item->ID().isEmpty());
        else
            EXPECT_EQ(item->ID(), c.read);
        EXPECT_EQ(manager->objectWithID(item->ID()), item);
        const QByteArray bytes = item->ID().toUtf8();
        EXPECT_EQ(manager->objects().objectForKey(QUtf8StringView(bytes)), item);
    }
}

TEST_F(ObjectRegistryTest, ReferencesToIDsOfAnyTextResolveWhenTheDocumentOpens)
{
    // One target comes before its referrer in the file, the other after it.
    auto* before = QBDatabaseObject::create<TestItem>(manager.get());
    before->setID(QStringLiteral("before-\u00e9t\u00e9"));
    before->setName(QStringLiteral("before"));
    auto* referrer = QBDatabaseObject::create<TestItem>(manager.get());
    referrer->setName(QStringLiteral("referrer"));
    auto* after = QBDatabaseObject::create<TestItem>(manager.get());
    after->setID(QStringLiteral("after"));
    after->setName(QStringLiteral("after"));
    referrer->setParent(before);
    referrer->setOwned(after);
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    const QString referrerID = referrer->ID();
    manager.reset();

    manager = QBDatabaseManager::open<TestManager>(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("registry.zdb"))), nullptr, false, false, &error);
    ASSERT_TRUE(manager) << error.message().toStdString();
    auto* reread = manager->objectWithID<TestItem>(referrerID);
    ASSERT_TRUE(reread);
    ASSERT_TRUE(reread->parent());
    EXPECT_EQ(reread->parent()->name(), "before");
    ASSERT_TRUE(reread->owned());
    EXPECT_EQ(reread->owned()->name(), "after");
}

} // namespace
