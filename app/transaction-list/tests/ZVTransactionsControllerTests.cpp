/*
 * Drives a ZVTransactionsController through edits, clicks and account changes, and checks what its
 * tree view shows, which model signals that view hears and what stays selected. In the row tests
 * an edit goes to the transactions or the account, makeUpdates() on the list's observer brings it
 * to the view, and shownRows() is compared with freshRows(), a second list built from nothing over
 * the same account. Signal spies are set up after the starting rows are in place and before the
 * edit, so they count that edit alone. The remaining tests cover the statements slot, the report
 * pane, the opening scroll position, link menus, filter placeholders and the bank site's browser.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVPerson.h"
#include "controls/QBTextField.h"
#include "controls/web/QBWebViewDelegate.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "transaction-editor/ZVTransactionLinksButton.h"
#include "transaction-list/ZVTransactionCell.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transaction-list/ZVTransactionsScreenProtocols.h"
#include "transactions/ZVTransaction.h"
#include "window/QBFilter.h"
#include "window/QBFiltersBar.h"
#include "window/QBOutlineModel.h"
#include "window/QBOutlineView.h"
#include "window/QBSection.h"
#include "window/QBViewController.h"

#include <QAbstractButton>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Stands in for the chart pane: it draws nothing and keeps each list it is handed, so a test can
// tell both what was fed and whether anything was fed at all.
struct RecordingInlineReport : ZVInlineReportControllerProtocol {
    void setTransactions(const std::optional<QList<ZVTransaction*>>& transactions) override { fed << transactions; }
    QWidget* reportView() override { return &view; }
    QString title() const override { return QStringLiteral("Pie Chart"); }
    QImage icon(bool) const override { return {}; }
    // One entry per call, in call order. An entry without a value records a call that passed no
    // list, which differs from a call that passed an empty one.
    QList<std::optional<QList<ZVTransaction*>>> fed;
    QWidget view;
};

struct RecordingBankStatements : ZVBankStatementsControllerProtocol {
    void setAccount(ZVAccount* account) override { accounts << account; }
    // Null entries are kept too, since a call with no account is part of what the test checks.
    QList<ZVAccount*> accounts;
};

// How many random bursts kept their nodes, and how many reached the view without a reload.
struct KeptRounds {
    int kept = 0;
    // Counts rounds in which no modelReset was heard. Moves, inserts, removals and layout changes
    // do not count as a reload, so this number can differ from `kept`.
    int withoutReload = 0;
};

// Gives each test a database with two accounts and a controller attached to it, but shows no
// account yet: a test calls setAccounts() itself, often after booking its first rows.
class ZVTransactionsControllerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        current = addAccount(QStringLiteral("Current"));
        savings = addAccount(QStringLiteral("Savings"));
        controller.setDatabaseManager(manager.get());
    }
    void TearDown() override
    {
        // The controller is a member of the fixture and so outlives this call. It is detached
        // first, so that it no longer holds the manager while the base class tears down.
        controller.setDatabaseManager(nullptr);
        ZVModelTest::TearDown();
    }
    // Leaves date and amount unset, which is enough for tests that only count rows; book() sets
    // both.
    ZVTransaction* addTransaction(ZVAccount* account, const QString& name)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setName(name);
        account->addTransactions({transaction});
        return transaction;
    }

    // Noon UTC falls on the same calendar day in time zones up to eleven hours either side, so a
    // row on the first of a month, such as day(4, 1), stays in that month there. The month must be
    // 1 to 12, or the date is invalid.
    static QDateTime day(int month, int dayOfMonth)
    {
        return QDateTime(QDate(2026, month, dayOfMonth), QTime(12, 0), Qt::UTC);
    }
    // Books into `current`, the one account freshRows() reads. The row joins the account before
    // its date and amount are set, so a comparison makes sense only after this returns and
    // makeUpdates() has run.
    ZVTransaction* book(const QString& name, int amount, const QDateTime& date)
    {
        ZVTransaction* transaction = addTransaction(current, name);
        transaction->setDate(date);
        transaction->setAmount(decimal(QString::number(amount)));
        return transaction;
    }
    // What the view shows: each group's title and its rows' names with their running
    // balances, read through the Qt model.
    QStringList shownRows() const
    {
        // Titles and row order come from the model the view uses, while each balance is asked of
        // the data source by transaction. A row in the wrong place and a stale balance therefore
        // both show up as a differing line.
        QAbstractItemModel* model = controller.treeView()->model();
        ZVTransactionsDataSource* list = controller.masterDataSource();
        QStringList lines;
        for (int g = 0; g < model->rowCount(); ++g) {
            const QModelIndex group = model->index(g, 0);
            lines << "[" + group.data().toString() + "]";
            for (int r = 0; r < model->rowCount(group); ++r) {
                auto* transaction = static_cast<ZVTransaction*>(
                    qbUnwrap(model->index(r, 0, group).data(QBRepresentedObjectRole)));
                // A row without a running balance reads as zero here and in freshRows(), so the
                // two texts stay comparable.
                lines << transaction->name() + "=" + list->runningBalance(transaction).value_or(QBDecimal::zero()).toString();
            }
        }
        return lines;
    }
    // The same, from a list built afresh over the same account.
    QStringList freshRows() const
    {
        ZVTransactionsDataSource fresh;
        fresh.setDatabaseManager(manager.get());
        // The search string is copied so that both lists filter alike; without it a filtered view
        // would be compared with an unfiltered list.
        fresh.setSearchString(controller.masterDataSource()->searchString());
        // Fixed to `current`: the comparison holds only while the controller shows that account
        // and no other.
        fresh.setAccounts({current});
        fresh.observer()->makeUpdates();
        QStringList lines;
        for (const QBSection* group : fresh.groups()) {
            lines << "[" + group->title() + "]";
            for (qsizetype r = 0; r < group->numberOfNodes(); ++r) {
                auto* transaction = static_cast<ZVTransaction*>(group->nodeAtIndex(r)->representedObject());
                lines << transaction->name() + "=" + fresh.runningBalance(transaction).value_or(QBDecimal::zero()).toString();
            }
        }
        return lines;
    }
    QList<QBRuntimeObject*> selectedInView() const
    {
        QList<QBRuntimeObject*> objects;
        // selectedRows() gives one index per selected row, so an object is listed once however
        // many columns the tree has. Its order is the selection model's, not a promised row order.
        for (const QModelIndex& index : controller.treeView()->selectionModel()->selectedRows())
            objects << qbUnwrap(index.data(QBRepresentedObjectRole));
        return objects;
    }

    // Random edits through the real view model, each compared with a list built afresh:
    // groups, order, running balances and selection.
    KeptRounds checkKeptRowsAgainstFreshLists(quint32 seed, int rows, int months);

    ZVAccount* current = nullptr;
    ZVAccount* savings = nullptr;
    ZVTransactionsController controller;
};

// Counts what the view hears from its model.
struct ModelSignals {
    // Counting starts at construction. Create it right before the edit to be measured, and anew
    // for each edit that is to be counted on its own.
    explicit ModelSignals(QAbstractItemModel* model)
        : moves(model, &QAbstractItemModel::rowsMoved)
        , inserts(model, &QAbstractItemModel::rowsInserted)
        , removals(model, &QAbstractItemModel::rowsRemoved)
        , layouts(model, &QAbstractItemModel::layoutChanged)
        , resets(model, &QAbstractItemModel::modelReset)
    {
    }
    QSignalSpy moves, inserts, removals, layouts, resets;
};

// One set of spies runs through three edits, so the counts add up: the move count is still 1 after
// the amount edit because that edit adds none.
TEST_F(ZVTransactionsControllerTest, DateEditReachesTheViewAsOneRowMove)
{
    book(QStringLiteral("Rent"), -400, day(1, 3));
    ZVTransaction* bakery = book(QStringLiteral("Bakery"), -12, day(1, 20));
    book(QStringLiteral("Salary"), 1000, day(2, 1));
    book(QStringLiteral("Books"), -30, day(2, 15));
    ASSERT_TRUE(controller.view());
    controller.setAccounts({current});
    controller.masterDataSource()->observer()->makeUpdates();
    controller.masterDataSource()->setSelectedObjects({bakery});
    ASSERT_EQ(selectedInView(), QList<QBRuntimeObject*>{bakery});

    ModelSignals heard(controller.treeView()->model());
    // Summed in date order, the amounts run -400, -412, 588, 558 before the edit and -400, 600,
    // 588, 558 after it. The move thus changes balances of rows that stay put, which the
    // comparison with a fresh list covers.
    bakery->setDate(day(2, 10)); // January to February, between Salary and Books
    controller.masterDataSource()->observer()->makeUpdates();
    EXPECT_TRUE(controller.masterDataSource()->lastBurstKeptNodes());
    // Two separate flags: the burst kept its nodes although the observer says it provides no
    // incremental updates.
    EXPECT_FALSE(controller.masterDataSource()->observer()->providesIncrementalUpdates()) << "the list reports its mode";
    EXPECT_EQ(heard.moves.count(), 1);
    EXPECT_EQ(heard.resets.count() + heard.inserts.count() + heard.removals.count() + heard.layouts.count(), 0);
    EXPECT_EQ(shownRows(), freshRows());
    EXPECT_EQ(selectedInView(), QList<QBRuntimeObject*>{bakery}) << "the selection follows the row";

    bakery->setAmount(decimal(QStringLiteral("-15"))); // in place: the values change, no row moves
    controller.masterDataSource()->observer()->makeUpdates();
    EXPECT_EQ(heard.moves.count(), 1);
    EXPECT_EQ(heard.resets.count(), 0);
    EXPECT_EQ(shownRows(), freshRows());

    bakery->setDate(day(4, 1)); // a month not shown yet: its group's row comes with the move
    controller.masterDataSource()->observer()->makeUpdates();
    // Only resets are ruled out here, because the new April group needs a row insert besides the
    // move.
    EXPECT_EQ(heard.resets.count(), 0);
    EXPECT_EQ(shownRows(), freshRows());
    EXPECT_EQ(selectedInView(), QList<QBRuntimeObject*>{bakery});
}

TEST_F(ZVTransactionsControllerTest, AMoveIntoANewMonthOrOutOfALastRowAddsOrRemovesOnlyThatGroupsRow)
{
    ZVTransaction* rent = book(QStringLiteral("Rent"), -400, day(1, 3));
    ZVTransaction* bakery = book(QStringLiteral("Bakery"), -12, day(1, 20));
    book(QStringLiteral("Salary"), 1000, day(2, 1));
    ZVTransaction* books = book(QStringLiteral("Books"), -30, day(3, 15));
    ASSERT_TRUE(controller.view());
    controller.setAccounts({current});
    controller.masterDataSource()->observer()->makeUpdates();
    // Each edit moves one row; the groups it opens or empties come and go as rows of their own.
    const struct {
        ZVTransaction* edited;
        QDateTime date;
        int groupsAdded;
        int groupsRemoved;
    } steps[] = {
        {bakery, day(4, 2), 1, 0},  // January keeps Rent; a new April last
        {rent, day(6, 2), 1, 1},    // January empties; a new June last
        {bakery, day(2, 20), 0, 1}, // April empties into February
        {bakery, day(1, 1), 1, 0},  // February keeps Salary; a new January first
        {rent, day(1, 2), 0, 1},    // June empties into January
        {bakery, day(5, 5), 1, 0},  // January keeps Rent; a new May last
        {books, day(4, 1), 1, 1},   // March empties; a new April right after it
        {bakery, day(3, 1), 1, 1},  // May empties; a new March two groups before it
    };
    // The steps build on each other, so their order matters. The fourth expects a new January only
    // because the first two took Bakery and Rent out of it; moving or dropping a step changes the
    // counts expected of later ones.
    for (const auto& step : steps) {
        controller.masterDataSource()->setSelectedObjects({step.edited});
        // New spies for each step, made after the selection, so that the counts are this step's
        // alone.
        ModelSignals heard(controller.treeView()->model());
        step.edited->setDate(step.date);
        controller.masterDataSource()->observer()->makeUpdates();
        const QString what = step.edited->name() + " to " + step.date.toString(Qt::ISODate);
        EXPECT_EQ(heard.moves.count(), 1) << qPrintable(what);
        EXPECT_EQ(heard.inserts.count(), step.groupsAdded) << qPrintable(what);
        EXPECT_EQ(heard.removals.count(), step.groupsRemoved) << qPrintable(what);
        EXPECT_EQ(heard.resets.count() + heard.layouts.count(), 0) << qPrintable(what);
        EXPECT_EQ(shownRows(), freshRows()) << qPrintable(what);
        EXPECT_EQ(selectedInView(), QList<QBRuntimeObject*>{step.edited}) << qPrintable(what);
        QAbstractItemModel* model = controller.treeView()->model();
        // A QTreeView shows newly inserted parent rows collapsed unless told otherwise. This
        // catches a month that was added but left closed, and also one that lost its expansion
        // during the move.
        for (int g = 0; g < model->rowCount(); ++g)
            EXPECT_TRUE(controller.treeView()->isExpanded(model->index(g, 0))) << qPrintable(what) << " group " << g;
    }
}

// Books `rows` transactions, then makes 80 rounds of one random edit and one update each. The
// fixed seed lets a failing round be run again. `months` must stay between 2 and 12: the first
// rows use months 1 to months - 1, so the last month starts empty and a later edit can open it.
// With 5, rows start in January to April and can move to May.
KeptRounds ZVTransactionsControllerTest::checkKeptRowsAgainstFreshLists(quint32 seed, int rows, int months)
{
    KeptRounds result;
    QRandomGenerator random(seed);
    QList<ZVTransaction*> booked;
    // Amounts run from -100 to 99 and days from 1 to 6. So few days make rows with equal dates
    // likely, which puts the order among equals to the test as well.
    for (int i = 0; i < rows; ++i)
        booked << book(QStringLiteral("T%1").arg(i), int(random.bounded(200)) - 100,
                       day(1 + int(random.bounded(months - 1)), 1 + int(random.bounded(6))));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_TRUE(controller.view());
    controller.setAccounts({current});
    controller.masterDataSource()->observer()->makeUpdates();
    ZVTransactionsDataSource* list = controller.masterDataSource();
    for (int round = 0; round < 80; ++round) {
        ZVTransaction* chosen = booked[random.bounded(int(booked.size()))];
        list->setSelectedObjects({chosen});
        // Noted before the edit: if the search hides `chosen`, nothing was selected, and nothing
        // may be expected selected afterwards.
        const bool selected = list->selectedObjects() == QList<QBRuntimeObject*>{chosen}; // not when filtered out
        // Three of the seven outcomes change a date, the edit that moves rows between groups;
        // amount, booking, removal and search get one each.
        switch (random.bounded(7)) {
        case 0: case 1: case 2: // across months, new ones included
            chosen->setDate(day(1 + int(random.bounded(months)), 1 + int(random.bounded(6))));
            break;
        case 3:
            chosen->setAmount(decimal(QString::number(int(random.bounded(200)) - 100)));
            break;
        case 4:
            booked << book(QStringLiteral("N%1").arg(round), int(random.bounded(50)),
                           day(1 + int(random.bounded(months)), 1 + int(random.bounded(6))));
            break;
        case 5:
            // Keeps at least five rows, so there is always one to pick in the next round. In a
            // smaller list the round passes without an edit.
            if (booked.size() > 5) {
                current->removeTransactions({chosen});
                booked.removeOne(chosen);
            }
            break;
        default:
            // Switches the search on and off in turn. The names T1 and T10 to T19 begin with this
            // text, while rows booked during the rounds are named N and a number.
            list->setSearchString(list->searchString().isEmpty() ? QStringLiteral("T1") : QString());
            break;
        }
        // Set up after the edit and before makeUpdates(), so a reset counts only if it comes from
        // the update itself.
        ModelSignals heard(controller.treeView()->model());
        list->observer()->makeUpdates();
        result.kept += list->lastBurstKeptNodes() ? 1 : 0;
        result.withoutReload += heard.resets.isEmpty() ? 1 : 0;
        EXPECT_EQ(shownRows(), freshRows()) << "round " << round;
        // Stops at the first difference. Later rounds start from the same list and would only
        // repeat the failure.
        if (shownRows() != freshRows())
            return result;
        // The selection should survive only if the row was selected, is still booked and still has
        // a node, which a search can take away. booked.contains() comes before chosen->ID(), so a
        // removed transaction is not asked for its ID.
        const QList<QBRuntimeObject*> wanted = selected && booked.contains(chosen) && list->nodeWithID(chosen->ID())
            ? QList<QBRuntimeObject*>{chosen}
            : QList<QBRuntimeObject*>{};
        EXPECT_EQ(selectedInView(), wanted) << "round " << round;
        EXPECT_EQ(list->selectedObjects(), wanted) << "round " << round;
    }
    return result;
}

TEST_F(ZVTransactionsControllerTest, KeptRowsMatchAListBuiltAfresh)
{
    // Forty rows over five months: most months hold several rows, so edits mainly move rows
    // between groups that stay.
    const KeptRounds rounds = checkKeptRowsAgainstFreshLists(11, 40, 5);
    EXPECT_GT(rounds.kept, 20) << "most edits keep the nodes";
}

TEST_F(ZVTransactionsControllerTest, KeptRowsMatchAListBuiltAfreshWhileMonthsComeAndGo)
{
    // Few rows over many months: most date edits open or empty a month.
    const KeptRounds rounds = checkKeptRowsAgainstFreshLists(5, 6, 9);
    EXPECT_GT(rounds.kept, 20);
    EXPECT_GT(rounds.withoutReload, 20) << "groups that come and go need no reload";
}

// Bursts larger than a burst takes one by one (rows booked and removed by the dozen, the
// search changed) through the real view: its groups, rows and balances are a fresh list's,
// and the selected row stays selected unless it left.
TEST_F(ZVTransactionsControllerTest, LargeBurstsShowAFreshListAndKeepTheSelection)
{
    QRandomGenerator random(7);
    QList<ZVTransaction*> booked;
    // Names come from the current size, so after a removal a name can be used twice. Rows are told
    // apart by pointer, never by name.
    const auto bookMany = [&](int count) {
        for (int i = 0; i < count; ++i)
            booked << book(QStringLiteral("T%1").arg(booked.size()), int(random.bounded(200)) - 100,
                           day(1 + int(random.bounded(6)), 1 + int(random.bounded(20))));
    };
    bookMany(120);
    ASSERT_TRUE(controller.view());
    controller.setAccounts({current});
    ZVTransactionsDataSource* list = controller.masterDataSource();
    list->observer()->makeUpdates();
    int kept = 0;
    // The rounds repeat three bursts: book 40, remove 40, switch the search. The list thus swings
    // between 120 and 160 rows, and rounds 3, 4, 9 and 10 book and remove while the search is on.
    for (int round = 0; round < 12; ++round) {
        ZVTransaction* chosen = booked[int(random.bounded(int(booked.size())))];
        list->setSelectedObjects({chosen});
        const bool selected = list->selectedObjects() == QList<QBRuntimeObject*>{chosen}; // not when filtered out
        switch (round % 3) {
        case 0:
            bookMany(40);
            break;
        case 1: {
            QSet<ZVTransaction*> gone;
            // Removal falls on rounds 1, 4, 7 and 10. In rounds 1 and 7 the selected row is sure
            // to leave; in the others it leaves only if drawn by chance, so both outcomes for the
            // selection get tried.
            if (round % 2 == 1)
                gone.insert(chosen);
            // A set ignores a transaction drawn twice, so this draws until 40 different ones are
            // found. It ends because `booked` holds 160 rows at this point.
            while (gone.size() < 40)
                gone.insert(booked[int(random.bounded(int(booked.size())))]);
            for (ZVTransaction* transaction : std::as_const(gone))
                booked.removeOne(transaction);
            current->removeTransactions(gone);
            break;
        }
        default:
            list->setSearchString(list->searchString().isEmpty() ? QStringLiteral("T1") : QString());
            break;
        }
        list->observer()->makeUpdates();
        kept += list->lastBurstKeptNodes() ? 1 : 0;
        ASSERT_EQ(shownRows(), freshRows()) << "round " << round;
        const QList<QBRuntimeObject*> wanted = selected && booked.contains(chosen) && list->nodeWithID(chosen->ID())
            ? QList<QBRuntimeObject*>{chosen}
            : QList<QBRuntimeObject*>{};
        EXPECT_EQ(selectedInView(), wanted) << "round " << round;
        EXPECT_EQ(list->selectedObjects(), wanted) << "round " << round;
    }
    // At least 9 of the 12 bursts must keep their nodes, so no more than three may rebuild the
    // list.
    EXPECT_GT(kept, 8) << "large bursts keep the nodes";
}

// Objects selected without a scroll select the shown rows of their nodes, found by their
// items: a row under a collapsed month stays unselected, and selecting what the view
// selects already changes nothing there.
TEST_F(ZVTransactionsControllerTest, SelectingWithoutAScrollSelectsTheShownRowsOnly)
{
    ZVTransaction* january = book(QStringLiteral("January"), 10, day(1, 5));
    ZVTransaction* february = book(QStringLiteral("February"), 20, day(2, 5));
    ASSERT_TRUE(controller.view());
    controller.setAccounts({current});
    ZVTransactionsDataSource* list = controller.masterDataSource();
    list->observer()->makeUpdates();
    QAbstractItemModel* model = controller.treeView()->model();
    // Looks only at the first row of each group, which is enough because each month here holds a
    // single transaction. The index is looked up again at each use instead of being stored, since
    // a model index may not outlive changes to the model.
    const auto groupOf = [&](ZVTransaction* transaction) {
        for (int g = 0; g < model->rowCount(); ++g)
            if (qbUnwrap(model->index(0, 0, model->index(g, 0)).data(QBRepresentedObjectRole)) == transaction)
                return model->index(g, 0);
        return QModelIndex();
    };
    ASSERT_TRUE(groupOf(january).isValid());
    controller.treeView()->collapse(groupOf(january));
    list->setSelectedObjects({january, february}, false);
    EXPECT_EQ(selectedInView(), QList<QBRuntimeObject*>{february});
    EXPECT_EQ(list->selectedObjects(), QList<QBRuntimeObject*>{february}) << "the list follows its view";
    // The spy starts after the first selection, so it hears only whether the repeated one changes
    // anything.
    QSignalSpy changes(controller.treeView()->selectionModel(), &QItemSelectionModel::selectionChanged);
    list->setSelectedObjects({february}, false);
    EXPECT_EQ(changes.count(), 0) << "the view selected that row already";
    controller.treeView()->expand(groupOf(january));
    list->setSelectedObjects({february, january}, false);
    // Only the number is compared, as the order of selected rows is not what this test is about.
    EXPECT_EQ(selectedInView().size(), 2);
}

// Bursts of several rows booked and removed at once, opening, filling and emptying months
// (next to each other, at both ends, between two months that would join): the groups match
// a list built afresh.
TEST_F(ZVTransactionsControllerTest, RowsBookedAndRemovedTogetherKeepTheGroupsOfAFreshList)
{
    QList<ZVTransaction*> booked;
    // The place in `booked` goes into both name and day, giving M2.0 on the 3rd, M2.1 on the 4th,
    // M4.2 on the 5th and so on. No two of these rows share a date, so their order is fixed.
    for (const int month : {2, 2, 4, 6, 6})
        booked << book(QStringLiteral("M%1.%2").arg(month).arg(booked.size()), 10, day(month, 3 + int(booked.size())));
    ASSERT_TRUE(controller.view());
    controller.setAccounts({current});
    controller.masterDataSource()->observer()->makeUpdates();
    const struct {
        const char* what;
        QList<int> bookedMonths; // a new row each
        QList<int> removed;      // places in `booked`, taken before the new rows join it
    } bursts[] = {
        {"into shown months", {2, 6}, {}},
        {"new months first, between and last", {1, 3, 3, 8}, {}},
        {"a month emptied, one filled", {4}, {2}},
        {"both ends emptied", {}, {0, 8}},
        {"rows of one month removed, others booked", {5, 7}, {1, 2}},
        {"a month between equal ones emptied, one opened", {9}, {3}},
        {"every row removed but one, then more booked", {1, 12}, {0, 1, 2, 3, 4, 5}},
    };
    // Each burst starts from the rows the one before left behind, so the places in `removed`
    // depend on all earlier entries. Adding or reordering a burst shifts which rows later ones
    // remove.
    for (const auto& burst : bursts) {
        SCOPED_TRACE(burst.what);
        // The leaving rows are collected before any is removed, because each removal moves the
        // later places down by one. A place past the end is skipped.
        QList<ZVTransaction*> leaving;
        for (const int place : burst.removed)
            if (place < booked.size())
                leaving << booked.at(place);
        for (ZVTransaction* transaction : std::as_const(leaving)) {
            current->removeTransactions({transaction});
            booked.removeOne(transaction);
        }
        for (const int month : burst.bookedMonths)
            booked << book(QStringLiteral("N%1.%2").arg(month).arg(booked.size()), -5, day(month, 1 + int(booked.size()) % 20));
        // One update for all removals and bookings together. In the third burst place 2 is April's
        // only row and the new row is an April one as well, so the month empties and fills again
        // before the list hears of either.
        controller.masterDataSource()->observer()->makeUpdates();
        EXPECT_EQ(shownRows(), freshRows());
    }
}

TEST_F(ZVTransactionsControllerTest, ShowsTheTransactionsOfTheLiveAccountsAndTellsTheReconciliationSlot)
{
    addTransaction(current, QStringLiteral("Bakery"));
    addTransaction(savings, QStringLiteral("Interest"));
    RecordingBankStatements statements;
    controller.setBankStatementsController(&statements);
    controller.setAccounts({current});
    // Counts the observer's objects directly; no tree view is needed for this part.
    EXPECT_EQ(controller.masterDataSource()->observer()->objects().size(), 1);
    controller.setAccounts({current, savings});
    EXPECT_EQ(controller.masterDataSource()->observer()->objects().size(), 2);
    savings->setDeleted(true);
    controller.setAccounts({current, savings});
    EXPECT_EQ(controller.accounts(), QList<ZVAbstractAccount*>{current}) << "a deleted account is ignored";
    // The entries follow the calls: null when the controller is set with no account shown,
    // `current` for one account, null for two, and `current` again once the deleted one is left
    // out. The slot gets an account only when exactly one live account is shown.
    EXPECT_EQ(statements.accounts, (QList<ZVAccount*>{nullptr, current, nullptr, current}));
    EXPECT_TRUE(controller.view());
    EXPECT_TRUE(controller.barView());
    EXPECT_TRUE(controller.treeView());
    // `statements` is a local of this test, while the controller lives on in the fixture, so the
    // pointer is taken back before it goes.
    controller.setBankStatementsController(nullptr);
}

TEST_F(ZVTransactionsControllerTest, TheReportButtonChartsTheSelectionElseTheListedRows)
{
    ZVTransaction* bread = book(QStringLiteral("Bread"), -3, day(3, 1));
    ZVTransaction* rent = book(QStringLiteral("Rent"), -900, day(3, 2));
    RecordingInlineReport report;
    controller.setInlineReportController(&report);
    controller.view();
    controller.setAccounts({current});
    controller.masterDataSource()->observer()->makeUpdates();
    QAbstractButton* button = controller.reportButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Pie Chart"));
    EXPECT_TRUE(report.fed.isEmpty()) << "a hidden pane is fed nothing";

    button->click();
    ASSERT_TRUE(controller.isInlineReportShown());
    EXPECT_EQ(report.view.parentWidget(), controller.view());
    ASSERT_FALSE(report.fed.isEmpty());
    // value() throws if the controller passed no list, so this also checks that a real list was
    // fed.
    QList<ZVTransaction*> listed = report.fed.last().value();
    // Both lists are sorted by address, so the test asks which rows were fed and not in what
    // order.
    std::sort(listed.begin(), listed.end());
    QList<ZVTransaction*> both{bread, rent};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(listed, both) << "no selection: every listed row";

    controller.masterDataSource()->setSelectedObjects({rent});
    // With Rent selected the report covers Rent alone, although Bread is still listed.
    EXPECT_EQ(controller.reportedTransactions(), std::optional<QList<ZVTransaction*>>(QList<ZVTransaction*>{rent}));

    button->click();
    EXPECT_FALSE(controller.isInlineReportShown());
    EXPECT_TRUE(report.view.isHidden());
    // The report and the widget it holds by value end with this test, before the controller does,
    // so the controller has to let go of them here.
    controller.setInlineReportController(nullptr);
}

TEST_F(ZVTransactionsControllerTest, AnAccountOpensAtItsNewestRows)
{
    // Sixty rows in a view 300 pixels high, far more than fit, so there is something to scroll.
    for (int month = 1; month <= 12; ++month)
        for (int d = 1; d <= 5; ++d)
            book(QStringLiteral("Row %1-%2").arg(month).arg(d), -d, day(month, d));
    controller.view()->resize(600, 300);
    controller.view()->show();
    controller.setAccounts({current});
    controller.masterDataSource()->observer()->makeUpdates();
    QScrollBar* bar = controller.treeView()->verticalScrollBar();
    // Without this check a list that fits would pass unnoticed, since value and maximum would both
    // be 0.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "December shows, not January";
    // An update of the same account keeps where the user scrolled.
    bar->setValue(0);
    // The new row is dated after all others and lands at the far end of the list, the place a
    // repeated jump to the newest rows would scroll to.
    book(QStringLiteral("Late"), -1, day(12, 20));
    controller.masterDataSource()->observer()->makeUpdates();
    EXPECT_EQ(bar->value(), 0);
    controller.view()->hide();
}

TEST_F(ZVTransactionsControllerTest, ARowsLinksShowAndOpenFromItsLinksColumn)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("receipt.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("paid");
    file.close();
    ZVTransaction* plain = book(QStringLiteral("Plain"), -5, day(3, 1));
    ZVTransaction* receipt = book(QStringLiteral("Receipt"), -9, day(3, 2));
    controller.view()->resize(1000, 400);
    controller.view()->show();
    controller.setAccounts({current});
    controller.masterDataSource()->observer()->makeUpdates();
    QBOutlineView* outline = controller.treeView();
    // QTreeView puts off its layout, so it is forced here; visualRect() below needs the rows in
    // place.
    outline->doItemsLayout();
    QModelIndex receiptRow;
    const QModelIndex group = outline->model()->index(0, 0);
    for (int r = 0; r < outline->model()->rowCount(group); ++r)
        if (qbUnwrap(outline->model()->index(r, 0, group).data(QBRepresentedObjectRole)) == receipt)
            receiptRow = outline->model()->index(r, 0, group);
    ASSERT_TRUE(receiptRow.isValid());
    ZVTransactionCell* cell =
        controller.masterDataSource()->transactionCellWithIdentifier(controller.masterDataSource()->cellIdentifier());
    const QRect row = outline->visualRect(receiptRow);
    // linksRect() depends on the cell's size, so the cell first takes the size of the row. Its
    // result is in cell coordinates and is then moved by the row's corner to give a point in the
    // viewport.
    cell->resize(row.size());
    // The cell is given the other row on purpose. If the click used whatever the cell holds, the
    // menu would belong to Plain and the check of containers() would fail.
    cell->setObjectValue(plain);
    const QRect links = cell->linksRect().translated(row.topLeft());
    ASSERT_FALSE(links.isEmpty());

    // A click on the column opens the menu of that row, whatever the cell drew last.
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, links.center());
    ZVTransactionLinksButton* button = cell->linksButton();
    EXPECT_TRUE(button->itemsMenu()->isVisible());
    EXPECT_EQ(button->containers(), QList<QBRuntimeObject*>{receipt});
    button->itemsMenu()->hide();

    // The button adds the file to its containers, set by the click to Receipt alone, so Plain must
    // stay without links.
    button->addFileURLs({QUrl::fromLocalFile(file.fileName())});
    EXPECT_EQ(receipt->linksDescription(), "receipt.txt");
    EXPECT_FALSE(plain->hasLinks());
    EXPECT_EQ(manager->undoManager()->undoActionName(), QBLocalizedString("Links"));
    // Only a row with links draws the button.
    cell->setObjectValue(receipt);
    // isVisibleTo() tells whether the button would show if the cell did, so the answer does not
    // depend on the cell itself being on screen.
    EXPECT_TRUE(button->isVisibleTo(cell));
    cell->setObjectValue(plain);
    EXPECT_FALSE(button->isVisibleTo(cell));
    // A single undo has to take the link away again, so adding it must have been one undo step.
    manager->undoManager()->undo();
    EXPECT_FALSE(receipt->hasLinks());
    controller.view()->hide();
}

TEST_F(ZVTransactionsControllerTest, TheFiltersBarsEmptyFieldsShowWhatTheyTake)
{
    controller.view()->resize(1000, 400);
    controller.view()->show();
    controller.setAccounts({current});
    QBFiltersBar* bar = controller.filtersBar();
    ASSERT_TRUE(bar);
    int fields = 0;
    for (const auto& filter : bar->filters()) {
        auto* field = qobject_cast<QBTextField*>(filter->widget());
        // Filters whose widget is some other control have no placeholder to check and are passed
        // over; the count at the end makes sure this does not skip a text field.
        if (!field)
            continue;
        ++fields;
        const QString placeholder = field->editor()->placeholderText();
        EXPECT_EQ(placeholder, QBLocalizedString(filter->name() + "Filter"));
        EXPECT_NE(placeholder, filter->name() + "Filter") << "the text is in the string table";
        // Drawn by the field itself: the editor shows only while editing.
        const QImage shown = field->grab().toImage();
        // Takes the text away and draws the field again: the picture must change, or the
        // placeholder was never painted. It is put back afterwards.
        field->editor()->setPlaceholderText(QString());
        EXPECT_NE(field->grab().toImage(), shown) << qPrintable(filter->name());
        field->editor()->setPlaceholderText(placeholder);
    }
    EXPECT_EQ(fields, 4) << "two amounts and two dates";
    controller.view()->hide();
}

TEST_F(ZVTransactionsControllerTest, TheWebSiteButtonSwitchesToTheBanksSiteInTheBrowser)
{
    QList<QUrl> shown;
    QBWebViewDelegate* given = nullptr;
    int made = 0;
    // The maker is static, so it applies beyond this test's own screen, and it refers to locals by
    // reference. It has to be cleared before they go out of scope.
    ZVTransactionsController::setBrowserMaker([&](QBWebViewDelegate* delegate) {
        ++made;
        given = delegate;
        return ZVTransactionsController::Browser{std::make_unique<QBViewController>(),
                                                 [&shown](const QUrl& site) { shown << site; }};
    });
    QBWebViewDelegate delegate;
    {
        // The screen lives in an inner block, so it is destroyed while the delegate and the
        // recorded values it may still reach exist.
        ZVTransactionsController screen;
        screen.setDatabaseManager(manager.get());
        screen.setBrowserDelegate(&delegate);
        screen.view();
        ASSERT_NE(screen.webSiteButton(), nullptr);

        // No site: the list stays.
        screen.setAccounts({savings});
        screen.webSiteButton()->click();
        EXPECT_FALSE(screen.showsBrowser());
        EXPECT_FALSE(screen.webSiteButton()->isChecked());
        // The browser is made on first use, not with the screen: a click that leads nowhere must
        // not create one.
        EXPECT_EQ(made, 0);

        step([&] { current->setWebSite(QStringLiteral("https://bank.example/")); });
        // Savings comes first but has no site, so the click has to go on to the account that has
        // one.
        screen.setAccounts({savings, current});
        screen.webSiteButton()->click();
        EXPECT_TRUE(screen.showsBrowser());
        EXPECT_EQ(given, &delegate);
        EXPECT_EQ(shown, QList<QUrl>{QUrl(QStringLiteral("https://bank.example/"))});
        screen.webSiteButton()->click();
        EXPECT_FALSE(screen.showsBrowser());
        screen.setShowsBrowser(true);
        // By now the browser was shown, hidden and shown again, and the same one must have served
        // both times.
        EXPECT_EQ(made, 1) << "the browser is made once";
        EXPECT_TRUE(screen.webSiteButton()->isChecked());
        screen.setDatabaseManager(nullptr);
    }
    // With an empty maker, a screen built from here on has no browser to offer, which is the case
    // checked next.
    ZVTransactionsController::setBrowserMaker({});
    ZVTransactionsController without;
    without.view();
    EXPECT_EQ(without.webSiteButton(), nullptr) << "a build without the browser shows no button";
}

} // namespace
