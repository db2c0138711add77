#include "foundation/QBFontExtensions.h"
#include "foundation/QBIndexSetExtensions.h"
#include "foundation/QBProcess.h"

#include <gtest/gtest.h>

TEST(IndexSetExtensions, ShiftingIndexes)
{
    struct Case {
        QList<qsizetype> indexes;
        qsizetype start;
        qsizetype delta;
        QList<qsizetype> expected;
    };
    const Case cases[] = {
        {{1, 3, 5}, 3, 2, {1, 5, 7}},     // a gap opens at 3
        {{1, 3, 5}, 0, 1, {2, 4, 6}},
        {{1, 2, 3, 5}, 3, -1, {1, 2, 4}}, // index 2 is closed over by 3
        {{0, 1, 4}, 2, -2, {2}},          // 0 and 1 lie in the closed range
        {{0, 4}, 1, -3, {1}},             // the closed range stops at 0
        {{2, 4}, 5, 3, {2, 4}},
        {{}, 0, 4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QB::indexSetByShiftingIndexesStartingAtIndex(c.indexes, c.start, c.delta), c.expected)
            << c.start << " by " << c.delta;
}

TEST(FontExtensions, SizesAreRelativeToTheFont)
{
    QFont font;
    font.setPointSizeF(12);
    font.setBold(true);
    EXPECT_DOUBLE_EQ(QB::fontWithSize(font, 9).pointSizeF(), 9.0);
    EXPECT_TRUE(QB::fontWithSize(font, 9).bold());
    EXPECT_DOUBLE_EQ(QB::smallerFont(font, 2).pointSizeF(), 10.0);
    EXPECT_DOUBLE_EQ(QB::biggerFont(font, 1.5).pointSizeF(), 13.5);
    EXPECT_GT(QB::smallerFont(font, 20).pointSizeF(), 0.0);
}

TEST(Process, AnswersStandardOutputAndEndsWhateverStandardErrorCarries)
{
    struct Case {
        const char* what;
        QString program;
        QStringList arguments;
        QString expected;
    };
    // 1 MB on standard error is far more than a pipe holds: the program must
    // still end. Arguments reach the program as they stand, never a shell.
    const Case cases[] = {
        {"plain output", "/bin/sh", {"-c", "printf 'h\\303\\251llo'"}, QString::fromUtf8("h\xc3\xa9llo")},
        {"loud error output", "/bin/sh", {"-c", "head -c 1048576 /dev/zero >&2; printf done"}, "done"},
        {"no shell", "/bin/echo", {"$HOME; echo x"}, "$HOME; echo x\n"},
        {"missing program", "/nonexistent/program", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QBProcess::resultOfTask(c.program, c.arguments), c.expected) << c.what;
    // A megabyte on standard output comes back whole.
    EXPECT_EQ(QBProcess::resultOfTask("/bin/sh", {"-c", "head -c 1048576 /dev/zero | tr '\\0' a"}).size(), 1048576);
}
