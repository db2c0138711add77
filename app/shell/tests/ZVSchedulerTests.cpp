/*
 * Covers the scheduler screen: its list of scheduled transactions, the panel of planned
 * transactions below it, the cells that draw them and its row in the library sidebar. Schedules
 * are built through one helper, and the screen is made on first use, after which the same screen
 * serves the rest of the test. Tests that depend on today's date hold the clock still for their
 * own scope. The selection in the upper list, together with a date kept in the user defaults,
 * decides what the planned list shows. The layout mode, the horizon and the interface size live in
 * those shared defaults, outside the fixture.
 */
#include "shell/ZVPlannedTransactionsDataSource.h"
#include "shell/ZVScheduledTransactionCell.h"
#include "shell/ZVSchedulerController.h"
#include "shell/ZVSchedulerDataSource.h"
#include "shell/ZVTransactionAmountCell.h"

#include "shell/ZVLibraryController.h"
#include "shell/ZVSharedDataManager.h"

#include "ZVModelTestSupport.h"
#include "bank/ZVUser.h"
#include "accounts/ZVAccount.h"
#include "foundation/QBClock.h"
#include "foundation/QBDuration.h"
#include "platform/QBExpression.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "controls/QBCurrencyField.h"
#include "document/QBAppDelegate.h"
#include "document/QBDocumentController.h"
#include "window/QBBottomPanel.h"
#include "window/QBBottomPanelLabel.h"
#include "window/QBBottomPanelTitleBar.h"
#include "window/QBColumn.h"
#include "window/QBColumnsSet.h"
#include "window/QBFiltersBar.h"
#include "window/QBGrouper.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTableColumn.h"
#include "window/QBTreeNode.h"

#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Noon UTC leaves almost twelve hours on either side, so converting to a local time zone rarely
// changes the calendar day.
QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC);
}

// Starts with one currency and two accounts but no schedules and no screen; tests add schedules
// first and then ask for the list.
class ZVSchedulerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // The mode is kept in the shared user defaults, so it is set again here; a previous test
        // may have left the two-line mode on.
        setSingleLine(true);
        step([&] {
            addCurrency(QStringLiteral("EUR"));
            // Current is added before Savings, which makes it the first account. New and pasted
            // schedules are expected to land in it.
            current = addAccount(QStringLiteral("Current"));
            savings = addAccount(QStringLiteral("Savings"));
        });
    }
    void TearDown() override
    {
        // The screen is released while the manager it works on still exists.
        screen.reset();
        // The clipboard belongs to the application and outlives the fixture, so copied data must
        // not reach the next test.
        QGuiApplication::clipboard()->clear();
        ZVModelTest::TearDown();
    }
    static void setSingleLine(bool single)
    {
        QBUserDefaults::standardUserDefaults()->setBool(single, ZVAbstractTransactionsDataSource::ZVTransactionsListSingleLineMode);
    }
    // Adds a schedule in one step. An empty frequency stands for a single occurrence and an empty
    // count for a schedule without end. Without an account it goes to Current. Its one split of
    // -10 is the amount that the planned list test later expects to see drawn.
    ZVScheduledTransaction* addSchedule(const QString& name, const QDateTime& start, std::optional<QBDuration> frequency,
                                        std::optional<qint64> count, ZVAccount* account = nullptr)
    {
        ZVScheduledTransaction* schedule = nullptr;
        step([&] {
            schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
            schedule->setName(name);
            schedule->setDate(start);
            schedule->setFrequency(frequency);
            schedule->setNumberOfOccurrences(count);
            schedule->setAccount(account ? account : current);
            schedule->addSplit()->setAmount(decimal(QStringLiteral("-10")));
            library->addScheduledTransactions({schedule});
        });
        return schedule;
    }
    // Creates the screen on the first call and brings the observer up to date on every call, so
    // objects added since the last call are visible. A caller that keeps the pointer has to ask
    // for later updates itself.
    ZVSchedulerDataSource* list()
    {
        if (!screen) {
            screen = std::make_unique<ZVSchedulerController>();
            screen->setDatabaseManager(manager.get());
            // Called for its effect alone; the returned view is not needed.
            screen->view();
        }
        screen->masterDataSource()->observer()->makeUpdates();
        return screen->masterDataSource();
    }
    // Searches the column sets in order and returns the first match, or null if no set has that
    // name. The sets belong to the current layout mode.
    QBColumn* column(const QString& name)
    {
        for (const auto& set : list()->schedulerColumnsSets())
            if (QBColumn* found = set->columnNamed(name))
                return found;
        return nullptr;
    }

    ZVAccount* current = nullptr;
    ZVAccount* savings = nullptr;
    std::unique_ptr<ZVSchedulerController> screen;
};

TEST_F(ZVSchedulerTest, TheScheduleColumnsGoAfterTheDatesInEachMode)
{
    const struct {
        bool singleLine;
        const char* set;
        // Index of the first added column. In single-line mode the three columns sit at 4, 5 and
        // 6, in two-line mode at 3, 4 and 5.
        qsizetype first;
        const char* statusSet;
    } cases[] = {{true, "Transactions", 4, "Transactions"}, {false, "Transactions2", 3, "Transactions2"}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.set);
        setSingleLine(testCase.singleLine);
        // A new source is made after the mode is written, so each pass builds its columns for that
        // mode instead of reusing those of the pass before.
        ZVSchedulerDataSource fresh;
        const auto& sets = fresh.schedulerColumnsSets();
        const QBColumnsSet* target = nullptr;
        const QBColumnsSet* statusSet = nullptr;
        for (const auto& set : sets) {
            if (set->name() == QString::fromLatin1(testCase.set))
                target = set.get();
            if (set->name() == QString::fromLatin1(testCase.statusSet))
                statusSet = set.get();
        }
        ASSERT_NE(target, nullptr);
        // The expected columns in the order they must stand; the end date is the one that starts
        // hidden.
        const struct {
            const char* name;
            qint64 tag;
            qint64 alignment;
            double min, max;
            bool hidden;
        } expected[] = {{"Frequency", 19, Qt::AlignLeft, 50, 200, false},
                        {"NumberOfOccurrences", 20, Qt::AlignRight, 40, 80, false},
                        {"EndDate", 21, Qt::AlignLeft, 60, 200, true}};
        for (qsizetype i = 0; i < 3; ++i) {
            const QBColumn* made = target->columns().at(testCase.first + i).get();
            EXPECT_EQ(made->name(), QString::fromLatin1(expected[i].name));
            EXPECT_EQ(made->tag(), expected[i].tag);
            EXPECT_EQ(made->alignment(), expected[i].alignment);
            EXPECT_EQ(made->minWidth(), expected[i].min);
            EXPECT_EQ(made->maxWidth(), expected[i].max);
            EXPECT_EQ(made->isHidden(), expected[i].hidden);
            EXPECT_TRUE(made->isEnabled());
        }
        // Hidden and enabled are separate states here: the account column is shown, while status
        // and preview are switched off altogether.
        EXPECT_FALSE(sets.first()->columnNamed(QStringLiteral("Account"))->isHidden());
        EXPECT_FALSE(statusSet->columnNamed(QStringLiteral("Status"))->isEnabled());
        EXPECT_FALSE(sets.first()->columnNamed(QStringLiteral("Preview"))->isEnabled());
        // Asking again adds nothing.
        const qsizetype count = target->columns().size();
        fresh.schedulerColumnsSets();
        EXPECT_EQ(target->columns().size(), count);
    }
}

TEST_F(ZVSchedulerTest, SortKeysAndColumnKeyPathsReadTheCurrentOccurrence)
{
    // The comparison is ordered, so moving a key path in the list fails as well as adding or
    // dropping one.
    EXPECT_EQ(list()->sortKeyPaths(),
              QStringList({"account.name", "currentDate", "currentValueDate", "frequency", "endDate", "index", "name",
                           "comment", "amount", "status", "payee", "type", "number", "category.name"}));
    const struct {
        const char* column;
        // The date columns read the current occurrence and the count column reads what remains, so
        // a schedule that has been running for years shows where it stands now.
        const char* keyPath;
    } cases[] = {{"Date", "currentDate"},
                 {"ValueDate", "currentValueDate"},
                 {"NumberOfOccurrences", "numberOfOccurrencesRemaining"},
                 {"Frequency", "frequency"},
                 {"Account", "account.name"}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.column);
        QBColumn* shown = column(QString::fromLatin1(testCase.column));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(list()->keyPathForColumn(shown), QString::fromLatin1(testCase.keyPath));
    }
}

TEST_F(ZVSchedulerTest, FrequencyRemainingOccurrencesAndEndDateTextsAreEmptyForAnEndlessSchedule)
{
    // Today is held at 15 March 2026 until the end of the test, so the remaining count does not
    // depend on the day the test runs.
    QBScopedClock clock(day(2026, 3, 15));
    // Six monthly occurrences from 10 January reach 10 June, so this schedule has an end to show;
    // the next one has no count and therefore neither an end nor a remainder.
    ZVScheduledTransaction* limited = addSchedule(QStringLiteral("Loan"), day(2026, 1, 10), QBDuration::durationWithMonths(1), 6);
    ZVScheduledTransaction* endless = addSchedule(QStringLiteral("Rent"), day(2026, 1, 1), QBDuration::durationWithMonths(1), std::nullopt);
    QBColumn* frequency = column(QStringLiteral("Frequency"));
    QBColumn* remaining = column(QStringLiteral("NumberOfOccurrences"));
    QBColumn* end = column(QStringLiteral("EndDate"));
    EXPECT_EQ(list()->textForObject(limited, frequency), QBDuration::durationWithMonths(1).description());
    // Checked first because the next line reads the optional's value, which must not be done when
    // it is empty.
    ASSERT_TRUE(limited->numberOfOccurrencesRemaining());
    EXPECT_EQ(list()->textForObject(limited, remaining), QString::number(*limited->numberOfOccurrencesRemaining()));
    EXPECT_FALSE(list()->textForObject(limited, end).isEmpty());
    EXPECT_TRUE(list()->textForObject(endless, remaining).isEmpty());
    EXPECT_TRUE(list()->textForObject(endless, end).isEmpty());
}

TEST_F(ZVSchedulerTest, GroupsFollowTheFirstSortKey)
{
    ZVScheduledTransaction* monthly = addSchedule(QStringLiteral("Rent"), day(2026, 1, 1), QBDuration::durationWithMonths(1), {});
    ZVScheduledTransaction* once = addSchedule(QStringLiteral("Gift"), day(2026, 5, 1), std::nullopt, 1, savings);
    ZVSchedulerDataSource* schedules = list();
    // The grouper depends on the first sort descriptor and is rebuilt by the explicit
    // updateGrouper call, so the two calls belong together in this order.
    schedules->observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("account.name"))});
    schedules->updateGrouper();
    ASSERT_TRUE(schedules->grouper());
    EXPECT_EQ(schedules->grouper()->titleForObject(monthly), QStringLiteral("Current"));
    EXPECT_EQ(schedules->grouper()->titleForObject(once), QStringLiteral("Savings"));

    schedules->observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("frequency"))});
    schedules->updateGrouper();
    ASSERT_TRUE(schedules->grouper());
    EXPECT_EQ(schedules->grouper()->titleForObject(monthly),
              QBDuration::durationWithMonths(1).description());
    // Without a frequency there is no duration to describe, so the group takes a localized title
    // instead.
    EXPECT_EQ(schedules->grouper()->titleForObject(once),
              QBLocalizedString(QStringLiteral("SingleOccurrence")));
}

TEST_F(ZVSchedulerTest, TheFiltersBarHasNoStatusFiltersAndDateFiltersReadTheCurrentOccurrence)
{
    QBScopedClock clock(day(2026, 3, 15));
    // Started long ago, current occurrence in April; started recently, current occurrence in June.
    ZVScheduledTransaction* old = addSchedule(QStringLiteral("Old"), day(2020, 4, 20), QBDuration::durationWithYears(1), {});
    ZVScheduledTransaction* recent = addSchedule(QStringLiteral("Recent"), day(2026, 6, 1), QBDuration::durationWithMonths(1), {});
    // This call also creates the screen, which the next line uses; before it the pointer is still
    // null.
    ZVSchedulerDataSource* schedules = list();
    QBFiltersBar* bar = screen->filtersBar();
    ASSERT_NE(bar, nullptr);
    for (const char* name : {"Pending", "Cleared", "Canceled"})
        EXPECT_EQ(bar->filterNamed(QString::fromLatin1(name)), nullptr) << name;
    ASSERT_NE(bar->filterNamed(QStringLiteral("EndDate")), nullptr);

    // Stands for a date filter as the bar would supply it: date on or before 1 May 2026, written
    // against the plain date key.
    const QBPredicate before = QBPredicate::comparisonPredicate(
        QBExpression::expressionForKeyPath(QStringLiteral("date")), QBExpression::expressionForConstantValue(day(2026, 5, 1)),
        QBPredicate::DirectPredicateModifier, QBPredicate::LessThanOrEqualToPredicateOperatorType);
    // The result is optional, so it is checked before use. The rewrite swaps the key path and
    // keeps the operator and the constant.
    const std::optional<QBPredicate> rewritten = ZVSchedulerDataSource::predicateForSchedules(before);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->leftExpression().keyPath(), QStringLiteral("currentDate"));
    // Seen from 15 March 2026, the yearly schedule comes next on 20 April, inside the limit of 1
    // May; the monthly one first falls on 1 June, past it.
    EXPECT_TRUE(rewritten->evaluateWithObject(old));
    EXPECT_FALSE(rewritten->evaluateWithObject(recent));
    Q_UNUSED(schedules);
}

TEST_F(ZVSchedulerTest, PrintingHeaderAndNewSchedulesInTheFirstAccount)
{
    EXPECT_EQ(list()->printingHeader(), QBLocalizedString(QStringLiteral("Scheduler")) + QStringLiteral(" : ")
                                            + QBLocalizedString(QStringLiteral("ScheduledTransactions")));
    // The cast proves that the list creates a schedule and not a plain transaction; the account
    // comes from the list, as none is given here.
    auto* made = dynamic_cast<ZVScheduledTransaction*>(list()->newObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->account(), current);
}

TEST_F(ZVSchedulerTest, SchedulesAreAddedAndRemovedThroughTheLibrary)
{
    ZVSchedulerDataSource* schedules = list();
    ZVScheduledTransaction* made = nullptr;
    step([&] {
        made = static_cast<ZVScheduledTransaction*>(schedules->newObject());
        schedules->addObjects({made});
    });
    EXPECT_TRUE(library->scheduledTransactions().contains(made));
    // Called without a step around it, and a single undo still brings back both the object and its
    // place in the library.
    schedules->removeObjects({made}, false);
    EXPECT_TRUE(made->isDeleted());
    EXPECT_FALSE(library->scheduledTransactions().contains(made));
    undo();
    EXPECT_FALSE(made->isDeleted());
    EXPECT_TRUE(library->scheduledTransactions().contains(made));
}

// A separate fixture is needed because the other one adds two accounts in its set-up.
class ZVSchedulerWithoutAccountsTest : public ZVModelTest {};

TEST_F(ZVSchedulerWithoutAccountsTest, ANewScheduleHasNoAccountInADocumentWithoutAccounts)
{
    ZVSchedulerDataSource schedules;
    schedules.setDatabaseManager(manager.get());
    auto* made = dynamic_cast<ZVScheduledTransaction*>(schedules.newObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->account(), nullptr);
}

TEST_F(ZVSchedulerTest, CopiedTransactionsPasteAsNewSchedulesWithTheirFieldsAndSplits)
{
    ZVTransactionsDataSource transactions;
    transactions.setDatabaseManager(manager.get());
    // The originals live in Savings while the pasted schedules are expected in Current, so an
    // account carried over by the copy would be noticed.
    transactions.setAccounts({savings});
    QList<QBRuntimeObject*> copied;
    step([&] {
        for (const char* name : {"Rent", "Phone"}) {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            transaction->setName(QString::fromLatin1(name));
            transaction->setDate(day(2026, 2, 3));
            savings->addTransactions({transaction});
            // Both transactions get the same splits, -30 and -12.5. That is why any pasted
            // schedule can be compared with the first original below.
            transaction->addSplit()->setAmount(decimal(QStringLiteral("-30")));
            transaction->addSplit()->setAmount(decimal(QStringLiteral("-12.5")));
            copied << transaction;
        }
    });
    transactions.copyObjectsToPasteboard(copied);
    const qsizetype before = library->scheduledTransactions().size();
    list()->pasteObjectsFromPasteboard();

    // Pasting selects what it has made, which is how the test gets hold of the new schedules.
    const QList<QBRuntimeObject*> pasted = list()->selectedObjects();
    ASSERT_EQ(pasted.size(), 2);
    EXPECT_EQ(library->scheduledTransactions().size(), before + 2);
    QStringList names;
    for (QBRuntimeObject* object : pasted) {
        auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object);
        ASSERT_NE(schedule, nullptr);
        names << schedule->name();
        // The copies carry no account: the first account of the tree takes them.
        EXPECT_EQ(schedule->account(), current);
        EXPECT_EQ(schedule->splits().size(), 2);
        EXPECT_EQ(schedule->amount(), static_cast<ZVTransaction*>(copied.first())->amount());
        // The expected amount above is read from an original and not written out, so this makes
        // sure that the two equal values are real numbers.
        EXPECT_FALSE(schedule->amount().isNaN());
        // Every pasted schedule is compared with every original: a copy that kept an identifier
        // would stand for two objects at once.
        for (QBRuntimeObject* original : copied)
            EXPECT_NE(static_cast<QBDatabaseObject*>(schedule)->ID(), static_cast<ZVTransaction*>(original)->ID());
    }
    // Sorting removes the paste order from the comparison; only the set of names counts.
    names.sort();
    EXPECT_EQ(names, QStringList({"Phone", "Rent"}));
    for (QBRuntimeObject* original : copied)
        EXPECT_FALSE(static_cast<ZVTransaction*>(original)->isDeleted()) << "the copied transactions stay";
}

TEST_F(ZVSchedulerTest, ClipboardDataThatDoesNotDecodePastesNothing)
{
    const qsizetype before = library->scheduledTransactions().size();
    // The type is taken from the list itself, so the bad bytes arrive under the format that
    // pasting looks for.
    const QString type = list()->transactionsPasteboardType();
    // Covers readable text, no bytes at all and 64 bytes of 0xff. None of them may add a schedule.
    for (const QByteArray& bytes : {QByteArray("garbage"), QByteArray(), QByteArray(64, '\xff')}) {
        // The clipboard takes ownership of the data, so each pass allocates a new object and the
        // test does not delete it.
        auto* data = new QMimeData;
        data->setData(type, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
        list()->pasteObjectsFromPasteboard();
        EXPECT_EQ(library->scheduledTransactions().size(), before);
    }
}

TEST_F(ZVSchedulerTest, ThePlannedListShowsTheSelectedSchedulesOccurrencesBeforeTheHorizon)
{
    QBScopedClock clock(day(2026, 1, 1));
    ZVScheduledTransaction* rent = addSchedule(QStringLiteral("Rent"), day(2026, 1, 5), QBDuration::durationWithMonths(1), {});
    ZVScheduledTransaction* phone = addSchedule(QStringLiteral("Phone"), day(2026, 1, 20), QBDuration::durationWithMonths(1), {});
    // Transactions are created up to the end of the year, far past both horizons used below, so it
    // is the horizon and not the supply that limits the list.
    rent->createTransactions(day(2026, 12, 31));
    phone->createTransactions(day(2026, 12, 31));
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // Up to 1 April, rent falls on the 5th and phone on the 20th of January, February and March: 3
    // + 3 = 6 rows.
    defaults->setObject(day(2026, 4, 1), ZVPlannedTransactionsDataSource::ZVPlannedTransactionsMaxDate);

    ZVSchedulerDataSource* schedules = list();
    ZVPlannedTransactionsDataSource* planned = schedules->plannedTransactionsDataSource();
    planned->observer()->makeUpdates();
    EXPECT_TRUE(planned->observer()->objects().isEmpty()) << "nothing selected";

    schedules->setSelectedObjects({rent, phone});
    planned->observer()->makeUpdates();
    QList<QDateTime> dates;
    for (QBRuntimeObject* object : planned->observer()->objects())
        dates << static_cast<ZVTransaction*>(object)->date();
    EXPECT_EQ(dates.size(), 6);
    // The two schedules have to be merged by date, 5 January, 20 January, 5 February and so on,
    // and not listed one after the other.
    EXPECT_TRUE(std::is_sorted(dates.begin(), dates.end()));
    for (const QDateTime& date : dates)
        EXPECT_LT(date, day(2026, 4, 1));

    // Only the stored date changes and the selection stays. The new horizon lets in 5 April and 20
    // April, so 6 becomes 8.
    defaults->setObject(day(2026, 5, 1), ZVPlannedTransactionsDataSource::ZVPlannedTransactionsMaxDate);
    planned->observer()->makeUpdates();
    EXPECT_EQ(planned->observer()->objects().size(), 8) << "the horizon moved a month";
}

TEST_F(ZVSchedulerTest, ThePlannedListSitsInABottomPanelWhoseTitleFollowsEveryInterfaceSize)
{
    // Builds the screen; the result is ignored because only the view is needed next.
    list();
    auto* panel = screen->view()->findChild<QBBottomPanel*>(QStringLiteral("plannedTransactionsPanel"));
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isAncestorOf(list()->plannedTransactionsController()->view()));
    auto* title = panel->findChild<QBBottomPanelTitleBar*>()->findChild<QBBottomPanelLabel*>();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->stringValue(), QBLocalizedString(QStringLiteral("PlannedTransactions")));
    // Declared before the delegate, which is given its address, so it is destroyed after it.
    QBDocumentController documents;
    QBAppDelegate delegate(QBUserDefaults::standardUserDefaults(), &documents);
    // The sizes go 1, 3, 2 so that the title has to follow a change upwards as well as one
    // downwards, each applied to the label that already exists.
    for (const auto& [size, points] : {std::pair{1, 11.0}, {3, 13.0}, {2, 12.0}}) {
        delegate.setUserInterfaceSize(size);
        EXPECT_EQ(title->font().pointSizeF(), points) << size;
    }
    // The size was written to the shared defaults, where it would otherwise carry over into later
    // tests.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBAppDelegate::QBUserInterfaceSize);
}

TEST_F(ZVSchedulerTest, ThePlannedListDrawsItsAmountsWithTheAmountCell)
{
    QBScopedClock clock(day(2026, 1, 1));
    ZVScheduledTransaction* rent = addSchedule(QStringLiteral("Rent"), day(2026, 1, 5), QBDuration::durationWithMonths(1), {});
    rent->createTransactions(day(2026, 3, 1));
    QBUserDefaults::standardUserDefaults()->setObject(day(2026, 4, 1), ZVPlannedTransactionsDataSource::ZVPlannedTransactionsMaxDate);
    list()->setSelectedObjects({rent});
    QBSingleDataSourceSectionsController* planned = list()->plannedTransactionsController();
    planned->dataSource()->observer()->makeUpdates();
    // Guards the call to first() below, which needs a list that is not empty.
    ASSERT_FALSE(planned->dataSource()->nodes().isEmpty());
    ASSERT_EQ(planned->tableColumns().size(), 3);
    // Columns count from 0, so this is the last of the three; the identifier check ties the number
    // to the amount column.
    const int amountColumn = 2;
    EXPECT_EQ(planned->tableColumns().at(amountColumn)->identifier(), ZVSchedulerController::AmountColumn);
    QBTreeNode* first = planned->dataSource()->nodes().first();
    // The cast gives null if the controller returns another kind of view, and the assertion then
    // stops the test before the cell is used.
    auto* cell = qobject_cast<ZVTransactionAmountCell*>(
        planned->viewForItem(planned->treeView(), amountColumn, planned->indexForItem(first, amountColumn)));
    ASSERT_TRUE(cell);
    QImage image(120, 20, QImage::Format_ARGB32);
    QPainter painter(&image);
    // Drawing is called for what it loads into the cell. The pixels are not compared; the checks
    // look at the transaction and the amount that the cell holds afterwards.
    cell->drawInRect(&painter, image.rect(), first->representedObject(), false, false);
    EXPECT_EQ(cell->transaction(), first->representedObject());
    EXPECT_EQ(cell->amountField()->objectValue().value<QBDecimal>(), decimal(QStringLiteral("-10")));
    // Removes the horizon from the shared defaults, so that later tests do not inherit it.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(ZVPlannedTransactionsDataSource::ZVPlannedTransactionsMaxDate);
}

TEST_F(ZVSchedulerTest, TheFrequencyAndOccurrenceColumnsAreGreyedOnlyInTwoLineMode)
{
    for (const bool singleLine : {true, false}) {
        SCOPED_TRACE(singleLine ? "single line" : "two lines");
        setSingleLine(singleLine);
        ZVSchedulerDataSource schedules;
        QBColumn* frequency = nullptr;
        QBColumn* name = nullptr;
        // The sets are searched in order and the first match is kept, since which set holds a
        // column depends on the mode.
        for (const auto& set : schedules.schedulerColumnsSets()) {
            if (!frequency)
                frequency = set->columnNamed(QStringLiteral("Frequency"));
            if (!name)
                name = set->columnNamed(QStringLiteral("Name"));
        }
        ASSERT_TRUE(frequency && name);
        // The cell is given the address of the source, which is declared earlier in the loop body
        // and so outlives it.
        ZVScheduledTransactionCell cell(&schedules, singleLine);
        EXPECT_EQ(ZVScheduledTransactionCell::drawsSecondary(frequency), !singleLine);
        EXPECT_FALSE(ZVScheduledTransactionCell::drawsSecondary(name));
        // Colours are compared exactly, so these components must equal the ones the cell uses.
        const QColor grey = QColor::fromRgbF(0.62f, 0.64f, 0.68f, 1.0f);
        // Tests both ways at once: the colour must be this grey with two lines and must be
        // something else with a single line.
        EXPECT_EQ(cell.colorForDrawingValue({}, frequency) == grey, !singleLine);
    }
}

TEST_F(ZVSchedulerTest, TheAmountCellWritesThroughAndIsEnabledOnlyForAnEditableAmount)
{
    ZVTransaction* single = nullptr;
    ZVTransaction* summed = nullptr;
    step([&] {
        single = QBDatabaseObject::create<ZVTransaction>(manager.get());
        current->addTransactions({single});
        single->setAmount(decimal(QStringLiteral("-5")));
        summed = QBDatabaseObject::create<ZVTransaction>(manager.get());
        current->addTransactions({summed});
        // This amount is the total of the splits, -1 and -2, so there is no single value to type
        // over and the field has to be disabled.
        summed->setUseSumOfSplits(true);
        summed->addSplit()->setAmount(decimal(QStringLiteral("-1")));
        summed->addSplit()->setAmount(decimal(QStringLiteral("-2")));
    });
    ZVTransactionAmountCell cell;
    cell.setObjectValue(summed);
    EXPECT_FALSE(cell.amountField()->isEnabled());
    // The same cell is reused, so the field has to become enabled again after having been disabled
    // for the other transaction.
    cell.setObjectValue(single);
    EXPECT_TRUE(cell.amountField()->isEnabled());
    cell.amountField()->setObjectValue(QVariant::fromValue(decimal(QStringLiteral("-7.25"))));
    // Filling the field is not a user edit, so the test calls commitAmount itself, inside a step
    // because it changes the transaction.
    step([&] { cell.commitAmount(); });
    EXPECT_EQ(single->amount(), decimal(QStringLiteral("-7.25")));
}

} // namespace

namespace {

class ZVSchedulerSidebarTest : public ZVModelTest {
protected:
    void TearDown() override
    {
        controller.reset();
        // Objects released with deleteLater are freed only when their event is handled. Sending
        // those events now frees them before the base class takes the document apart.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ZVModelTest::TearDown();
    }
    // The order of these members matters: the directory supplies a path to the shared data, whose
    // address goes to the controller. Members are built from top to bottom and destroyed in
    // reverse, so each outlives the one that uses it.
    QTemporaryDir shared;
    ZVSharedDataManager sharedData{shared.filePath(QStringLiteral("group/ZVUnclassifiedTransactions.plist"))};
    std::unique_ptr<ZVLibraryController> controller =
        std::make_unique<ZVLibraryController>(QBUserDefaults::standardUserDefaults(), &sharedData, ZVUser::currentUser());
};

TEST_F(ZVSchedulerSidebarTest, TypingASearchWhileAnotherScreenShowsSwitchesTheSidebarToTheScheduler)
{
    controller->setDatabaseManager(manager.get());
    controller->view();
    QBTreeNodesDataSource* row = controller->dataSourceNamed(QStringLiteral("Scheduler"));
    ASSERT_NE(row, nullptr);
    // Another row has to be selected first, otherwise a switch to the scheduler could not be
    // observed.
    controller->setSelectedDataSource(controller->dataSourceNamed(QStringLiteral("Currencies")));
    const ZVLibraryController::Screen* screen = controller->screenNamed(QStringLiteral("Scheduler"));
    // The list getter is a callable that may be empty, so it is tested along with the pointer
    // before being called.
    ASSERT_TRUE(screen && screen->searchedList);
    auto* schedules = dynamic_cast<ZVSchedulerDataSource*>(screen->searchedList());
    ASSERT_NE(schedules, nullptr);

    // Clearing a search must leave the user on the current screen; only a text with content moves
    // the selection.
    schedules->setSearchString(QString());
    EXPECT_NE(controller->selectedDataSource(), row) << "an empty search switches nothing";
    schedules->setSearchString(QStringLiteral("rent"));
    EXPECT_EQ(controller->selectedDataSource(), row);
}

} // namespace
