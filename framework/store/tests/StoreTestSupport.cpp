#include "StoreTestSupport.h"

#include <QFile>

#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"

QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass, (QStringLiteral("TestRoot"), {{QStringLiteral("name"), QBColumnEncoding::String, {}}}),
                           TestRoot, QBDatabaseObject, [](QBClassBuilder<TestRoot>& c) {
                               c.property("name", &TestRoot::name, &TestRoot::setName);
                               c.creatable();
                           })

QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass,
                           (QStringLiteral("TestItem"),
                            QList<QBStoredColumn>{{QStringLiteral("index"), QBColumnEncoding::Int64, {}},
                                                  {QStringLiteral("name"), QBColumnEncoding::String, {}},
                                                  {QStringLiteral("amount"), QBColumnEncoding::Decimal, {}},
                                                  {QStringLiteral("day"), QBColumnEncoding::Date, {}},
                                                  {QStringLiteral("stamp"), QBColumnEncoding::DateTime, {}},
                                                  {QStringLiteral("flag"), QBColumnEncoding::Bool, {}},
                                                  {QStringLiteral("color"), QBColumnEncoding::Color, {}},
                                                  {QStringLiteral("info"), QBColumnEncoding::JSON, {}},
                                                  {QStringLiteral("every"), QBColumnEncoding::Duration, {}},
                                                  {QStringLiteral("parent"), QBColumnEncoding::Reference, {}},
                                                  {QStringLiteral("owned"), QBColumnEncoding::Reference, {}}}),
                           TestItem, QBDatabaseObject, [](QBClassBuilder<TestItem>& c) {
                               c.property("index", &TestItem::index, &TestItem::setIndex);
                               c.property("name", &TestItem::name, &TestItem::setName);
                               c.property("amount", &TestItem::amount, &TestItem::setAmount);
                               c.property("day", &TestItem::day, &TestItem::setDay);
                               c.property("stamp", &TestItem::stamp, &TestItem::setStamp);
                               c.property("flag", &TestItem::flag, &TestItem::setFlag);
                               c.property("color", &TestItem::color, &TestItem::setColor);
                               c.property("info", &TestItem::info, &TestItem::setInfo);
                               c.property("every", &TestItem::every, &TestItem::setEvery);
                               c.property("parent", &TestItem::parent, &TestItem::setParent);
                               c.property("owned", &TestItem::owned, &TestItem::setOwned);
                               c.creatable();
                           })

namespace {
const bool registered = [] {
    QBStoredClass::registerStoredClass(static_cast<const QBStoredClass&>(TestRoot::staticClass()));
    QBStoredClass::registerStoredClass(static_cast<const QBStoredClass&>(TestItem::staticClass()));
    QBDatabaseObject::registerForArchives(TestItem::staticClass());
    return true;
}();
} // namespace

QString testDataPath(const QString& name)
{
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
    customUpdateVersions.append(storedVersion);
    if (!customUpdateSucceeds)
        QBError::set(error, QStringLiteral("TestDomain"), 7, QStringLiteral("custom update refused"));
    return customUpdateSucceeds;
}

bool TestManager::loadData(QBError* error)
{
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
        while (extra->next()) {
        }
        if (extra->hasFailed())
            return false;
    }
    auto rows = executeQuery(prepareQuery(QStringLiteral("SELECT * FROM TestItem ORDER BY sqlID"), error), error);
    if (!rows)
        return false;
    while (rows->next())
        QBDatabaseObject::createFromRow<TestItem>(this, *rows);
    return !rows->hasFailed();
}

QList<TestItem*> TestManager::items() const
{
    QList<TestItem*> list;
    for (QBDatabaseObject* object : allObjects()) {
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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestItem::encodeWithCoder(QBKeyedArchiver& coder) const
{
    coder.encodeObject(name_, QStringLiteral("name"));
    coder.encodeInt64(index_, QStringLiteral("index"));
    if (parent_)
        coder.encodeObject(parent_->ID(), QStringLiteral("parent"));
}

void TestItem::initWithCoder(QBKeyedUnarchiver& coder)
{
    LoadingScope loading(this);
    setName(coder.decodeString(QStringLiteral("name")));
    setIndex(coder.decodeInt64(QStringLiteral("index")));
    const QString parent = coder.decodeString(QStringLiteral("parent"));
    if (!parent.isEmpty() && databaseManager()) {
        databaseManager()->requestObjectWithID(parent, [this](QBDatabaseObject* found) {
            LoadingScope loading(this);
            setParent(dynamic_cast<TestItem*>(found));
        });
    }
}
