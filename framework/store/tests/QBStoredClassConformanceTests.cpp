/*
 * Takes each registered stored class that can be created through saving, reloading, archiving,
 * copying and importing, with no code specific to one class. The class is the test parameter:
 * filledObject() makes an object of it and gives its fields the values that sampleValue() picks by
 * column encoding, and the tests compare the result field by field as text. The fixture owns one
 * temporary folder and one database per test, so nothing carries over between tests. The plain
 * tests at the end check the declarations themselves, including a table built lazily under two
 * threads.
 */
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <latch>
#include <thread>

#include "StoreTestSupport.h"
#include "StoredFieldText.h"
#include "foundation/QBBoolean.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

// Every declared stored class, run through the paths a declaration drives:
// a new kind of field or a class whose hooks break one of them fails here.
namespace {

// Called through the suite instantiation at the end. googletest evaluates that generator while it
// is being initialised in main, not during static initialisation, so classes registered by static
// objects of the program are already there.
QList<const QBStoredClass*> storedClasses()
{
    // A class that cannot be created is left out, since the tests all begin by making an object of
    // it.
    QList<const QBStoredClass*> classes;
    for (const QBStoredClass* cls : QBStoredClass::registeredStoredClasses()) {
        if (cls->canCreate())
            classes.append(cls);
    }
    return classes;
}

// A value of the column's encoding in the form the property takes; invalid
// when the test has none to offer.
QVariant sampleValue(const QBStoredColumn& column, const QBProperty& property, QBDatabaseManager& manager)
{
    // Decimal and duration properties come in a plain and an optional form. The two are different
    // meta types, so the variant has to carry exactly the one that the property declares.
    const QMetaType type = property.type;
    switch (column.encoding) {
    case QBColumnEncoding::Bool:
        return true;
    case QBColumnEncoding::Int:
        return 2;
    case QBColumnEncoding::Int64:
        return qlonglong(7);
    case QBColumnEncoding::Double:
        return 2.5;
    case QBColumnEncoding::String:
        return QStringLiteral("Sample: text");
    case QBColumnEncoding::Data:
        return QByteArray("\x01\x02\x03", 3);
    case QBColumnEncoding::Date:
        // A plain date is midnight in local time, while the date with a time below is in UTC. Both
        // are whole seconds, so fractions of a second are not exercised here.
        return QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime);
    case QBColumnEncoding::DateTime:
        return QDateTime(QDate(2024, 3, 5), QTime(12, 30, 15), Qt::UTC);
    case QBColumnEncoding::Decimal: {
        const QBDecimal decimal = QBDecimal::fromString(u"12.34");
        if (type == QMetaType::fromType<std::optional<QBDecimal>>())
            return QVariant::fromValue(std::optional<QBDecimal>(decimal));
        return QVariant::fromValue(decimal);
    }
    case QBColumnEncoding::Duration: {
        const QBDuration duration(QBDuration::Month, 3);
        if (type == QMetaType::fromType<std::optional<QBDuration>>())
            return QVariant::fromValue(std::optional<QBDuration>(duration));
        return QVariant::fromValue(duration);
    }
    // One opaque colour over a few pixels, with unequal sides so that swapped width and height
    // would show.
    case QBColumnEncoding::Image: {
        QImage image(6, 4, QImage::Format_ARGB32);
        image.fill(QColor(200, 10, 10));
        return image;
    }
    case QBColumnEncoding::Color:
        return QColor(10, 20, 30);
    case QBColumnEncoding::JSON:
        return QVariant(QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}});
    case QBColumnEncoding::Constant:
        // The cast decides the type stored in the variant: fromValue() takes the static type, and
        // without the cast the variant would hold a pointer to the derived class instead of a
        // const QBConstant pointer.
        return QVariant::fromValue(static_cast<const QBConstant*>(QBBoolean::trueBoolean()));
    case QBColumnEncoding::Reference: {
        // Objects the test manager loads by itself, so that a reloaded reference resolves.
        const QBClass* element = property.elementClass ? &property.elementClass() : &QBDatabaseObject::staticClass();
        // A TestItem can stand in only where the property accepts it or one of its base classes.
        // For a reference to an unrelated class the result is invalid and the field keeps its
        // initial value.
        if (!TestItem::staticClass().isSubclassOf(*element))
            return {};
        // This has a side effect: each call adds a new TestItem to the manager. It is saved with
        // the rest, and the import test has to carry it over before the object that refers to it.
        return qbWrap(QBDatabaseObject::create<TestItem>(&manager));
    }
    // No sample can be made from the encoding alone, so filledObject() leaves these fields as they
    // were created.
    case QBColumnEncoding::Class:
    case QBColumnEncoding::Custom:
        return {};
    }
    return {};
}

// True for a column that the generic code both reads and binds. ID is excluded because the tests
// find the object again by the ID it received at creation, and the modification date because it is
// not compared either.
bool fills(const QBStoredColumn& column)
{
    return column.isGeneric(QBStoredAspect::Read) && column.isGeneric(QBStoredAspect::Bind)
           && column.name != u"ID" && column.name != u"lastModificationDate";
}

class StoredClassConformance : public ::testing::TestWithParam<const QBStoredClass*> {
protected:
    void SetUp() override
    {
        manager = QBDatabaseManager::open<TestManager>(url(), nullptr, false, false, &error);
        // A fatal failure in SetUp() makes googletest skip the test body, so the tests can use the
        // manager without checking it.
        ASSERT_TRUE(manager) << error.message().toStdString();
        manager->undoManager()->setGroupsByEvent(false);
    }

    QUrl url() const { return QUrl::fromLocalFile(folder.filePath(QStringLiteral("conformance.zdb"))); }

    // A new object of the class with a sample in every field the store handles.
    QBDatabaseObject* filledObject()
    {
        // May return null, which is why callers assert the result first. The tests never delete
        // the object.
        QBDatabaseObject* object = QBDatabaseObject::create(*GetParam(), manager.get());
        if (!object)
            return nullptr;
        for (const QBStoredColumn& column : GetParam()->storedColumns()) {
            const QBProperty* property = GetParam()->property(column.propertyName());
            if (!fills(column) || !property || property->isReadOnly())
                continue;
            // Taken after the checks above, so that a skipped reference column does not leave an
            // extra TestItem in the manager.
            const QVariant sample = sampleValue(column, *property, *manager);
            if (sample.isValid())
                EXPECT_TRUE(property->set(*object, sample)) << column.name.toStdString();
        }
        return object;
    }

    // Compares the columns that the generic code handles for the given aspect, so fields left to a
    // class's own hooks are not covered. Text is compared because the two objects may belong to
    // different managers, where equal references are still different pointers. The failure message
    // names the class and the column.
    void expectSameFields(const QBDatabaseObject& expected, const QBDatabaseObject& actual, QBStoredAspect aspect)
    {
        for (const QBStoredColumn& column : GetParam()->storedColumns()) {
            if (!column.isGeneric(aspect) || column.name == u"lastModificationDate")
                continue;
            EXPECT_EQ(storedFieldText(actual, column), storedFieldText(expected, column))
                << GetParam()->name().toStdString() << "." << column.name.toStdString();
        }
    }

    // Declared before the manager and therefore destroyed after it: the database is closed before
    // its folder is removed.
    QTemporaryDir folder;
    QBError error;
    std::unique_ptr<TestManager> manager;
};

TEST_P(StoredClassConformance, SaveAndReloadGiveTheSameFields)
{
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    // The second manager reads the file, so the object has to be written before it is opened.
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    auto reopened = QBDatabaseManager::open<TestManager>(url(), nullptr, true, false, &error);
    ASSERT_TRUE(reopened) << error.message().toStdString();
    QBDatabaseObject* reloaded = reopened->objectWithID(object->ID());
    // The test manager does not load objects of every class by itself. For the others the row is
    // fetched and the object built from it, which still runs the class's reading code.
    if (!reloaded) {
        // A table name cannot be a bound parameter, so it is put into the text as a quoted
        // identifier, while the ID is bound.
        auto query = reopened->prepareQuery(
            QStringLiteral("SELECT * FROM \"%1\" WHERE \"ID\" = :ID").arg(GetParam()->table()), &error);
        ASSERT_TRUE(query);
        query->setString(object->ID(), QStringLiteral("ID"));
        auto rows = reopened->executeQuery(query, &error);
        ASSERT_TRUE(rows && rows->next()) << "no row for " << GetParam()->name().toStdString();
        reloaded = QBDatabaseObject::createFromRow(*GetParam(), reopened.get(), *rows);
    }
    ASSERT_TRUE(reloaded);
    expectSameFields(*object, *reloaded, QBStoredAspect::Read);
    // Filling an object from its row must not count as modifying it.
    EXPECT_EQ(reloaded->modificationsCount(), 0);
}

TEST_P(StoredClassConformance, SettingAStoredFieldToItsCurrentValueChangesNothing)
{
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    // Filling the object may have left undo actions. They are cleared so that canUndo() below
    // answers for a single assignment.
    manager->undoManager()->removeAllActions();
    for (const QBStoredColumn& column : GetParam()->storedColumns()) {
        const QBProperty* property = GetParam()->property(column.propertyName());
        // Wider than fills(): fields without generic reading or binding are tried too, with
        // whatever value they hold.
        if (!property || property->isReadOnly() || column.name == u"ID" || column.name == u"lastModificationDate")
            continue;
        const qint64 before = object->modificationsCount();
        object->setValueForKey(object->valueForKey(property->name), property->name);
        EXPECT_FALSE(manager->undoManager()->canUndo())
            << GetParam()->name().toStdString() << "." << property->name.toStdString();
        EXPECT_EQ(object->modificationsCount(), before)
            << GetParam()->name().toStdString() << "." << property->name.toStdString();
        // Cleared again so that one failing field does not make the fields after it fail as well.
        manager->undoManager()->removeAllActions();
    }
}

TEST_P(StoredClassConformance, ArchiveRoundTripKeepsTheArchivedFields)
{
    if (!GetParam()->flags().testFlag(QBStoredClassFlag::Archivable))
        GTEST_SKIP() << "not archivable";
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    // Owned children travel along, so every archivable class may appear.
    QList<const QBClass*> classes;
    for (const QBStoredClass* cls : QBStoredClass::registeredClasses(QBStoredClassFlag::Archivable))
        classes.append(cls);
    const QByteArray archive = manager->archivedDataWithRootObject(object, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    // The cast gives null both for a failed unarchiving and for a root of another type, so the
    // assertion below covers the two.
    auto* duplicate = dynamic_cast<QBDatabaseObject*>(manager->unarchiveObjectWithData(archive, classes, &error));
    ASSERT_TRUE(duplicate) << error.message().toStdString();
    // Unarchiving makes a second object beside the first in the same manager, so it needs an ID of
    // its own. Importing, tested further down, keeps the ID instead.
    EXPECT_NE(duplicate->ID(), object->ID());
    for (const QBStoredColumn& column : GetParam()->storedColumns()) {
        if (column.archiveKey.isEmpty())
            continue;
        EXPECT_EQ(storedFieldText(*duplicate, column), storedFieldText(*object, column))
            << GetParam()->name().toStdString() << "." << column.name.toStdString();
    }
}

TEST_P(StoredClassConformance, AnObjectComparedWithItselfHasNoChanges)
{
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->compareWithObject(object).isEmpty());
}

TEST_P(StoredClassConformance, CopyAndImportGiveEqualObjects)
{
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    ASSERT_TRUE(copy);
    QBDatabaseObject* copied = copy->objectWithID(object->ID());
    ASSERT_TRUE(copied);
    expectSameFields(*object, *copied, QBStoredAspect::Copy);

    QTemporaryDir otherFolder;
    auto other = QBDatabaseManager::open<TestManager>(
        QUrl::fromLocalFile(otherFolder.filePath(QStringLiteral("other.zdb"))), nullptr, false, false, &error);
    ASSERT_TRUE(other) << error.message().toStdString();
    // Referenced objects first, so that references resolve at once.
    for (QBDatabaseObject* item : manager->allObjects()) {
        // When the class under test is TestItem itself, the object would match the cast too. It is
        // held back so that its import happens once, below, with its result checked.
        if (item != object && dynamic_cast<TestItem*>(item))
            item->importInDatabaseManager(other.get());
    }
    QBDatabaseObject* imported = object->importInDatabaseManager(other.get());
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->ID(), object->ID());
    expectSameFields(*object, *imported, QBStoredAspect::Copy);
}

// googletest accepts only letters, digits and underscores in these names and requires them to be
// unique, so the same holds for the names of stored classes.
std::string className(const ::testing::TestParamInfo<const QBStoredClass*>& info)
{
    return info.param->name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryStoredClass, StoredClassConformance, ::testing::ValuesIn(storedClasses()), className);

TEST(StoredClassDeclaration, EveryRegisteredClassIsDeclaredSoundly)
{
    // The loop below would pass without checking anything if no class were registered.
    ASSERT_FALSE(QBStoredClass::registeredStoredClasses().isEmpty());
    for (const QBStoredClass* cls : QBStoredClass::registeredStoredClasses())
        EXPECT_TRUE(cls->declarationFaults().isEmpty())
            << cls->name().toStdString() << ": " << cls->declarationFaults().join("; ").toStdString();
}

// A field the store handles but no property holds is a fault of the declaration.
TEST(StoredClassDeclaration, AColumnWithoutAPropertyIsAFault)
{
    QBStoredClass cls(QStringLiteral("UndeclaredFieldProbe"), &QBDatabaseObject::staticClass());
    cls.setTable(QStringLiteral("Probe"));
    cls.addColumn({QStringLiteral("missing"), QBColumnEncoding::String});
    // The probe inherits from QBDatabaseObject, which has no property called "missing", and that
    // is the single fault so far. Marking the class as stored below adds the second.
    ASSERT_EQ(cls.declarationFaults().size(), 1);
    EXPECT_TRUE(cls.declarationFaults().first().contains(QStringLiteral("missing")));
    cls.setFlags(QBStoredClassFlag::Stored);
    EXPECT_EQ(cls.declarationFaults().size(), 2) << "a stored class needs a factory";
}

// A class's table of column properties is built on first use: two threads
// asking at once must both be handed a table that stays (the one kept).
TEST(StoredClassDeclaration, ColumnPropertiesAskedByTwoThreadsAtOnceStayValid)
{
    // The table is built once per class object, so each round needs a new class to have a first
    // use to race for.
    for (int round = 0; round < 300; ++round) {
        QBStoredClass cls(QStringLiteral("RacedProbe"), &QBDatabaseObject::staticClass());
        for (int column = 0; column < 24; ++column)
            cls.addColumn({QStringLiteral("c%1").arg(column), QBColumnEncoding::Int});
        // Both threads count down and wait here, which releases them together and makes an overlap
        // of the two calls likely.
        std::latch start(2);
        const std::vector<const QBProperty*>* tables[2] = {};
        auto ask = [&](int which) {
            start.arrive_and_wait();
            tables[which] = &cls.columnProperties();
        };
        std::thread other(ask, 1);
        ask(0);
        // Joining comes before reading the slots: it makes the other thread's write visible here.
        // Each thread writes only its own slot.
        other.join();
        ASSERT_EQ(tables[0], tables[1]) << "round " << round;
        EXPECT_EQ(qsizetype(tables[0]->size()), cls.storedColumns().size());
    }
}

} // namespace

