#include "SessionTestSupport.h"

#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClass.h"
#include "store/QBSynchronizationChange.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass,
                           (QStringLiteral("SessionItem"),
                            QList<QBStoredColumn>{{QStringLiteral("name"), QBColumnEncoding::String},
                                                  {QStringLiteral("parentID"), QBColumnEncoding::String}},
                            30),
                           SessionItem, QBDatabaseObject, [](QBClassBuilder<SessionItem>& c) {
                               c.property(QStringLiteral("name"), &SessionItem::name, &SessionItem::setName);
                               c.property(QStringLiteral("parentID"), &SessionItem::parentID,
                                          &SessionItem::setParentID);
                               c.creatable();
                           })

QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass,
                           (QStringLiteral("SessionLateItem"),
                            QList<QBStoredColumn>{{QStringLiteral("name"), QBColumnEncoding::String},
                                                  {QStringLiteral("parentID"), QBColumnEncoding::String}},
                            40),
                           SessionLateItem, SessionItem, [](QBClassBuilder<SessionLateItem>& c) { c.creatable(); })

QBSynchronizationChangeList SessionItem::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    auto* item = dynamic_cast<SessionItem*>(other);
    if (!item)
        return changes;
    if (auto change = QBSynchronizationChange::compareValue(
            name_, this, item->name_, other, QStringLiteral("Item.name"),
            [](QBDatabaseObject* target, const QVariant& value) {
                static_cast<SessionItem*>(target)->setName(value.toString());
            }))
        changes.append(change);
    return changes;
}

namespace {

QString schemaFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("session.sql"));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("CREATE TABLE SessionItem (sqlID INTEGER PRIMARY KEY, ID TEXT, lastModificationDate TEXT,"
                  " name TEXT, parentID TEXT);\n"
                  "CREATE TABLE SessionLateItem (sqlID INTEGER PRIMARY KEY, ID TEXT, lastModificationDate TEXT,"
                  " name TEXT, parentID TEXT);\n");
        return file;
    }();
    return path;
}

} // namespace

QString SessionTestManager::createStatementsFile() const
{
    return schemaFile();
}

bool SessionTestManager::loadData(QBError* error)
{
    if (!QBDatabaseManager::loadData(error))
        return false;
    for (const QString& table : {QStringLiteral("SessionItem"), QStringLiteral("SessionLateItem")}) {
        auto rows = executeQuery(prepareQuery(QStringLiteral("SELECT * FROM %1 ORDER BY sqlID").arg(table), error), error);
        if (!rows)
            return false;
        QBError failure;
        while (rows->next(&failure)) {
            if (table == QStringLiteral("SessionItem"))
                QBDatabaseObject::createFromRow<SessionItem>(this, *rows);
            else
                QBDatabaseObject::createFromRow<SessionLateItem>(this, *rows);
        }
        if (!failure.isNull()) {
            if (error)
                *error = failure;
            return false;
        }
    }
    return true;
}

QList<SessionItem*> SessionTestManager::items() const
{
    QList<SessionItem*> live;
    for (SessionItem* item : objectsOfClass<SessionItem>())
        if (!item->isDeleted())
            live.append(item);
    return live;
}

SessionItem* SessionTestManager::item(const QString& name) const
{
    for (SessionItem* item : items())
        if (item->name() == name)
            return item;
    return nullptr;
}

std::unique_ptr<SessionTestManager> openSessionDocument(const QString& path)
{
    QBError error;
    auto manager = QBDatabaseManager::open<SessionTestManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
    EXPECT_NE(manager, nullptr) << error.message().toStdString();
    return manager;
}
