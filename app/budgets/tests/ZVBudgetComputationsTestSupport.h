/*
 * Gives the budget computation tests a ready document and short helpers to fill it. SetUp builds
 * the shared currency, account and categories; a test then chains addBudget, addItem and book, and
 * looks at the outcome through periodOf, which makes periods on demand. Two user defaults are
 * reset before and after each test, because they live outside the document and would otherwise
 * reach the next test. Where a result depends on queued notifications, settle has to run before it
 * is checked.
 */
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBNotificationQueue.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

// A document with one currency, an account "Current", the categories Food
// and Food/Restaurant, and "now" fixed on 15 June 2026; budgets and
// transactions are added by the tests.
class ZVBudgetComputationsTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        setDefault(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey, QVariant());
        setDefault(ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey, QVariant());
        euro = addCurrency(QStringLiteral("EUR"));
        account = addAccount(QStringLiteral("Current"));
        account->setCurrency(euro);
        food = addCategory(QStringLiteral("Food"));
        restaurant = addCategory(QStringLiteral("Restaurant"), food);
    }
    void TearDown() override
    {
        setDefault(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey, QVariant());
        setDefault(ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey, QVariant());
        ZVModelTest::TearDown();
    }

    static void setDefault(const QString& key, const QVariant& value)
    {
        QBUserDefaults::standardUserDefaults()->setObject(value, key);
    }
    static QDateTime day(int year, int month, int dayOfMonth) { return QB::dateWithYear(year, month, dayOfMonth); }

    ZVBudget* addBudget(const QString& name, const QList<ZVAccount*>& watched)
    {
        auto* made = QBDatabaseObject::create<ZVBudget>(manager.get());
        made->setName(name);
        made->setCurrency(euro);
        ZVLibraryBudgets::of(library).addBudgets({made});
        ZVBudget::AccountSet accounts;
        for (ZVAccount* watchedAccount : watched)
            accounts.insert(watchedAccount);
        made->addAccounts(accounts);
        return made;
    }
    // A monthly item from 1 January 2026; the amount's sign makes it an
    // income (positive) or expense (negative) item.
    ZVBudgetItem* addItem(ZVBudget* into, ZVCategory* category, const QString& amount,
                          const QDateTime& start = QB::dateWithYear(2026, 1, 1))
    {
        auto* made = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
        made->setStartDate(start);
        // With false as the second argument an amount also reaches periods that have already
        // started; a new item has none yet, so here it only sets the item's own amount.
        made->setAmount(decimal(amount), false);
        made->setCategory(category);
        into->addItems({made});
        return made;
    }
    // Without `into` the row goes to "Current", and without a status it counts as created. The
    // split is returned so that a test can change the booking afterwards.
    ZVTransactionSplit* book(const QDateTime& date, const QString& amount, ZVCategory* category = nullptr,
                             ZVAccount* into = nullptr, const ZVTransactionStatus* status = nullptr)
    {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        (into ? into : account)->addTransactions({row});
        row->setDate(date);
        row->setStatus(status ? status : ZVTransactionStatus::createdStatus());
        auto* split = dynamic_cast<ZVTransactionSplit*>(row->addSplit());
        split->setAmount(decimal(amount));
        split->setCategory(category);
        return split;
    }
    static ZVBudgetItemPeriod* periodOf(ZVBudgetItem* item, const QDateTime& date)
    {
        // The flag makes the missing periods up to the date: for an item from 1 January, asking
        // for 15 June makes January to June and returns the sixth.
        return item->periodForDate(date, true);
    }

    // Turns the event loop until no notification waits any more.
    static void settle()
    {
        QElapsedTimer timer;
        timer.start();
        int quietPasses = 0;
        // One look at an empty queue is not enough, since handling an event can post another
        // notification. Three passes in a row must find nothing pending, and a pending one puts
        // the count back to zero. After five seconds the loop ends without failing the test.
        while (timer.elapsed() < 5000 && quietPasses < 3) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            quietPasses = QBNotificationQueue::defaultQueue().pendingCount() == 0 ? quietPasses + 1 : 0;
        }
    }

    // As a member the clock is fixed before SetUp runs, so the objects made there already see this
    // time.
    QBScopedClock clock{QDateTime(QDate(2026, 6, 15), QTime(10, 0), Qt::UTC)};
    ZVCurrency* euro = nullptr;
    ZVAccount* account = nullptr;
    ZVCategory* food = nullptr;
    ZVCategory* restaurant = nullptr;
};
