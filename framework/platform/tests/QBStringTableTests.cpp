/*
 * Checks how string tables are parsed and how the localized lookup functions use them. The
 * table-driven cases give one text to a fresh QBStringTable and read one key back, and a second
 * test pins the error domain and line number for malformed text. The lookup test works on state
 * shared by the whole process, the application's strings folder, so it sets the folder first and
 * clears it at its end. The last test loads the framework's tables from Qt resources and requires
 * entries in them.
 */
#include "platform/QBStringTable.h"
#include "platform/QBLocalizedString.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

struct ParseCase {
    const char* name;
    QByteArray text;
    QString key;
    QString expected; // null: the key is absent
};

class StringTableParse : public testing::TestWithParam<ParseCase> {};

TEST_P(StringTableParse, ReadsEntry)
{
    const ParseCase& c = GetParam();
    QBStringTable table;
    QBError error;
    // A failed parse ends the case here with the parser's message, before a value is compared.
    ASSERT_TRUE(table.parse(c.text, &error)) << error.message().toStdString();
    EXPECT_EQ(table.value(c.key), c.expected);
}

// The case's name becomes part of the test's name, so it must be unique and hold no spaces. The
// UTF-16 text needs its explicit length, 2 bytes of mark plus 8 units of 2 bytes, because its zero
// bytes would otherwise end it early.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringTableParse,
    testing::Values(
        ParseCase{"Plain", R"("a" = "b";)", "a", "b"},
        ParseCase{"Comments", "/* x = \"y\"; */\n// \"a\" = \"no\";\n\"a\" = \"yes\"; /* trailing */", "a", "yes"},
        ParseCase{"Escapes", R"("q\"k" = "t\tn\nb\\ \U00E9";)", "q\"k", "t\tn\nb\\ \u00e9"},
        ParseCase{"BareTokens", "Some.key_1 = Value;", "Some.key_1", "Value"},
        ParseCase{"KeyOnly", R"("Alone";)", "Alone", "Alone"},
        ParseCase{"LaterDuplicateWins", R"("a" = "1"; "a" = "2";)", "a", "2"},
        ParseCase{"Utf16WithBom", QByteArray("\xFF\xFE\"\0a\0\"\0=\0\"\0\xE9\0\"\0;\0", 18), "a", "\u00e9"},
        ParseCase{"CommentLooksLikeEntry", "/* \"a\" = \"b\"; */", "a", QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringTable, SyntaxErrorsSayWhere)
{
    const struct {
        QByteArray text;
        int line;
    } cases[] = {
        {"\"a\" = \"b\"", 1},            // no semicolon
        {"\"a\" = \"b\";\n\"c\" = ;", 2}, // no value
        {"\"a\" = \"unterminated;", 1},
        {"\n\n/* open comment", 3},
        {"\"a\" = \"\\U12\";", 1}, // short escape
    };
    for (const auto& c : cases) {
        QBStringTable table;
        QBError error;
        EXPECT_FALSE(table.parse(c.text, &error)) << c.text.toStdString();
        EXPECT_EQ(error.domain(), QBStringTableErrorDomain);
        // Lines count from 1. A missing "line" entry converts to 0 and so fails too.
        EXPECT_EQ(error.userInfo().value("line").toInt(), c.line) << c.text.toStdString();
    }
}

TEST(LocalizedString, FrameworkApplicationAndSynchronizationTables)
{
    QBSetApplicationStringsFolder(QStringLiteral(ZV_TEST_DATA_DIR "/strings"));

    // Application table, then the "lib:" prefix for the framework's table.
    EXPECT_EQ(QBLocalizedString("Condition.amount"), "Amount");
    EXPECT_EQ(QBLocalizedString("lib:CompoundCondition.Or"), "Any");
    EXPECT_EQ(QBFrameworkLocalizedString("CompoundCondition.Or"), "Any");
    // The application table does not fall back to the framework's.
    EXPECT_EQ(QBLocalizedString("CompoundCondition.Or"), "CompoundCondition.Or");
    // Missing keys and tables answer the key.
    EXPECT_EQ(QBLocalizedString("No.such.key"), "No.such.key");
    // The answer is the key without its prefix.
    EXPECT_EQ(QBLocalizedString("lib:No.such.key"), "No.such.key");
    EXPECT_EQ(QBLocalizedString("x", "NoSuchTable"), "x");

    // Synchronization: the application's text first, the framework's when the
    // application gives the key back or lacks it.
    EXPECT_EQ(QBLocalizedSynchronizationString("Rule.actions"), "Steps of the rule");
    EXPECT_EQ(QBLocalizedSynchronizationString("Condition.parent"), "Parent condition");
    EXPECT_EQ(QBLocalizedSynchronizationString("ComparisonCondition.keyPath"), "Field");
    EXPECT_EQ(QBLocalizedSynchronizationString("Nowhere"), "Nowhere");

    // The same key gave "Amount" above, so text from the old folder must not linger.
    QBSetApplicationStringsFolder(QString());
    EXPECT_EQ(QBLocalizedString("Condition.amount"), "Condition.amount");
}

TEST(LocalizedString, FrameworkTablesParse)
{
    const QDir folder(":/framework/strings");
    const QStringList names = folder.entryList({"*.strings"});
    // Without this check an empty folder would pass, as the loop would not run.
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QBStringTable table;
        QBError error;
        EXPECT_TRUE(table.load(folder.filePath(name), &error)) << name.toStdString() << ": "
                                                               << error.message().toStdString();
        EXPECT_GT(table.count(), 0) << name.toStdString();
    }
}

} // namespace
