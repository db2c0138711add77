/*
 * Tests the two lists used to review an import: the imported lines, each with an action, and the
 * existing transactions they can be matched with. SetUp books rows, copies the document and runs a
 * small QIF statement through an import session on the copy; the controller then shows that
 * session. Selecting imported lines sets the window of account, amount and dates that the existing
 * list filters by. The lists may follow a new selection or filter later, so pending events are
 * handled before they are read.
 */
#include "TransactionListTestSupport.h"

#include "import/plugins/ZVImportPlugin.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVImportedTransaction.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transaction-list/ZVExistingTransactionsController.h"
#include "transaction-list/ZVExistingTransactionsDataSource.h"
#include "transaction-list/ZVImportedTransactionsController.h"
#include "transaction-list/ZVImportedTransactionsDataSource.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBFiltersBar.h"
#include "window/QBFiltersBarPopUpButton.h"
#include "controls/QBMenu.h"

#include <QCoreApplication>
#include <QFrame>
#include <QToolButton>

#include <algorithm>
#include <random>

namespace {

using Action = ZVImportedTransactionAction;

// A statement of three lines (two in Current, one in Savings) imported into a copy of
// a document whose Current account already holds a few transactions, and the review
// lists over that session.
class ZVImportReviewListsTest : public TransactionListTest {
protected:
    void SetUp() override
    {
        TransactionListTest::SetUp();
        groceries = book(current, QStringLiteral("Groceries"), "-50", day(2026, 3, 2));
        // The other rows each miss on one count when the -30 and -20 lines ask for -50: this one
        // is far too old, Rent has another amount and Planned has the planned status.
        book(current, QStringLiteral("Long ago"), "-50", day(2025, 1, 2));
        book(current, QStringLiteral("Rent"), "-45", day(2026, 3, 2));
        ZVTransaction* planned = book(current, QStringLiteral("Planned"), "-50", day(2026, 3, 3));
        planned->setStatus(ZVTransactionStatus::plannedStatus());
        // Copied after the bookings so that the copy holds them too. The lists show the copy's own
        // objects, which is why tests look up existing rows by name.
        copy = QB::copyDatabaseManager(*manager);
        session = std::make_unique<ZVImportSession>(copy.get());
        auto* provider = QBDatabaseObject::create<ZVImportDataProvider>(copy.get());
        provider->setPluginClass(&ZVQIFImportPlugin::staticClass());
        // The settings below go to the plugin, so it has to be created first, and the date format
        // must be in place before parseData reads the lines.
        provider->createPlugin();
        // Month first: D03/01/2026 is 1 March, where day first would make it 3 January.
        provider->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
        provider->plugin()->setReconcile(false); // the lines stay undecided: the user matches them here
        // Two lines for Current, -30 on 1 March and -20 on 3 March, and one for Savings, -7 on 2
        // March. An Account block names the account of the lines that follow it.
        provider->setData("!Account\nNCurrent\nTBank\n^\n!Type:Bank\nD03/01/2026\nT-30.00\nPShop\n^\n"
                          "D03/03/2026\nT-20.00\nPShop\n^\n!Account\nNSavings\nTBank\n^\n!Type:Bank\n"
                          "D03/02/2026\nT-7.00\nPFee\n^\n");
        session->addDataProvider(provider);
        // From here the order matters: the data is read, then parsed, then the accounts are mapped
        // and created, and only then do the lines become transactions in those accounts.
        session->getDataWithCompletionHandler([](ZVImportDataProvider*) {});
        session->parseData();
        session->mapAccounts();
        session->createAccounts();
        session->checkUnmappedValues();
        session->createTransactions();
        controller = std::make_unique<ZVImportedTransactionsController>();
        controller->reviewView();
        controller->setSession(session.get());
        imported = controller->importedDataSource();
        existing = controller->existingTransactionsController()->existingDataSource();
        ASSERT_EQ(imported->transactions().size(), 3);
    }
    void TearDown() override
    {
        // Taken down from the outside in: the controller shows the session and the session works
        // on the copy, so each goes before what it refers to.
        controller->setSession(nullptr);
        controller.reset();
        session.reset();
        copy.reset();
        TransactionListTest::TearDown();
    }
    // Finds imported lines by the text of their amount. It searches the list as currently shown,
    // so a line hidden by a filter is not found, and the result follows the order of the list, not
    // that of the amounts.
    QList<ZVTransaction*> created(const QStringList& amounts) const
    {
        QList<ZVTransaction*> found;
        for (ZVTransaction* transaction : imported->transactions())
            if (amounts.contains(transaction->amount().toString()))
                found << transaction;
        return found;
    }
    void select(const QList<ZVTransaction*>& transactions)
    {
        imported->setSelectedObjects(QList<QBRuntimeObject*>(transactions.begin(), transactions.end()));
        // Lets the existing list follow the new selection before the test reads it.
        QCoreApplication::processEvents();
    }
    QStringList existingNames() const
    {
        QStringList names;
        for (ZVTransaction* transaction : existing->transactions())
            names << transaction->name();
        return names;
    }
    // Returns null when no listed row has that name, which the caller must check.
    ZVTransaction* listedExisting(const QString& name) const
    {
        for (ZVTransaction* transaction : existing->transactions())
            if (transaction->name() == name)
                return transaction;
        return nullptr;
    }
    const Action* actionOf(ZVTransaction* transaction) const { return imported->actionOf(transaction); }

    ZVTransaction* groceries = nullptr;
    std::unique_ptr<QBDatabaseManager> copy;
    std::unique_ptr<ZVImportSession> session;
    std::unique_ptr<ZVImportedTransactionsController> controller;
    ZVImportedTransactionsDataSource* imported = nullptr;
    ZVExistingTransactionsDataSource* existing = nullptr;
};

// The selection asks for its account's transactions of the same total within the
// configuration's days; created and planned ones never come, two accounts give nothing.
TEST_F(ZVImportReviewListsTest, TheSelectionOffersItsAccountsTransactionsOfTheSameTotalWithinTheDays)
{
    // In the first case -30 - 20 = -50, which only Groceries meets. Lines from two accounts, like
    // no lines at all, leave the list empty and the filters bar disabled.
    const struct {
        QStringList amounts;
        QStringList expected;
        bool barEnabled;
    } cases[] = {
        {{"-30", "-20"}, {"Groceries"}, true},
        {{"-30", "-7"}, {}, false},
        {{}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amounts.join(u',').toStdString());
        select(created(c.amounts));
        EXPECT_EQ(existingNames(), c.expected);
        ASSERT_NE(existing->filtersBar(), nullptr);
        EXPECT_EQ(existing->filtersBar()->isEnabled(), c.barEnabled);
    }
    select(created({"-30", "-20"}));
    ASSERT_TRUE(existing->window().has_value());
    EXPECT_EQ(existing->window()->amount, decimal(QStringLiteral("-50"))) << "both amount bounds take the sum";
    // Three days are allowed on either side: 1 March less 3 is 26 February, and 3 March plus 3 is
    // 6 March.
    EXPECT_EQ(existing->window()->startDate->date(), QDate(2026, 2, 26)) << "the earliest date less the days";
    EXPECT_EQ(existing->window()->endDate->date(), QDate(2026, 3, 6));
}

// Reconciling sides of different totals asks first, with the message for their shape;
// refusing keeps the actions, leaving a match sends its other lines back to no action.
TEST_F(ZVImportReviewListsTest, ChangingTheActionMatchesWithTheExistingSelectionAndConfirmsADifference)
{
    QStringList asked;
    bool confirm = false;
    // Takes the place of the question to the user. Not calling proceed is a refusal; calling it
    // carries out the change before changeAction returns.
    imported->setDifferenceConfirmation([&](const QString& key, const std::function<void()>& proceed) {
        asked << key;
        if (confirm)
            proceed();
    });
    // The first count is that of the imported lines, the second that of the existing transactions;
    // a single one is an amount, several are a sum.
    EXPECT_EQ(ZVImportedTransactionsDataSource::differenceMessageKey(1, 1), QStringLiteral("ReconcileDifferentAmounts"));
    EXPECT_EQ(ZVImportedTransactionsDataSource::differenceMessageKey(1, 2), QStringLiteral("ReconcileDifferentAmountAndSum"));
    EXPECT_EQ(ZVImportedTransactionsDataSource::differenceMessageKey(2, 1), QStringLiteral("ReconcileDifferentSumAndAmount"));
    EXPECT_EQ(ZVImportedTransactionsDataSource::differenceMessageKey(2, 2), QStringLiteral("ReconcileDifferentSums"));

    const QList<ZVTransaction*> pair = created({"-30", "-20"});
    const Action* before = actionOf(pair[0]);
    select(pair);
    EXPECT_FALSE(imported->canChooseAction(Action::reconcileAction())) << "nothing chosen among the existing ones";
    EXPECT_FALSE(imported->changeAction(Action::reconcileAction()));

    // The user widens the amounts to reach Rent (-45): a different total.
    existing->filtersBar()->setValues({});
    QCoreApplication::processEvents();
    ZVTransaction* rent = listedExisting(QStringLiteral("Rent"));
    ASSERT_NE(rent, nullptr) << existingNames().join(u',').toStdString();
    existing->setSelectedObjects({rent});
    EXPECT_TRUE(imported->canChooseAction(Action::reconcileAction()));
    EXPECT_FALSE(imported->changeAction(Action::reconcileAction()));
    // Two lines of -50 together against one transaction of -45, hence sum and amount.
    EXPECT_EQ(asked, QStringList{QStringLiteral("ReconcileDifferentSumAndAmount")});
    EXPECT_EQ(actionOf(pair[0]), before) << "refused: nothing changes";

    confirm = true;
    ASSERT_TRUE(imported->changeAction(Action::reconcileAction()));
    EXPECT_EQ(actionOf(pair[0]), Action::reconcileAction());
    EXPECT_EQ(actionOf(pair[1]), Action::reconcileAction());
    EXPECT_TRUE(existing->isMatched(rent));
    EXPECT_TRUE(existing->isMatchedWithSelection(rent));

    // Only one of the two lines changes, yet the whole match dissolves: the other line returns to
    // no action and Rent is free again.
    select({pair[0]});
    ASSERT_TRUE(imported->changeAction(Action::importAction()));
    EXPECT_EQ(actionOf(pair[0]), Action::importAction());
    EXPECT_EQ(actionOf(pair[1]), Action::noAction()) << "its match is gone";
    EXPECT_FALSE(existing->isMatched(rent));
    // Undecided are the other line of the pair and the -7 line of Savings, which this test never
    // touched.
    EXPECT_FALSE(session->finalizeDataProviders(session->dataProviders())) << "a line is still undecided";
}

// The pop-up of a row's badge: the row becomes the selection, every action but "no
// action", reconciling only with an existing selection; the action filter keeps its rows.
TEST_F(ZVImportReviewListsTest, TheChoicesPopUpAndTheActionFilters)
{
    QList<ZVTransaction*> fee = created({"-7"});
    // The pair is selected first to show that opening the choices for another row replaces the
    // selection.
    select(created({"-30", "-20"}));
    controller->showChoicesForTransaction(fee.first(), nullptr);
    EXPECT_EQ(imported->selectedTransactions(), fee);
    QStringList names;
    QList<bool> enabled;
    for (QToolButton* button : controller->choiceButtons()) {
        names << button->objectName();
        enabled << button->isEnabled();
    }
    EXPECT_EQ(names, (QStringList{Action::ignoreAction()->name(), Action::importAction()->name(), Action::reconcileAction()->name()}));
    // Reconcile is disabled because no existing transaction is selected for the fee line.
    EXPECT_EQ(enabled, (QList<bool>{true, true, false}));
    controller->choiceButtons().first()->click();
    EXPECT_EQ(actionOf(fee.first()), Action::ignoreAction());

    QBFiltersBar* bar = imported->filtersBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->filterNamed(Action::ignoreAction()->name()), nullptr);
    // The filters are named after their actions, and only the fee line has been set to ignore.
    bar->setValues({{Action::ignoreAction()->name(), true}});
    QCoreApplication::processEvents();
    EXPECT_EQ(imported->transactions(), fee);
    bar->setValues({});
    QCoreApplication::processEvents();
    EXPECT_EQ(imported->transactions().size(), 3);
}

// The account pop-up offers the copy's accounts, whose transactions the rows are.
TEST_F(ZVImportReviewListsTest, TheAccountFilterKeepsTheChosenAccountsLines)
{
    QBFiltersBar* bar = imported->filtersBar();
    QBFilter* account = bar->filterNamed(QStringLiteral("Account"));
    ASSERT_NE(account, nullptr);
    auto* popUp = qobject_cast<QBFiltersBarPopUpButton*>(account->widget());
    ASSERT_NE(popUp, nullptr);
    QStringList titles;
    for (const QAction* item : popUp->observerMenu()->actions())
        if (!item->isSeparator() && !item->text().isEmpty())
            titles << item->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Current")) && titles.contains(QStringLiteral("Savings"))) << titles.join(u',').toStdString();

    // The value is a list of account names, so several accounts can be chosen together, as in the
    // next step.
    bar->setValues({{QStringLiteral("Account"), QStringList{QStringLiteral("Savings")}}});
    QCoreApplication::processEvents();
    EXPECT_EQ(imported->transactions(), created({"-7"}));
    bar->setValues({{QStringLiteral("Account"), QStringList{QStringLiteral("Current"), QStringLiteral("Savings")}}});
    QCoreApplication::processEvents();
    EXPECT_EQ(imported->transactions().size(), 3);
}

// The existing list reads only the account's transactions near its window's dates. After
// random windows, date and amount edits, removals and additions it shows exactly what its
// filter passes among all of the account's transactions, with and without the filters bar.
TEST_F(ZVImportReviewListsTest, TheWindowShowsWhatTheFilterPassesAmongAllTheAccountsTransactions)
{
    // A fixed seed repeats the same sequence in each run with a given standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(7);
    // Returns 0 to count - 1; count must be at least 1.
    const auto pick = [&random](int count) { return int(std::uniform_int_distribution<int>(0, count - 1)(random)); };
    const char* const amounts[] = {"-5", "-10"};
    // The rows alternate between -5 and -10 and fall on the 60 days from 1 January to 1 March.
    // With so few amounts and days, windows often find something.
    for (int i = 0; i < 60; ++i)
        book(current, QStringLiteral("Row %1").arg(i), amounts[i % 2], day(2026, 1, 1).addDays(pick(60)));
    // A second copy, since the one from SetUp was made before these rows were booked.
    const std::unique_ptr<QBDatabaseManager> reviewed = QB::copyDatabaseManager(*manager);
    // Objects keep their IDs in the copy, which leads from the document's account to its
    // counterpart.
    auto* account = reviewed->objectWithID<ZVAccount>(current->ID());
    ASSERT_NE(account, nullptr);

    for (const bool withBar : {false, true}) {
        SCOPED_TRACE(withBar ? "with the filters bar" : "without a bar");
        // Hides the fixture's controller of the same name. The account is declared outside the
        // loop, so the second pass goes on with the transactions as the first one left them.
        ZVExistingTransactionsController controller;
        std::unique_ptr<ZVExistingTransactionsDataSource> alone;
        if (withBar)
            controller.view();
        else
            alone = std::make_unique<ZVExistingTransactionsDataSource>();
        ZVExistingTransactionsDataSource* list = withBar ? controller.existingDataSource() : alone.get();
        // Runs the list's present filter over every transaction of the account, whatever part of
        // them the list has read. A row the list failed to fetch, or kept too long, shows up as a
        // difference.
        const auto expected = [&] {
            QSet<ZVTransaction*> passing;
            for (ZVTransaction* transaction : account->transactions())
                if (list->observer()->filterPredicate().evaluate(transaction))
                    passing.insert(transaction);
            return passing;
        };
        const auto shown = [&] {
            const QList<ZVTransaction*> rows = list->transactions();
            return QSet<ZVTransaction*>(rows.cbegin(), rows.cend());
        };
        int roundsWithRows = 0;
        for (int round = 0; round < 80; ++round) {
            const QList<ZVTransaction*> all = account->transactions().values();
            ZVTransaction* some = all.at(pick(int(all.size())));
            // The first round must set a window, as the list has none before it. Later rounds
            // choose evenly among setting another, moving a date, changing an amount, removing and
            // adding.
            switch (round == 0 ? 0 : pick(5)) {
            case 0: {
                ZVExistingTransactionsDataSource::Window window;
                window.account = account;
                window.amount = decimal(QString::fromLatin1(amounts[pick(2)]));
                // The window is centered on a real row, but its amount is drawn separately, so it
                // may still match nothing.
                window.startDate = some->date().addDays(-3);
                window.endDate = some->date().addDays(3);
                // No imported lines are passed: the window is given directly instead of being
                // worked out from a selection.
                list->setSelectedImportedTransactions({}, window);
                break;
            }
            case 1: some->setDate(day(2026, 1, 1).addDays(pick(60)), false); break;
            case 2: some->setAmount(decimal(QString::fromLatin1(amounts[pick(2)])), false); break;
            // Removal stops at 20 rows, so that pick still has something to choose from.
            case 3: if (all.size() > 20) account->removeTransactions({some}); break;
            default: {
                auto* created = QBDatabaseObject::create<ZVTransaction>(reviewed.get());
                // Takes the date and amount of a row already in the account, so neither of them
                // sets the new one apart from it.
                created->setDate(some->date());
                created->setAmount(some->amount());
                account->addTransactions({created}); // no counterpart in the document: never listed
            }
            }
            // The list may need several turns of the event loop to catch up. Up to 20 are allowed,
            // and the loop ends as soon as both sets agree.
            for (int pass = 0; pass < 20 && shown() != expected(); ++pass)
                QCoreApplication::processEvents();
            ASSERT_EQ(shown(), expected()) << "round " << round;
            roundsWithRows += shown().isEmpty() ? 0 : 1;
        }
        // Two empty sets are equal too, so a list that never showed anything could pass the rounds
        // above; this asks for rows in more than 20 of the 80.
        EXPECT_GT(roundsWithRows, 20) << "the windows found rows";
        list->setSelectedImportedTransactions({}, std::nullopt);
    }
}

} // namespace
