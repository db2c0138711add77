/*
 * Compares the columns that the stored classes declare with the tables SQLite really has, and asks
 * SQLite's query planner whether lookups by parent use an index. Both tests work on the document
 * opened by the model fixture; the first also reads the schema resource to find tables that no
 * class claims.
 */
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include "ZVModelTestSupport.h"
#include "library/ZVApplicationResources.h"
#include "store/QBStoredClass.h"

namespace {

using ZVSchemaTest = ZVModelTest;

// Returns the column names without sqlID, which is reported through rowID instead: true if it is
// an INTEGER primary key, SQLite's alias for the row number. A table without that column leaves
// the flag untouched, so the caller starts it at false.
QSet<QString> tableColumns(QBDatabaseManager& manager, const QString& table, bool* rowID)
{
    QSet<QString> columns;
    auto rows = manager.executeQuery(manager.prepareQuery(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)));
    while (rows && rows->next()) {
        const QString name = rows->stringForColumn(QStringLiteral("name"));
        if (name == QLatin1String("sqlID"))
            *rowID = rows->stringForColumn(QStringLiteral("type")) == QLatin1String("INTEGER")
                     && rows->intForColumn(QStringLiteral("pk")) == 1;
        else
            columns.insert(name);
    }
    return columns;
}

TEST_F(ZVSchemaTest, EveryStoredClassMatchesItsTableAndEveryApplicationTableHasAClass)
{
    QHash<QString, QSet<QString>> declared;
    for (const QBStoredClass* cls : QBStoredClass::registeredStoredClasses()) {
        if (cls->table().isEmpty())
            continue;
        // Classes may share a table, so their columns are united before the comparison.
        for (const QString& column : cls->columns())
            declared[cls->table()].insert(column);
    }
    for (const char* table : {"ZVLibrary", "ZVCurrency", "ZVAccount", "ZVCategory", "ZVTax"})
        EXPECT_TRUE(declared.contains(table)) << table;
    for (auto it = declared.cbegin(); it != declared.cend(); ++it) {
        bool rowID = false;
        const QSet<QString> actual = tableColumns(*manager, it.key(), &rowID);
        EXPECT_TRUE(rowID) << it.key().toStdString();
        QStringList expected(it.value().begin(), it.value().end()), found(actual.begin(), actual.end());
        expected.sort();
        found.sort();
        EXPECT_EQ(found, expected) << it.key().toStdString();
    }

    QFile schema(ZVSchemaResource);
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    static const QRegularExpression createTable(QStringLiteral("CREATE TABLE (\\w+)"));
    auto tables = createTable.globalMatch(QString::fromUtf8(schema.readAll()));
    int count = 0;
    while (tables.hasNext()) {
        const QString table = tables.next().captured(1);
        ++count;
        EXPECT_TRUE(declared.contains(table)) << "no stored class for " << table.toStdString();
    }
    // Also catches a pattern that stops matching, since the loop above would then pass without
    // checking anything.
    EXPECT_EQ(count, 37);
}

TEST_F(ZVSchemaTest, ReferenceColumnsTheLoadsQueryAreIndexed)
{
    for (const auto& [table, column] : {std::pair<QString, QString>{"ZVAccount", "parent"}, {"ZVCategory", "parent"},
                                         {"ZVOwner", "parent"}, {"ZVReport", "parent"}}) {
        auto plan = manager->executeQuery(manager->prepareQuery(
            QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM %1 WHERE \"%2\" = 'x' ORDER BY \"index\"").arg(table, column)));
        ASSERT_TRUE(plan);
        QString details;
        while (plan->next())
            details += plan->stringForColumn(QStringLiteral("detail"));
        EXPECT_TRUE(details.contains(QStringLiteral("USING INDEX"))) << details.toStdString();
        // A temporary B-tree means that SQLite sorts the rows itself; the index has to serve the
        // filter on parent and the order by "index" together.
        EXPECT_FALSE(details.contains(QStringLiteral("TEMP B-TREE"))) << details.toStdString();
    }
}

} // namespace
