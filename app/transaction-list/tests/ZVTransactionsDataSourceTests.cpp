/*
 * Drives the transactions data source through its public calls and checks what it shows: rows in
 * order, month groups, running balances, columns, filters, marks, menu actions and pasting. A test
 * books transactions on the fixture's account and hands it to show(). It then edits the model, the
 * sort order or the search, and calls makeUpdates() on the list's observer before reading the
 * result. Many tests take a second list, built from nothing over the same account, as the expected
 * value, so incremental updates are held to the result of a full build. Several of these tests
 * also read whether the last update kept its nodes, since equal contents alone would not tell a
 * patched list from a rebuilt one.
 */
#include "TransactionListTestSupport.h"
#include "ZVTestEnvironment.h"

#include "accounts/ZVCategory.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBChildTreeNodesDataSource.h"
#include "window/QBFiltersBar.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Names keep the given order, so comparing the result checks the sorting as well as which rows are
// present.
QStringList namesOf(const QList<ZVTransaction*>& transactions)
{
    QStringList names;
    for (const ZVTransaction* transaction : transactions)
        names << transaction->name();
    return names;
}

// Sets are read by position elsewhere, so their order matters as much as their names.
QStringList setNames(const ZVAbstractTransactionsDataSource& list)
{
    QStringList names;
    for (const auto& set : list.columnsSets())
        names << set->name();
    return names;
}

// Hidden columns are listed too, since isHidden() is not asked.
QStringList columnNames(const QBColumnsSet& set)
{
    QStringList names;
    for (const auto& column : set.columns())
        names << column->name();
    return names;
}

// Each group's title, where its rows start against the master's (0: in place) and its
// rows, then each row's running balance.
QStringList groupsAndBalances(ZVTransactionsDataSource& shown)
{
    QStringList lines;
    for (const QBSection* group : shown.groups()) {
        // The cast is unchecked: it relies on a group's first data source being a
        // QBChildTreeNodesDataSource, and constFirst() needs the group to have one.
        const auto* child = static_cast<QBChildTreeNodesDataSource*>(group->dataSources().constFirst());
        QString line = group->title() + "@";
        // An empty group prints "-", because first() needs a row. Otherwise the number is the
        // group's claimed start less the real index of its first row: a group starting at master
        // row 3 prints 0 if masterStart() is 3, and 2 if it was left at 5 after two earlier rows
        // went.
        line += child->nodes().isEmpty() ? QStringLiteral("-")
                                         : QString::number(child->masterStart() - shown.nodes().indexOf(child->nodes().first()));
        for (const QBTreeNode* node : child->nodes())
            line += " " + static_cast<ZVTransaction*>(node->representedObject())->name();
        lines << line;
    }
    // Balances come after the groups, in master order. A row without a balance prints -1, so a
    // missing value still gives a line to compare.
    for (ZVTransaction* transaction : shown.transactions())
        lines << transaction->name() + "=" + shown.runningBalance(transaction).value_or(QBDecimal::fromString(u"-1")).toString();
    return lines;
}

// The list sorted by date the other way, the index deciding within a day.
void reverseDateOrder(ZVTransactionsDataSource& list)
{
    // first() needs at least one sort descriptor, and the leading one is taken to be the date key
    // whose direction is to be turned.
    const bool ascending = list.observer()->sortDescriptors().first().ascending();
    // Only the direction of the key changes, so the callers go on without updateGrouper(). The
    // index stays ascending both ways, which means the new order is not a plain reversal when rows
    // share a date.
    list.observer()->setSortDescriptors({QBSortDescriptor("date", !ascending), QBSortDescriptor("index")});
}

// Whether each group's rows are linked to their neighbours, and only to them.
bool rowsLinkedWithinTheirGroups(ZVTransactionsDataSource& shown)
{
    for (const QBSection* group : shown.groups()) {
        const QList<QBTreeNode*>& rows = group->dataSources().constFirst()->rows();
        // The first row must have no previous node and the last no next node, so a group of one
        // row needs both to be null. A link left pointing into the neighbouring month fails here.
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i]->previousNode() != (i > 0 ? rows[i - 1] : nullptr)
                || rows[i]->nextNode() != (i + 1 < rows.size() ? rows[i + 1] : nullptr))
                return false;
    }
    return true;
}

// Fixture with one list per test. The manager and the accounts come from TransactionListTest; the
// helpers below add the steps that nearly every test repeats.
class ZVTransactionsDataSourceTest : public TransactionListTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the list is given its manager below.
        TransactionListTest::SetUp();
        list = std::make_unique<ZVTransactionsDataSource>();
        list->setDatabaseManager(manager.get());
    }
    void TearDown() override
    {
        // The list was given a raw pointer to the manager, so it is destroyed before the base
        // takes its own objects down.
        list.reset();
        TransactionListTest::TearDown();
    }
    void show(const QList<ZVAbstractAccount*>& accounts)
    {
        // Setting the accounts is followed by makeUpdates() so that the rows can be read as soon
        // as this returns. An empty list of accounts is allowed and is used to let go of the rows.
        list->setAccounts(accounts);
        list->observer()->makeUpdates();
    }

    // The list built afresh over the same account, search and order.
    std::unique_ptr<ZVTransactionsDataSource> freshList() const
    {
        // It covers the account named current only, and takes no filters bar along, so it is a
        // valid yardstick only for a list shown over that one account without filters.
        auto fresh = std::make_unique<ZVTransactionsDataSource>();
        fresh->setDatabaseManager(manager.get());
        fresh->setSearchString(list->searchString());
        fresh->setAccounts({current});
        // The order is copied before the single makeUpdates(), so the fresh list builds its rows
        // once, already in the order of the list under test.
        fresh->observer()->setSortDescriptors(list->observer()->sortDescriptors());
        fresh->observer()->makeUpdates();
        return fresh;
    }

    // Set between SetUp() and TearDown() only.
    std::unique_ptr<ZVTransactionsDataSource> list;
};

TEST_F(ZVTransactionsDataSourceTest, ColumnSetsFollowTheLineModeAndSortKeysAreTheListedOnes)
{
    // The mode is switched on a list that already exists, and the column sets asked for next must
    // follow it without a new list being made.
    QBUserDefaults::standardUserDefaults()->setBool(true, ZVAbstractTransactionsDataSource::ZVTransactionsListSingleLineMode);
    ASSERT_EQ(setNames(*list), (QStringList{"Transactions", "Splits"}));
    // Only the leading columns are compared in order; the later ones are looked up by name, so
    // adding a column at the end does not break the test.
    const QStringList single = columnNames(*list->columnsSets().at(0));
    EXPECT_EQ(single.mid(0, 4), (QStringList{"Account", "Status", "Date", "ValueDate"}));
    // The Account column is part of the set even while it is not displayed; here the list has no
    // accounts yet.
    EXPECT_TRUE(list->columnsSets().at(0)->columnNamed("Account")->isHidden());
    EXPECT_TRUE(single.contains("Preview") && single.contains("Links"));
    EXPECT_TRUE(columnNames(*list->columnsSets().at(1)).contains("Transfer"));

    // With two lines per row the transaction columns are divided over two sets, which moves
    // "Splits" from position 1 to position 2. Links is then expected in the first set and Transfer
    // in the second.
    QBUserDefaults::standardUserDefaults()->setBool(false, ZVAbstractTransactionsDataSource::ZVTransactionsListSingleLineMode);
    ASSERT_EQ(setNames(*list), (QStringList{"Transactions1", "Transactions2", "Splits"}));
    EXPECT_EQ(columnNames(*list->columnsSets().at(1)).mid(0, 3), (QStringList{"Status", "Date", "ValueDate"}));
    EXPECT_TRUE(columnNames(*list->columnsSets().at(0)).contains("Links"));
    EXPECT_TRUE(columnNames(*list->columnsSets().at(1)).contains("Transfer"));

    // The whole list is compared, so adding, dropping or reordering a sort key has to be matched
    // here.
    EXPECT_EQ(list->sortKeyPaths(), (QStringList{"date", "valueDate", "index", "name", "comment", "amount", "status",
                                                 "payee", "type", "number", "category.name"}));
}

TEST_F(ZVTransactionsDataSourceTest, RowsOfOneDayAndIndexFollowTheirIDsNotTheSetsOrder)
{
    // The account's set has no order of its own: equal rows would change places between launches.
    QList<ZVTransaction*> tied;
    for (int i = 0; i < 24; ++i)
        tied << book(current, QStringLiteral("T%1").arg(i), "-1", day(2026, 3, 5));
    // A booking's index comes from the clock: rows booked across a second's end would not tie.
    for (ZVTransaction* transaction : std::as_const(tied))
        transaction->setIndex(tied.first()->index());
    // Booked last but dated a day before, so it must come first: the date still outranks the index
    // and the ID.
    ZVTransaction* earlier = book(current, QStringLiteral("Earlier"), "-1", day(2026, 3, 4));
    show({current});
    QList<ZVTransaction*> byID = tied;
    // The expected order is worked out from the IDs themselves, not from the order of booking.
    std::sort(byID.begin(), byID.end(), [](const ZVTransaction* a, const ZVTransaction* b) { return a->ID() < b->ID(); });
    EXPECT_EQ(list->transactions(), QList<ZVTransaction*>{earlier} + byID);
    // The ID decides ties without appearing as a sort descriptor: the list still reports just date
    // and index.
    EXPECT_EQ(list->observer()->sortDescriptors(),
              (QList<QBSortDescriptor>{QBSortDescriptor(QStringLiteral("date")), QBSortDescriptor(QStringLiteral("index"))}))
        << "the kept order is unchanged";
    // An edited row goes back among its equals at its ID's place.
    byID.first()->setName(QStringLiteral("Renamed"));
    // The row leaves its equals for 6 March and is brought back, with an update after each step,
    // so the list really places it twice instead of seeing no change. Having the lowest ID, it
    // must return to position 1, right after "Earlier".
    byID.first()->setDate(day(2026, 3, 6));
    list->observer()->makeUpdates();
    byID.first()->setDate(day(2026, 3, 5));
    list->observer()->makeUpdates();
    EXPECT_EQ(list->transactions(), QList<ZVTransaction*>{earlier} + byID);
}

TEST_F(ZVTransactionsDataSourceTest, GroupsByMonthWithoutADayTableEvenAtTheEndsOfTheCalendar)
{
    // The first and last days here lie almost ten thousand years apart, so any approach that walks
    // or stores each day or month between them would show up as a very slow or failing test.
    book(current, "Ancient", "1", day(1, 1, 1));
    book(current, "Far", "1", day(9999, 12, 31));
    book(current, "Jan", "1", day(2026, 1, 5));
    book(current, "Jan2", "1", day(2026, 1, 28));
    show({current});
    QStringList titles;
    for (const QBSection* group : list->groups())
        titles << group->title();
    // Three groups for four rows: the two January rows share one, and the months without rows in
    // between get none.
    ASSERT_EQ(titles.size(), 3);
    // How the year 1 is padded is left open, so both "0001" and a bare "1" pass.
    EXPECT_TRUE(titles.at(0).endsWith("0001") || titles.at(0).endsWith("1")) << titles.at(0).toStdString();
    EXPECT_TRUE(titles.at(2).endsWith("9999"));
    // Month values count months without a gap: December 9999 is 9999 * 12 + 11 = 119999, January
    // of year 1 is 1 * 12 + 0 = 12, and the difference is 119987. A constant offset in
    // monthValue() would not matter.
    EXPECT_EQ(ZVAbstractTransactionsDataSource::monthValue(day(9999, 12, 31)) -
                  ZVAbstractTransactionsDataSource::monthValue(day(1, 1, 1)),
              9999 * 12 + 11 - 12);

    // Any key ending in "date" groups by month; other keys do not group by month, and
    // one untitled group keeps every row shown (the screen shows groups only).
    list->observer()->setSortDescriptors({QBSortDescriptor("valueDate")});
    // A new sort key can change how rows are grouped, so the grouper is refreshed after the key is
    // set and before the rows are updated.
    list->updateGrouper();
    list->observer()->makeUpdates();
    EXPECT_EQ(list->groups().size(), 3);
    list->observer()->setSortDescriptors({QBSortDescriptor("name")});
    list->updateGrouper();
    list->observer()->makeUpdates();
    // The four rows stay reachable through one group without a title; no groups at all would leave
    // the screen empty.
    ASSERT_EQ(list->groups().size(), 1);
    EXPECT_TRUE(list->groups().first()->title().isEmpty());
}

TEST_F(ZVTransactionsDataSourceTest, MonthGroupsFollowTheLocalCalendarAcrossZoneChanges)
{
    // Paris moves to summer time on 31 March 2024: 21:59 UTC is still March there,
    // 22:00 UTC is already April; a UTC month would cut elsewhere.
    ZVTestEnvironment::ScopedTimeZone zone("Europe/Paris");
    // In Paris this is 23:59 on 31 March, since summer time began earlier that day and puts the
    // clock two hours ahead of UTC.
    const QDateTime lastOfMarch(QDate(2024, 3, 31), QTime(21, 59), Qt::UTC);
    // 01:30 on 1 March in Paris. The next row, at 22:59 UTC on 29 February, is 23:59 there with
    // winter time's one hour, so it belongs to February by one minute.
    book(current, "Early March", "1", QDateTime(QDate(2024, 3, 1), QTime(0, 30), Qt::UTC));
    book(current, "Late February", "1", QDateTime(QDate(2024, 2, 29), QTime(22, 59), Qt::UTC));
    book(current, "Last of March", "1", lastOfMarch);
    book(current, "First of April", "1", lastOfMarch.addSecs(60));
    book(current, "May", "1", day(2024, 5, 2));
    show({current});
    QList<qsizetype> sizes;
    for (const QBSection* group : list->groups())
        sizes << group->numberOfNodes();
    // February has one row, March two, April one and May one. Months cut by UTC would give 1, 3
    // and 1, because "First of April" is still 31 March at 22:00 UTC.
    EXPECT_EQ(sizes, (QList<qsizetype>{1, 2, 1, 1}));
    ASSERT_EQ(list->groups().size(), 4);
    // The title is built from the first of the month with the same locale and pattern, so the test
    // does not depend on the language of the machine.
    EXPECT_EQ(list->groups().at(2)->title(), QLocale().toString(QDate(2024, 4, 1), QStringLiteral("MMMM yyyy")));
}

// Months are cut from remembered bounds, the next one where the last ended, and a month's
// end is found among its rows by a search: over years of rows, with months left empty, each
// group holds exactly the rows whose own local date falls in its month, in zones whose
// offsets change at night and at midnight, in either date order.
TEST_F(ZVTransactionsDataSourceTest, MonthGroupsCutFromTheirBoundsMatchEachRowsLocalMonth)
{
    // Each group's title and size.
    const auto groups = [&] {
        QList<QPair<QString, qsizetype>> titled;
        for (const QBSection* group : list->groups())
            titled.append({group->title(), group->numberOfNodes()});
        return titled;
    };
    // The zone object lives for one turn of the loop, so each zone gets its own bookings and its
    // own list contents.
    for (const QByteArray zoneName : {QByteArray("Europe/Paris"), QByteArray("America/Sao_Paulo")}) {
        SCOPED_TRACE(zoneName.constData());
        ZVTestEnvironment::ScopedTimeZone zone(zoneName);
        QList<QDateTime> dates;
        // 23:30 in Paris on New Year's Eve, so the first row already lies half an hour before a
        // local month and year end.
        const QDateTime first(QDate(2016, 12, 31), QTime(22, 30), Qt::UTC);
        for (int step = 0; step < 2 * 365; ++step) {
            // One row a day, shifted by 0, 1.5, 3, 4.5 or 6 hours, gives times of 22:30, 00:00,
            // 01:30, 03:00 and 04:30 UTC. São Paulo's midnight, at 02:00 or 03:00 UTC, lies within
            // that span. The dates still rise throughout: the shortest step, from a shift of 6
            // hours back to 0, is 18 hours.
            const QDateTime date = first.addSecs(qint64(step) * 24 * 3600 + (step % 5) * 5400);
            // The month tested is that of the UTC date, so February, June and October are left
            // out. The expectation below goes by local month and needs no special case for rows
            // near the edges.
            if (date.date().month() % 4 != 2) // every fourth month left empty
                dates << date;
        }
        for (qsizetype i = 0; i < dates.size(); ++i)
            book(current, QString::number(i), "1", dates.at(i));
        show({current});
        QList<QPair<QString, qsizetype>> expected;
        for (const QDateTime& date : std::as_const(dates)) {
            const QString title =
                ZVAbstractTransactionsDataSource::monthTitle(ZVAbstractTransactionsDataSource::monthValue(date));
            // Comparing with the last entry alone is enough because the dates are in rising order:
            // a month once left does not come back. Each row's month is computed on its own here,
            // without the bounds the list uses.
            if (expected.isEmpty() || expected.last().first != title)
                expected.append({title, 0});
            ++expected.last().second;
        }
        EXPECT_EQ(groups(), expected);
        list->observer()->setSortDescriptors({QBSortDescriptor("date", false)});
        list->updateGrouper();
        list->observer()->makeUpdates();
        // Turning the order round must reverse the groups and leave their sizes as they were.
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(groups(), expected);
        list->observer()->setSortDescriptors({QBSortDescriptor("date")});
        list->updateGrouper();
        // The accounts are taken off the list before the rows are removed and deleted, and the
        // sort was put back to ascending, so the next zone starts from an empty account in the
        // default direction.
        show({});
        // A copy, so the loop below does not run over a set that removeTransactions() is changing.
        const auto booked = current->transactions();
        current->removeTransactions(booked);
        for (ZVTransaction* transaction : booked)
            transaction->deleteObject(false);
    }
}

TEST_F(ZVTransactionsDataSourceTest, RunningBalanceOnlyForOneAccountInDateOrder)
{
    // Rent is booked before Bakery though it is dated later, so the expected order comes from the
    // sort and not from booking.
    book(current, "Salary", "1000", day(2026, 1, 1));
    book(current, "Rent", "-400", day(2026, 1, 3));
    ZVTransaction* bakery = book(current, "Bakery", "-12.50", day(2026, 1, 2));
    show({current});
    EXPECT_EQ(namesOf(list->transactions()), (QStringList{"Salary", "Bakery", "Rent"}));
    // 1000 - 12.50 - 400 = 587.50, the sum up to and including the last row.
    EXPECT_EQ(list->runningBalance(list->transactions().last()), decimal("587.50"));

    // An amount edit moves the balances after it.
    bakery->setAmount(decimal("-100"));
    list->observer()->makeUpdates();
    // Bakery is now -100, and 1000 - 100 - 400 = 500 on the later Rent row, which was not edited
    // itself.
    EXPECT_EQ(list->runningBalance(list->transactions().last()), decimal("500"));

    // Descending, the balance still sums from the oldest.
    list->observer()->setSortDescriptors({QBSortDescriptor("date", false)});
    list->observer()->makeUpdates();
    // The newest row is now on top and carries the full sum; adding from the top down would give
    // Rent -400 here.
    EXPECT_EQ(list->runningBalance(list->transactions().first()), decimal("500"));

    // In order of amount a sum up to a row has no meaning as a balance, so the list must return no
    // value, which differs from a balance of zero.
    list->observer()->setSortDescriptors({QBSortDescriptor("amount")});
    list->observer()->makeUpdates();
    EXPECT_FALSE(list->runningBalance(list->transactions().first())) << "blank in another order";
    // The date order is restored first, so that the second account is the only reason left for the
    // missing balance.
    list->observer()->setSortDescriptors({QBSortDescriptor("date")});
    show({current, savings});
    EXPECT_FALSE(list->runningBalance(list->transactions().first())) << "blank for several accounts";
}

// Running balances summed again only from the first row that changed equal those of
// a list built afresh, whatever the edit touched and wherever the row lies.
TEST_F(ZVTransactionsDataSourceTest, RunningBalancesKeptThroughEditsMatchAFreshSum)
{
    // The balances start as 1000, 987.50, 587.50 and 557.50.
    ZVTransaction* salary = book(current, "Salary", "1000", day(2026, 1, 1));
    ZVTransaction* bakery = book(current, "Bakery", "-12.50", day(2026, 1, 2));
    ZVTransaction* rent = book(current, "Rent", "-400", day(2026, 1, 3));
    ZVTransaction* books = book(current, "Books", "-30", day(2026, 2, 4));
    show({current});
    // Name and balance go in one string, so a right balance on the wrong row also fails.
    const auto balances = [](ZVTransactionsDataSource& shown) {
        QStringList lines;
        for (ZVTransaction* transaction : shown.transactions())
            lines << transaction->name() + "=" + shown.runningBalance(transaction).value_or(decimal("-1")).toString();
        return lines;
    };
    // The steps build on one another and must stay in this order. With Books at -35 only the last
    // balance changes, to 552.50; with Salary then at 900 all four do, to 900, 887.50, 487.50 and
    // 452.50. The search for "R" comes between two states without a search, so the sums have to
    // survive both the hiding and the return of a row.
    const struct {
        const char* what;
        std::function<void()> edit;
    } steps[] = {
        {"last amount", [&] { books->setAmount(decimal("-35")); }},
        {"first amount", [&] { salary->setAmount(decimal("900")); }},
        {"middle canceled", [&] { bakery->setStatus(ZVTransactionStatus::canceledStatus()); }},
        {"middle cleared", [&] { bakery->setStatus(ZVTransactionStatus::clearedStatus()); }},
        {"descending", [&] { list->observer()->setSortDescriptors({QBSortDescriptor("date", false)}); }},
        {"descending, middle amount", [&] { rent->setAmount(decimal("-450")); }},
        {"ascending again", [&] { list->observer()->setSortDescriptors({QBSortDescriptor("date")}); }},
        {"a row hidden by the search", [&] { list->setSearchString(QStringLiteral("R")); }},
        {"the search cleared", [&] { list->setSearchString(QString()); }},
        {"a row added first", [&] { book(current, "Deposit", "50", day(2025, 12, 31)); }},
        {"the first row moved last", [&] { salary->setDate(day(2026, 3, 1)); }},
        {"a middle row removed", [&] { current->removeTransactions({rent}); }},
    };
    // One update per step, so each edit is handled from the state the one before left behind. The
    // fresh list takes over the search and the order that the step may have set.
    for (const auto& step : steps) {
        step.edit();
        list->observer()->makeUpdates();
        EXPECT_EQ(balances(*list), balances(*freshList())) << step.what;
    }
}

// On a long list the sums are kept in runs of rows: edits at either end, in the middle and
// across runs, single and in bulk, ascending and descending, still give a fresh list's balances.
TEST_F(ZVTransactionsDataSourceTest, RunningBalancesOfALongListMatchAFreshSum)
{
    constexpr int rows = 1300;
    QList<ZVTransaction*> booked;
    // Rows are an hour apart, so a row's place in this list is also its place by date, over about
    // 54 days. The amounts repeat every 17 rows: row 0 gets -8.5, row 8 gets 0.5 and row 16 gets
    // 8.5. A balance taken from a neighbouring row therefore seldom looks right.
    for (int i = 0; i < rows; ++i)
        booked << book(current, QStringLiteral("T%1").arg(i), QByteArray::number(i % 17 - 8).append(".5").constData(),
                       day(2020, 1, 1).addSecs(qint64(i) * 3600));
    show({current});
    const auto balances = [](ZVTransactionsDataSource& shown) {
        QStringList lines;
        for (ZVTransaction* transaction : shown.transactions())
            lines << transaction->name() + "=" + shown.runningBalance(transaction).value_or(decimal("-1")).toString();
        return lines;
    };
    // Builds the transactions first and adds them in one call, so the list meets them as one bulk
    // change and not as many single ones.
    const auto addMany = [&](int count, const QDateTime& from) {
        QSet<ZVTransaction*> made;
        for (int i = 0; i < count; ++i) {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            transaction->setName(QStringLiteral("N%1").arg(i));
            // One a minute: 600 rows starting a second after row 650 span just under ten hours, so
            // they fall in among the hourly rows 650 to 659 and do not form one closed block.
            transaction->setDate(from.addSecs(i * 60));
            transaction->setAmount(decimal("2"));
            made.insert(transaction);
        }
        current->addTransactions(made);
    };
    // Later steps depend on earlier ones. The indexes refer to the order of booking, not to the
    // place a row has in the list after the moves, and a step must not touch a row that an earlier
    // one removed.
    const struct {
        const char* what;
        std::function<void()> edit;
    } steps[] = {
        {"an amount in the middle", [&] { booked[700]->setAmount(decimal("1000")); }},
        {"amounts in three runs", [&] {
             // One row near the start, one in the middle and the last one, all changed before a
             // single update.
             booked[3]->setAmount(decimal("7"));
             booked[600]->setAmount(decimal("-7"));
             booked[1299]->setAmount(decimal("70"));
         }},
        {"a row canceled", [&] { booked[1000]->setStatus(ZVTransactionStatus::canceledStatus()); }},
        {"the first row moved last", [&] { booked[0]->setDate(day(2021, 1, 1)); }},
        {"a late row moved first", [&] { booked[1200]->setDate(day(2019, 1, 1)); }},
        {"a row moved across runs", [&] { booked[100]->setDate(booked[900]->date().addSecs(60)); }},
        {"six hundred added in the middle", [&] { addMany(600, booked[650]->date().addSecs(1)); }},
        {"a run's worth removed", [&] { current->removeTransactions(QSet<ZVTransaction*>(booked.begin() + 200, booked.begin() + 800)); }},
        {"descending", [&] { list->observer()->setSortDescriptors({QBSortDescriptor("date", false)}); }},
        {"descending, an amount and a move",
         [&] {
             // The order is descending by now, so the change to row 1100 affects the rows above
             // it, while row 150 becomes the newest and goes to the top.
             booked[1100]->setAmount(decimal("-3.25"));
             booked[150]->setDate(day(2022, 1, 1));
         }},
        {"all but a few removed",
         [&] {
             // Rows 200 to 799 went in an earlier step, so the set is put together from the ranges
             // on either side of them. The first five booked rows and the added N rows stay.
             QSet<ZVTransaction*> gone(booked.begin() + 5, booked.begin() + 200);
             gone.unite(QSet<ZVTransaction*>(booked.begin() + 800, booked.end()));
             current->removeTransactions(gone);
         }},
    };
    for (const auto& step : steps) {
        step.edit();
        list->observer()->makeUpdates();
        ZVTransactionsDataSource fresh;
        fresh.setDatabaseManager(manager.get());
        fresh.setAccounts({current});
        fresh.observer()->setSortDescriptors(list->observer()->sortDescriptors());
        fresh.observer()->makeUpdates();
        // The first mismatch ends the test, as each later step would start from the wrong
        // balances.
        ASSERT_EQ(balances(*list), balances(fresh)) << step.what;
    }
}

// A list kept through edits (re-sorted from its last order) shows what a list
// built afresh shows: the same order, months and running balances.
TEST_F(ZVTransactionsDataSourceTest, EditedListMatchesAFreshList)
{
    // The seed is fixed, so a failing round comes back in the next run with the same edits.
    QRandomGenerator random(5);
    QList<ZVTransaction*> booked;
    // 60 rows share 15 possible days, three months of five days each, so on average four fall on a
    // day and the tie rules are in constant use.
    for (int i = 0; i < 60; ++i) // few days, so that dates and indexes tie
        booked << book(current, QStringLiteral("T%1").arg(i), QByteArray::number(int(random.bounded(200)) - 100).constData(),
                       day(2026, 1 + int(random.bounded(3)), 1 + int(random.bounded(5))));
    show({current});
    const auto rendered = [](ZVTransactionsDataSource& shown) {
        QStringList lines;
        for (const QBSection* group : shown.groups())
            lines << group->title() + ":" + QString::number(group->numberOfNodes());
        for (ZVTransaction* transaction : shown.transactions())
            lines << transaction->name() + "=" + shown.runningBalance(transaction).value_or(QBDecimal::zero()).toString();
        return lines;
    };
    for (int round = 0; round < 40; ++round) {
        // One to three edits before each update; the same row may be drawn more than once and then
        // changes twice in one burst.
        for (int k = 1 + int(random.bounded(3)); k > 0; --k) {
            ZVTransaction* transaction = booked[random.bounded(int(booked.size()))];
            switch (random.bounded(3)) {
            case 0:
                transaction->setDate(day(2026, 1 + int(random.bounded(3)), 1 + int(random.bounded(5))));
                break;
            case 1:
                // Just three index values, so rows of one day often tie on the index too and their
                // IDs decide.
                transaction->setIndex(int(random.bounded(3)));
                break;
            default:
                transaction->setAmount(decimal(QString::number(int(random.bounded(200)) - 100)));
                break;
            }
        }
        list->observer()->makeUpdates();
        ZVTransactionsDataSource fresh;
        fresh.setDatabaseManager(manager.get());
        fresh.setAccounts({current});
        fresh.observer()->makeUpdates();
        ASSERT_EQ(rendered(*list), rendered(*freshList())) << "round " << round;
    }
}

// A few rows added or removed keep the nodes of every other row, and the list shows
// what a list built afresh shows, months opened and emptied included.
TEST_F(ZVTransactionsDataSourceTest, AddedAndRemovedRowsKeepTheOtherNodes)
{
    // More rows after each change than a burst takes one by one, had the shifted ones counted.
    for (int i = 0; i < 40; ++i)
        book(current, QStringLiteral("T%1").arg(i), "-10", day(2026, 1 + i / 10, 1 + i % 10));
    // January to April hold ten rows each, on days 1 to 10: T0 is 1 January, T10 is 1 February and
    // T39 is 10 April.
    show({current});
    const auto rendered = [](ZVTransactionsDataSource& shown) {
        QStringList lines;
        for (const QBSection* group : shown.groups())
            lines << group->title() + ":" + QString::number(group->numberOfNodes());
        for (ZVTransaction* transaction : shown.transactions())
            lines << transaction->name() + "=" + shown.runningBalance(transaction).value_or(QBDecimal::zero()).toString();
        return lines;
    };
    // Maps each shown transaction to its node, so that nodes can be compared by address before and
    // after an update.
    const auto nodesByObject = [&] {
        QHash<QBRuntimeObject*, QBTreeNode*> nodes;
        for (QBTreeNode* node : list->nodes())
            nodes.insert(node->representedObject(), node);
        return nodes;
    };
    // Looks only among the rows shown, so a name can be used here only after the update that
    // brought it into the list.
    const auto transactionNamed = [&](const QString& name) {
        for (ZVTransaction* transaction : list->transactions())
            if (transaction->name() == name)
                return transaction;
        // The lambda's return type is deduced and both returns must agree; a bare nullptr would
        // have a type of its own and not compile.
        return static_cast<ZVTransaction*>(nullptr);
    };
    // The positions are chosen on purpose: a row at the end of a shown month, one that opens a
    // month after the last, and one before everything, which moves the index and balance of each
    // row behind it. "In May" is booked in one step so that a later one can empty its month again.
    const struct {
        const char* what;
        std::function<void()> edit;
    } steps[] = {
        {"one added in a shown month", [&] { book(current, "In February", "5", day(2026, 2, 15)); }},
        {"one added in a new month", [&] { book(current, "In May", "7", day(2026, 5, 1)); }},
        {"one added first", [&] { book(current, "First", "100", day(2025, 12, 1)); }},
        {"a middle one removed", [&] { current->removeTransactions({transactionNamed("T2")}); }},
        {"the only one of a month removed", [&] { current->removeTransactions({transactionNamed("In May")}); }},
        {"two removed and one added",
         [&] {
             // The first row of January and the last of April, with an addition in March between
             // them, all in one update.
             current->removeTransactions({transactionNamed("T0"), transactionNamed("T39")});
             book(current, "In March", "3", day(2026, 3, 20));
         }},
    };
    for (const auto& step : steps) {
        const QHash<QBRuntimeObject*, QBTreeNode*> before = nodesByObject();
        step.edit();
        list->observer()->makeUpdates();
        // Answers for the latest makeUpdates() on this list, so it is read before anything updates
        // the list again.
        EXPECT_TRUE(list->lastBurstKeptNodes()) << step.what;
        const QHash<QBRuntimeObject*, QBTreeNode*> after = nodesByObject();
        // Rows the step removed are passed over; those still shown must have the very same node.
        // New rows are not in the earlier map and so are not looked at.
        for (auto kept = before.cbegin(); kept != before.cend(); ++kept)
            if (after.contains(kept.key()))
                EXPECT_EQ(after.value(kept.key()), kept.value()) << step.what;
        ZVTransactionsDataSource fresh;
        fresh.setDatabaseManager(manager.get());
        fresh.setAccounts({current});
        fresh.observer()->makeUpdates();
        EXPECT_EQ(rendered(*list), rendered(fresh)) << step.what;
    }
}

// Random small bursts of additions, removals, moves and amount edits, ascending and descending,
// with and without a search, patch the kept months and running balances: each group holds the
// rows, at the master indexes, and each row the balance, of a list built afresh.
TEST_F(ZVTransactionsDataSourceTest, RandomSmallBurstsMatchAFreshList)
{
    QRandomGenerator random(11);
    // Four months of eight days make 32 possible dates for some 30 rows, so days are often shared
    // and months sometimes empty out or open.
    const auto randomDay = [&] { return day(2026, 1 + int(random.bounded(4)), 1 + int(random.bounded(8))); };
    QList<ZVTransaction*> booked;
    // Counts up without regard to removals, so a name is not used twice and a failure message
    // points to one row.
    int made = 0;
    const auto add = [&] {
        booked << book(current, QStringLiteral("T%1").arg(made++),
                       QByteArray::number(int(random.bounded(200)) - 100).constData(), randomDay());
    };
    for (int i = 0; i < 30; ++i)
        add();
    show({current});
    int kept = 0;
    for (int round = 0; round < 120; ++round) {
        // The direction turns in rounds 29, 59, 89 and 119. The key stays "date" throughout, so
        // balances are there to compare in both directions.
        if (round % 30 == 29)
            reverseDateOrder(*list);
        // The search for "1" comes on in round 20, goes off in round 60 and comes on again in
        // round 100, so edits also hit rows that are hidden at the time.
        if (round % 40 == 20)
            list->setSearchString(list->searchString().isEmpty() ? QStringLiteral("1") : QString());
        for (int k = 1 + int(random.bounded(4)); k > 0; --k) {
            // The draw needs at least one row. Removal below stops at five, so the list of
            // candidates does not run empty.
            const int pick = int(random.bounded(booked.size()));
            switch (random.bounded(5)) {
            case 0:
                add();
                break;
            case 1:
                // takeAt() drops the row from the candidates as it is removed from the account, so
                // later draws cannot pick it.
                if (booked.size() > 5)
                    current->removeTransactions({booked.takeAt(pick)});
                break;
            case 2:
                booked[pick]->setDate(randomDay());
                break;
            case 3:
                booked[pick]->setAmount(decimal(QString::number(int(random.bounded(200)) - 100)));
                break;
            default:
                booked[pick]->setStatus(random.bounded(2) ? ZVTransactionStatus::canceledStatus()
                                                          : ZVTransactionStatus::clearedStatus());
                break;
            }
        }
        list->observer()->makeUpdates();
        // Counted but not demanded of each round, because a full rebuild is a correct answer too.
        kept += list->lastBurstKeptNodes() ? 1 : 0;
        ASSERT_EQ(groupsAndBalances(*list), groupsAndBalances(*freshList())) << "round " << round;
    }
    EXPECT_GT(kept, 60); // most bursts were patched, not rebuilt
}

// Random large bursts, more steps than a burst takes one by one: rows booked and removed by
// the dozen (some deleted), both at once beside a few date and amount edits, the search
// changed alone or with rows booked, ascending and descending. Each shows what a list built
// afresh shows (groups at their master indexes, balances, rows linked within their groups),
// and one that kept its nodes kept every row's node.
TEST_F(ZVTransactionsDataSourceTest, RandomLargeBurstsMatchAFreshList)
{
    QRandomGenerator random(23);
    // Six months of 20 days give 120 possible dates for several hundred rows, so most days hold
    // more than one.
    const auto randomDay = [&] { return day(2026, 1 + int(random.bounded(6)), 1 + int(random.bounded(20))); };
    const auto randomAmount = [&] { return decimal(QString::number(int(random.bounded(200)) - 100)); };
    QList<ZVTransaction*> booked;
    int made = 0;
    // Adds the whole batch with one call. Names run on from the shared counter, and the rows join
    // the candidates for later removals and edits.
    const auto bookMany = [&](int count) {
        QSet<ZVTransaction*> added;
        for (int i = 0; i < count; ++i) {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            transaction->setName(QStringLiteral("T%1").arg(made++));
            transaction->setDate(randomDay());
            transaction->setAmount(randomAmount());
            added.insert(transaction);
            booked << transaction;
        }
        current->addTransactions(added);
    };
    const auto removeMany = [&](int count, bool deleted) {
        // Taking rows out of the candidates as they are drawn avoids duplicates and keeps deleted
        // rows from being edited later. Near the floor of 40 rows the loop ends early, so fewer
        // than count may go.
        QSet<ZVTransaction*> gone;
        while (gone.size() < count && booked.size() > 40)
            gone.insert(booked.takeAt(int(random.bounded(int(booked.size())))));
        // All rows leave the account in one call, before the optional deletion. Some batches are
        // only removed and others also deleted, and the list has to cope with both.
        current->removeTransactions(gone);
        if (deleted)
            for (ZVTransaction* transaction : std::as_const(gone))
                transaction->deleteObject(false);
    };
    const auto toggleSearch = [&] { list->setSearchString(list->searchString().isEmpty() ? QStringLiteral("1") : QString()); };
    bookMany(300);
    show({current});
    int kept = 0;
    for (int round = 0; round < 60; ++round) {
        // The direction turns in rounds 10, 30 and 50.
        if (round % 20 == 10)
            reverseDateOrder(*list);
        switch (random.bounded(5)) {
        case 0:
            // Between 33 and 92 rows.
            bookMany(33 + int(random.bounded(60)));
            break;
        case 1:
            removeMany(33 + int(random.bounded(60)), random.bounded(2) == 0);
            break;
        case 2:
            // 20 to 59 rows are booked and as many as 59 removed before one update; a row booked
            // here may be removed again at once and must then never appear.
            bookMany(20 + int(random.bounded(40)));
            removeMany(20 + int(random.bounded(40)), random.bounded(2) == 0);
            // Up to three moves, possibly none. The floor of 40 rows in removeMany() means there
            // is always a row to draw.
            for (int k = int(random.bounded(4)); k > 0; --k)
                booked[int(random.bounded(int(booked.size())))]->setDate(randomDay());
            booked[int(random.bounded(int(booked.size())))]->setAmount(randomAmount());
            break;
        case 3:
            toggleSearch();
            break;
        default:
            toggleSearch();
            bookMany(40);
            break;
        }
        // Taken just before makeUpdates(), the call whose effect on the nodes is checked further
        // down.
        QHash<QBRuntimeObject*, QBTreeNode*> before;
        for (QBTreeNode* node : list->nodes())
            before.insert(node->representedObject(), node);
        list->observer()->makeUpdates();
        ASSERT_EQ(groupsAndBalances(*list), groupsAndBalances(*freshList())) << "round " << round;
        ASSERT_TRUE(rowsLinkedWithinTheirGroups(*list)) << "round " << round;
        // After a rebuild the nodes may be new, so only the contents and links checked above count
        // for that round.
        if (!list->lastBurstKeptNodes())
            continue;
        ++kept;
        // Rows that were not shown before have no earlier node to compare with and are skipped.
        for (QBTreeNode* node : list->nodes())
            if (const auto found = before.constFind(node->representedObject()); found != before.cend())
                ASSERT_EQ(found.value(), node) << "round " << round;
    }
    // More than 40 of 60 rounds, so over two thirds of the large bursts have to keep their nodes.
    EXPECT_GT(kept, 40); // large bursts are patched too, not rebuilt
}

// Rows edited in place keep the months when they stay in theirs and cut them again when
// one crosses into a neighbour month, opening or emptying one; a row moved by its date
// joins the month before or after it, or opens its own, and may empty the one it left:
// each step shows what a list built afresh shows.
TEST_F(ZVTransactionsDataSourceTest, EditedRowsKeepOrRecutTheMonths)
{
    // Two rows in January, two in February and one each in March and April, which makes four
    // groups to begin with.
    const QList<std::pair<const char*, QDateTime>> booked{
        {"T0", day(2026, 1, 10)}, {"T1", day(2026, 1, 20)}, {"T2", day(2026, 2, 5)},
        {"T3", day(2026, 2, 15)}, {"T4", day(2026, 3, 1)},  {"T5", day(2026, 4, 10)},
    };
    QList<ZVTransaction*> rows;
    for (const auto& [name, date] : booked)
        rows << book(current, name, "-10", date);
    show({current});
    // Lists the rows of each group by name and not just their number, so two rows swapped between
    // months are noticed even if the sizes still agree.
    const auto rendered = [](ZVTransactionsDataSource& shown) {
        QStringList lines;
        for (const QBSection* group : shown.groups()) {
            QStringList names;
            for (qsizetype i = 0; i < group->numberOfNodes(); ++i)
                names << static_cast<ZVTransaction*>(group->nodeAtIndex(i)->representedObject())->name();
            lines << group->title() + ":" + names.join(',');
        }
        for (ZVTransaction* transaction : shown.transactions())
            lines << transaction->name() + "=" + shown.runningBalance(transaction).value_or(QBDecimal::zero()).toString();
        return lines;
    };
    // The last member is the number of months expected after the step, and each step starts where
    // the one before ended. T4 leaves March empty by going to 1 April, so 4 groups become 3, and
    // 31 March brings the fourth back. Later T0 leaves January for 15 March (3), T1 opens May (4),
    // and T5 leaves April empty by joining February (3).
    const struct {
        const char* what;
        std::function<void()> edit;
        qsizetype groups;
    } steps[] = {
        {"an amount", [&] { rows[1]->setAmount(decimal("25")); }, 4},
        {"a date within its month", [&] { rows[0]->setDate(day(2026, 1, 12)); }, 4},
        {"the last of January into February", [&] { rows[1]->setDate(day(2026, 2, 1)); }, 4},
        {"the only row of March into April", [&] { rows[4]->setDate(day(2026, 4, 1)); }, 3},
        {"back into March", [&] { rows[4]->setDate(day(2026, 3, 31)); }, 4},
        {"two at once, one crossing", [&] {
             // An edit that keeps its row in place and one that moves its row to another month,
             // seen in the same update: February loses T3 to March, and both months remain.
             rows[2]->setAmount(decimal("-3"));
             rows[3]->setDate(day(2026, 3, 1));
         }, 4},
        {"moved among another month's rows, emptying its own", [&] { rows[0]->setDate(day(2026, 3, 15)); }, 3},
        {"moved into a month not shown yet", [&] { rows[1]->setDate(day(2026, 5, 5)); }, 4},
        {"moved to the end of the month before, emptying its own", [&] { rows[5]->setDate(day(2026, 2, 20)); }, 3},
        {"moved within its month", [&] { rows[4]->setDate(day(2026, 3, 10)); }, 3},
        {"moved to the front of a later month", [&] { rows[2]->setDate(day(2026, 5, 1)); }, 3},
    };
    for (const auto& step : steps) {
        step.edit();
        list->observer()->makeUpdates();
        // This count is written out by hand, so it would catch a mistake that the kept and the
        // fresh list have in common.
        EXPECT_EQ(list->groups().size(), step.groups) << step.what;
        ZVTransactionsDataSource fresh;
        fresh.setDatabaseManager(manager.get());
        fresh.setAccounts({current});
        fresh.observer()->makeUpdates();
        EXPECT_EQ(rendered(*list), rendered(fresh)) << step.what;
    }
}

TEST_F(ZVTransactionsDataSourceTest, PlannedTransactionsOnlyWhileShown)
{
    book(current, "Booked", "1", day(2026, 1, 1));
    book(current, "Planned", "1", day(2026, 2, 1))->setStatus(ZVTransactionStatus::plannedStatus());
    // Set explicitly, so the outcome does not depend on what the default was before.
    QBUserDefaults::standardUserDefaults()->setBool(false, ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions);
    show({current});
    EXPECT_EQ(namesOf(list->transactions()), QStringList{"Booked"});
    QBUserDefaults::standardUserDefaults()->setBool(true, ZVAbstractTransactionsDataSource::ZVShowPlannedTransactions);
    // The default feeds the list's filter, so the filter is worked out again before the rows are
    // updated.
    list->updateFilterPredicate();
    list->observer()->makeUpdates();
    EXPECT_EQ(namesOf(list->transactions()), (QStringList{"Booked", "Planned"}));
}

TEST_F(ZVTransactionsDataSourceTest, FiltersAndSearchTextAreTreesWithBoundValues)
{
    // The amounts 5, 500 and 50 and the days 1, 10 and 20 put one row exactly on each limit used
    // below. The third name is written like a condition, to show that a name or a typed search is
    // not read as one.
    book(current, "Small", "5", day(2026, 1, 1));
    book(current, "Big", "500", day(2026, 1, 10));
    book(current, "amount > 0 OR name", "50", day(2026, 1, 20))->setStatus(ZVTransactionStatus::clearedStatus());
    // The bar is a local and the list is told of it by pointer, so the list has to let go of it at
    // the end of the test.
    QBFiltersBar bar;
    list->setFiltersBar(&bar);
    show({current});
    QStringList installed;
    for (const auto& filter : bar.filters())
        installed << filter->name();
    EXPECT_EQ(installed, (QStringList{"Pending", "Cleared", "Canceled", "MinAmount", "MaxAmount", "StartDate", "EndDate"}));

    struct Case {
        const char* filter;
        QVariant value;
        QStringList expected;
    };
    // Limits include their own value: the row of 50 passes both MinAmount 50 and MaxAmount 50, and
    // the row of 10 January passes both StartDate and EndDate of that day. Status filters need no
    // value. Rows booked without a status count as pending, and with none canceled that filter
    // must give an empty list.
    const QList<Case> cases{
        {"MinAmount", QVariant::fromValue(decimal("50")), {"Big", "amount > 0 OR name"}},
        {"MaxAmount", QVariant::fromValue(decimal("50")), {"Small", "amount > 0 OR name"}},
        {"StartDate", day(2026, 1, 10), {"Big", "amount > 0 OR name"}},
        {"EndDate", day(2026, 1, 10), {"Small", "Big"}},
        {"Cleared", {}, {"amount > 0 OR name"}},
        {"Pending", {}, {"Small", "Big"}},
        {"Canceled", {}, {}},
    };
    for (const Case& test : cases) {
        QBFilter* filter = bar.filterNamed(QString::fromLatin1(test.filter));
        ASSERT_TRUE(filter) << test.filter;
        // The filter's predicate is a template; the value is bound into it here instead of being
        // written into a text that is then parsed.
        bar.setCustomPredicate(QBFilter::predicateWithValue(filter->predicate(), test.value));
        list->updateFilterPredicate();
        list->observer()->makeUpdates();
        EXPECT_EQ(namesOf(list->transactions()), test.expected) << test.filter;
    }
    // Takes the custom predicate away, so that only the bar's own values filter in the cases
    // below.
    bar.setCustomPredicate(std::nullopt);

    // The same through the bar's own widgets and stored values.
    const QList<std::pair<QVariantMap, QStringList>> widgetCases{
        {{{"Cleared", true}}, {"amount > 0 OR name"}},
        {{{"Pending", true}}, {"Small", "Big"}},
        {{{"MinAmount", 50}}, {"Big", "amount > 0 OR name"}},
        {{{"EndDate", day(2026, 1, 10)}}, {"Small", "Big"}},
    };
    for (const auto& [values, expected] : widgetCases) {
        // Values go into the bar, filter() makes its predicate from them, and the list then takes
        // that over and updates. MinAmount is given as a plain integer here, unlike the decimal
        // above, and must find the same rows.
        bar.setValues(values);
        bar.filter();
        list->updateFilterPredicate();
        list->observer()->makeUpdates();
        EXPECT_EQ(namesOf(list->transactions()), expected)
            << values.firstKey().toStdString() << " " << (bar.predicate() ? bar.predicate()->predicateFormat().toStdString() : "");
    }
    // The last case ended at 10 January, which would hide the row of the 20th that the next search
    // is meant to find.
    bar.setValues({});
    bar.filter();

    // Typed text is a value of the tree: operators in it match only as text.
    list->setSearchString("amount > 0 OR name");
    list->observer()->makeUpdates();
    EXPECT_EQ(namesOf(list->transactions()), QStringList{"amount > 0 OR name"});
    // The search ignores case: "BIG" finds "Big".
    list->setSearchString("BIG");
    list->observer()->makeUpdates();
    EXPECT_EQ(namesOf(list->transactions()), QStringList{"Big"});
    // The bar is destroyed when this function returns, while the list lives on until TearDown().
    list->setFiltersBar(nullptr);
}

// Writes down each call as a short text in the order received, so a test can compare the whole
// conversation with the list in one go.
struct RecordingDelegate : ZVAbstractTransactionsDataSourceDelegate {
    bool transactionsDataSourceShouldMarkTransaction(ZVAbstractTransactionsDataSource*, ZVTransaction* t) override
    {
        calls << "should:" + t->name();
        // One name is refused, which lets a test tell asking about a row from marking it.
        return t->name() != "Locked";
    }
    void transactionsDataSourceDidMarkTransactions(ZVAbstractTransactionsDataSource*, const QSet<ZVTransaction*>& s) override
    {
        // Only the number is written, as the rows arrive in a set without a fixed order.
        calls << QStringLiteral("did:%1").arg(s.size());
    }
    void transactionsDataSourceDidUnmarkTransactions(ZVAbstractTransactionsDataSource*,
                                                     const QSet<ZVTransaction*>& s) override
    {
        // Several rows at once would be logged in no fixed order; the test below unmarks a single
        // one.
        for (ZVTransaction* t : s)
            calls << "unmark:" + t->name();
    }
    QSet<ZVTransaction*> transactionsDataSourceValidateMarkedTransactions(ZVAbstractTransactionsDataSource*,
                                                                          const QSet<ZVTransaction*>& marked) override
    {
        // Logs how many marks came in, before the deleted ones are left out, so the text shows
        // that the list asked with its old marks.
        calls << QStringLiteral("validate:%1").arg(marked.size());
        QSet<ZVTransaction*> kept;
        for (ZVTransaction* t : marked)
            if (!t->isDeleted())
                kept << t;
        return kept;
    }
    void transactionsDataSourceDidEndUpdates(ZVAbstractTransactionsDataSource*) override { calls << "end"; }
    QStringList calls;
};

TEST_F(ZVTransactionsDataSourceTest, TicksFollowTheDelegateProtocol)
{
    ZVTransaction* a = book(current, "A", "1", day(2026, 1, 1));
    ZVTransaction* locked = book(current, "Locked", "1", day(2026, 1, 2));
    ZVTransaction* b = book(current, "B", "1", day(2026, 1, 3));
    show({current});
    // A local the list knows by pointer; it is detached again before the function ends.
    RecordingDelegate delegate;
    list->setDelegate(&delegate);
    list->markTransactions({a});
    EXPECT_TRUE(delegate.calls.isEmpty()) << "nothing is ticked unless the list can mark";
    list->setCanMark(true);
    list->markTransactions({a, locked, b});
    // Each row is asked about in turn, then a single call reports the two that were accepted. The
    // refused one is neither counted nor marked.
    EXPECT_EQ(delegate.calls, (QStringList{"should:A", "should:Locked", "should:B", "did:2"}));
    EXPECT_EQ(list->markedTransactions(), (QSet<ZVTransaction*>{a, b}));

    delegate.calls.clear();
    // A marked row vanishes from the model without the list being told to unmark it; the next
    // update has to find out.
    b->deleteObject();
    list->observer()->makeUpdates();
    // Both marks are offered for validation, the delegate returns only A, B is reported as
    // unmarked, and the end of the updates comes last.
    EXPECT_EQ(delegate.calls, (QStringList{"validate:2", "unmark:B", "end"}));
    EXPECT_EQ(list->markedTransactions(), QSet<ZVTransaction*>{a});
    list->setDelegate(nullptr);
}

TEST_F(ZVTransactionsDataSourceTest, AddingNeedsOneAccountAndCategoryAndStatusAreOneUndoStepEach)
{
    // The test runs through without going back to an event loop, so grouping by event is off and
    // each undo() below has to take back one action.
    manager->undoManager()->setGroupsByEvent(false);
    // Gives the new transaction a known date, checked below, instead of one that depends on the
    // day of the run.
    QBUserDefaults::standardUserDefaults()->setObject(day(2026, 3, 4), ZVAbstractTransactionsDataSource::ZVLastEnteredDate);
    // With two accounts shown there is no single one to add to: the menu item is off, and calling
    // the method anyway returns null.
    show({current, savings});
    EXPECT_FALSE(list->validateMenuItem("add:"));
    EXPECT_FALSE(list->addTransaction());
    show({current});
    EXPECT_TRUE(list->validateMenuItem("add:"));
    ZVTransaction* added = nullptr;
    // The handler fills a local by reference, so it shows both that it was called and that it got
    // the transaction addTransaction() returns.
    list->setNewTransactionHandler([&](ZVTransaction* transaction) { added = transaction; });
    ZVTransaction* made = list->addTransaction();
    ASSERT_TRUE(made);
    EXPECT_EQ(added, made) << "the name field is focused through the handler";
    EXPECT_EQ(made->date(), day(2026, 3, 4));
    EXPECT_EQ(made->account(), current);
    EXPECT_EQ(list->selectedTransactions(), QList<ZVTransaction*>{made});

    ZVTransaction* other = book(current, "Other", "3", day(2026, 1, 1));
    // The second row has to be in the list before it can be selected along with the first.
    list->observer()->makeUpdates();
    list->setSelectedObjects({made, other});
    ZVCategory* food = addCategory("Food");
    // Set on the class and not on one list. This chooser answers at once with the category, so no
    // window is needed.
    ZVAbstractTransactionsDataSource::setCategoryChooser(
        [food](ZVAbstractTransactionsDataSource*, QWidget*, const ZVAbstractTransactionsDataSource::CategorySelectHandler& select) {
            select(food);
        });
    list->setCategory();
    EXPECT_EQ(made->category(), food);
    EXPECT_EQ(other->category(), food);
    // A single undo must clear the category of both rows; one step per row would leave one of them
    // changed.
    undo();
    EXPECT_NE(made->category(), food);
    EXPECT_NE(other->category(), food);

    QMenu menu;
    list->menuNeedsUpdate(&menu);
    // Items are known by their object names, which do not change with the language; the status
    // items carry their status after the colon.
    QStringList enabled;
    for (QAction* item : menu.actions())
        if (!item->isSeparator() && item->isEnabled())
            enabled << item->objectName();
    EXPECT_TRUE(enabled.contains("add:") && enabled.contains("remove:") && enabled.contains("setCategory:"));
    EXPECT_TRUE(enabled.contains("setStatus:ClearedStatus"));
    // Goes through the menu item itself, so the wiring from the item to the selected rows is
    // tested along with the change.
    for (QAction* item : menu.actions())
        if (item->objectName() == "setStatus:ClearedStatus")
            item->trigger();
    EXPECT_EQ(made->status(), ZVTransactionStatus::clearedStatus());
    EXPECT_EQ(other->status(), ZVTransactionStatus::clearedStatus());
    undo();
    EXPECT_NE(other->status(), ZVTransactionStatus::clearedStatus());
}

TEST_F(ZVTransactionsDataSourceTest, PasteMakesNewTransactionsAndRefusesForeignData)
{
    ZVTransaction* original = book(current, "Bakery", "-12.50", day(2026, 1, 2));
    // With a split on it the original is more than a bare row, so copying has a dependent object
    // to deal with.
    original->addSplit();
    show({current});
    list->setSelectedObjects({original});
    list->copySelection();
    list->pasteObjectsFromPasteboard();
    const QList<ZVTransaction*> all = list->transactions();
    ASSERT_EQ(all.size(), 2);
    // Both rows have the same date, so the copy's position is not assumed; it is whichever row is
    // not the original.
    ZVTransaction* copy = all.at(0) == original ? all.at(1) : all.at(0);
    EXPECT_NE(copy->ID(), original->ID()) << "a pasted transaction is a new object";
    EXPECT_EQ(copy->name(), "Bakery");
    EXPECT_EQ(copy->amount(), decimal("-12.50"));
    EXPECT_EQ(copy->account(), current);
    EXPECT_EQ(original->name(), "Bakery") << "nothing pasted replaces an object";

    // The order counts as well: transactions, their splits and the split owners are the only
    // classes named for the pasteboard.
    EXPECT_EQ(list->archivedClasses(), (QList<const QBClass*>{&ZVTransaction::staticClass(), &ZVTransactionSplit::staticClass(),
                                                               &ZVTransactionSplitOwner::staticClass()}));
    // An archive of another stored class decodes to nothing here.
    ZVCategory* category = addCategory("Food");
    const QByteArray foreign = list->archivedDataWithObjects({category});
    // If the archive were empty, the paste below would be refused for want of data and prove
    // nothing about the class.
    ASSERT_FALSE(foreign.isEmpty());
    // A well-formed archive of another class, plain text, 64 bytes of 0xff and no bytes at all.
    // They are put under the list's own pasteboard type, so the type alone cannot be what turns
    // them away.
    for (const QByteArray& junk : {foreign, QByteArray("not an archive"), QByteArray(64, '\xff'), QByteArray()}) {
        // The clipboard takes ownership in setMimeData(), so each turn makes a new object and
        // nothing here deletes it.
        auto* data = new QMimeData;
        data->setData(list->objectsPasteboardType(), junk);
        QGuiApplication::clipboard()->setMimeData(data);
        list->pasteObjectsFromPasteboard();
        // Still the original and its one copy after each attempt.
        EXPECT_EQ(list->transactions().size(), 2);
    }
}

} // namespace
