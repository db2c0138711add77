/*
 * Checks the generated household document in memory, as a file written by ZVHouseholdData::write,
 * and as the output of the command-line program in a child process. Whole documents are compared
 * as sorted text dumps, so they are equal when class, ID and stored values agree for each live
 * object, whatever order the objects come in. The two tests of what happens after an open pin the
 * clock and the planning horizon first, because the steps that follow a load depend on both. Those
 * steps are queued, so these tests run the posted events before they look at results.
 */
#include "ZVHouseholdData.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <thread>

#include "StoredFieldText.h"
#include "ZVModelTestSupport.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "foundation/QBClock.h"
#include "budgets/ZVBudgetItem.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "platform/QBNotificationQueue.h"
#include "platform/QBUserDefaults.h"
#include "reports/ZVReport.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "store/QBMainThreadHandOver.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// Every live stored object as its class, ID and stored values, sorted.
QStringList canonicalDump(const ZVDatabaseManager& manager)
{
    QStringList dump;
    for (const QBDatabaseObject* object : manager.allObjects()) {
        if (!object->isDeleted())
            dump.append(storedObjectDump(*object).join(QLatin1Char('\n')));
    }
    // Sorting takes the order of allObjects out of the comparison, so two dumps can be compared
    // entry by entry.
    std::sort(dump.begin(), dump.end());
    return dump;
}

// Empty when equal; else the first object that differs on either side.
QString firstDifference(const QStringList& expected, const QStringList& actual)
{
    // Runs to the end of the longer list. value(i) gives an empty string past the end, so with 3
    // and 4 entries the step i = 3 compares an empty string with the extra object and reports it.
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        const QString left = expected.value(i), right = actual.value(i);
        if (left != right)
            return QStringLiteral("object %1 of %2/%3:\n%4\n--- differs from ---\n%5")
                .arg(i).arg(expected.size()).arg(actual.size()).arg(left, right);
    }
    return {};
}

template <class T>
QList<T*> live(const ZVDatabaseManager& manager)
{
    return manager.objectsOfClass<T>();
}

// Offers three sources of a document: filled in memory, opened from a file, or written by the
// program. The two openers only record a failure and still return the pointer, so each test must
// assert it before use.
class ZVHouseholdDataTest : public ZVModelTest {
protected:
    // A fresh document filled in memory, not saved.
    std::unique_ptr<ZVDatabaseManager> filled(const QString& name, quint64 seed)
    {
        QBError error;
        auto made = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(folder.filePath(name)), nullptr,
                                                               false, false, &error);
        EXPECT_TRUE(made) << error.message().toStdString();
        // A failed open skips the filling and returns null to the test.
        if (made)
            ZVHouseholdData({seed, 1}).fill(*made);
        return made;
    }

    // Makes the same open call as filled, which also succeeds for a name that has no file yet. A
    // mistyped name therefore shows up as missing objects and not as a failed open.
    std::unique_ptr<ZVDatabaseManager> reopened(const QString& name)
    {
        QBError error;
        auto opened = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(folder.filePath(name)), nullptr,
                                                                 false, false, &error);
        EXPECT_TRUE(opened) << error.message().toStdString();
        return opened;
    }

    // Returns the exit code, or -1 when the program does not start, runs longer than two minutes
    // or crashes. The program's own codes are 0, 1 and 2, so -1 cannot be mistaken for one of
    // them.
    static int runProgram(const QStringList& arguments)
    {
        QProcess program;
        program.start(QStringLiteral(ZV_HOUSEHOLD_PROGRAM), arguments);
        if (!program.waitForFinished(120000))
            return -1;
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }
};

TEST_F(ZVHouseholdDataTest, OneSeedGivesTheSameObjectsAndAnotherSeedOthers)
{
    const auto first = filled(QStringLiteral("first.zdb"), 7);
    const auto again = filled(QStringLiteral("again.zdb"), 7);
    const auto other = filled(QStringLiteral("other.zdb"), 8);
    ASSERT_TRUE(first && again && other);
    // The first dump is the reference for both comparisons: the second document of seed 7 must
    // match it, and the one of seed 8 must not.
    const QStringList dump = canonicalDump(*first);
    EXPECT_EQ(firstDifference(dump, canonicalDump(*again)), QString());
    EXPECT_FALSE(firstDifference(dump, canonicalDump(*other)).isEmpty());
    // The IDs themselves follow the seed, not the machine's random source.
    QSet<QString> firstIDs, otherIDs;
    for (const QBDatabaseObject* object : first->allObjects())
        firstIDs.insert(object->ID());
    for (const QBDatabaseObject* object : other->allObjects())
        otherIDs.insert(object->ID());
    // This asks for more than differing dumps, which a single changed value would satisfy: not one
    // ID may occur in both documents.
    EXPECT_FALSE(firstIDs.intersects(otherIDs));
}

TEST_F(ZVHouseholdDataTest, TheDocumentHoldsWhatIsPromised)
{
    const auto made = filled(QStringLiteral("household.zdb"), 1);
    ASSERT_TRUE(made);
    const ZVDatabaseManager& document = *made;
    const ZVHouseholdData::Counts counts = ZVHouseholdData::countsForScale(1);

    // Keyed by type, so two accounts of one type would share an entry. The size check below
    // therefore also demands that each expected account has a type of its own.
    QMap<const ZVAccountType*, ZVAccount*> accounts;
    for (ZVAccount* account : live<ZVAccount>(document))
        accounts.insert(account->type(), account);
    ASSERT_EQ(accounts.size(), counts.accounts);
    // A missing account yields an empty code, which fails the comparison with a message instead of
    // dereferencing null.
    for (const ZVAccountType* type : {ZVAccountType::checkingAccount(), ZVAccountType::savingsAccount(),
                                      ZVAccountType::creditCardAccount()})
        EXPECT_EQ(accounts.value(type) ? accounts.value(type)->currency()->code() : QString(), "EUR");
    ZVAccount* investment = accounts.value(ZVAccountType::investmentAccount());
    ASSERT_TRUE(investment);
    EXPECT_EQ(investment->currency()->code(), "USD");

    int transactions = 0, splitRows = 0, transfers = 0;
    QMap<const ZVTransactionStatus*, int> statuses;
    QMap<const ZVInvestmentTransactionType*, int> trades;
    for (ZVTransaction* row : live<ZVTransaction>(document)) {
        ++transactions;
        ++statuses[row->status()];
        // Counts transactions that have more than one split, not the splits themselves.
        splitRows += row->splits().size() > 1 ? 1 : 0;
        // A transfer appears as two transactions, one on each side, whose first splits are linked
        // to each other. One transfer thus adds 2 to the count, which is why the total has to be
        // even below. Taking first() relies on every transaction having at least one split.
        transfers += row->splits().first()->linkedSplit() ? 1 : 0;
        EXPECT_GE(row->date(), ZVHouseholdData::firstDay());
        EXPECT_LE(row->date(), ZVHouseholdData::lastDay());
        // Only rows whose investment details name a security count as trades.
        if (const ZVInvestmentTransactionInfo* info = row->investmentTransactionInfo(); info && info->security())
            ++trades[info->type()];
    }
    EXPECT_EQ(transactions, counts.transactions);
    // These are lower bounds, so the mix of rows can shift with the generator as long as each kind
    // stays well represented.
    EXPECT_GT(splitRows, 100);
    EXPECT_GT(transfers, 100);
    EXPECT_EQ(transfers % 2, 0);
    for (const ZVTransactionStatus* status : {ZVTransactionStatus::lockedStatus(), ZVTransactionStatus::clearedStatus(),
                                              ZVTransactionStatus::createdStatus()})
        EXPECT_GT(statuses.value(status), 10) << status->name().toStdString();
    EXPECT_GT(trades.value(ZVInvestmentTransactionType::buyTransaction()), 0);
    EXPECT_GT(trades.value(ZVInvestmentTransactionType::sellTransaction()), 0);

    const QList<ZVBankStatement*> statements = live<ZVBankStatement>(document);
    ASSERT_EQ(statements.size(), counts.bankStatements);
    EXPECT_GT(statements.first()->transactions().size(), 10);
    EXPECT_TRUE(statements.first()->isValid());

    int subcategories = 0;
    // Counts only categories that have a parent; top-level ones add 0.
    for (ZVCategory* category : live<ZVCategory>(document))
        subcategories += category->parentCategory() ? 1 : 0;
    EXPECT_GE(subcategories, 14);

    const QList<ZVScheduledTransaction*> schedules = live<ZVScheduledTransaction>(document);
    EXPECT_EQ(schedules.size(), counts.schedules);
    for (const ZVScheduledTransaction* schedule : schedules)
        EXPECT_EQ(schedule->frequency(), QBDuration::durationWithMonths(1));

    const QList<ZVBudgetItem*> items = live<ZVBudgetItem>(document);
    EXPECT_EQ(items.size(), counts.budgetItems);
    // The item count alone would also fit a budget of expenses only, so at least one income item
    // is asked for.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const ZVBudgetItem* item) { return item->isIncome(); }));
    QSet<const ZVReportType*> reportTypes;
    for (const ZVReport* report : live<ZVReport>(document))
        reportTypes.insert(report->type());
    // Distinct types are counted here, not reports: a second report of the same type would not
    // raise the number.
    EXPECT_EQ(reportTypes.size(), counts.reports);

    const QList<ZVSecurity*> securities = live<ZVSecurity>(document);
    ASSERT_EQ(securities.size(), counts.securities);
    // Each security is checked on its own, so a surplus of quotes for one cannot hide a gap in
    // another.
    for (const ZVSecurity* security : securities)
        EXPECT_EQ(security->quotes().size(), counts.quotesPerSecurity);

    EXPECT_EQ(live<ZVCompany>(document).size(), counts.companies);
    EXPECT_EQ(live<QBZVClient>(document).size(), counts.clients);
    const QList<ZVInvoice*> invoices = live<ZVInvoice>(document);
    EXPECT_EQ(invoices.size(), counts.invoices);
    for (const ZVInvoice* invoice : invoices)
        EXPECT_FALSE(invoice->items().isEmpty());
    EXPECT_EQ(live<ZVInvoiceTemplate>(document).size(), 1);
}

// The program writes through the normal save path; opened again through the normal
// open path, its file holds what the same seed makes in memory.
TEST_F(ZVHouseholdDataTest, TheProgramsDocumentReopensWithTheSameObjects)
{
    const QString path = folder.filePath(QStringLiteral("written.zdb"));
    // The program runs in its own process, so the file is the only way its objects reach this
    // test. The scale is left at its default of 1.
    ASSERT_EQ(runProgram({QStringLiteral("--seed"), QStringLiteral("5"), path}), 0);
    const auto inMemory = filled(QStringLiteral("memory.zdb"), 5);
    const auto fromFile = reopened(QStringLiteral("written.zdb"));
    ASSERT_TRUE(inMemory && fromFile);
    // The dumps contain the IDs, so equality also shows that the seed yields the same IDs in two
    // separate processes.
    EXPECT_EQ(firstDifference(canonicalDump(*inMemory), canonicalDump(*fromFile)), QString());
}

// A document read on a worker (the program's open) brings its accounts' balances along;
// after the post-load steps (planned occurrences made, due ones booked) they are what
// an open on the main thread computes when first asked.
TEST_F(ZVHouseholdDataTest, AnOpenOnAWorkerBringsTheBalancesAMainThreadOpenComputes)
{
    // Two months after the last generated day, monthly schedules have occurrences that are due.
    // The horizon of three months set below reaches past this clock, so occurrences up to today
    // are within it.
    const QBScopedClock clock(ZVHouseholdData::lastDay().addMonths(2));
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setBool(true, ZVLibrary::ChangePlannedTransactionsStatusDefaultsKey);
    defaults->setObject(ZVHouseholdData::lastDay().addMonths(3), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    const QString onWorker = folder.filePath(QStringLiteral("worker.zdb"));
    const QString onMain = folder.filePath(QStringLiteral("main.zdb"));
    QBError error;
    ASSERT_TRUE(ZVHouseholdData::write(onWorker, {2, 1}, &error)) << error.message().toStdString();
    // Each open works on a file of its own, so neither can see what the other one does. The copy
    // keeps the IDs, by which the accounts are paired further down.
    ASSERT_TRUE(QFile::copy(onWorker, onMain));

    // Declared before the managers that receive their addresses. Locals are destroyed in reverse
    // order, so the documents outlive the managers.
    ZVTestDocument workerDocument, mainDocument;
    std::unique_ptr<ZVDatabaseManager> background;
    // Starts true and turns false at the first account without cached balances. It also stays true
    // when the open fails and the list is empty, so it means something only after background has
    // been asserted.
    bool cachedOnWorker = true;
    std::thread worker([&] {
        background = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(onWorker), &workerDocument,
                                                                false, false, &error);
        for (const ZVAbstractAccount* node : background ? background->library()->flatAccounts(false)
                                                        : QList<ZVAbstractAccount*>())
            cachedOnWorker = cachedOnWorker && node->hasCachedBalances();
    });
    // The lambda writes to this function's locals by reference. Joining first makes those writes
    // visible here without a lock, and the assertions stay on the main thread.
    worker.join();
    ASSERT_TRUE(background) << error.message().toStdString();
    EXPECT_TRUE(cachedOnWorker);
    // Comes after the join, when the worker can no longer touch the document, and before the main
    // thread runs its queued steps.
    QBMainThreadHandOver::handOver(background.get());
    auto foreground = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(onMain), &mainDocument, false,
                                                                 false, &error);
    ASSERT_TRUE(foreground) << error.message().toStdString();
    // Both post-load steps, queued to the main thread, then the booking of a document coming forward.
    QCoreApplication::sendPostedEvents();
    // Both documents get the same step in the same order, so a difference in the balances can come
    // only from where the document was opened.
    background->library()->updatePlannedTransactionsStatusIfNeeded();
    foreground->library()->updatePlannedTransactionsStatusIfNeeded();

    const QList<ZVAbstractAccount*> nodes = background->library()->flatAccounts(true);
    ASSERT_EQ(nodes.size(), foreground->library()->flatAccounts(true).size());
    int booked = 0;
    // Counts transactions dated after the generated range that are no longer planned, which are
    // the occurrences booked since the load. Without any, the balances could agree although the
    // booking had played no part.
    for (const ZVTransaction* transaction : live<ZVTransaction>(*foreground))
        booked += transaction->date() > ZVHouseholdData::lastDay()
                  && transaction->status() != ZVTransactionStatus::plannedStatus();
    EXPECT_GT(booked, 0) << "the due occurrences count in the balances";
    for (const ZVAbstractAccount* node : nodes) {
        // Accounts are paired by ID and not by position, so the order of the two lists does not
        // matter. Together with the equal sizes asserted above, this leaves no account unmatched.
        const auto* same = foreground->objectWithID<ZVAbstractAccount>(node->ID());
        ASSERT_TRUE(same) << node->name().toStdString();
        EXPECT_EQ(node->balance(), same->balance()) << node->name().toStdString();
        EXPECT_EQ(node->taxesBalance(), same->taxesBalance()) << node->name().toStdString();
        EXPECT_EQ(node->clearedBalance(), same->clearedBalance()) << node->name().toStdString();
    }
    defaults->setObject(QVariant(), ZVLibrary::ChangePlannedTransactionsStatusDefaultsKey);
    defaults->setObject(QVariant(), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
}

// A generated document is as its first open leaves it: the computations that run then
// (splits placed in their budget periods) store nothing, so it opens unedited.
TEST_F(ZVHouseholdDataTest, AGeneratedDocumentsFirstOpenChangesNothing)
{
    const QBScopedClock clock(ZVHouseholdData::lastDay());
    // A horizon as the program sets one; no planned occurrence is due by then.
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    const QVariant horizon = defaults->objectForKey(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    // The guard puts the old horizon back on every way out, including the early return of a failed
    // ASSERT, so later tests in this process do not inherit the changed one.
    const auto restore = qScopeGuard([&] { defaults->setObject(horizon, ZVLibrary::PlannedTransactionsMaxDateDefaultsKey); });
    defaults->setObject(ZVHouseholdData::lastDay(), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    const QString path = folder.filePath(QStringLiteral("generated.zdb"));
    QBError error;
    ASSERT_TRUE(ZVHouseholdData::write(path, {3, 1}, &error)) << error.message().toStdString();
    ZVTestDocument document;
    auto opened = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &document, false, false, &error);
    ASSERT_TRUE(opened) << error.message().toStdString();
    // The steps after a load are queued; the computations they ask for wait for an idle pass.
    QCoreApplication::sendPostedEvents();
    // The posted events have to run before this loop: they queue the computations, and with an
    // empty queue the loop would end at once. The limit of 100 passes makes a queue that keeps
    // refilling fail the next assertion instead of hanging the test.
    for (int pass = 0; pass < 100 && QBNotificationQueue::defaultQueue().pendingCount() > 0; ++pass)
        QCoreApplication::processEvents();
    ASSERT_EQ(QBNotificationQueue::defaultQueue().pendingCount(), 0);
    QStringList changed;
    for (const QBDatabaseChange& change : opened->computeChanges()) {
        // typeid on the dereferenced pointer gives the object's actual class, so a failure names
        // what changed and not just the base class.
        if (const QBDatabaseObject* object = change.object())
            changed.append(QString::fromUtf8(typeid(*object).name()) + QLatin1Char(' ') + object->ID());
    }
    qsizetype placed = 0;
    for (const ZVTransactionSplit* split : live<ZVTransactionSplit>(*opened))
        placed += split->budgetItemPeriod() != nullptr;
    // An empty list of changes would also result if the computation had never run. At least one
    // split placed in a budget period proves that it did.
    EXPECT_GT(placed, 0);
    // The message shows at most the first five changed objects, which keeps a broad failure
    // readable.
    EXPECT_EQ(changed.size(), 0) << changed.mid(0, 5).join(QLatin1Char('\n')).toStdString();
}

TEST_F(ZVHouseholdDataTest, TheProgramAnswersBadArgumentsWithItsUsage)
{
    // Besides help and an empty command line, the cases cover a value that is no number, a scale
    // below its minimum of 1, an unknown option and a second output name. All of them end in the
    // argument parser, before anything is written.
    const struct {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("--help")}, 0},
        {{}, 2},
        {{QStringLiteral("--seed"), QStringLiteral("x"), QStringLiteral("out.zdb")}, 2},
        {{QStringLiteral("--scale"), QStringLiteral("0"), QStringLiteral("out.zdb")}, 2},
        {{QStringLiteral("--colour"), QStringLiteral("out.zdb")}, 2},
        {{QStringLiteral("one.zdb"), QStringLiteral("two.zdb")}, 2},
    };
    for (const auto& test : cases) {
        // Adds the arguments to a failure message, since all cases share one EXPECT line.
        SCOPED_TRACE(test.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(runProgram(test.arguments), test.exitCode);
    }
    // The child process inherits this test's working directory, so a file written in spite of the
    // bad arguments would turn up under this relative name.
    EXPECT_FALSE(QFile::exists(QStringLiteral("out.zdb")));
}

} // namespace
