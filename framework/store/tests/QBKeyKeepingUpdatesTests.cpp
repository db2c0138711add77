#include <gtest/gtest.h>

#include <sqlite3.h>

#include <variant>

#include "store/QBKeyKeepingUpdates.h"

namespace {

using Value = std::variant<std::monostate, long long, double, const char*>;

void bind(sqlite3_stmt* statement, const char* parameter, const Value& value)
{
    const int index = sqlite3_bind_parameter_index(statement, parameter);
    if (const auto* integer = std::get_if<long long>(&value))
        sqlite3_bind_int64(statement, index, *integer);
    else if (const auto* real = std::get_if<double>(&value))
        sqlite3_bind_double(statement, index, *real);
    else if (const auto* text = std::get_if<const char*>(&value))
        sqlite3_bind_text(statement, index, *text, -1, SQLITE_STATIC);
    else
        sqlite3_bind_null(statement, index);
}

// The key-keeping update writes a row only where the full update would leave each key
// column as it is: the same type and the same bytes, whatever the column's own
// collation or affinity would call equal.
TEST(QBKeyKeepingUpdatesTest, ARowIsWrittenOnlyWhereEachKeyIsExactlyTheValueBound)
{
    struct Case {
        const char* name;
        Value text;    // stored 'Abc' in a NOCASE column
        Value untyped; // stored integer 1 in a column without affinity
        bool writes;
    };
    const Case cases[] = {
        {"both the same", "Abc", 1LL, true},
        {"another case of the text", "abc", 1LL, false},
        {"the number as a real", "Abc", 1.0, false},
        {"the number as a text", "Abc", "1", false},
        {"a key set to none", std::monostate{}, 1LL, false},
    };
    const QString text = QBKeyKeepingUpdates::keyKeepingText(QStringLiteral("T"), {"ID", "k", "n", "v"}, {"k", "n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &database), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(database,
                               "CREATE TABLE T (sqlID INTEGER PRIMARY KEY, ID TEXT, k TEXT COLLATE NOCASE, n, v TEXT);"
                               "CREATE INDEX TK ON T (k, n); INSERT INTO T VALUES (1, 'x', 'Abc', 1, 'old');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(database, text.toUtf8().constData(), -1, &statement, nullptr), SQLITE_OK)
            << text.toStdString();
        bind(statement, ":sqlID", 1LL);
        bind(statement, ":ID", "x");
        bind(statement, ":k", c.text);
        bind(statement, ":n", c.untyped);
        bind(statement, ":v", "new");
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        EXPECT_EQ(sqlite3_changes(database), c.writes ? 1 : 0);
        sqlite3_finalize(statement);
        sqlite3_close(database);
    }
    // The key columns leave the SET list; a table without any, or with nothing else, has no such update.
    EXPECT_FALSE(text.contains(QStringLiteral("\"k\" =")));
    EXPECT_TRUE(QBKeyKeepingUpdates::keyKeepingText(QStringLiteral("T"), {"ID", "v"}, {}).isEmpty());
    EXPECT_TRUE(QBKeyKeepingUpdates::keyKeepingText(QStringLiteral("T"), {"k"}, {"k"}).isEmpty());
}

} // namespace
