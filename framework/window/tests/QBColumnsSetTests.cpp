/*
 * Pins down the arithmetic of column sets and table columns with small hand-computed widths. The
 * helpers build columns and read back widths and names in the set's current order, so a test can
 * compare a whole layout in one line. Fits, separator drags, reordering and restored states change
 * the same column objects, which the set shares with the test through shared pointers; later
 * checks in a test therefore build on the widths left by earlier ones. A delegate that counts
 * calls shows when a resize is reported.
 */
#include "window/QBColumnsSet.h"
#include "window/QBColumnsSetDelegate.h"
#include "window/QBTableColumn.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using ColumnPtr = std::shared_ptr<QBColumn>;

ColumnPtr makeColumn(const QString& name, double width, double minWidth, double maxWidth, qint64 priority = 0,
                     qint64 tag = 0)
{
    auto column = std::make_shared<QBColumn>(name, tag, 0, priority, minWidth, maxWidth, true, false);
    // The width goes through setWidth and is clamped there: a requested 0 with limits 80 and 60 is
    // stored as 60.
    column->setWidth(width);
    return column;
}

QList<double> widths(const QBColumnsSet& set)
{
    QList<double> list;
    for (const ColumnPtr& column : set.columns())
        list.append(column->width());
    return list;
}

QStringList names(const QBColumnsSet& set)
{
    QStringList list;
    for (const ColumnPtr& column : set.columns())
        list.append(column->name());
    return list;
}

// Counts the resize notifications a set sends, so tests can tell one report per fit from none or
// several.
class CountingDelegate : public QBColumnsSetDelegate {
public:
    int resizes = 0;
    void columnsSetDidResize(QBColumnsSet*) override { ++resizes; }
};

TEST(QBColumnTests, WidthIsClampedToTheLimitsWithTheMaximumWinning)
{
    QBColumn column(QStringLiteral("Amount"), 1, 0, 0, 50, 100, true, false);
    EXPECT_EQ(column.width(), 50);
    column.setWidth(20);
    EXPECT_EQ(column.width(), 50);
    column.setWidth(500);
    EXPECT_EQ(column.width(), 100);
    QBColumn inverted(QStringLiteral("Odd"), 2, 0, 0, 80, 60, true, false);
    inverted.setWidth(70);
    // With limits 80 and 60, the request of 70 is first raised to 80 and then cut to 60; the other
    // order would end at 80.
    EXPECT_EQ(inverted.width(), 60);
}

TEST(QBColumnTests, LocalizationKeysDropTheSetNamesTrailingDigits)
{
    // Numbered sets share their texts: Transactions1 and Transactions2 both lose the digit and
    // look up Columns.Transactions.Payee.
    for (const QString& setName : {QStringLiteral("Transactions1"), QStringLiteral("Transactions2"),
                                   QStringLiteral("Transactions")}) {
        QBColumnsSet set(setName, {makeColumn(QStringLiteral("Payee"), 60, 40, 200)}, 0, 0, 0, true, nullptr);
        EXPECT_EQ(set.columns().first()->localizationKey(), QStringLiteral("Columns.Transactions.Payee"));
        // Without a text in the tables, the title is the name.
        EXPECT_EQ(set.columns().first()->title(), QStringLiteral("Payee"));
        EXPECT_EQ(set.columns().first()->menuTitle(), QStringLiteral("Payee"));
    }
}

TEST(QBColumnsSetTests, TotalWidthCountsOnlyVisibleColumnsAndTheirSpacing)
{
    ColumnPtr hidden = makeColumn(QStringLiteral("B"), 70, 10, 100);
    hidden->setHidden(true);
    auto disabled = std::make_shared<QBColumn>(QStringLiteral("D"), 4, 0, 0, 30, 30, false, false);
    QBColumnsSet set(QStringLiteral("Set"),
                     {makeColumn(QStringLiteral("A"), 50, 10, 100), hidden, makeColumn(QStringLiteral("C"), 40, 10, 100),
                      disabled},
                     5, 7, 10, false, nullptr);
    // Left margin 5, A 50, one gap 10, C 40, right margin 7: 112 in all. The hidden B and the
    // disabled D add neither width nor gap.
    EXPECT_EQ(set.width(), 5 + 50 + 10 + 40 + 7);
    set.sizeToFitWidth(400);
    EXPECT_EQ(hidden->width(), 70);
    EXPECT_EQ(disabled->width(), 30);
}

struct FitCase {
    double width;
    double first;
    double second;
    bool fits;
};

TEST(QBColumnsSetTests, FittingDistributesByPriorityWithinTheLimits)
{
    // The set starts at 100 + 10 + 50 = 160. For 200 the priority 1 column A takes the whole 40.
    // For 100 it gives up 50, down to its minimum, and B gives the remaining 10. For 70 both stop
    // at their minimums, 50 + 10 + 30 = 90, so the fit fails.
    const FitCase cases[] = {{200, 140, 50, true}, {100, 50, 40, true}, {70, 50, 30, false}};
    for (const FitCase& c : cases) {
        CountingDelegate delegate;
        QBColumnsSet set(QStringLiteral("Set"),
                         {makeColumn(QStringLiteral("A"), 100, 50, 300, 1), makeColumn(QStringLiteral("B"), 50, 30, 80, 0)},
                         0, 0, 10, false, &delegate);
        EXPECT_EQ(set.sizeToFitWidth(c.width), c.fits) << c.width;
        EXPECT_EQ(widths(set), (QList<double>{c.first, c.second})) << c.width;
        EXPECT_EQ(delegate.resizes, 1);
    }
}

TEST(QBColumnsSetTests, EqualPrioritiesGrowByTheRoundedUpStep)
{
    QBColumnsSet set(QStringLiteral("Set"),
                     {makeColumn(QStringLiteral("A"), 100, 10, 500), makeColumn(QStringLiteral("B"), 100, 10, 500),
                      makeColumn(QStringLiteral("C"), 100, 10, 500)},
                     0, 0, 0, false, nullptr);
    EXPECT_TRUE(set.sizeToFitWidth(310));
    // The 10 extra over three equal columns gives a step of 4, rounded up from 3.33: A and B take
    // 4 each and C gets the 2 that are left.
    EXPECT_EQ(widths(set), (QList<double>{104, 104, 102}));
}

TEST(QBColumnsSetTests, FittingToTheCurrentWidthOrBeyondTheMaximumsKeepsTheWidths)
{
    CountingDelegate delegate;
    QBColumnsSet set(QStringLiteral("Set"),
                     {makeColumn(QStringLiteral("A"), 100, 10, 100), makeColumn(QStringLiteral("B"), 50, 10, 50)}, 0, 0,
                     10, false, &delegate);
    // 100 + 10 + 50 is already 160, yet the fit still reports one resize.
    EXPECT_TRUE(set.sizeToFitWidth(160));
    EXPECT_EQ(delegate.resizes, 1);
    // Growing stops at the maximums, and space left over still counts as fitting.
    EXPECT_TRUE(set.sizeToFitWidth(1000));
    EXPECT_EQ(widths(set), (QList<double>{100, 50}));
}

TEST(QBColumnsSetTests, FittingEndsForColumnsWhoseLimitsOrWidthsAreInconsistent)
{
    // A minimum above the maximum, and a decoded width outside the limits:
    // neither column has room, so the fit gives up instead of looping.
    ColumnPtr inverted = makeColumn(QStringLiteral("A"), 0, 80, 60);
    ColumnPtr outside = makeColumn(QStringLiteral("B"), 50, 10, 100);
    outside->setMaxWidth(30); // limits changed later do not clamp the width
    QBColumnsSet set(QStringLiteral("Set"), {inverted, outside}, 0, 0, 0, false, nullptr);
    EXPECT_TRUE(set.sizeToFitWidth(500));
    EXPECT_EQ(inverted->width(), 60);
    ColumnPtr small = makeColumn(QStringLiteral("C"), 20, 10, 100);
    small->setMinWidth(40);
    QBColumnsSet narrow(QStringLiteral("Narrow"), {small}, 0, 0, 0, false, nullptr);
    // Width 20 is already below the raised minimum 40, so nothing can shrink and 5 is not reached.
    EXPECT_FALSE(narrow.sizeToFitWidth(5));
}

TEST(QBColumnsSetTests, SeparatorDragsRoundHalfAwayFromZeroAndKeepTheTotal)
{
    QBColumnsSet set(QStringLiteral("Set"),
                     {makeColumn(QStringLiteral("A"), 100, 50, 200), makeColumn(QStringLiteral("B"), 100, 50, 200),
                      makeColumn(QStringLiteral("C"), 100, 50, 120)},
                     0, 0, 0, false, nullptr);
    QBColumn* a = set.columns()[0].get();
    // 12.5 rounds to 13: A gives 13 and B, its right neighbour, gains 13.
    set.shrinkFromColumn(a, 12.5);
    EXPECT_EQ(widths(set), (QList<double>{87, 113, 100}));
    // More than the room: cut to it (A down to 50, right side up to 200 + 120 room).
    set.shrinkFromColumn(a, 500);
    EXPECT_EQ(widths(set), (QList<double>{50, 150, 100}));
    EXPECT_EQ(set.maxOffsetForShrinkingFromColumn(a), 0);
    // Shrinking from a column at its minimum shrinks the column to its left.
    QBColumn* b = set.columns()[1].get();
    b->setWidth(50);
    set.columns()[0]->setWidth(150);
    // B has nothing to give, so A drops from 150 to 130 and C, right of the separator, grows from
    // 100 to its maximum 120.
    set.shrinkFromColumn(b, 20);
    EXPECT_EQ(widths(set), (QList<double>{130, 50, 120}));
    // Expanding works the other way: B gains 30 and C pays for it, 120 to 90.
    set.expandFromColumn(b, 30);
    EXPECT_EQ(widths(set), (QList<double>{130, 80, 90}));
    double total = 0;
    for (double width : widths(set))
        total += width;
    EXPECT_EQ(total, 300);
}

TEST(QBColumnsSetTests, ColumnAtOffsetAnswersEdgesAndNotGaps)
{
    QBColumnsSet set(QStringLiteral("Set"),
                     {makeColumn(QStringLiteral("A"), 50, 10, 100), makeColumn(QStringLiteral("B"), 40, 10, 100)}, 5,
                     0, 10, false, nullptr);
    // A covers 5 to 55, the gap runs to 65 and B covers 65 to 105; both ends of A belong to it,
    // while the margin, the gap and the space past B answer null.
    EXPECT_EQ(set.columnAtOffset(5), set.columnNamed(QStringLiteral("A")));
    EXPECT_EQ(set.columnAtOffset(55), set.columnNamed(QStringLiteral("A")));
    EXPECT_EQ(set.columnAtOffset(60), nullptr);
    EXPECT_EQ(set.columnAtOffset(65), set.columnNamed(QStringLiteral("B")));
    EXPECT_EQ(set.columnAtOffset(2), nullptr);
    EXPECT_EQ(set.columnAtOffset(200), nullptr);
}

TEST(QBColumnsSetTests, OrderMergeKeepsUnnamedColumnsBeforeTheirFollowers)
{
    QBColumnsSet set(QStringLiteral("Set"),
                     {makeColumn(QStringLiteral("A"), 10, 10, 10), makeColumn(QStringLiteral("B"), 10, 10, 10),
                      makeColumn(QStringLiteral("C"), 10, 10, 10), makeColumn(QStringLiteral("D"), 10, 10, 10)},
                     0, 0, 0, true, nullptr);
    // B and C are not named; D follows them in the old order, so they go in front of D, and A
    // moves to the end.
    set.updateColumnsOrder({set.columnNamed(QStringLiteral("D")), set.columnNamed(QStringLiteral("A"))});
    EXPECT_EQ(names(set), (QStringList{"B", "C", "D", "A"}));
}

TEST(QBColumnsSetTests, StatesRoundTripAndIgnoreBadEntries)
{
    QBColumnsSet set(QStringLiteral("Set"),
                     {makeColumn(QStringLiteral("A"), 60, 10, 100), makeColumn(QStringLiteral("B"), 60, 10, 100),
                      makeColumn(QStringLiteral("New"), 30, 10, 100), makeColumn(QStringLiteral("C"), 60, 10, 100)},
                     0, 0, 0, true, nullptr);
    const QVariantMap saved{
        {"Columns", QStringList{"C", "Gone", "A", "B"}},
        {"A", QVariantMap{{"width", 80.0}, {"hidden", false}}},
        {"B", QVariantMap{{"width", QStringLiteral("wide")}, {"hidden", QStringLiteral("maybe")}}},
        {"C", QVariantMap{{"width", 5000.0}}},
        {"Gone", QVariantMap{{"width", 20.0}}},
        {"New", QStringLiteral("not a map")},
    };
    // "Gone" matches no column and is passed over; the width 5000 for C is cut to its maximum 100.
    set.restoreState(saved);
    // "New" was not in the saved order: it stays just before C, its follower.
    EXPECT_EQ(names(set), (QStringList{"New", "C", "A", "B"}));
    EXPECT_EQ(set.columnNamed("A")->width(), 80);
    EXPECT_FALSE(set.columnNamed("A")->isHidden());
    // The new order refits the set without a parent view (to width 0); B's
    // unreadable width leaves it where that fit put it.
    EXPECT_EQ(set.columnNamed("B")->width(), 10);
    EXPECT_FALSE(set.columnNamed("B")->isHidden());
    EXPECT_EQ(set.columnNamed("C")->width(), 100);

    set.restoreState({{"Columns", QStringLiteral("A,B")}}); // not a list: the order stays
    EXPECT_EQ(names(set), (QStringList{"New", "C", "A", "B"}));

    QBColumnsSet other(QStringLiteral("Set"),
                       {makeColumn(QStringLiteral("A"), 10, 10, 100), makeColumn(QStringLiteral("B"), 10, 10, 100),
                        makeColumn(QStringLiteral("New"), 10, 10, 100), makeColumn(QStringLiteral("C"), 10, 10, 100)},
                       0, 0, 0, true, nullptr);
    // The other set starts with a different order and all widths at 10, so equality shows that the
    // state carries both.
    other.restoreState(set.saveState());
    EXPECT_EQ(names(other), names(set));
    EXPECT_EQ(widths(other), widths(set));
    // Text such as "true" is accepted as a flag, and a map without an order still applies.
    other.restoreState({{"A", QVariantMap{{"hidden", QStringLiteral("true")}}}});
    EXPECT_TRUE(other.columnNamed("A")->isHidden());
}

TEST(QBColumnsSetTests, CopiesHaveTheirOwnColumns)
{
    CountingDelegate delegate;
    QBColumnsSet set(QStringLiteral("Splits"), {makeColumn(QStringLiteral("A"), 70, 10, 100)}, 3, 4, 5, true, &delegate);
    set.columns().first()->setRepresentedObject(42);
    const std::unique_ptr<QBColumnsSet> copy = set.copy();
    ASSERT_EQ(copy->columns().size(), 1);
    EXPECT_NE(copy->columns().first().get(), set.columns().first().get());
    // The copied column must point to its new set, while the delegate below is shared with the
    // source.
    EXPECT_EQ(copy->columns().first()->columnsSet(), copy.get());
    EXPECT_EQ(copy->columns().first()->width(), 70);
    EXPECT_EQ(copy->columns().first()->representedObject(), QVariant(42));
    EXPECT_EQ(copy->delegate(), &delegate);
    EXPECT_EQ(copy->width(), set.width());
}

TEST(QBColumnsSetTests, UpdateViewPlacesTaggedSubviewsByTheLayoutRule)
{
    ColumnPtr hidden = makeColumn(QStringLiteral("B"), 30, 10, 100, 0, 2);
    hidden->setHidden(true);
    QBColumnsSet set(QStringLiteral("Set"),
                     {makeColumn(QStringLiteral("A"), 50, 10, 100, 0, 1), hidden,
                      makeColumn(QStringLiteral("C"), 40, 10, 100, 0, 3)},
                     0, 0, 10, false, nullptr);
    QWidget cell;
    cell.resize(300, 20);
    QWidget* labels[3];
    for (int tag = 1; tag <= 3; ++tag) {
        labels[tag - 1] = new QLabel(&cell);
        // The property matches a widget to the column of the same tag: 1 is A, 2 the hidden B, 3
        // is C.
        labels[tag - 1]->setProperty("qbTag", tag);
        labels[tag - 1]->setGeometry(0, 3, 10, 14);
    }
    set.updateView(&cell, 6);
    // A begins at the offset 6 and C at 6 + 50 + 10 = 66, since the hidden B takes no room; y and
    // height stay as set.
    EXPECT_EQ(labels[0]->geometry(), QRect(6, 3, 50, 14));
    EXPECT_TRUE(labels[1]->isHidden());
    EXPECT_EQ(labels[2]->geometry(), QRect(66, 3, 40, 14));
    const QList<QBColumnGeometry> layout = set.layout(0, 6);
    // Hidden columns keep an entry, so layout indexes match column indexes.
    EXPECT_EQ(layout[2].x, 66);
    EXPECT_FALSE(layout[1].visible);
}

TEST(QBTableColumnTests, FittingShrinksOnlyAndStepsByTheSmallestRoom)
{
    QBTableColumnList columns;
    for (double minimum : {40.0, 90.0, 40.0}) {
        auto column = std::make_shared<QBTableColumn>(QStringLiteral("c"), QString());
        column->setMinWidth(minimum);
        column->setWidth(100);
        columns.append(column);
    }
    // Columns and two gaps need 320, so 70 must go. The smallest room is 10, in the middle column:
    // each gives 10. The last 40 come from the outer two, 20 apiece, ending at 70, 90, 70.
    EXPECT_TRUE(sizeTableColumnsToFitWidth(columns, 250, 10));
    EXPECT_EQ(columns[0]->width(), 70);
    EXPECT_EQ(columns[1]->width(), 90);
    EXPECT_EQ(columns[2]->width(), 70);
    // 600 is more than the 250 in use; nothing grows, and the fit succeeds.
    EXPECT_TRUE(sizeTableColumnsToFitWidth(columns, 600, 10));
    EXPECT_EQ(columns[0]->width(), 70);
    EXPECT_FALSE(sizeTableColumnsToFitWidth(columns, 100, 10));
    EXPECT_EQ(columns[1]->width(), 90);
}

TEST(QBTableColumnTests, DuplicatesKeepEverythingButTheHideableFlag)
{
    auto column = std::make_shared<QBTableColumn>(QStringLiteral("amount"), QStringLiteral("Amount"));
    column->setMaxWidth(300);
    column->setMinWidth(20);
    column->setWidth(120);
    column->setEditable(false);
    column->setHidden(true);
    column->setHideable(true);
    column->setHeaderToolTip(QStringLiteral("tip"));
    column->setSortDescriptorPrototype(QBSortDescriptor(QStringLiteral("amount"), false));
    column->setRepresentedObject(7);
    const QBTableColumnList copies = duplicatedTableColumns({column});
    ASSERT_EQ(copies.size(), 1);
    const QBTableColumn& copy = *copies.first();
    EXPECT_EQ(copy.identifier(), QStringLiteral("amount"));
    EXPECT_EQ(copy.title(), QStringLiteral("Amount"));
    EXPECT_EQ(copy.width(), 120);
    EXPECT_EQ(copy.minWidth(), 20);
    EXPECT_EQ(copy.maxWidth(), 300);
    EXPECT_FALSE(copy.isEditable());
    EXPECT_TRUE(copy.isHidden());
    EXPECT_FALSE(copy.isHideable());
    EXPECT_EQ(copy.headerToolTip(), QStringLiteral("tip"));
    EXPECT_EQ(copy.sortDescriptorPrototype(), column->sortDescriptorPrototype());
    EXPECT_EQ(copy.representedObject(), QVariant(7));
}

} // namespace
