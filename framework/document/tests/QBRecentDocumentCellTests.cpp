/*
 * Checks how a recent document's file URL becomes a title and a shortened folder. The static path
 * function is run alone over a table, then a cell is given URLs and its labels are read back.
 */
#include "document/QBRecentDocumentCell.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(QBRecentDocumentCellTest, HomeBecomesATildeOnlyAsTheLeadingWholeComponent)
{
    // With home "/home/u", "/home/user/x" shares the leading characters but not the whole
    // component and stays as it is. A trailing slash on the home changes nothing, and a home of
    // "/" or an empty one shortens nothing.
    const struct {
        const char* folder;
        const char* home;
        const char* shown;
    } cases[] = {
        {"/home/u/Documents", "/home/u", "~/Documents"},
        {"/home/u", "/home/u", "~"},
        {"/home/user/x", "/home/u", "/home/user/x"},
        {"/srv/home/u/x", "/home/u", "/srv/home/u/x"},
        {"/home/u/a/home/u/b", "/home/u", "~/a/home/u/b"},
        {"/home/u/Documents", "/home/u/", "~/Documents"},
        {"/data/books", "/", "/data/books"},
        {"/data/books", "", "/data/books"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBRecentDocumentCell::abbreviatedFolder(QString::fromUtf8(c.folder), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.shown))
            << c.folder << " home " << c.home;
}

TEST(QBRecentDocumentCellTest, ShowsTheNameWithoutExtensionAndTheFolder)
{
    QBRecentDocumentCell cell;
    const QString home = QBRecentDocumentCell::homeFolder();
    ASSERT_FALSE(home.isEmpty());
    cell.setObjectValue(QUrl::fromLocalFile(home + QStringLiteral("/Documents/Household 2026.zdb")));
    EXPECT_EQ(cell.textField()->text(), QStringLiteral("Household 2026"));
    EXPECT_EQ(cell.folderLabel()->text(), QStringLiteral("~/Documents"));

    cell.setObjectValue(QUrl::fromLocalFile(QStringLiteral("/srv/shared/Club.zdb")));
    EXPECT_EQ(cell.folderLabel()->text(), QStringLiteral("/srv/shared"));
    // Markup in a file name stays text.
    EXPECT_EQ(cell.textField()->textFormat(), Qt::PlainText);

    // An empty URL does not clear the cell: the title from the previous call stays.
    cell.setObjectValue(QUrl());
    EXPECT_EQ(cell.textField()->text(), QStringLiteral("Club"));
}

} // namespace
