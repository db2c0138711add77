/*
 * Defines the stored classes and the manager that the store tests share. The class definitions
 * bind each column to a getter and setter, which is how rows become objects and changes become
 * rows. TestManager takes its schema from the test data folder and reads static switches that let
 * a test make an update or a load fail. Those switches belong to the class and not to one manager,
 * so a value set by one test stays until it is set back.
 */
#include "StoreTestSupport.h"

#include <QFile>

#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(TestRoot, QBDatabaseObject, [](QBStoredClassBuilder<TestRoot>& c) {
    c.table(QStringLiteral("TestRoot"));
    c.flags(QBStoredClassFlag::Stored);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &TestRoot::name, &TestRoot::setName);
    c.creatable();
})

QB_DEFINE_STORED_CLASS(TestItem, QBDatabaseObject, [](QBStoredClassBuilder<TestItem>& c) {
    c.table(QStringLiteral("TestItem"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // Only index, name and parent are given an archive name; the other columns have a place in the
    // table but none here for archives.
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &TestItem::index, &TestItem::setIndex)
        .archivedAs(QStringLiteral("index"));
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &TestItem::name, &TestItem::setName)
        .archivedAs(QStringLiteral("name"));
    c.field({QStringLiteral("amount"), QBColumnEncoding::Decimal}, &TestItem::amount, &TestItem::setAmount);
    c.field({QStringLiteral("day"), QBColumnEncoding::Date}, &TestItem::day, &TestItem::setDay);
    c.field({QStringLiteral("stamp"), QBColumnEncoding::DateTime}, &TestItem::stamp, &TestItem::setStamp);
    c.field({QStringLiteral("flag"), QBColumnEncoding::Bool}, &TestItem::flag, &TestItem::setFlag);
    c.field({QStringLiteral("color"), QBColumnEncoding::Color}, &TestItem::color, &TestItem::setColor);
    c.field({QStringLiteral("info"), QBColumnEncoding::JSON}, &TestItem::info, &TestItem::setInfo);
    c.field({QStringLiteral("every"), QBColumnEncoding::Duration}, &TestItem::every, &TestItem::setEvery);
    c.field({QStringLiteral("parent"), QBColumnEncoding::Reference}, &TestItem::parent, &TestItem::setParent)
        .archivedAs(QStringLiteral("parent"));
    // A reference like parent as far as the column goes. That the item owns this object shows only
    // in TestItem::deleteOwnedObjects.
    c.field({QStringLiteral("owned"), QBColumnEncoding::Reference}, &TestItem::owned, &TestItem::setOwned);
    c.creatable();
})

QString testDataPath(const QString& name)
{
    // The macro must expand to a string literal, since it is joined with the slash at compile
    // time.
    return QStringLiteral(ZV_TEST_DATA_DIR "/") + name;
}

QString TestManager::createStatementsFile() const
{
    return testDataPath(QStringLiteral("TestSchema.sql"));
}

QStringList TestManager::updateStatementsFilesForVersion(const QString&) const
{
    return updateFiles;
}

bool TestManager::executeCustomUpdateStatementsForVersion(const QString& storedVersion, QBError* error)
{
    // Noted before the outcome is decided, so a refused update is recorded as well. The list grows
    // across managers until a test clears it.
    customUpdateVersions.append(storedVersion);
    if (!customUpdateSucceeds)
        QBError::set(error, QStringLiteral("TestDomain"), 7, QStringLiteral("custom update refused"));
    return customUpdateSucceeds;
}

bool TestManager::loadData(QBError* error)
{
    // The base class loads first, so a refusal or a failing extra query below happens with its
    // part already done.
    if (!QBDatabaseManager::loadData(error))
        return false;
    if (!loadSucceeds) {
        QBError::set(error, QStringLiteral("TestDomain"), 8, QStringLiteral("loading refused"));
        return false;
    }
    if (!extraLoadQuery.isEmpty()) {
        auto extra = executeQuery(prepareQuery(extraLoadQuery, error), error);
        if (!extra)
            return false;
        QBError failure;
        // The rows themselves are not used. next() returns false both at the end and on an error,
        // and only failure tells the two apart.
        while (extra->next(&failure)) {
        }
        if (!failure.isNull())
            return false;
    }
    return loadEveryRow(*this, TestItem::staticClass(), QStringLiteral("TestItem"), error);
}

bool loadEveryRow(QBDatabaseManager& manager, const QBClass& cls, const QString& table, QBError* error)
{
    // The table name is pasted into the SQL text as it is, so it must be a valid table name. The
    // ordering makes objects come into being in sqlID order.
    auto rows = manager.executeQuery(
        manager.prepareQuery(QStringLiteral("SELECT * FROM %1 ORDER BY sqlID").arg(table), error), error);
    if (!rows)
        return false;
    QBError failure;
    while (rows->next(&failure))
        QBDatabaseObject::createFromRow(cls, &manager, *rows);
    // An empty table counts as success: the loop never runs and failure stays null.
    return failure.isNull();
}

QList<TestItem*> TestManager::items() const
{
    QList<TestItem*> list;
    for (QBDatabaseObject* object : allObjects()) {
        // The cast passes over the root and other classes. Deleted items may still be among the
        // manager's objects and are left out.
        if (auto* item = dynamic_cast<TestItem*>(object); item && !item->isDeleted())
            list.append(item);
    }
    return list;
}

bool saveAll(QBDatabaseManager& manager, QBError* error)
{
    return manager.saveChanges(manager.computeChanges(), error);
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
