/*
 * Runs one set of storage checks over the registered, creatable classes whose names start with ZV,
 * the library class excepted. Each parameterized test fills an object with sample values, sends it
 * through a path (save and reload, setting by key, archive, comparison, or copy and import) and
 * checks what comes out. The columns compared follow from how the class declares them, so the
 * expectations come from the declaration and not from the tests. The base SetUp has to run first,
 * since filling an object uses the manager and library it prepares. A last plain test checks the
 * declarations themselves.
 */
#include <QColor>
#include <QImage>

#include "StoredFieldText.h"
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccountType.h"
#include "accounts/ZVCurrency.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBStoredClassBuilder.h"

// Every stored class of the application, run through the paths its
// declaration drives: a new class whose fields or hooks break one of them
// fails here.
namespace {

// Taken from the registry, so a newly registered class is tested without an edit here. A class
// that cannot be created is left out because filledObject has to make an instance of it.
QList<const QBStoredClass*> applicationClasses()
{
    QList<const QBStoredClass*> classes;
    for (const QBStoredClass* cls : QBStoredClass::registeredStoredClasses()) {
        if (cls->canCreate() && cls->name().startsWith(QLatin1String("ZV")) && cls != &ZVLibrary::staticClass())
            classes.append(cls);
    }
    return classes;
}

// A column gets a sample only if both reading and binding are done from its declaration. The ID
// keeps the value given at creation, because the tests find the object again by it.
bool fills(const QBStoredColumn& column)
{
    return column.isGeneric(QBStoredAspect::Read) && column.isGeneric(QBStoredAspect::Bind) && column.name != u"ID"
           && column.name != u"lastModificationDate";
}

class ZVStoredClassConformance : public ZVModelTest, public ::testing::WithParamInterface<const QBStoredClass*> {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        reference = addCurrency("EUR");
    }

    // The value is chosen by the column's encoding. An invalid QVariant means that there is no
    // sample, and filledObject then leaves the field as it was created; this is the case for
    // encodings not listed and for references to a class other than ZVCurrency.
    QVariant sampleValue(const QBStoredColumn& column, const QBProperty& property)
    {
        switch (column.encoding) {
        case QBColumnEncoding::Bool:
            // A QVariant holding false is still valid, so filledObject does set the field.
            return false;
        case QBColumnEncoding::Int:
            return 3;
        case QBColumnEncoding::Int64:
            return qlonglong(7);
        case QBColumnEncoding::Double:
            return 2.5;
        case QBColumnEncoding::String:
            return QStringLiteral("Sample text");
        case QBColumnEncoding::Decimal:
            return QVariant::fromValue(QBDecimal::fromString(u"12.34"));
        case QBColumnEncoding::Image: {
            QImage image(6, 4, QImage::Format_ARGB32);
            image.fill(QColor(200, 10, 10));
            return image;
        }
        case QBColumnEncoding::Color:
            return QColor(10, 20, 30);
        case QBColumnEncoding::Constant:
            // The cast fixes the type stored in the QVariant as const QBConstant*; without it the
            // variant would carry whatever pointer type cashAccount returns.
            return QVariant::fromValue(static_cast<const QBConstant*>(ZVAccountType::cashAccount()));
        case QBColumnEncoding::Reference:
            if (property.elementClass && &property.elementClass() == &ZVCurrency::staticClass())
                return qbWrap(addCurrency("USD", "0.5"));
            return {};
        default:
            return {};
        }
    }

    // Values go in through the declared properties, so the class's own setters run. Columns
    // without a property or with a read-only one keep their initial value. The result is null when
    // creation fails, so each test asserts on it before use.
    QBDatabaseObject* filledObject()
    {
        QBDatabaseObject* object = QBDatabaseObject::create(*GetParam(), manager.get());
        if (!object)
            return nullptr;
        for (const QBStoredColumn& column : GetParam()->storedColumns()) {
            const QBProperty* property = GetParam()->property(column.propertyName());
            if (!fills(column) || !property || property->isReadOnly())
                continue;
            const QVariant sample = sampleValue(column, *property);
            // EXPECT_TRUE lets the remaining fields be filled after a failure. ASSERT_TRUE would
            // not compile here, as it returns without a value.
            if (sample.isValid())
                EXPECT_TRUE(property->set(*object, sample)) << column.name.toStdString();
        }
        return object;
    }

    // The columns of the aspect done from the declaration, and for the copy those the class
    // takes itself as well: each must come out as it went in.
    void expectSameFields(const QBDatabaseObject& expected, const QBDatabaseObject& actual, QBStoredAspect aspect,
                          const QStringList& skipped = {})
    {
        const QStringList& takenByClass = expected.columnsTakenByClass();
        for (const QBStoredColumn& column : GetParam()->storedColumns()) {
            const bool kept = column.isGeneric(aspect)
                              || (aspect == QBStoredAspect::Copy && takenByClass.contains(column.name));
            if (!kept || column.name == u"lastModificationDate" || skipped.contains(column.name))
                continue;
            // Comparing the text of the fields lets one check serve every encoding, and a failure
            // shows both values.
            EXPECT_EQ(storedFieldText(actual, column), storedFieldText(expected, column))
                << GetParam()->name().toStdString() << "." << column.name.toStdString();
        }
    }

    ZVCurrency* reference = nullptr;
};

TEST_P(ZVStoredClassConformance, SaveAndReloadGiveTheSameFields)
{
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    // The ID and the dump are taken before reopening, so that nothing after saveAndReopen depends
    // on the old object pointer.
    const QString ID = object->ID();
    const QStringList dump = storedObjectDump(*object);
    saveAndReopen();
    QBDatabaseObject* reloaded = manager->objectWithID(ID);
    if (!reloaded) {
        // Not in a collection of the library: read its row directly.
        auto query = manager->prepareQuery(QStringLiteral("SELECT * FROM \"%1\" WHERE \"ID\" = :ID").arg(GetParam()->table()));
        ASSERT_TRUE(query);
        // The parameter is bound by its name without the colon that marks it in the statement.
        query->setString(ID, QStringLiteral("ID"));
        auto rows = manager->executeQuery(query);
        // next() also moves to the row that createFromRow then reads, so it has to succeed first.
        ASSERT_TRUE(rows && rows->next()) << "no row for " << GetParam()->name().toStdString();
        reloaded = QBDatabaseObject::createFromRow(*GetParam(), manager.get(), *rows);
    }
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(storedObjectDump(*reloaded), dump);
    // Reading a row back must not count as an edit; a class that counts modifications while
    // loading fails here.
    EXPECT_EQ(reloaded->modificationsCount(), 0);
}

// Writes the current value of each writable field back and expects neither an undo action nor a
// higher modification count. A setter passes if it returns early on an equal value, as
// ZVAbstractReport::setIndex does. The loop does not ask fills, so columns that the class reads or
// binds itself are tried too.
TEST_P(ZVStoredClassConformance, SettingAStoredFieldToItsCurrentValueChangesNothing)
{
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    // Filling the object may leave undo actions behind, which would make canUndo true before the
    // first field is tried.
    manager->undoManager()->removeAllActions();
    for (const QBStoredColumn& column : GetParam()->storedColumns()) {
        const QBProperty* property = GetParam()->property(column.propertyName());
        if (!property || property->isReadOnly() || column.name == u"ID" || column.name == u"lastModificationDate")
            continue;
        const qint64 before = object->modificationsCount();
        step([&] { object->setValueForKey(object->valueForKey(property->name), property->name); });
        EXPECT_FALSE(manager->undoManager()->canUndo())
            << GetParam()->name().toStdString() << "." << property->name.toStdString();
        EXPECT_EQ(object->modificationsCount(), before)
            << GetParam()->name().toStdString() << "." << property->name.toStdString();
        // Clearing after each field keeps one failing setter from making the fields after it fail
        // as well.
        manager->undoManager()->removeAllActions();
    }
}

TEST_P(ZVStoredClassConformance, ArchiveRoundTripKeepsTheArchivedFields)
{
    if (!GetParam()->flags().testFlag(QBStoredClassFlag::Archivable))
        GTEST_SKIP() << "not archivable";
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    // The decoder is given every archivable class, not just the tested one, since the root may
    // bring objects of other classes with it.
    QList<const QBClass*> classes;
    for (const QBStoredClass* cls : QBStoredClass::registeredClasses(QBStoredClassFlag::Archivable))
        classes.append(cls);
    QBError error;
    const QByteArray archive = manager->archivedDataWithRootObject(object, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    auto* duplicate = dynamic_cast<QBDatabaseObject*>(manager->unarchiveObjectWithData(archive, classes, &error));
    ASSERT_TRUE(duplicate) << error.message().toStdString();
    // The duplicate is decoded into the manager that still holds the original, so the two need
    // different IDs.
    EXPECT_NE(duplicate->ID(), object->ID());
    // Fields the class decodes itself (made unique where they land) are left out.
    for (const QBStoredColumn& column : GetParam()->storedColumns()) {
        if (column.archiveKey.isEmpty() || !column.isGeneric(QBStoredAspect::Decode))
            continue;
        EXPECT_EQ(storedFieldText(*duplicate, column), storedFieldText(*object, column))
            << GetParam()->name().toStdString() << "." << column.name.toStdString();
    }
}

// Both sides are the same object, so any change listed is produced by the comparison itself.
TEST_P(ZVStoredClassConformance, AnObjectComparedWithItselfHasNoChanges)
{
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->compareWithObject(object).isEmpty());
}

TEST_P(ZVStoredClassConformance, CopyAndImportGiveEqualObjects)
{
    QBDatabaseObject* object = filledObject();
    ASSERT_TRUE(object);
    // The test makes no save before this, so the copy has to carry the object as it was just
    // filled.
    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    QBDatabaseObject* copied = copy->objectWithID(object->ID());
    ASSERT_TRUE(copied);
    expectSameFields(*object, *copied, QBStoredAspect::Copy);

    auto other = openDocument(QStringLiteral("other.zdb"));
    ASSERT_TRUE(other);
    // Referenced currencies first, so that references resolve at once.
    for (ZVCurrency* currency : library->currencies()) {
        // When ZVCurrency is the class under test, object may be in this list; skipping it makes
        // the import below its first.
        if (currency != object)
            currency->importInDatabaseManager(other.get());
    }
    QBDatabaseObject* imported = object->importInDatabaseManager(other.get());
    ASSERT_TRUE(imported);
    // Unlike the archive round trip, an import keeps the ID, by which the same object can be
    // recognized in both documents.
    EXPECT_EQ(imported->ID(), object->ID());
    // An import takes its place in the target's lists, which number it.
    expectSameFields(*object, *imported, QBStoredAspect::Copy, {QStringLiteral("index")});
}

// GoogleTest needs names that are unique and made of plain letters and digits, which the class
// names provide; failures then show the class and not an index.
std::string className(const ::testing::TestParamInfo<const QBStoredClass*>& info)
{
    return info.param->name().toStdString();
}

// GoogleTest evaluates the list while it is being initialized, after static initialization, so
// classes registered by static objects are already in the registry.
INSTANTIATE_TEST_SUITE_P(EveryApplicationClass, ZVStoredClassConformance, ::testing::ValuesIn(applicationClasses()),
                         className);

TEST(ZVStoredClassDeclaration, EveryApplicationClassIsDeclaredSoundly)
{
    const QList<const QBStoredClass*> classes = applicationClasses();
    // The loop below passes on an empty list, so this lower limit is what reveals classes that are
    // no longer registered.
    EXPECT_GE(classes.size(), 6);
    for (const QBStoredClass* cls : classes)
        EXPECT_TRUE(cls->declarationFaults().isEmpty())
            << cls->name().toStdString() << ": " << cls->declarationFaults().join("; ").toStdString();
}

} // namespace
