/*
 * Saves objects in one manager, reopens the file in a second one and compares what was loaded with
 * what was written. The key strings tie the parts together: the class definition declares them,
 * and the table of cases uses them to set, change and compare values through setValueForKey and
 * valueForKey. The fixture writes the document and keeps the two IDs by which a test finds the
 * objects again. The later tests use plain TestItem objects for referring parameters, copies and
 * the modifications count. Where undo is tested, groups are opened and closed by hand, so one undo
 * takes back one known change.
 */
#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

#include "StoreTestSupport.h"
#include "StoredFieldText.h"
#include "foundation/QBBoolean.h"
#include "platform/QBUndoManager.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

// Loading fills each column through the reader its class resolved once: every
// encoding, in the property's own type or through a conversion, must read back
// as it was saved, and a loaded object must change, undo and save as any other.
class EveryColumnItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(EveryColumnItem)
public:
    bool flag() const { return flag_; }
    // Like the setters below, it passes its own address to setStoredValue along with the member
    // and the new value. The tests count on a change made this way being counted in
    // modificationsCount and taken back by one undo.
    void setFlag(bool v) { setStoredValue<&EveryColumnItem::setFlag>(flag_, v); }
    qint32 count() const { return count_; }
    void setCount(qint32 v) { setStoredValue<&EveryColumnItem::setCount>(count_, v); }
    qint64 total() const { return total_; }
    void setTotal(qint64 v) { setStoredValue<&EveryColumnItem::setTotal>(total_, v); }
    // An Int column held in a wider property: read through a QVariant.
    qint64 size() const { return size_; }
    void setSize(qint64 v) { setStoredValue<&EveryColumnItem::setSize>(size_, v); }
    double rate() const { return rate_; }
    void setRate(double v) { setStoredValue<&EveryColumnItem::setRate>(rate_, v); }
    const QString& name() const { return name_; }
    void setName(const QString& v) { setStoredValue<&EveryColumnItem::setName>(name_, v); }
    const QByteArray& bytes() const { return bytes_; }
    void setBytes(const QByteArray& v) { setStoredValue<&EveryColumnItem::setBytes>(bytes_, v); }
    const QDateTime& day() const { return day_; }
    void setDay(const QDateTime& v) { setStoredValue<&EveryColumnItem::setDay>(day_, v); }
    const QDateTime& stamp() const { return stamp_; }
    void setStamp(const QDateTime& v) { setStoredValue<&EveryColumnItem::setStamp>(stamp_, v); }
    const std::optional<QBDecimal>& amount() const { return amount_; }
    void setAmount(const std::optional<QBDecimal>& v) { setStoredValue<&EveryColumnItem::setAmount>(amount_, v); }
    const QBDecimal& price() const { return price_; }
    void setPrice(const QBDecimal& v) { setStoredValue<&EveryColumnItem::setPrice>(price_, v); }
    const QColor& tint() const { return tint_; }
    void setTint(const QColor& v) { setStoredValue<&EveryColumnItem::setTint>(tint_, v); }
    const QVariant& info() const { return info_; }
    void setInfo(const QVariant& v) { setStoredValue<&EveryColumnItem::setInfo>(info_, v); }
    const QBConstant* kind() const { return kind_; }
    void setKind(const QBConstant* v) { setStoredValue<&EveryColumnItem::setKind>(kind_, v); }
    const std::optional<QBDuration>& every() const { return every_; }
    void setEvery(const std::optional<QBDuration>& v) { setStoredValue<&EveryColumnItem::setEvery>(every_, v); }
    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& v) { setStoredValue<&EveryColumnItem::setPicture>(picture_, v); }
    EveryColumnItem* link() const { return link_; }
    void setLink(EveryColumnItem* v) { setStoredValue<&EveryColumnItem::setLink>(link_, v); }

private:
    // These initial values are part of the test: a NULL column is expected to read as what a newly
    // constructed object holds. Without them the numbers and pointers would be indeterminate, and
    // the comparison with a fresh object would mean nothing.
    bool flag_ = false;
    qint32 count_ = 0;
    qint64 total_ = 0;
    qint64 size_ = 0;
    double rate_ = 0;
    QString name_;
    QByteArray bytes_;
    QDateTime day_;
    QDateTime stamp_;
    std::optional<QBDecimal> amount_;
    QBDecimal price_;
    QColor tint_;
    QVariant info_;
    const QBConstant* kind_ = nullptr;
    std::optional<QBDuration> every_;
    QImage picture_;
    EveryColumnItem* link_ = nullptr;
};

// The strings given here are the keys that columnCases and valueForKey use, so a renamed field
// must be renamed there too. The table name is repeated in EveryColumnManager::loadData.
QB_DEFINE_STORED_CLASS(EveryColumnItem, QBDatabaseObject, [](QBStoredClassBuilder<EveryColumnItem>& c) {
    using E = EveryColumnItem;
    c.table(QStringLiteral("EveryColumnItem"));
    c.field({QStringLiteral("flag"), QBColumnEncoding::Bool}, &E::flag, &E::setFlag);
    c.field({QStringLiteral("count"), QBColumnEncoding::Int}, &E::count, &E::setCount);
    c.field({QStringLiteral("total"), QBColumnEncoding::Int64}, &E::total, &E::setTotal);
    // The only field here whose integer property is wider than its encoding: Int in the column,
    // qint64 in the getter and setter. Its test values, 123456 and -1, therefore stay within 32
    // bits.
    c.field({QStringLiteral("size"), QBColumnEncoding::Int}, &E::size, &E::setSize);
    c.field({QStringLiteral("rate"), QBColumnEncoding::Double}, &E::rate, &E::setRate);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &E::name, &E::setName);
    c.field({QStringLiteral("bytes"), QBColumnEncoding::Data}, &E::bytes, &E::setBytes);
    c.field({QStringLiteral("day"), QBColumnEncoding::Date}, &E::day, &E::setDay);
    c.field({QStringLiteral("stamp"), QBColumnEncoding::DateTime}, &E::stamp, &E::setStamp);
    c.field({QStringLiteral("amount"), QBColumnEncoding::Decimal}, &E::amount, &E::setAmount);
    c.field({QStringLiteral("price"), QBColumnEncoding::Decimal}, &E::price, &E::setPrice);
    c.field({QStringLiteral("tint"), QBColumnEncoding::Color}, &E::tint, &E::setTint);
    c.field({QStringLiteral("info"), QBColumnEncoding::JSON}, &E::info, &E::setInfo);
    c.field({QStringLiteral("kind"), QBColumnEncoding::Constant}, &E::kind, &E::setKind);
    c.field({QStringLiteral("every"), QBColumnEncoding::Duration}, &E::every, &E::setEvery);
    c.field({QStringLiteral("picture"), QBColumnEncoding::Image}, &E::picture, &E::setPicture);
    c.field({QStringLiteral("link"), QBColumnEncoding::Reference}, &E::link, &E::setLink);
    c.creatable();
})

namespace {

class EveryColumnManager : public QBDatabaseManager {
public:
    QString createStatementsFile() const override { return testDataPath(QStringLiteral("EveryColumnSchema.sql")); }
    bool loadData(QBError* error) override
    {
        // The base class loads first, and && skips the rows if that fails, so the call returns
        // false with error as the base class left it.
        return QBDatabaseManager::loadData(error)
               && loadEveryRow(*this, EveryColumnItem::staticClass(), QStringLiteral("EveryColumnItem"), error);
    }
};

QImage filledImage(int width, int height, const QColor& color)
{
    // A QImage made from a size and a format has uninitialized pixels. The fill gives them known
    // values; without it two images could differ at random.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Same type and contents (dates as instants, images pixel by pixel).
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Checked first because QVariant's own equality converts between numeric types: a qint32 of
    // 123456 would equal a qint64 of 123456. Here that is a mismatch, which is how a value read
    // back in the wrong type is noticed. Only the outer type is compared; numbers inside a
    // QVariantMap still compare by value.
    if (a.metaType() != b.metaType())
        return false;
    // QImage equality also fails when the pixel formats differ, and an encoded image may be
    // decoded to another format than the one it was made in. Both are brought to ARGB32 before
    // they are compared.
    if (a.metaType() == QMetaType::fromType<QImage>()) {
        const QImage x = a.value<QImage>(), y = b.value<QImage>();
        // The pixel ratio is not part of QImage's equality, so it needs its own comparison.
        return x.convertToFormat(QImage::Format_ARGB32) == y.convertToFormat(QImage::Format_ARGB32)
               && x.devicePixelRatio() == y.devicePixelRatio();
    }
    return a == b;
}

// The values must carry exactly the property's type, since sameValue rejects any other: size needs
// qint64(123456), not a plain int. The key is read as Latin-1.
struct ColumnCase {
    const char* key;
    QVariant saved;   // what the first object holds when it is written
    QVariant changed; // what a loaded object is changed to
};

// One case per encoding, and an Int column read into a wider property.
const std::vector<ColumnCase>& columnCases()
{
    // Built once, on first use. The table holds no case for link, whose value must be an object of
    // the open document; writeDocument sets it instead. 1 << 40 is 1099511627776, which does not
    // fit 32 bits, so a total cut short on the way would show. The bytes start with a zero and
    // need their length of 3 spelled out. The changed amount is an empty optional, which tests
    // going from a value to none. The constants are cast to const QBConstant* so that the variant
    // has the type of the kind property.
    static const std::vector<ColumnCase> cases = {
        {"flag", true, false},
        {"count", qint32(-7), qint32(40000)},
        {"total", qint64(1) << 40, qint64(-3)},
        {"size", qint64(123456), qint64(-1)},
        {"rate", 2.5, -0.125},
        {"name", QStringLiteral("Café 12"), QStringLiteral("other")},
        {"bytes", QByteArray("\x00\x01\xff", 3), QByteArray("xyz")},
        {"day", QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::LocalTime),
         QDateTime(QDate(2025, 12, 31), QTime(0, 0), Qt::LocalTime)},
        {"stamp", QDateTime(QDate(2024, 3, 5), QTime(12, 30, 15), Qt::UTC),
         QDateTime(QDate(1999, 1, 2), QTime(3, 4, 5), Qt::UTC)},
        {"amount", QVariant::fromValue(std::optional<QBDecimal>(QBDecimal::fromString(u"12.34"))),
         QVariant::fromValue(std::optional<QBDecimal>())},
        {"price", QVariant::fromValue(QBDecimal::fromString(u"-0.5")), QVariant::fromValue(QBDecimal::fromString(u"1000"))},
        {"tint", QColor(10, 20, 30), QColor(200, 100, 0)},
        {"info", QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}, QVariantMap{{QStringLiteral("n"), 2}}},
        {"kind", QVariant::fromValue(static_cast<const QBConstant*>(QBBoolean::trueBoolean())),
         QVariant::fromValue(static_cast<const QBConstant*>(QBBoolean::falseBoolean()))},
        {"every", QVariant::fromValue(std::optional<QBDuration>(QBDuration(QBDuration::Month, 3))),
         QVariant::fromValue(std::optional<QBDuration>(QBDuration(QBDuration::Day, 10)))},
        {"picture", filledImage(6, 4, QColor(200, 10, 10)), filledImage(2, 2, QColor(0, 0, 255))},
    };
    return cases;
}

class QBDatabaseObjectLoading : public ::testing::Test {
protected:
    // The same path at each call, so a second open() in a test reads what the first one saved.
    QUrl url() const { return QUrl::fromLocalFile(folder.filePath(QStringLiteral("every.zdb"))); }
    std::unique_ptr<EveryColumnManager> open()
    {
        // Returns null on failure after recording it. Google Test's ASSERT macros need a function
        // returning void, so the caller has to assert on the result itself.
        QBError error;
        auto manager = QBDatabaseManager::open<EveryColumnManager>(url(), nullptr, false, false, &error);
        EXPECT_TRUE(manager) << error.message().toStdString();
        if (manager)
            manager->undoManager()->setGroupsByEvent(false);
        return manager;
    }

    // A document of two objects: the first holds every case's saved value and
    // refers to the second, written after it; the second holds no value and
    // refers back to the first.
    void writeDocument()
    {
        // A failed ASSERT leaves only this function, not the test that called it. The calling test
        // goes on and is stopped by its own assertions on the manager and the objects.
        auto manager = open();
        ASSERT_TRUE(manager);
        auto* first = QBDatabaseObject::create<EveryColumnItem>(manager.get());
        auto* second = QBDatabaseObject::create<EveryColumnItem>(manager.get());
        for (const ColumnCase& c : columnCases())
            ASSERT_TRUE(first->setValueForKey(c.saved, QString::fromLatin1(c.key))) << c.key;
        // The two references form a cycle, so whichever row is read first names an object that has
        // not been read yet.
        first->setLink(second);
        second->setLink(first);
        // Kept as strings because the manager is destroyed at the end of this function, and the
        // two pointers must not be used after that.
        firstID = first->ID();
        secondID = second->ID();
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }

    // A member, so it outlives the managers that the tests hold as locals; the folder is removed
    // with the fixture. Each test gets its own fixture and with it an empty folder.
    QTemporaryDir folder;
    QString firstID;
    QString secondID;
};

TEST_F(QBDatabaseObjectLoading, EveryColumnReadsBackInItsPropertysOwnType)
{
    writeDocument();
    auto manager = open();
    ASSERT_TRUE(manager);
    auto* first = manager->objectWithID<EveryColumnItem>(firstID);
    auto* second = manager->objectWithID<EveryColumnItem>(secondID);
    ASSERT_TRUE(first && second);
    // Made without a manager and only read: it supplies the initial value of each property.
    EveryColumnItem fresh;
    for (const ColumnCase& c : columnCases()) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_TRUE(sameValue(first->valueForKey(key), c.saved)) << c.key << ": " << ::testing::PrintToString(first->valueForKey(key));
        // A NULL column reads as a new object's value.
        EXPECT_TRUE(sameValue(second->valueForKey(key), fresh.valueForKey(key)))
            << c.key << ": " << ::testing::PrintToString(second->valueForKey(key));
    }
    // One reference waited for its object, the other found it read already.
    EXPECT_EQ(first->link(), second);
    EXPECT_EQ(second->link(), first);
    // Loading must not pass for editing: filling the columns leaves the count at 0 and registers
    // nothing to undo, although the same properties count and register when set later.
    EXPECT_EQ(first->modificationsCount(), 0);
    EXPECT_EQ(second->modificationsCount(), 0);
    EXPECT_FALSE(manager->undoManager()->canUndo());
}

// A save packs each row before it writes it (small integers in one byte, lengths in
// as few as they need): values at the edges of those forms read back as they were.
TEST_F(QBDatabaseObjectLoading, ValuesAtThePackedFormsEdgesReadBack)
{
    // The four columns whose packed size depends on the value; the others keep their initial
    // values.
    struct Row {
        qint32 count;
        qint64 total;
        QString name;
        QByteArray bytes;
    };
    const auto text = [](qsizetype length, QChar unit) { return QString(length, unit); };
    // The integers lie on both sides of the signed one-byte range: -128 and 127 fit, 128 and -129
    // do not. 127 and 16383 are the largest lengths that fit 7 and 14 bits; 128 and 16384 are the
    // next ones. In the row with 64 units of two UTF-8 bytes the text is 128 bytes long, past the
    // 7-bit edge although the unit count is below it. The 70000 euro signs take 210000 bytes. The
    // null QByteArray in the last row compares equal to an empty one, so either may come back.
    const std::vector<Row> rows = {
        {-128, 127, QString(""), QByteArray("", 0)},
        {127, -128, text(127, u'a'), QByteArray(127, '\x80')},
        {128, -129, text(128, u'b'), QByteArray(128, '\0')},
        {-129, std::numeric_limits<qint64>::min(), text(16383, u'c'), QByteArray(16384, 'x')},
        {std::numeric_limits<qint32>::max(), std::numeric_limits<qint64>::max(), text(16384, u'd'), QByteArray(200000, 'y')},
        // Not ASCII: the lengths count UTF-8 bytes (two per unit here, three for the euro).
        {0, 255, text(64, QChar(0xe9)), QByteArray(1, '\xff')},
        {1, 256, text(70000, QChar(0x20ac)), QByteArray()},
    };
    // Filled in the order of rows, so that index i finds the object of row i after reopening. It
    // lives outside the block because the first manager ends with that block.
    QStringList IDs;
    {
        auto manager = open();
        ASSERT_TRUE(manager);
        for (const Row& row : rows) {
            auto* item = QBDatabaseObject::create<EveryColumnItem>(manager.get());
            item->setCount(row.count);
            item->setTotal(row.total);
            item->setName(row.name);
            item->setBytes(row.bytes);
            IDs.append(item->ID());
        }
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }
    auto manager = open();
    ASSERT_TRUE(manager);
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto* item = manager->objectWithID<EveryColumnItem>(IDs[qsizetype(i)]);
        ASSERT_TRUE(item) << i;
        EXPECT_EQ(item->count(), rows[i].count) << i;
        EXPECT_EQ(item->total(), rows[i].total) << i;
        EXPECT_EQ(item->name(), rows[i].name) << i;
        EXPECT_EQ(item->bytes(), rows[i].bytes) << i;
    }
}

TEST_F(QBDatabaseObjectLoading, ALoadedObjectChangesUndoesAndSavesAsAnyOther)
{
    writeDocument();
    {
        auto manager = open();
        ASSERT_TRUE(manager);
        auto* first = manager->objectWithID<EveryColumnItem>(firstID);
        ASSERT_TRUE(first);
        QBUndoManager* undo = manager->undoManager();
        for (const ColumnCase& c : columnCases()) {
            const QString key = QString::fromLatin1(c.key);
            // One group for one change, so that the undo below takes back this property and no
            // other.
            undo->beginUndoGrouping();
            ASSERT_TRUE(first->setValueForKey(c.changed, key)) << c.key;
            undo->endUndoGrouping();
            EXPECT_TRUE(sameValue(first->valueForKey(key), c.changed)) << c.key;
            // 1 for each case, not a growing number, because the previous round was undone back to
            // 0 before this one began.
            EXPECT_EQ(first->modificationsCount(), 1) << c.key;
            undo->undo();
            EXPECT_TRUE(sameValue(first->valueForKey(key), c.saved)) << c.key;
            EXPECT_EQ(first->modificationsCount(), 0) << c.key;
        }
        // Changed and undone, the object has nothing to write.
        EXPECT_TRUE(first->computeChanges().isEmpty());
        // The same changes again, this time all kept, so that a single save has to write them
        // together.
        for (const ColumnCase& c : columnCases())
            first->setValueForKey(c.changed, QString::fromLatin1(c.key));
        // Clears a reference that was stored, so the save must replace it by no value; the last
        // check reads it back as null.
        first->setLink(nullptr);
        QBError error;
        ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    }
    // A new manager, so the values come from the file and not from the objects just changed.
    auto manager = open();
    ASSERT_TRUE(manager);
    auto* first = manager->objectWithID<EveryColumnItem>(firstID);
    ASSERT_TRUE(first);
    for (const ColumnCase& c : columnCases())
        EXPECT_TRUE(sameValue(first->valueForKey(QString::fromLatin1(c.key)), c.changed)) << c.key;
    EXPECT_EQ(first->link(), nullptr);
}

// A rule parameter in small: it points at one stored object, which lists it.
class Referrer : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Referrer)
public:
    ~Referrer() override
    {
        // The object's list holds plain pointers, so a referrer must leave it before it goes. If
        // the object went first, the weak pointer is null and there is no list to leave.
        if (QBDatabaseObject* object = object_.get())
            object->removeReferringParameter(this);
    }
    QBDatabaseObject* object() const { return object_.get(); }
    void setObject(QBDatabaseObject* object)
    {
        // The old object must be told before the pointer is reset, since afterwards nothing here
        // knows which object it was. Setting the same object again takes the referrer off the list
        // and puts it back at the end.
        if (QBDatabaseObject* old = object_.get())
            old->removeReferringParameter(this);
        object_.reset(object);
        if (object)
            object->addReferringParameter(this);
    }

private:
    // Weak, as a referrer does not own its object and may outlive it: the last check of the test
    // below reads null after the manager has gone.
    QBWeakPointer<QBDatabaseObject> object_;
};

QB_DEFINE_RUNTIME_CLASS(Referrer, QBRuntimeObject, [](QBClassBuilder<Referrer>& c) {
    // Registered with the setter above, so a write by the property's name also keeps the object's
    // list in step.
    c.property("object", &Referrer::object, &Referrer::setObject);
})

// What few objects have (referring parameters, a copy's original) lives in one
// block made on first use: each member set, the block taken over by a shadow,
// an undone deletion, and objects destroyed with it (the sanitizer's part).
TEST(QBDatabaseObjectRareMembers, AreKeptThroughCopiesDeletionAndUndo)
{
    QTemporaryDir folder;
    auto manager = QBDatabaseManager::open<TestManager>(QUrl::fromLocalFile(folder.filePath(QStringLiteral("rare.zdb"))),
                                                        nullptr, false, false);
    ASSERT_TRUE(manager);
    QBUndoManager* undo = manager->undoManager();
    // Groups are opened by hand, so the undo further down covers just the deletion.
    undo->setGroupsByEvent(false);
    auto* item = QBDatabaseObject::create<TestItem>(manager.get());
    // Gets no referrer of its own: it shows that item's parameters stay with item, and its shadow
    // is the one that is deleted.
    auto* plain = QBDatabaseObject::create<TestItem>(manager.get());
    Referrer first, second;
    EXPECT_TRUE(item->referringParameters().isEmpty());
    first.setObject(item);
    second.setObject(item);
    item->addReferringParameter(&first); // listed once
    EXPECT_EQ(item->referringParameters(), (QList<QBRuntimeObject*>{&first, &second}));
    EXPECT_EQ(item->originalObject(), nullptr);
    EXPECT_TRUE(plain->referringParameters().isEmpty());

    {
        Referrer third; // outlives the copy, whose shadow lists it
        auto copy = QB::copyDatabaseManager<TestManager>(*manager);
        ASSERT_TRUE(copy);
        // A copy holds its own object under the same ID, so the original's ID finds the shadow.
        auto* shadow = copy->objectWithID<TestItem>(item->ID());
        auto* plainShadow = copy->objectWithID<TestItem>(plain->ID());
        ASSERT_TRUE(shadow && plainShadow);
        EXPECT_EQ(shadow->originalObject(), item);
        EXPECT_TRUE(shadow->referringParameters().isEmpty()); // parameters stay with the original
        // A shadow's block takes over its original, which the commit then reads and clears.
        third.setObject(plainShadow);
        EXPECT_EQ(plainShadow->originalObject(), plain);
        EXPECT_EQ(plainShadow->referringParameters(), QList<QBRuntimeObject*>{&third});
        // Deletes in the copy only. The original is deleted by the commit that follows, which
        // finds it through originalObject and then clears that link for the deleted shadow; the
        // shadow that still exists keeps its link.
        plainShadow->deleteObject();
        EXPECT_EQ(third.object(), nullptr);
        EXPECT_TRUE(plainShadow->referringParameters().isEmpty());
        QB::commitChangesToOriginalDatabaseManager(*copy);
        EXPECT_TRUE(plain->isDeleted());
        EXPECT_EQ(plainShadow->originalObject(), nullptr);
        EXPECT_EQ(shadow->originalObject(), item);
        // Attached once more so that the shadow is destroyed with a referrer on its list when the
        // copy goes at the end of this block.
        third.setObject(shadow);
        EXPECT_EQ(shadow->originalObject(), item);
    }

    // Drops whatever the creations and the commit have registered, leaving the deletion as the one
    // thing to undo.
    undo->removeAllActions();
    undo->beginUndoGrouping();
    item->deleteObject();
    undo->endUndoGrouping();
    EXPECT_TRUE(item->referringParameters().isEmpty());
    // The item still exists and can be restored, yet its referrers let go of it as soon as it is
    // deleted.
    EXPECT_EQ(first.object(), nullptr);
    EXPECT_EQ(second.object(), nullptr);
    undo->undo();
    EXPECT_FALSE(item->isDeleted());
    // The undo brings back the object but not its referrers: after this call the list holds second
    // alone, without first.
    second.setObject(item);
    EXPECT_EQ(item->referringParameters(), QList<QBRuntimeObject*>{&second});
    manager.reset(); // the item goes with its block before its referrer
    EXPECT_EQ(second.object(), nullptr);
}

// Changes are counted in 27 bits: a count past them stays at its limit, in either
// direction, so that an object never reads as unchanged before a save.
TEST(QBDatabaseObjectModificationsCount, StaysAtItsLimitUntilASave)
{
    QTemporaryDir folder;
    auto manager = QBDatabaseManager::open<TestManager>(QUrl::fromLocalFile(folder.filePath(QStringLiteral("count.zdb"))),
                                                        nullptr, false, false);
    ASSERT_TRUE(manager);
    QBUndoManager* undo = manager->undoManager();
    undo->setGroupsByEvent(false);
    // 67108863, the largest value a signed number of 27 bits can hold. The lower end is taken as
    // the negative of this.
    const qint64 limit = (qint64(1) << 26) - 1;
    struct Case {
        qint64 set;
        qint64 reads;
        qint64 afterChangeAndUndo;
    };
    // Traced: 5 goes to 6 with the change and back to 5 with the undo. limit - 1 goes to limit and
    // stays there, because a count at its limit no longer tells how many changes it stands for. 1
    // << 40 is cut to limit when it is set, and its negative to -limit. -limit + 1 moves away from
    // its limit and back, so it returns unchanged.
    const Case cases[] = {
        {5, 5, 5},
        {limit - 1, limit - 1, limit}, // the change reaches the limit, the undo leaves it there
        {limit, limit, limit},
        {qint64(1) << 40, limit, limit},
        {-(qint64(1) << 40), -limit, -limit},
        {-limit + 1, -limit + 1, -limit + 1},
    };
    QList<TestItem*> items;
    for (const Case& c : cases) {
        auto* item = QBDatabaseObject::create<TestItem>(manager.get());
        item->setModificationsCount(c.set);
        EXPECT_EQ(item->modificationsCount(), c.reads) << c.set;
        undo->beginUndoGrouping();
        // Adding one makes the new value differ from the old, so there is a change to count and to
        // undo.
        item->setIndex(item->index() + 1);
        undo->endUndoGrouping();
        undo->undo();
        EXPECT_EQ(item->modificationsCount(), c.afterChangeAndUndo) << c.set;
        items.append(item);
    }
    QBError error;
    ASSERT_TRUE(saveAll(*manager, &error)) << error.message().toStdString();
    // A save is what releases a count from its limit: these objects, whatever count they had
    // reached, start from 0 again.
    for (TestItem* item : items)
        EXPECT_EQ(item->modificationsCount(), 0);
}

} // namespace
