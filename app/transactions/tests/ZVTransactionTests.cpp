/*
 * Tests transactions and their splits in real documents: defaults, changes and their undo,
 * reopening, copies, imports, archives and the template lists. The fixture adds one account, and
 * its helpers give each transaction a first split and put it in that account. Tests that reopen
 * the document note IDs beforehand and look the objects up again, since the former pointers belong
 * to the closed document. Some write to the tables with SQL and reopen once more, so that the open
 * meets rows the setters would not have written. Undo tests rely on step() making one undoable
 * action of whatever runs inside it.
 */
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <limits>
#include <thread>

#include "StoredFieldText.h"
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "foundation/QBClock.h"
#include "foundation/QBFileLink.h"
#include "foundation/QBObjectSlab.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "rules/QBBooleanConditionTemplate.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVConditionTemplateSlots.h"
#include "transactions/ZVLTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class ZVTransactionTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        account = addAccount("Current");
    }

    // Makes a transaction with one split, so tests can use splits().first() without checking. With
    // neither owner nor manager it joins the fixture's account. With another manager and no owner
    // it joins no account, because the fixture's account belongs to a different document.
    ZVTransaction* addTransaction(const QString& name, ZVAbstractAccount* owner = nullptr,
                                  QBDatabaseManager* in = nullptr)
    {
        QBDatabaseManager* target = in ? in : manager.get();
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(target);
        transaction->setName(name);
        auto* split = QBDatabaseObject::create<ZVTransactionSplit>(target);
        transaction->addSplits({split});
        // An owner given by the caller wins; the fixture's account is the fallback for the
        // fixture's own document and for nothing else.
        if (owner || !in)
            (owner ? owner : account)->addTransactions({transaction});
        return transaction;
    }

    // The new split goes after those already there. A transaction from addTransaction() has a
    // first split without a comment, so the one named "second" in the tests really is second.
    ZVTransactionSplit* addSplit(ZVTransaction* transaction, const QString& comment)
    {
        auto* split = QBDatabaseObject::create<ZVTransactionSplit>(manager.get());
        split->setComment(comment);
        transaction->addSplits({split});
        return split;
    }

    // Tells how many times a text is counted in the set kept under this key of the open document;
    // a text the set does not hold gives 0.
    qsizetype completions(const QString& key, const QString& text)
    {
        return manager->completionsSet(key)->countForObject(text);
    }

    // Points into the document opened at set-up. A test that reopens and then goes on using the
    // account looks it up again first, as the old pointer does not follow.
    ZVAccount* account = nullptr;
};

TEST_F(ZVTransactionTest, ANewTransactionIsDatedTodayOrderedBySecondsSince2001AndCreated)
{
    // The clock is held still so that the expected date and index can be worked out. The date
    // drops the time of day, 15:09:26.535 becoming midnight UTC, while the index keeps it down to
    // the second.
    QBScopedClock clock(QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26, 535), Qt::UTC));
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
    EXPECT_EQ(transaction->date(), QDateTime(QDate(2026, 3, 14), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(transaction->index(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(QBClock::now()));
    EXPECT_EQ(transaction->name(), "New Transaction");
    EXPECT_TRUE(transaction->useSumOfSplits());
    EXPECT_EQ(transaction->status(), ZVTransactionStatus::createdStatus());
    EXPECT_EQ(transaction->occurrence(), -1);
    EXPECT_GT(transaction->modificationsCount(), 0);
    // A null status is not stored as null: the transaction reads as created again, so code that
    // reads a status here gets a constant to work with.
    transaction->setStatus(nullptr);
    EXPECT_EQ(transaction->status(), ZVTransactionStatus::createdStatus());
}

// Whole seconds since 1 January 2001 UTC, a part of a second before it counting as one.
TEST_F(ZVTransactionTest, ANewTransactionsOrderKeyCountsWholeSecondsFrom2001)
{
    // The key is rounded down, not towards zero. Half a second before 2001 gives -1; cutting off
    // the fraction would give 0 and tie it with the first second after the start. The last case is
    // 11323 days before 2001, and 11323 * 86400 = 978307200.
    const struct {
        QDateTime now;
        qint64 index;
    } cases[] = {
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC), 0},
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 999), Qt::UTC), 1},
        {QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59, 500), Qt::UTC), -1},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC), -978307200},
    };
    for (const auto& c : cases) {
        QBScopedClock clock(c.now);
        EXPECT_EQ(QBDatabaseObject::create<ZVTransaction>(manager.get())->index(), c.index)
            << c.now.toString(Qt::ISODateWithMs).toStdString();
    }
}

TEST_F(ZVTransactionTest, ANewTransactionIsNamedInTheStringsOfTheCurrentFolder)
{
    // The strings folder is a setting outside the document, so the test notes it now and puts it
    // back at the end; otherwise later tests would get their names from a temporary folder.
    const QString previous = QBApplicationStringsFolder();
    const QString shipped = QBDatabaseObject::create<ZVTransaction>(manager.get())->name();
    QTemporaryDir first;
    QTemporaryDir second;
    // Writes a table with the single key NewTransaction. The name is passed as UTF-8 bytes, which
    // is why the accented letter is spelled as two bytes for the file and as one character in the
    // expected text.
    const auto writeTable = [](const QTemporaryDir& folder, const QByteArray& name) {
        QFile file(folder.filePath(QStringLiteral("Localizable.strings")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\"NewTransaction\" = \"" + name + "\";\n");
    };
    writeTable(first, "Neue Buchung");
    writeTable(second, "Nouvelle op\xc3\xa9ration");
    // The order of the folders matters. The first comes twice in a row, so a remembered name may
    // be used; then the folder changes, goes back to the original and returns to the first. A name
    // remembered without its folder would fail at the third row.
    const struct {
        QString folder;
        QString name;
    } cases[] = {
        {first.path(), QStringLiteral("Neue Buchung")},
        {first.path(), QStringLiteral("Neue Buchung")},
        {second.path(), QStringLiteral("Nouvelle op\u00e9ration")},
        {previous, shipped},
        {first.path(), QStringLiteral("Neue Buchung")},
    };
    for (const auto& c : cases) {
        QBSetApplicationStringsFolder(c.folder);
        auto* created = QBDatabaseObject::create<ZVTransaction>(manager.get());
        EXPECT_EQ(created->name(), c.name) << c.folder.toStdString();
        // Clearing the name must fall back to the same default as creation does, and to the one of
        // the folder in force now.
        created->setName(QStringLiteral("Rent"));
        created->setName(QString());
        EXPECT_EQ(created->name(), c.name) << c.folder.toStdString();
    }
    QBSetApplicationStringsFolder(previous);
    EXPECT_EQ(QBDatabaseObject::create<ZVTransaction>(manager.get())->name(), shipped);
}

TEST_F(ZVTransactionTest, NamesDatesAndValueDates)
{
    QBScopedClock clock(QDateTime(QDate(2026, 5, 2), QTime(9, 0), Qt::UTC));
    ZVTransaction* transaction = addTransaction("Rent");
    // The undo stack is emptied first, so that canUndo() speaks only of the step that follows.
    // Setting the name it already has must record nothing.
    manager->undoManager()->removeAllActions();
    step([&] { transaction->setName("Rent"); });
    EXPECT_FALSE(manager->undoManager()->canUndo());
    transaction->setName(QString());
    EXPECT_EQ(transaction->name(), "New Transaction");

    const QDateTime first(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC);
    transaction->setDate(first);
    // No value date has been set yet, so it follows the date. It stays separate once it is set,
    // and setting an invalid one below makes it follow the date again.
    EXPECT_EQ(transaction->valueDate(), first);
    transaction->setDate(QDateTime());
    // An invalid date is replaced by today, taken from the held clock and cut to midnight, rather
    // than being stored.
    EXPECT_EQ(transaction->date(), QDateTime(QDate(2026, 5, 2), QTime(0, 0), Qt::UTC));
    transaction->setValueDate(first);
    EXPECT_EQ(transaction->valueDate(), first);
    transaction->setValueDate(QDateTime());
    EXPECT_EQ(transaction->valueDate(), transaction->date());

    const qint64 count = transaction->modificationsCount();
    manager->undoManager()->removeAllActions();
    // The index is the exception among these setters: the change counts as a modification, so it
    // will be saved, but it leaves nothing to undo.
    step([&] { transaction->setIndex(42); });
    EXPECT_FALSE(manager->undoManager()->canUndo());
    EXPECT_EQ(transaction->modificationsCount(), count + 1);
}

TEST_F(ZVTransactionTest, TypeDescriptionJoinsTypeAndNumber)
{
    ZVTransaction* transaction = addTransaction("Shop");
    struct Case {
        const char* type;
        const char* number;
        const char* expected;
    };
    // The brackets appear only when both parts are there. A number alone stands without them, and
    // two empty parts give an empty text, not "()".
    for (const Case& c : {Case{"Card", "12", "Card (12)"}, Case{"", "12", "12"}, Case{"Card", "", "Card"},
                          Case{"", "", ""}}) {
        transaction->setType(c.type);
        transaction->setNumber(c.number);
        EXPECT_EQ(transaction->typeDescription(), c.expected) << c.type << "/" << c.number;
    }
}

TEST_F(ZVTransactionTest, SavedTransactionsComeBackWithTheirSplitsInOrderAndNoPositionAsNone)
{
    ZVTransaction* located = addTransaction("Located");
    located->setLatitude(48.85);
    located->setLongitude(2.35);
    ZVTransaction* plain = addTransaction("Plain");
    addSplit(plain, "second");
    addSplit(plain, "third");
    plain->setRawAmount(decimal("-12.50"));
    plain->setHighlightColor(ZVAbstractTransaction::highlightColors().at(2));
    // IDs are noted before the reopen because every object of this document is replaced by a newly
    // loaded one.
    const QString locatedID = located->ID(), plainID = plain->ID();
    QStringList splitIDs;
    for (const ZVAbstractTransactionSplit* split : plain->splits())
        splitIDs.append(split->ID());
    saveAndReopen();

    auto* reloadedPlain = manager->objectWithID<ZVTransaction>(plainID);
    auto* reloadedLocated = manager->objectWithID<ZVTransaction>(locatedID);
    ASSERT_TRUE(reloadedPlain && reloadedLocated);
    auto* current = dynamic_cast<ZVAccount*>(library->accounts().first());
    EXPECT_EQ(current->transactions(), QSet<ZVTransaction*>({reloadedPlain, reloadedLocated}));
    EXPECT_EQ(reloadedPlain->account(), current);
    // A transaction that never had a position must come back with an invalid value. Reading it as
    // 0.0 would place it at a real point on the map.
    EXPECT_FALSE(reloadedPlain->latitude().isValid());
    EXPECT_FALSE(reloadedPlain->longitude().isValid());
    EXPECT_DOUBLE_EQ(reloadedLocated->latitude().toDouble(), 48.85);
    // Decimals do not keep trailing zeros, so -12.50 comes back as -12.5.
    EXPECT_EQ(reloadedPlain->rawAmount().toString(), "-12.5");
    EXPECT_EQ(reloadedPlain->highlightColor(), ZVAbstractTransaction::highlightColors().at(2));
    QStringList reloadedIDs;
    for (const ZVAbstractTransactionSplit* split : reloadedPlain->splits()) {
        reloadedIDs.append(split->ID());
        EXPECT_EQ(split->transaction(), reloadedPlain);
    }
    EXPECT_EQ(reloadedIDs, splitIDs);
    // Loading must not count as changing; otherwise each open would leave rows to be written
    // again.
    EXPECT_EQ(reloadedPlain->modificationsCount(), 0);
}

// Loaded and new rows alike take slab slots; a manager that ends its objects in slices
// and gives their storage back on another thread returns every slot, with the
// document's other objects from the global allocator beside them.
TEST_F(ZVTransactionTest, ADocumentEndedInSlicesGivesBackEveryTransactionAndSplitSlot)
{
    QBObjectSlab& transactions = QBObjectSlab::of<ZVTransaction>();
    QBObjectSlab& splits = QBObjectSlab::of<ZVTransactionSplit>();
    // The slabs are shared by all documents in the process, so the counts are compared with what
    // was live before, not with zero.
    const std::size_t transactionsBefore = transactions.liveSlots();
    const std::size_t splitsBefore = splits.liveSlots();
    for (int i = 0; i < 300; ++i)
        addSplit(addTransaction(QStringLiteral("Row %1").arg(i)), QStringLiteral("second"));
    // Each of the 300 transactions has two splits, the helper's and "second". With the one added
    // after the open, which has a single split, that makes 301 transactions and 601 splits. The
    // totals hold only if the document closed here has given its own slots back.
    saveAndReopen();
    account = dynamic_cast<ZVAccount*>(library->accounts().first());
    ZVTransaction* added = addTransaction("Added after the open");
    // A build may go without slabs. The factor is then 0 and the counts must not move at all, so
    // the same checks serve both builds.
    const std::size_t slabbed = QBObjectSlab::usesSlabs ? 1 : 0;
    EXPECT_EQ(QBObjectSlab::isSlot(added), QBObjectSlab::usesSlabs);
    EXPECT_EQ(transactions.liveSlots(), transactionsBefore + 301 * slabbed);
    EXPECT_EQ(splits.liveSlots(), splitsBefore + 601 * slabbed);

    constexpr std::chrono::nanoseconds tinyBudget{1};
    // The count starts at 1 because the call that finishes the work returns true and ends the loop
    // without being counted. A budget of one nanosecond runs out at once, which forces more than
    // one slice.
    int slices = 1;
    while (!manager->freeObjects(tinyBudget))
        ++slices;
    EXPECT_GT(slices, 1);
    // Ended, not yet given back.
    EXPECT_EQ(transactions.liveSlots(), transactionsBefore + 301 * slabbed);
    // The storage goes back on another thread than the one that took it. The join comes before the
    // counts are read, so they are final.
    std::thread([&] { manager->closeAndRemoveFile(); }).join();
    EXPECT_EQ(transactions.liveSlots(), transactionsBefore);
    EXPECT_EQ(splits.liveSlots(), splitsBefore);
    manager.reset();
}

// A split's links live beside it: held to a plain record through random
// changes and their undo, a reopen, reads from another thread, and new splits
// made in the slots of destroyed ones, which read none.
TEST_F(ZVTransactionTest, SplitLinksFollowTheirSplitThroughChangesReopensAndReusedSlots)
{
    // The seed is fixed, so a failing run can be repeated with the same changes.
    QRandomGenerator random(96);
    QList<ZVTransactionSplit*> splits;
    for (int i = 0; i < 120; ++i)
        splits.append(static_cast<ZVTransactionSplit*>(addTransaction(QStringLiteral("Row %1").arg(i))->splits().first()));
    QHash<QString, std::pair<QString, QString>> expected; // split ID -> (scheduled split, budget period)
    // Changes one of the three links of a split. The two IDs are references into the record, so
    // the assignment inside the call gives the same text to both the record and the split. One
    // text in four is empty, which clears a link. The third choice sets the slot, which is not
    // recorded: it is there to show that it leaves the two IDs alone.
    auto setAtRandom = [&](ZVTransactionSplit* split) {
        auto& [scheduled, period] = expected[split->ID()];
        const int which = random.bounded(3);
        const QString text = random.bounded(4) ? QStringLiteral("ID %1").arg(random.bounded(1000)) : QString();
        if (which == 0)
            split->setScheduledSplitID(scheduled = text);
        else if (which == 1)
            split->setBudgetItemPeriodID(period = text);
        else
            split->setBudgetItemPeriodSlot(random.bounded(5));
    };
    // Compares by ID, so the list may come in any order. value() gives a pair of empty texts for a
    // split that was never drawn and does not add to the record, which matters when the check runs
    // on another thread. The period IDs are made up, so no period object can be found for them.
    auto check = [&](const QList<ZVTransactionSplit*>& current) {
        for (ZVTransactionSplit* split : current) {
            const auto [scheduled, period] = expected.value(split->ID());
            ASSERT_EQ(split->scheduledSplitID(), scheduled) << split->ID().toStdString();
            ASSERT_EQ(split->budgetItemPeriodID(), period) << split->ID().toStdString();
            EXPECT_EQ(split->budgetItemPeriod(), nullptr);
        }
    };
    for (int round = 0; round < 400; ++round)
        setAtRandom(splits[random.bounded(int(splits.size()))]);
    check(splits);
    // Undoing the last change of one split's scheduled ID puts the record's value back too.
    ZVTransactionSplit* undone = splits.first();
    // This change is made outside the record, so only the undo can make the final check agree with
    // it again.
    const QString before = undone->scheduledSplitID();
    step([&] { undone->setScheduledSplitID(QStringLiteral("changed")); });
    EXPECT_EQ(undone->scheduledSplitID(), "changed");
    undo();
    EXPECT_EQ(undone->scheduledSplitID(), before);
    // Reads from a second thread must find the links too. The main thread waits, so reading and
    // changing never overlap here.
    std::thread([&] { check(splits); }).join();

    saveAndReopen();
    QList<ZVTransactionSplit*> loaded = manager->objectsOfClass<ZVTransactionSplit>();
    // The reopened document must hold exactly the 120 splits; without this, check() would pass on
    // a shorter list.
    ASSERT_EQ(loaded.size(), splits.size());
    check(loaded);
    for (int round = 0; round < 200; ++round)
        setAtRandom(loaded[random.bounded(int(loaded.size()))]);
    check(loaded);

    // Every split goes; new ones, in the same slots where there is a slab, start with no links.
    manager.reset();
    // The old manager is gone before the new document opens. Were both open at once, the new
    // splits could not land in the freed slots and the test would show nothing.
    manager = openDocument(QStringLiteral("fresh.zdb"));
    ASSERT_TRUE(manager);
    library = manager->library();
    account = addAccount("Fresh");
    for (int i = 0; i < 120; ++i) {
        auto* split = static_cast<ZVTransactionSplit*>(addTransaction(QStringLiteral("New %1").arg(i))->splits().first());
        ASSERT_TRUE(split->scheduledSplitID().isEmpty());
        ASSERT_TRUE(split->budgetItemPeriodID().isEmpty());
        // A split that was never given a slot reads -1, which keeps it apart from slot 0.
        ASSERT_EQ(split->budgetItemPeriodSlot(), -1);
        // Its first link starts a record of its own, nothing of the slot's former split.
        split->setBudgetItemPeriodSlot(7);
        ASSERT_TRUE(split->scheduledSplitID().isEmpty());
        ASSERT_TRUE(split->budgetItemPeriodID().isEmpty());
    }
}

// The split table is read in stored order; rows stored in another order than
// their transactions' (reversed, or one transaction's rows apart) still give
// each transaction its own splits in "index" order.
TEST_F(ZVTransactionTest, SplitRowsStoredInAnyOrderComeBackUnderTheirTransactionInIndexOrder)
{
    // Both statements renumber the rows without touching their "index". Rows 1, 2, 3 become 999,
    // 998, 997 with the first and are read backwards; with the second they become 1001, 2, 1003,
    // so row 2 is read before its neighbours.
    const QStringList reorderings {"UPDATE ZVTransactionSplit SET sqlID = 1000 - sqlID",
                                   "UPDATE ZVTransactionSplit SET sqlID = sqlID + 1000 * (sqlID % 2)"};
    for (const QString& reordering : reorderings) {
        SCOPED_TRACE(reordering.toStdString());
        QHash<QString, QStringList> expected; // transaction ID -> split IDs in order
        for (int t = 0; t < 4; ++t) {
            ZVTransaction* transaction = addTransaction(QStringLiteral("T%1").arg(t));
            addSplit(transaction, "second");
            addSplit(transaction, "third");
        }
        // The record is taken from the account, so the second round includes the first round's
        // transactions: four entries the first time and eight the second.
        for (ZVTransaction* transaction : account->transactions()) {
            for (const ZVAbstractTransactionSplit* split : transaction->splits())
                expected[transaction->ID()].append(split->ID());
        }
        // The first reopen puts the rows into the table, where the statement can reach them; the
        // second one reads them back in their new order.
        saveAndReopen();
        QBError message;
        ASSERT_TRUE(manager->executeStatements(reordering, &message)) << message.message().toStdString();
        saveAndReopen();
        account = dynamic_cast<ZVAccount*>(library->accounts().first());
        ASSERT_TRUE(account);
        qsizetype seen = 0;
        for (ZVTransaction* transaction : account->transactions()) {
            if (!expected.contains(transaction->ID()))
                continue;
            ++seen;
            QStringList IDs;
            for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
                IDs.append(split->ID());
                EXPECT_EQ(split->transaction(), transaction);
            }
            EXPECT_EQ(IDs, expected.value(transaction->ID()));
        }
        // Without this count, a transaction that had disappeared from the account would go
        // unnoticed by the loop.
        EXPECT_EQ(seen, expected.size());
    }
}

// The open fills the accounts' and categories' sets after each pass and hands
// split rows the transaction the pass found: the same sets and references as
// the documents' rows, over random documents whose rows interleave holders.
TEST_F(ZVTransactionTest, AnOpenGivesEveryHolderExactlyTheRowsThatNameIt)
{
    // Each round adds holders and rows to the document and checks all of it.
    QHash<QString, QSet<QString>> transactionsOf, splitsOf; // holder ID -> IDs
    QHash<QString, QStringList> splitIDs; // transaction ID -> split IDs in order
    qsizetype moreSplits = 0;
    // The document grows from round to round, and the records above grow with it, so each open is
    // checked against all rows made so far. Fixed seeds make the rounds repeatable.
    for (const quint32 seed : {1u, 7u, 2026u}) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        QList<ZVAbstractAccount*> accounts {account, addAccount("Savings"), addAccount("Card")};
        // The null entry makes one draw in five leave a split without a category, so the open also
        // meets rows that name no holder.
        QList<ZVCategory*> categories {nullptr};
        for (int i = 0; i < 4; ++i)
            categories.append(addCategory(QStringLiteral("Category %1 %2").arg(seed).arg(i)));
        for (int t = 0; t < 40; ++t) {
            // Drawing the owner anew for each transaction mixes the accounts' rows in the table,
            // so no account can be filled from one unbroken run.
            ZVAbstractAccount* owner = accounts.at(int(random.bounded(accounts.size())));
            ZVTransaction* transaction = addTransaction(QStringLiteral("T%1").arg(t), owner);
            // Adds 0, 1 or 2 further splits and counts them over all rounds. They are the only
            // splits with a comment, so the set for split comments must hold exactly this number
            // of "more".
            for (int s = int(random.bounded(3)); s > 0; --s, ++moreSplits)
                addSplit(transaction, "more");
            transactionsOf[owner->ID()].insert(transaction->ID());
            for (ZVAbstractTransactionSplit* split : transaction->splits()) {
                ZVCategory* category = categories.at(int(random.bounded(categories.size())));
                split->setCategory(category);
                if (category)
                    splitsOf[category->ID()].insert(split->ID());
                splitIDs[transaction->ID()].append(split->ID());
            }
        }
        // The account is found again by ID at the end of the round, because Savings and Card are
        // added anew in each round and share their names.
        const QString accountID = account->ID();
        saveAndReopen();
        const auto IDsOf = [](const auto& objects) {
            QSet<QString> IDs;
            for (const auto* object : objects)
                IDs.insert(object->ID());
            return IDs;
        };
        for (QBDatabaseObject* object : manager->allObjects()) {
            if (auto* node = dynamic_cast<ZVAccount*>(object)) {
                // Compared as sets of IDs, so both a missing row and a row given to the wrong
                // account fail.
                EXPECT_EQ(IDsOf(node->transactions()), transactionsOf.value(node->ID())) << node->name().toStdString();
                for (ZVTransaction* transaction : node->transactions()) {
                    EXPECT_EQ(transaction->account(), node);
                    QStringList IDs;
                    for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
                        IDs.append(split->ID());
                        EXPECT_EQ(split->transaction(), transaction);
                    }
                    EXPECT_EQ(IDs, splitIDs.value(transaction->ID()));
                }
            } else if (auto* category = dynamic_cast<ZVCategory*>(object)) {
                EXPECT_EQ(IDsOf(category->splits()), splitsOf.value(category->ID())) << category->name().toStdString();
                for (QBDatabaseObject* split : category->splits())
                    EXPECT_EQ(dynamic_cast<ZVAbstractTransactionSplit*>(split)->category(), category);
            }
        }
        // The texts read are counted once each, the names with their transactions.
        EXPECT_EQ(completions(ZVAbstractTransactionSplit::CommentCompletionsKey, "more"), moreSplits);
        const QList<QBRuntimeObject*> named
            = manager->completionsSet(ZVAbstractTransaction::NameCompletionsKey)->representedObjects("T0");
        EXPECT_EQ(named.size(), completions(ZVAbstractTransaction::NameCompletionsKey, "T0"));
        // Each round makes one transaction named T0, so there are 1, 2 and then 3 of them.
        EXPECT_EQ(named.size(), seed == 1u ? 1 : (seed == 7u ? 2 : 3));
        for (QBRuntimeObject* object : named)
            EXPECT_EQ(dynamic_cast<ZVTransaction*>(object)->name(), "T0");
        account = dynamic_cast<ZVAccount*>(manager->objectWithID(accountID));
        ASSERT_TRUE(account);
    }
}

// Texts read while opening are counted in one pass per set; the sets must hold
// what adding each loaded text on its own gives, names with their transactions
// in the order the rows were read.
TEST_F(ZVTransactionTest, CompletionsCountedWhileOpeningMatchTheLoadedTexts)
{
    // The pool holds an empty text, two texts that differ in case alone and one with an accent.
    // "Rent" and "rent" must be counted apart, and the empty one not at all.
    const QStringList pool {QString(), "Rent", "rent", "Bakery", "Café", "Fuel"};
    QRandomGenerator random(53);
    const auto pick = [&] { return pool.at(int(random.bounded(pool.size()))); };
    QList<ZVAbstractAccount*> accounts {account, addAccount("Savings")};
    for (int t = 0; t < 120; ++t) {
        ZVTransaction* transaction = addTransaction(pick(), accounts.at(int(random.bounded(2))));
        transaction->setComment(pick());
        transaction->setPayee(pick());
        transaction->setType(pick());
        for (ZVAbstractTransactionSplit* split : transaction->splits()) {
            split->setComment(pick());
            split->setProject(pick());
            split->setTaxesCategory(pick());
        }
        if (random.bounded(2))
            addSplit(transaction, pick());
    }
    saveAndReopen();

    // Each row fills one of the two functions and leaves the other empty; an empty function tests
    // as false, and that is how the loop below tells which kind of object to read.
    const struct {
        QString key;
        std::function<QString(const ZVAbstractTransaction&)> ofTransaction;
        std::function<QString(const ZVAbstractTransactionSplit&)> ofSplit;
    } cases[] = {
        {ZVAbstractTransaction::NameCompletionsKey, [](const auto& t) { return t.name(); }, {}},
        {ZVAbstractTransaction::CommentCompletionsKey, [](const auto& t) { return t.comment(); }, {}},
        {ZVAbstractTransaction::PayeeCompletionsKey, [](const auto& t) { return t.payee(); }, {}},
        {ZVAbstractTransaction::TypeCompletionsKey, [](const auto& t) { return t.type(); }, {}},
        {ZVAbstractTransactionSplit::CommentCompletionsKey, {}, [](const auto& s) { return s.comment(); }},
        {ZVAbstractTransactionSplit::ProjectCompletionsKey, {}, [](const auto& s) { return s.project(); }},
        {ZVAbstractTransactionSplit::TaxesCategoryCompletionsKey, {}, [](const auto& s) { return s.taxesCategory(); }},
    };
    // The expected order comes from sqlID, because allObjects() is not relied upon to follow the
    // table.
    QList<ZVTransaction*> inStoredOrder;
    for (QBDatabaseObject* object : manager->allObjects())
        if (auto* transaction = dynamic_cast<ZVTransaction*>(object))
            inStoredOrder.append(transaction);
    std::sort(inStoredOrder.begin(), inStoredOrder.end(),
              [](const ZVTransaction* a, const ZVTransaction* b) { return a->sqlID() < b->sqlID(); });
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.key.toStdString());
        // Counts the slow way: every loaded object is asked for its text and each text that is not
        // empty adds one.
        QHash<QString, qsizetype> expected;
        for (QBDatabaseObject* object : manager->allObjects()) {
            QString text;
            if (auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object); transaction && entry.ofTransaction)
                text = entry.ofTransaction(*transaction);
            else if (auto* split = dynamic_cast<ZVAbstractTransactionSplit*>(object); split && entry.ofSplit)
                text = entry.ofSplit(*split);
            if (!text.isEmpty())
                ++expected[text];
        }
        // The whole table is compared, not single counts, so a text left over without an object
        // behind it fails as well.
        EXPECT_EQ(manager->completionsSet(entry.key)->set(), expected);
    }
    QBCountedSet* names = manager->completionsSet(ZVAbstractTransaction::NameCompletionsKey);
    for (const QString& name : names->sortedObjects()) {
        QList<QBRuntimeObject*> expected;
        for (ZVTransaction* transaction : std::as_const(inStoredOrder))
            if (transaction->name() == name)
                expected.append(transaction);
        // These are lists, so the order of the transactions counts and not just which ones they
        // are.
        EXPECT_EQ(names->representedObjects(name), expected) << name.toStdString();
    }
}

// Each document counts the texts of its own transactions, also once the document whose
// sets were counted into last has gone and another is opened.
TEST_F(ZVTransactionTest, EachDocumentCountsTheTextsOfItsOwnTransactions)
{
    const QString key = ZVAbstractTransaction::NameCompletionsKey;
    addTransaction("Rent");
    auto other = openDocument(QStringLiteral("other.zdb"));
    ASSERT_TRUE(other);
    addTransaction("Rent", nullptr, other.get());
    addTransaction("Rent", nullptr, other.get());
    // One here and two there: a set found for one document and used for the other would give 3 on
    // one side.
    EXPECT_EQ(completions(key, "Rent"), 1);
    EXPECT_EQ(other->completionsSet(key)->countForObject("Rent"), 2);
    // This document was the last one counted into. It goes away first, then the fixture's document
    // is opened again, so anything remembered about its sets would now be out of date.
    other.reset();
    saveAndReopen();
    // The count is read after the open and the test looks at the increase alone, so it depends
    // only on where the new text is added.
    const qsizetype loaded = completions(key, "Rent");
    QBDatabaseObject::create<ZVTransaction>(manager.get())->setName("Rent");
    EXPECT_EQ(completions(key, "Rent"), loaded + 1);
}

// An imported transaction's four texts are counted in the document it joins: the sets found
// for one document are never those of another opened after it.
TEST_F(ZVTransactionTest, AnImportedTransactionsTextsAreCountedInTheDocumentItJoins)
{
    ZVTransaction* transaction = addTransaction("Rent");
    transaction->setComment("March");
    transaction->setPayee("Landlord");
    transaction->setType("Check");
    const struct {
        QString key;
        QString text;
    } cases[] = {
        {ZVAbstractTransaction::NameCompletionsKey, "Rent"},
        {ZVAbstractTransaction::CommentCompletionsKey, "March"},
        {ZVAbstractTransaction::PayeeCompletionsKey, "Landlord"},
        {ZVAbstractTransaction::TypeCompletionsKey, "Check"},
    };
    // The manager of the first round is destroyed before the second opens, so the second may even
    // be placed at the same address; its sets must still be found anew.
    for (const QString& name : {QStringLiteral("first.zdb"), QStringLiteral("second.zdb")}) {
        SCOPED_TRACE(name.toStdString());
        auto other = openDocument(name);
        ASSERT_TRUE(other);
        // The account goes first. A transaction whose account is missing in the target is deleted
        // at the end of the import, as another test shows.
        account->importInDatabaseManager(other.get());
        auto* imported = dynamic_cast<ZVTransaction*>(transaction->importInDatabaseManager(other.get()));
        ASSERT_TRUE(imported);
        for (const auto& entry : cases)
            EXPECT_EQ(other->completionsSet(entry.key)->countForObject(entry.text), 1) << entry.key.toStdString();
        // The set must name the imported transaction, not the one it was read from.
        EXPECT_EQ(other->completionsSet(ZVAbstractTransaction::NameCompletionsKey)->representedObjects("Rent"),
                  QList<QBRuntimeObject*>{imported});
    }
    // The import reads from the source document and must leave its counts at one.
    for (const auto& entry : cases)
        EXPECT_EQ(completions(entry.key, entry.text), 1) << entry.key.toStdString();
}

// Deferred texts are grouped by their storage, equal texts in other storage
// join the same group, and any other use of the set finds them added first.
TEST_F(ZVTransactionTest, DeferredCompletionsAreAddedBeforeTheSetIsUsed)
{
    ZVTransaction* first = addTransaction("First");
    ZVTransaction* second = addTransaction("Second");
    const QString key = ZVAbstractTransaction::PayeeCompletionsKey;
    const QString bakery = QStringLiteral("Bakery");
    // Fetched before anything is deferred. Reading through this pointer does not add what is
    // waiting, which is why the first count below is unchanged.
    QBCountedSet* set = manager->completionsSet(key);
    const qsizetype before = set->countForObject(bakery);
    {
        // The block ends the life of the collected texts on purpose: what is still waiting then is
        // added when it closes.
        ZVAbstractTransaction::CompletionsSets sets;
        sets.defer(manager.get(), key, bakery, first);
        sets.defer(manager.get(), key, QStringLiteral("Fuel"));
        // Building the text from pointer and length copies the characters, so it equals the other
        // one but does not share its storage.
        sets.defer(manager.get(), key, QString(bakery.constData(), bakery.size()), second); // other storage
        // Deferred without an object: it raises the count but adds nobody to the represented
        // objects. That is why the set shows three for Bakery but names two transactions.
        sets.defer(manager.get(), key, bakery);
        EXPECT_EQ(set->countForObject(bakery), before) << "deferred";
        // Asking for the set adds the waiting texts first and then returns the very set the
        // manager holds.
        ASSERT_EQ(sets.setFor(manager.get(), key), set);
        EXPECT_EQ(set->countForObject(bakery), before + 3);
        EXPECT_EQ(set->countForObject("Fuel"), 1);
        EXPECT_EQ(set->representedObjects(bakery), QList<QBRuntimeObject*>({first, second}));
        // Waits again after the earlier ones were added, so the block's end must add this one
        // alone: 1 + 1 = 2.
        sets.defer(manager.get(), key, QStringLiteral("Fuel"));
    }
    EXPECT_EQ(set->countForObject("Fuel"), 2) << "added when the sets go";
}

// Copies take their category as read: within a rows batch they join its set
// when the batch ends, unless they have moved on by then.
TEST_F(ZVTransactionTest, SplitsReadInARowsBatchJoinTheCategoryTheyEndIn)
{
    ZVCategory* food = addCategory("Food");
    ZVCategory* car = addCategory("Car");
    ZVCategory* rent = addCategory("Rent");
    ZVTransaction* transaction = addTransaction("Shop");
    addSplit(transaction, "second");
    addSplit(transaction, "third");
    transaction->splits()[0]->setCategory(food);
    transaction->splits()[1]->setCategory(food);
    transaction->splits()[2]->setCategory(car);
    std::unique_ptr<QBDatabaseManager> copy;
    ZVCategory *copiedFood = nullptr, *copiedCar = nullptr, *copiedRent = nullptr;
    QList<ZVAbstractTransactionSplit*> splits;
    {
        // The batch has to exist before the copy is made, since the copied splits are the rows it
        // gathers.
        ZVAbstractTransactionSplit::RowsBatch batch;
        copy = QB::copyDatabaseManager(*manager);
        copiedFood = copy->objectWithID<ZVCategory>(food->ID());
        copiedCar = copy->objectWithID<ZVCategory>(car->ID());
        copiedRent = copy->objectWithID<ZVCategory>(rent->ID());
        auto* copied = copy->objectWithID<ZVTransaction>(transaction->ID());
        ASSERT_TRUE(copiedFood && copiedCar && copiedRent && copied);
        splits = copied->splits();
        ASSERT_EQ(splits.size(), 3);
        // Both splits change category while their joining is still pending. The second was read
        // with Food and moves to Rent, the third was read with Car and ends with none.
        splits[1]->setCategory(copiedRent);
        splits[2]->setCategory(nullptr);
    }
    // Had the batch gone by the category read, Food would hold two splits and Car one. It goes by
    // the category each split has when the block closes.
    EXPECT_EQ(copiedFood->splits(), QSet<QBDatabaseObject*>({splits[0]}));
    EXPECT_EQ(copiedRent->splits(), QSet<QBDatabaseObject*>({splits[1]}));
    EXPECT_TRUE(copiedCar->splits().isEmpty());
    EXPECT_EQ(splits[0]->category(), copiedFood);
}

// Status texts are parsed once and remembered: every row still reads its own
// text, known or not (two rows per text, the second from the memory).
TEST_F(ZVTransactionTest, EachStoredStatusTextReadsAsItsStatusOnEveryRow)
{
    struct Case {
        const char* text;
        const ZVTransactionStatus* expected;
    };
    // A status counts only under its full ID: "ClearedStatus" without the class name reads as
    // created, like the unknown and the empty text. ComputedStatus is known and reads as planned.
    const Case cases[] {{"ZVTransactionStatus.ClearedStatus", ZVTransactionStatus::clearedStatus()},
                        {"ZVTransactionStatus.LockedStatus", ZVTransactionStatus::lockedStatus()},
                        {"ZVTransactionStatus.ComputedStatus", ZVTransactionStatus::plannedStatus()},
                        {"ZVTransactionStatus.ImportedStatus", ZVTransactionStatus::importedStatus()},
                        {"ClearedStatus", ZVTransactionStatus::createdStatus()},
                        {"ZVTransactionStatus.Bogus", ZVTransactionStatus::createdStatus()},
                        {"", ZVTransactionStatus::createdStatus()}};
    QList<QPair<QString, const ZVTransactionStatus*>> expected; // transaction ID, status
    QStringList updates;
    for (const Case& c : cases) {
        // The text also serves as the transaction's name, so a failure says which one was misread.
        for (int copy = 0; copy < 2; ++copy) {
            ZVTransaction* transaction = addTransaction(c.text);
            expected.append({transaction->ID(), c.expected});
            updates.append(QStringLiteral("UPDATE ZVTransaction SET status = '%1' WHERE ID = '%2'")
                               .arg(QLatin1String(c.text), transaction->ID()));
        }
    }
    // The transactions have to be in the table before the statements can change them. The
    // statements go through as one text and are read at the next open.
    saveAndReopen();
    QBError message;
    ASSERT_TRUE(manager->executeStatements(updates.join(u"; "), &message)) << message.message().toStdString();
    saveAndReopen();
    for (const auto& [ID, status] : expected) {
        auto* reloaded = manager->objectWithID<ZVTransaction>(ID);
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->status(), status) << reloaded->name().toStdString();
    }
}

// Four stored values are spoiled at once: a status that does not exist, links that cannot be
// decoded, a category ID without an object and an amount that is no number. Each falls back by
// itself, and the row still loads with its split.
TEST_F(ZVTransactionTest, BadRowsReadAsEmptyReferencesAndCreated)
{
    ZVTransaction* transaction = addTransaction("Odd");
    const QString ID = transaction->ID();
    saveAndReopen();
    QBError message;
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("UPDATE ZVTransaction SET status = 'ZVTransactionStatus.Bogus', links = x'00ff'; "
                       "UPDATE ZVTransactionSplit SET category = 'missing', amount = 'abc'"),
        &message))
        << message.message().toStdString();
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVTransaction>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->status(), ZVTransactionStatus::createdStatus());
    EXPECT_FALSE(reloaded->hasLinks());
    EXPECT_EQ(reloaded->linksDescription(), "");
    ASSERT_EQ(reloaded->splits().size(), 1);
    EXPECT_EQ(reloaded->splits().first()->category(), nullptr);
    // An amount that cannot be read is missing, not zero; a zero would pass for a real amount in a
    // sum.
    EXPECT_TRUE(reloaded->splits().first()->rawAmount().isNaN());

    // The links that do not decode are written back as they were.
    reloaded->setName("Touched");
    // The new name makes the row changed, so it is written again in full. Without it the old bytes
    // would simply have stayed in the table and the check would show nothing.
    saveAndReopen();
    EXPECT_EQ(manager->objectWithID<ZVTransaction>(ID)->linksData(), QByteArray::fromHex("00ff"));
}

TEST_F(ZVTransactionTest, LinksAreComparedOneByOneAndShownByName)
{
    ZVTransaction* transaction = addTransaction("Invoice");
    EXPECT_FALSE(transaction->hasLinks());
    QBFileLink first(QUrl::fromLocalFile("/tmp/invoice.pdf"));
    QBFileLink second(QUrl::fromLocalFile("/tmp/receipt.png"));
    transaction->setLinks({&first, &second});
    EXPECT_TRUE(transaction->hasLinks());
    // The description joins the file names without their folders, in the order of the list.
    EXPECT_EQ(transaction->linksDescription(), "invoice.pdf, receipt.png");
    const qint64 count = transaction->modificationsCount();
    QBFileLink same(QUrl::fromLocalFile("/tmp/invoice.pdf"));
    // A different object for the same file counts as the same link. Comparing pointers would take
    // this for a change and raise the count.
    transaction->setLinks({&same, &second});
    EXPECT_EQ(transaction->modificationsCount(), count);
}

TEST_F(ZVTransactionTest, LinksWrittenThroughTheirKeyAreOneUndoableChange)
{
    ZVTransaction* transaction = addTransaction("Invoice");
    QBFileLink invoice(QUrl::fromLocalFile("/tmp/invoice.pdf"));
    QBFileLink receipt(QUrl::fromLocalFile("/tmp/receipt.png"));
    step([&] { transaction->setLinks({&invoice}); });

    // As the links button writes: the current list followed by the new link.
    QVariantList list = transaction->valueForKey("links").toList();
    // Lists under a key carry wrapped objects, so the new link has to be wrapped as well before it
    // joins them.
    list.append(qbWrap(&receipt));
    step([&] { EXPECT_TRUE(transaction->setValueForKey(list, "links")); });
    EXPECT_EQ(transaction->linksDescription(), "invoice.pdf, receipt.png");
    // An invalid value stands for an empty list. It is a change like the others and has its own
    // place in the undo.
    step([&] { EXPECT_TRUE(transaction->setValueForKey(QVariant(), "links")); });
    EXPECT_FALSE(transaction->hasLinks()) << "none removes them all";

    undo();
    EXPECT_EQ(transaction->linksDescription(), "invoice.pdf, receipt.png");
    // Each undo takes back one whole list. The first brings back two links and the second leaves
    // the one that was there to begin with.
    undo();
    EXPECT_EQ(transaction->linksDescription(), "invoice.pdf");
    saveAndReopen();
    EXPECT_EQ(manager->objectsOfClass<ZVTransaction>().first()->linksDescription(), "invoice.pdf");
}

TEST_F(ZVTransactionTest, SettingTheAccountMovesTheTransactionBetweenTheSetsWithItsUndo)
{
    ZVAccount* savings = addAccount("Savings");
    ZVTransaction* transaction = nullptr;
    // Creation and amount share one step, so the single undo below takes back the move alone and
    // leaves the transaction with its -400.
    step([&] {
        transaction = addTransaction("Rent");
        transaction->setAmount(decimal("-400"));
    });
    step([&] { transaction->setAccount(savings); });
    EXPECT_FALSE(account->transactions().contains(transaction));
    EXPECT_TRUE(savings->transactions().contains(transaction));
    // The balances move with the transaction; a sum kept from before the move would still show
    // -400 in the first account.
    EXPECT_EQ(savings->balance(), decimal("-400"));
    EXPECT_EQ(account->balance(), decimal("0"));

    undo();
    EXPECT_EQ(transaction->account(), account);
    EXPECT_TRUE(account->transactions().contains(transaction));
    EXPECT_FALSE(savings->transactions().contains(transaction));
    EXPECT_EQ(account->balance(), decimal("-400"));
    redo();
    EXPECT_EQ(transaction->account(), savings);
    // The set is read through its iterators here, which shows that walking it after an undo and
    // redo gives the transaction once.
    EXPECT_EQ(QList<ZVTransaction*>(savings->transactions().cbegin(), savings->transactions().cend()),
              QList<ZVTransaction*>{transaction});
    EXPECT_TRUE(account->transactions().isEmpty());

    // The sets' own operations keep the same invariant.
    step([&] {
        savings->removeTransactions({transaction});
        account->addTransactions({transaction});
    });
    // The transaction follows the sets: leaving one and joining the other changes its account
    // without a call to setAccount().
    EXPECT_EQ(transaction->account(), account);
    EXPECT_FALSE(savings->transactions().contains(transaction));
    // The stored row must name the last account as well, not just the objects in memory.
    saveAndReopen();
    EXPECT_EQ(manager->objectsOfClass<ZVTransaction>().first()->account()->name(), "Current");
}

TEST_F(ZVTransactionTest, CompletionsFollowTheTextsDeletionAndItsUndo)
{
    ZVTransaction* transaction = addTransaction("Bakery");
    transaction->setPayee("Baker");
    ZVAbstractTransactionSplit* split = transaction->splits().first();
    split->setProject("House");
    split->setComment("Bread");
    transaction->setPayee("Miller");
    // Replacing a text takes the old one out of its set as it adds the new one. If the old one
    // stayed, the set would go on offering a payee that nothing uses.
    EXPECT_EQ(completions(ZVAbstractTransaction::PayeeCompletionsKey, "Baker"), 0);
    EXPECT_EQ(completions(ZVAbstractTransaction::PayeeCompletionsKey, "Miller"), 1);
    EXPECT_EQ(completions(ZVAbstractTransaction::NameCompletionsKey, "Bakery"), 1);

    // One deletion reaches the split too, so the texts of both leave their sets, and one undo must
    // bring back both with the counts they had.
    step([&] { transaction->deleteObject(); });
    EXPECT_TRUE(split->isDeleted());
    EXPECT_EQ(completions(ZVAbstractTransaction::NameCompletionsKey, "Bakery"), 0);
    EXPECT_EQ(completions(ZVAbstractTransaction::PayeeCompletionsKey, "Miller"), 0);
    EXPECT_EQ(completions(ZVAbstractTransactionSplit::ProjectCompletionsKey, "House"), 0);
    EXPECT_FALSE(account->transactions().contains(transaction));
    undo();
    EXPECT_EQ(completions(ZVAbstractTransaction::NameCompletionsKey, "Bakery"), 1);
    EXPECT_EQ(completions(ZVAbstractTransaction::PayeeCompletionsKey, "Miller"), 1);
    EXPECT_EQ(completions(ZVAbstractTransactionSplit::ProjectCompletionsKey, "House"), 1);
    EXPECT_EQ(completions(ZVAbstractTransactionSplit::CommentCompletionsKey, "Bread"), 1);
    EXPECT_TRUE(account->transactions().contains(transaction));
    // The undo revives the same split object in the same list and does not make a new one.
    EXPECT_EQ(transaction->splits(), QList<ZVAbstractTransactionSplit*>({split}));
}

TEST_F(ZVTransactionTest, ADeletedTransactionsSplitsRecordATombstoneExactlyWhenItDoes)
{
    for (const bool tombstone : {true, false}) {
        SCOPED_TRACE(tombstone);
        ZVTransaction* transaction = addTransaction("Bakery");
        ZVTransactionSplit* second = addSplit(transaction, "Bread");
        const QStringList IDs{transaction->ID(), transaction->splits().first()->ID(), second->ID()};
        // The argument decides whether the manager remembers the deleted IDs, and the transaction
        // passes it on to its splits. A split that recorded one on its own would differ from its
        // transaction, as the case with false shows.
        transaction->deleteObject(tombstone);
        EXPECT_TRUE(second->isDeleted());
        // Asked by ID, since this is the record the manager keeps and not the state of the object,
        // which is deleted in both cases.
        for (const QString& ID : IDs)
            EXPECT_EQ(manager->isObjectDeleted(ID), tombstone) << ID.toStdString();
    }
}

TEST_F(ZVTransactionTest, AccountSetOperationsKeepTheBackReferenceAndUndo)
{
    ZVAccount* savings = addAccount("Savings");
    ZVTransaction* transaction = addTransaction("Move");
    step([&] {
        account->removeTransactions({transaction});
        savings->addTransactions({transaction});
    });
    EXPECT_EQ(transaction->account(), savings);
    EXPECT_TRUE(account->transactions().isEmpty());
    undo();
    EXPECT_EQ(transaction->account(), account);
    EXPECT_TRUE(savings->transactions().isEmpty());
    // The transaction is still in the first account here and is not removed beforehand:
    // setTransactions() takes it over and changes its account.
    step([&] { savings->setTransactions({transaction}); });
    EXPECT_EQ(transaction->account(), savings);
}

TEST_F(ZVTransactionTest, AnAccountArchiveCarriesOnlyItsOwnTransactions)
{
    ZVTransaction* own = addTransaction("Own");
    ZVTransaction* planned = addTransaction("Planned");
    // A stand-in: budget periods are not stored yet.
    auto period = std::make_unique<ZVBudgetItemPeriod>();
    // Linking the transaction to a budget period is what makes it read-only and keeps it out of
    // synchronization. It is also the one left out of the archive below.
    planned->setBudgetItemPeriod(period.get());
    EXPECT_TRUE(planned->isReadOnly());
    EXPECT_FALSE(planned->shouldSynchronizeProperties());
    EXPECT_FALSE(planned->shouldCreateIfMissing());
    // These two values are set so that their absence can be seen: the decoded transaction is
    // created and has no external ID.
    own->setStatus(ZVTransactionStatus::clearedStatus());
    own->setExternalID("bank_1");

    QBError error;
    const QByteArray archive = manager->archivedDataWithRootObject(account, &error);
    ASSERT_FALSE(archive.isEmpty()) << error.message().toStdString();
    // Decoding accepts the classes it is told of. The account's own list does not serve for an
    // archive with transactions, so the transaction and split classes are added.
    QList<const QBClass*> classes = ZVAccount::archiveClasses();
    classes << &ZVTransaction::staticClass() << &ZVTransactionSplit::staticClass();
    // Decoded into the same document, the archive gives a new account beside the original, and the
    // decoded transaction must point to that one.
    auto* copy = dynamic_cast<ZVAccount*>(manager->unarchiveObjectWithData(archive, classes, &error));
    ASSERT_TRUE(copy) << error.message().toStdString();
    ASSERT_EQ(copy->transactions().size(), 1);
    ZVTransaction* decoded = *copy->transactions().begin();
    EXPECT_EQ(decoded->name(), "Own");
    EXPECT_EQ(decoded->account(), copy);
    EXPECT_EQ(decoded->status(), ZVTransactionStatus::createdStatus());
    EXPECT_TRUE(decoded->externalID().isEmpty());
    ASSERT_EQ(decoded->splits().size(), 1);
    EXPECT_EQ(decoded->splits().first()->transaction(), decoded);
}

TEST_F(ZVTransactionTest, DuplicateKeepsNewlyCreatedAndMakesNewSplits)
{
    ZVTransaction* transaction = addTransaction("Lunch");
    // The mark is set by hand because it is the value that must carry over to the duplicate, while
    // the ID must not.
    transaction->setNewlyCreated(true);
    auto* duplicate = dynamic_cast<ZVTransaction*>(transaction->duplicate());
    ASSERT_TRUE(duplicate);
    EXPECT_NE(duplicate->ID(), transaction->ID());
    EXPECT_TRUE(duplicate->isNewlyCreated());
    EXPECT_EQ(duplicate->name(), "Lunch");
    ASSERT_EQ(duplicate->splits().size(), 1);
    EXPECT_NE(duplicate->splits().first(), transaction->splits().first());
    // The duplicate's name is counted as well, which makes two.
    EXPECT_EQ(completions(ZVAbstractTransaction::NameCompletionsKey, "Lunch"), 2);
}

TEST_F(ZVTransactionTest, CopyReusesSplitsTheTargetHoldsAndImportNeedsTheAccount)
{
    ZVTransaction* transaction = addTransaction("Fuel");
    ZVAbstractTransactionSplit* split = transaction->splits().first();
    auto copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVTransaction>(transaction->ID());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->splits().size(), 1);
    // The split in the list must be the very object the copy holds under that ID. A second one
    // made for the list would leave the first without a transaction.
    EXPECT_EQ(copied->splits().first(), copy->objectWithID(split->ID()));
    EXPECT_EQ(copied->account(), copy->objectWithID(account->ID()));
    EXPECT_TRUE(dynamic_cast<ZVAbstractAccount*>(copy->objectWithID(account->ID()))->transactions().contains(copied));

    auto lonely = openDocument("lonely.zdb");
    // This document has no account for the transaction. The import still returns an object,
    // because the account could arrive later in the same pass.
    auto* orphan = dynamic_cast<ZVTransaction*>(transaction->importInDatabaseManager(lonely.get()));
    ASSERT_TRUE(orphan);
    // Ending the pass settles what is still waiting: the account never came, so the transaction is
    // deleted and its split goes with it.
    lonely->removeAllObjectRequests(); // the end of the import pass
    EXPECT_TRUE(orphan->isDeleted());
    EXPECT_TRUE(orphan->splits().isEmpty());

    auto other = openDocument("other.zdb");

    // Here the account is imported first, so the transaction finds it and stays.
    auto* target = dynamic_cast<ZVAccount*>(account->importInDatabaseManager(other.get()));
    ASSERT_TRUE(target);
    auto* imported = dynamic_cast<ZVTransaction*>(transaction->importInDatabaseManager(other.get()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->account(), target);
    ASSERT_EQ(imported->splits().size(), 1);
    EXPECT_EQ(imported->splits().first()->transaction(), imported);
}

TEST_F(ZVTransactionTest, ASplitImportedAloneLandsBetweenTheSameNeighbours)
{
    ZVTransaction* transaction = addTransaction("Groceries");
    addSplit(transaction, "last");
    auto other = openDocument("other.zdb");
    account->importInDatabaseManager(other.get());
    auto* target = dynamic_cast<ZVTransaction*>(transaction->importInDatabaseManager(other.get()));
    ASSERT_TRUE(target);
    ASSERT_EQ(target->splits().size(), 2);

    auto* middle = QBDatabaseObject::create<ZVTransactionSplit>(manager.get());
    // The split is placed between the two existing ones after they were imported, so the target
    // does not know of it yet.
    transaction->insertSplits({middle}, {1});
    auto* imported = dynamic_cast<ZVAbstractTransactionSplit*>(middle->importInDatabaseManager(other.get()));
    ASSERT_TRUE(imported);
    ASSERT_EQ(target->splits().size(), 3);
    EXPECT_EQ(target->splits().at(1), imported);
    // It lands at place 1 and pushes the last split from 1 to 2, just as in the source. Appending
    // it would have given index 2.
    EXPECT_EQ(imported->index(), 1);
    EXPECT_EQ(target->splits().at(2)->index(), 2);

    auto lonely = openDocument("lonely.zdb");
    // Without its transaction in the target, a split meets the same end as a transaction without
    // its account.
    auto* orphan = dynamic_cast<ZVAbstractTransactionSplit*>(middle->importInDatabaseManager(lonely.get()));
    ASSERT_TRUE(orphan);
    lonely->removeAllObjectRequests(); // the end of the import pass
    EXPECT_TRUE(orphan->isDeleted());
}

// Each inserted split lands at its index of the resulting list, taken in ascending index
// order whatever order they come in (past the end appends); every index follows its
// place, and the undo takes them all out again.
TEST_F(ZVTransactionTest, SplitsInsertedInAndOutOfIndexOrderLandAtTheirIndexes)
{
    // In the last row the indexes 5, 1 and 9 are taken as 1, 5, 9. First b goes to place 1, giving
    // first, b, last; then 5 and 9 lie past the end, so a and c are appended in that order. In the
    // second row b is meant for place 2 of the finished list, not of the old one.
    const struct {
        QList<const char*> inserted;
        QList<qsizetype> at;
        QStringList expected;
    } cases[] = {
        {{"a"}, {1}, {"first", "a", "last"}},
        {{"a", "b"}, {0, 2}, {"a", "first", "b", "last"}},
        {{"a", "b"}, {2, 0}, {"b", "first", "a", "last"}},
        {{"a", "b", "c"}, {5, 1, 9}, {"first", "b", "last", "a", "c"}},
    };
    for (const auto& c : cases) {
        ZVTransaction* transaction = addTransaction("Market");
        transaction->splits().first()->setComment("first");
        addSplit(transaction, "last");
        QList<ZVAbstractTransactionSplit*> splits;
        for (const char* comment : c.inserted) {
            auto* split = QBDatabaseObject::create<ZVTransactionSplit>(manager.get());
            split->setComment(comment);
            splits.append(split);
        }
        // The lists run side by side: the split at a place goes to the index at the same place of
        // the other list.
        step([&] { transaction->insertSplits(splits, c.at); });
        QStringList comments;
        for (ZVAbstractTransactionSplit* split : transaction->splits()) {
            comments.append(split->comment());
            // The comment was appended just before, so the size less one is the place of this
            // split.
            EXPECT_EQ(split->index(), comments.size() - 1) << split->comment().toStdString();
            EXPECT_EQ(split->transaction(), transaction);
        }
        EXPECT_EQ(comments, c.expected);
        undo();
        comments.clear();
        for (ZVAbstractTransactionSplit* split : transaction->splits())
            comments.append(split->comment());
        // The undo has to restore the order as well as remove the new splits, so the comments are
        // compared as a list.
        EXPECT_EQ(comments, QStringList({"first", "last"})) << c.expected.join(' ').toStdString();
    }
}

// A transaction without splits makes its first one when given an amount, as every imported
// line does; the next split is appended after it, and the undo takes each out again.
TEST_F(ZVTransactionTest, AnAmountMakesTheFirstSplitAndTheUndoTakesItOut)
{
    // Made without the helper, which would have given it a split already.
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
    account->addTransactions({transaction});
    ASSERT_TRUE(transaction->splits().isEmpty());
    step([&] { transaction->setAmount(decimal("-12.5")); });
    // The amount needs a split to hold it, so setting it makes one; the amount then reads back
    // through the transaction.
    ASSERT_EQ(transaction->splits().size(), 1);
    ZVAbstractTransactionSplit* first = transaction->splits().first();
    EXPECT_EQ(first->transaction(), transaction);
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(transaction->amount(), decimal("-12.5"));
    step([&] { transaction->addSplit(); });
    ASSERT_EQ(transaction->splits().size(), 2);
    EXPECT_EQ(transaction->splits().at(1)->index(), 1);
    EXPECT_EQ(transaction->splits().at(1)->transaction(), transaction);
    // The first undo removes the appended split and keeps the original object. The second takes
    // out the split made by the amount, which then belongs to no transaction.
    undo();
    EXPECT_EQ(transaction->splits(), QList<ZVAbstractTransactionSplit*>({first}));
    undo();
    EXPECT_TRUE(transaction->splits().isEmpty());
    EXPECT_EQ(first->transaction(), nullptr);
}

TEST_F(ZVTransactionTest, SplitsKeepTheCategorySetsAndTitles)
{
    ZVCategory* food = addCategory("Food");
    ZVTransaction* transaction = addTransaction("Market");
    ZVAbstractTransactionSplit* split = transaction->splits().first();
    split->setRawAmount(decimal("-4.20"));
    step([&] { split->setCategory(food); });
    EXPECT_TRUE(food->splits().contains(split));
    // The title is the category's name, a bar and the amount. Only part of the amount's text is
    // checked, because the rest depends on formatting.
    EXPECT_TRUE(split->title().startsWith("Food | ")) << split->title().toStdString();
    EXPECT_TRUE(split->title().contains("4.20")) << split->title().toStdString();
    undo();
    EXPECT_FALSE(food->splits().contains(split));
    // Without a category the bar goes too, so the title does not begin with an empty name.
    EXPECT_FALSE(split->title().contains("|"));

    split->setCategory(food);
    const QString ID = split->ID();
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVAbstractTransactionSplit>(ID);
    ASSERT_TRUE(reloaded && reloaded->category());
    // A set is not stored with the category; the open fills it again from the splits that name it.
    EXPECT_TRUE(reloaded->category()->splits().contains(reloaded));
}

TEST_F(ZVTransactionTest, SplitChangesAnnounceSplitsDataOnTheTransaction)
{
    ZVTransaction* transaction = addTransaction("Watched");
    int announced = 0;
    // The observer sits on the transaction while the change is made on a split, so the split has
    // to pass its changes on.
    QBObservation observation = transaction->observe(
        "splitsData", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++announced; });
    transaction->splits().first()->setRefund(true);
    // At least one is asked for, so a change that is announced more than once passes as well.
    EXPECT_GE(announced, 1);
}

TEST_F(ZVTransactionTest, LightRecordsTakeOnlyFreeUUIDs)
{
    ZVCategory* food = addCategory("Food");
    ZVTransaction* transaction = addTransaction("Noted");
    ZVTransaction* other = addTransaction("Other");
    ZVLTransaction record;
    record.setName("Coffee");
    record.setAmount(decimal("-2.40"));
    record.setCategoryID(food->ID());
    record.setLatitude(45.0);

    const QString kept = transaction->ID();
    // The ID in a record is taken only if it is a UUID that no object has. The three texts here
    // are an ID in use, a text that is no UUID and an empty one; each leaves the transaction with
    // the ID it had.
    for (const QString& refused : {other->ID(), QStringLiteral("'; DROP TABLE ZVTransaction; --"), QString()}) {
        record.setID(refused);
        transaction->copyValuesFromLightRepresentation(record);
        EXPECT_EQ(transaction->ID(), kept) << refused.toStdString();
    }
    // Written without braces and in capitals, then compared as text, so the ID must be kept
    // exactly as it was given.
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    record.setID(fresh);
    transaction->copyValuesFromLightRepresentation(record);
    EXPECT_EQ(transaction->ID(), fresh);
    EXPECT_EQ(transaction->name(), "Coffee");
    EXPECT_EQ(transaction->amount().toString(), "-2.4");
    // The record names its category by ID, and the transaction hands it to its first split as an
    // object of this document.
    EXPECT_EQ(transaction->splits().first()->category(), food);

    // The way back: the record is built from the transaction, and the category is again given as
    // an ID, now with its colour.
    std::unique_ptr<ZVLTransaction> light = transaction->lightRepresentation();
    EXPECT_EQ(light->ID(), fresh);
    EXPECT_EQ(light->categoryID(), food->ID());
    EXPECT_EQ(light->categoryColor(), food->color());
    EXPECT_EQ(light->currency().code(), "EUR");
    EXPECT_DOUBLE_EQ(light->latitude().toDouble(), 45.0);
}

// The stored values of the transaction and its splits, without the
// modification date (which every change and undo stamps).
QStringList valuesOf(const ZVTransaction* transaction)
{
    QStringList values;
    // Adds the lines of one object. The transaction comes first and its splits follow in list
    // order, so two equal results also mean the same splits in the same order.
    const auto add = [&values](const QBDatabaseObject& object) {
        for (const QString& line : storedObjectDump(object)) {
            if (!line.startsWith(QStringLiteral("lastModificationDate=")))
                values.append(line);
        }
    };
    add(*transaction);
    for (const ZVAbstractTransactionSplit* split : transaction->splits())
        add(*split);
    return values;
}

// A copy stores the plain columns of a transaction and of its splits as they are while
// neither holds a field most rows leave empty, and through the setters otherwise: each copy
// reads back as its original either way, with nothing to commit.
TEST_F(ZVTransactionTest, ACopyReadsBackThePlainColumnsWithAndWithoutRareFields)
{
    using Set = std::function<void(ZVTransaction*, ZVAbstractTransactionSplit*)>;
    // Sets the columns that can be copied directly. The index is set in here too although it
    // cannot be undone, which does not matter as this test never undoes.
    const Set plain = [](ZVTransaction* t, ZVAbstractTransactionSplit* s) {
        t->setDate(QDateTime(QDate(2025, 11, 3), QTime(12, 0), Qt::UTC));
        t->setIndex(42);
        t->setComment(QStringLiteral("Receipt"));
        t->setPayee(QStringLiteral("Baker"));
        t->setType(QStringLiteral("Card"));
        t->setNumber(QStringLiteral("1042"));
        t->setStatus(ZVTransactionStatus::clearedStatus());
        s->setComment(QStringLiteral("Bread"));
        s->setRawAmount(QBDecimal::fromString(u"-3.2"));
        s->setRefund(true);
        s->setIgnoredInReports(true);
        s->setUsesAccountOwners(false);
    };
    // Builds a case from the plain values and one more. The extra function is captured by value,
    // because it is a parameter and is gone when the case runs; the plain one lives as long as the
    // test.
    const auto plainAnd = [&plain](Set more) {
        return [&plain, more](ZVTransaction* t, ZVAbstractTransactionSplit* s) {
            plain(t, s);
            more(t, s);
        };
    };
    // The first case takes the direct way. The others put one less common value on the transaction
    // or on its split, so that a field forgotten when choosing the way shows up under its own
    // name.
    const QList<std::pair<const char*, Set>> cases{
        {"plain columns", plain},
        {"an empty name", [](ZVTransaction* t, auto*) { t->setName(QString()); }},
        {"proportional", plainAnd([](ZVTransaction* t, auto*) { t->setUseSumOfSplits(false); })},
        {"a value date", plainAnd([](ZVTransaction* t, auto*) { t->setValueDate(t->date().addDays(2)); })},
        {"an external ID", plainAnd([](ZVTransaction* t, auto*) { t->setExternalID(QStringLiteral("OFX_7")); })},
        {"a split project", plainAnd([](auto*, ZVAbstractTransactionSplit* s) { s->setProject(QStringLiteral("Roof")); })},
        {"a split taxes rate",
         plainAnd([](auto*, ZVAbstractTransactionSplit* s) { s->setRawTaxesRate(QBDecimal::fromString(u"0.2")); })},
    };
    QList<ZVTransaction*> transactions;
    for (const auto& [name, set] : cases) {
        ZVTransaction* transaction = addTransaction(QString::fromLatin1(name));
        step([&] { set(transaction, transaction->splits().first()); });
        transactions.append(transaction);
    }
    // One copy serves all cases, so rows of both kinds follow one another in a single run.
    auto copy = QB::copyDatabaseManager(*manager);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const auto* copied = copy->objectWithID<ZVTransaction>(transactions[i]->ID());
        ASSERT_TRUE(copied) << cases[i].first;
        EXPECT_EQ(valuesOf(copied), valuesOf(transactions[i])) << cases[i].first;
        // A copy that counted as changed would be written again at the next save, though it
        // already equals its original.
        EXPECT_FALSE(copied->hasChangesToCommit()) << cases[i].first;
        ASSERT_EQ(copied->splits().size(), 1) << cases[i].first;
        EXPECT_FALSE(copied->splits().first()->hasChangesToCommit()) << cases[i].first;
    }
}

// Fields that most rows leave empty are kept apart from the row until one is
// set; each must still set, undo, redo, copy and reopen as any field does.
TEST_F(ZVTransactionTest, FieldsMostRowsLeaveEmptySetUndoCopyAndReopen)
{
    using Set = std::function<void(ZVTransaction*, ZVAbstractTransactionSplit*)>;
    struct Case {
        const char* field;
        Set set;
        // A ratio counts, and undoes, only in a proportional transaction.
        bool proportional = false;
    };
    // Declared before the cases because one of them keeps a reference to it.
    const QBFileLink link(QUrl::fromLocalFile(QStringLiteral("/tmp/receipt.pdf")));
    // The cases named zero matter most: a zero that was set must differ from a field that was
    // never set, and both must survive being stored. Each case changes a single field, so a
    // failure names it.
    const QList<Case> cases{
        {"amount", [](ZVTransaction* t, auto*) { t->setRawAmount(QBDecimal::fromString(u"-12.5")); }},
        {"zero amount", [](ZVTransaction* t, auto*) { t->setRawAmount(QBDecimal()); }},
        {"amount without taxes", [](ZVTransaction* t, auto*) { t->setRawAmountWithoutTaxes(QBDecimal::fromString(u"-10")); }},
        {"taxes rate", [](ZVTransaction* t, auto*) { t->setRawTaxesRate(QBDecimal::fromString(u"0.25")); }},
        {"links", [&link](ZVTransaction* t, auto*) { t->setLinks({&link}); }},
        {"links that do not decode", [](ZVTransaction* t, auto*) { t->setLinksData(QByteArray("not an archive")); }},
        {"highlight colour", [](ZVTransaction* t, auto*) { t->setHighlightColor(ZVAbstractTransaction::highlightColors().at(4)); }},
        {"latitude", [](ZVTransaction* t, auto*) { t->setLatitude(-33.9); }},
        {"longitude", [](ZVTransaction* t, auto*) { t->setLongitude(151.2); }},
        {"investment information ID", [](ZVTransaction* t, auto*) { t->setInvestmentTransactionInfoID(QStringLiteral("INFO-1")); }},
        {"split amount without taxes", [](auto*, ZVAbstractTransactionSplit* s) { s->setRawAmountWithoutTaxes(QBDecimal::fromString(u"8")); }},
        {"zero split amount without taxes", [](auto*, ZVAbstractTransactionSplit* s) { s->setRawAmountWithoutTaxes(QBDecimal()); }},
        {"split taxes rate", [](auto*, ZVAbstractTransactionSplit* s) { s->setRawTaxesRate(QBDecimal::fromString(u"0.055")); }},
        {"split ratio", [](auto*, ZVAbstractTransactionSplit* s) { s->setRawRatio(QBDecimal::fromString(u"0.5")); }, true},
        {"split taxes category", [](auto*, ZVAbstractTransactionSplit* s) { s->setTaxesCategory(QStringLiteral("VAT")); }},
        {"split project", [](auto*, ZVAbstractTransactionSplit* s) { s->setProject(QStringLiteral("Roof")); }},
        {"value date", [](ZVTransaction* t, auto*) { t->setValueDate(t->date().addDays(3)); }},
        {"occurrence", [](ZVTransaction* t, auto*) { t->setOccurrence(4); }},
        {"external ID", [](ZVTransaction* t, auto*) { t->setExternalID(QStringLiteral("OFX_1042")); }},
        {"split refund", [](auto*, ZVAbstractTransactionSplit* s) { s->setRefund(true); }},
        {"split ignored in budgets", [](auto*, ZVAbstractTransactionSplit* s) { s->setIgnoredInBudgets(true); }},
        {"split ignored in reports", [](auto*, ZVAbstractTransactionSplit* s) { s->setIgnoredInReports(true); }},
        {"split ignored in average balance", [](auto*, ZVAbstractTransactionSplit* s) { s->setIgnoredInAverageBalance(true); }},
    };
    std::vector<std::pair<QString, QStringList>> expected;
    for (const Case& c : cases) {
        ZVTransaction* transaction = addTransaction(QString::fromLatin1(c.field));
        // This goes into a step of its own and before the first dump, so undoing the case does not
        // take it back.
        if (c.proportional)
            step([&] { transaction->setUseSumOfSplits(false); });
        const QStringList before = valuesOf(transaction);
        step([&] { c.set(transaction, transaction->splits().first()); });
        const QStringList after = valuesOf(transaction);
        // If the setter had no effect, the undo and redo checks below would pass without showing
        // anything, so the change itself is checked first.
        EXPECT_NE(after, before) << c.field;
        undo();
        EXPECT_EQ(valuesOf(transaction), before) << c.field;
        redo();
        EXPECT_EQ(valuesOf(transaction), after) << c.field;
        // The copy is made after the redo, so it reads a field that was set, emptied and set
        // again.
        auto copy = QB::copyDatabaseManager(*manager);
        const auto* copied = copy->objectWithID<ZVTransaction>(transaction->ID());
        ASSERT_TRUE(copied) << c.field;
        EXPECT_EQ(valuesOf(copied), after) << c.field;
        // Kept by ID together with the expected lines, because the reopen replaces the objects.
        // One reopen at the end then serves all cases.
        expected.emplace_back(transaction->ID(), after);
    }
    saveAndReopen();
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto* reloaded = manager->objectWithID<ZVTransaction>(expected[i].first);
        ASSERT_TRUE(reloaded) << cases[qsizetype(i)].field;
        EXPECT_EQ(valuesOf(reloaded), expected[i].second) << cases[qsizetype(i)].field;
    }
}

// A split keeps 16 bits of its index; any other index reads back as it was
// set, through a save and reopen, and the splits keep their order.
TEST_F(ZVTransactionTest, SplitIndexesBeyondThirtyTwoBitsReadBackAsSet)
{
    constexpr qint64 low = std::numeric_limits<qint32>::min();
    constexpr qint64 high = std::numeric_limits<qint32>::max();
    constexpr qint64 low16 = std::numeric_limits<qint16>::min();
    constexpr qint64 high16 = std::numeric_limits<qint16>::max();
    // The values lie on both sides of each limit of 16 and 32 bits: 32767 and 32768, for example,
    // are the last index that fits in 16 bits and the first that does not. They rise from first to
    // last, so sorting by index at the open gives the order in which the splits were made.
    const QList<qint64> indexes{low - 5'000'000'000, low, low + 1, low16 - 1, low16, low16 + 1, -1, 0,
                                high16, high16 + 1, high, high + 1, 5'000'000'000};
    ZVTransaction* transaction = addTransaction(QStringLiteral("wide"));
    // The transaction begins with one split; twelve more make one for each of the thirteen
    // indexes.
    while (transaction->splits().size() < indexes.size())
        addSplit(transaction, QStringLiteral("split %1").arg(transaction->splits().size()));
    QStringList IDs;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        ZVAbstractTransactionSplit* split = transaction->splits().at(i);
        step([&] { split->setIndex(indexes[i]); });
        EXPECT_EQ(split->index(), indexes[i]);
        IDs.append(split->ID());
    }
    // Back to 32 bits after a wide one.
    step([&] { transaction->splits().first()->setIndex(low - 1); });
    step([&] { transaction->splits().first()->setIndex(indexes.first()); });
    const QString ID = transaction->ID();
    saveAndReopen();
    const auto* reloaded = manager->objectWithID<ZVTransaction>(ID);
    ASSERT_TRUE(reloaded);
    ASSERT_EQ(reloaded->splits().size(), indexes.size());
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        // Both the ID and the index are compared: an index cut to fewer bits would move its split
        // and also read back wrong.
        EXPECT_EQ(reloaded->splits().at(i)->ID(), IDs[i]) << i;
        EXPECT_EQ(reloaded->splits().at(i)->index(), indexes[i]) << i;
    }
}

// A split's session mark (newly created) shares a byte with its stored truth
// values: each setter, its undo and the mark leave the others as they were.
TEST_F(ZVTransactionTest, SplitTruthValuesAndNewlyCreatedMarkStayApart)
{
    using Read = std::function<bool(const ZVAbstractTransactionSplit*)>;
    using Write = std::function<void(ZVAbstractTransactionSplit*, bool)>;
    struct Value {
        const char* name;
        Read read;
        Write write;
    };
    // The mark comes first and is the one that is not stored. The others are the stored truth
    // values, and each has its reader and its writer, so that any of them can be changed and all
    // of them read.
    const QList<Value> values{
        {"newly created", [](auto* s) { return s->isNewlyCreated(); }, [](auto* s, bool v) { s->setNewlyCreated(v); }},
        {"refund", [](auto* s) { return s->isRefund(); }, [](auto* s, bool v) { s->setRefund(v); }},
        {"ignored in budgets", [](auto* s) { return s->isIgnoredInBudgets(); }, [](auto* s, bool v) { s->setIgnoredInBudgets(v); }},
        {"ignored in reports", [](auto* s) { return s->isIgnoredInReports(); }, [](auto* s, bool v) { s->setIgnoredInReports(v); }},
        {"ignored in average balance", [](auto* s) { return s->isIgnoredInAverageBalance(); },
         [](auto* s, bool v) { s->setIgnoredInAverageBalance(v); }},
        {"uses account owners", [](auto* s) { return s->usesAccountOwners(); }, [](auto* s, bool v) { s->setUsesAccountOwners(v); }},
    };
    ZVAbstractTransactionSplit* split = addTransaction(QStringLiteral("flags"))->splits().first();
    // Reads all six values in the order of the list, so one comparison shows whether a change
    // touched a neighbour.
    const auto state = [&] {
        QList<bool> read;
        for (const Value& value : values)
            read.append(value.read(split));
        return read;
    };
    for (bool mark : {false, true}) {
        // Set outside a step, as the mark is not part of what the undo restores. Both its states
        // are tried, because a write to the shared byte could lose it or set it.
        split->setNewlyCreated(mark);
        // Begins at 1 to leave out the mark, which is changed by the outer loop.
        for (qsizetype i = 1; i < values.size(); ++i) {
            const QList<bool> before = state();
            QList<bool> after = before;
            // The expected state differs from the one before in this place alone, and each value
            // is turned over from whatever it was.
            after[i] = !before[i];
            step([&] { values[i].write(split, after[i]); });
            EXPECT_EQ(state(), after) << values[i].name << " mark " << mark;
            undo();
            EXPECT_EQ(state(), before) << values[i].name << " mark " << mark;
        }
    }
}

// A transaction keeps 32 bits of its index (seconds since 2001); any other
// index reads back as it was set, in a copy and through a save and reopen,
// also after it went wide and came back.
TEST_F(ZVTransactionTest, TransactionIndexesBeyondThirtyTwoBitsReadBackAsSet)
{
    constexpr qint64 low = std::numeric_limits<qint32>::min();
    constexpr qint64 high = std::numeric_limits<qint32>::max();
    // The last index that fits in 32 bits is 2147483647; the next one, 2147483648, does not. The
    // list has both, the same pair at the lower end and values far outside.
    const QList<qint64> indexes{low - 5'000'000'000, low, low + 1, -1, 0, high, high + 1, 5'000'000'000};
    QStringList IDs;
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        ZVTransaction* transaction = addTransaction(QStringLiteral("index %1").arg(i));
        // Every other one goes wide first, then takes its index.
        if (i % 2 == 0)
            step([&] { transaction->setIndex(low - 1); });
        // For the even places this is the second change. An index that had needed more room must
        // leave nothing of it behind when a smaller one takes its place.
        step([&] { transaction->setIndex(indexes[i]); });
        EXPECT_EQ(transaction->index(), indexes[i]) << i;
        IDs.append(transaction->ID());
    }
    // The copy is checked before the reopen, since copying and loading reach the index by
    // different ways.
    auto copy = QB::copyDatabaseManager(*manager);
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        const auto* copied = copy->objectWithID<ZVTransaction>(IDs[i]);
        ASSERT_TRUE(copied) << i;
        EXPECT_EQ(copied->index(), indexes[i]) << i;
    }
    saveAndReopen();
    for (qsizetype i = 0; i < indexes.size(); ++i) {
        const auto* reloaded = manager->objectWithID<ZVTransaction>(IDs[i]);
        ASSERT_TRUE(reloaded) << i;
        EXPECT_EQ(reloaded->index(), indexes[i]) << i;
    }
}

// Missing and zero need no room of their own; every other value does, and
// each change between them must read back exactly, through undo and redo.
TEST_F(ZVTransactionTest, StoredDecimalsReadBackExactlyThroughEveryChangeAndItsUndo)
{
    using Get = std::function<QBDecimal(const ZVTransaction*)>;
    using Put = std::function<void(ZVTransaction*, const QBDecimal&)>;
    struct Accessor {
        const char* name;
        Get get;
        Put put;
    };
    // Gives the first split, so that a split's fields can be tested through the same functions as
    // the transaction's own.
    const auto split = [](const ZVTransaction* t) { return t->splits().first(); };
    const QList<Accessor> accessors{
        {"amount", [](auto* t) { return t->rawAmount(); }, [](auto* t, auto& v) { t->setRawAmount(v); }},
        {"amount without taxes", [](auto* t) { return t->rawAmountWithoutTaxes(); },
         [](auto* t, auto& v) { t->setRawAmountWithoutTaxes(v); }},
        {"taxes rate", [](auto* t) { return t->rawTaxesRate(); }, [](auto* t, auto& v) { t->setRawTaxesRate(v); }},
        {"split amount without taxes", [split](auto* t) { return split(t)->rawAmountWithoutTaxes(); },
         [split](auto* t, auto& v) { split(t)->setRawAmountWithoutTaxes(v); }},
        {"split taxes rate", [split](auto* t) { return split(t)->rawTaxesRate(); },
         [split](auto* t, auto& v) { split(t)->setRawTaxesRate(v); }},
    };
    // Decimals are canonical (2.50 is 2.5): the text tells the value exactly.
    const auto exact = [](const QBDecimal& value) { return value.toString(); };
    // The row moves between missing, zero and other values in both directions. The second -0.25
    // changes nothing and must leave nothing to undo, and 1e-30 would be lost if the value passed
    // through a shorter form.
    const QStringList values{"0", "2.5", "0", "NaN", "-0.25", "-0.25", "1e-30", "0", "NaN", "7"};
    for (const Accessor& a : accessors) {
        ZVTransaction* transaction = addTransaction(QString::fromLatin1(a.name));
        // Starts with the value the new transaction has, which is where the last undo must arrive.
        QStringList seen{exact(a.get(transaction))};
        for (const QString& value : values) {
            const QBDecimal decimal = QBDecimal::fromString(value);
            step([&] { a.put(transaction, decimal); });
            EXPECT_EQ(exact(a.get(transaction)), exact(decimal)) << a.name;
            // Notes real changes alone, because each entry after the first stands for one undo. An
            // entry for the repeated value would put the later undos out of step.
            if (seen.last() != exact(decimal))
                seen.append(exact(decimal));
        }
        // Goes back through the noted values one by one, and the redo then follows the same path
        // forward to the last.
        for (qsizetype i = seen.size() - 1; i > 0; --i) {
            undo();
            EXPECT_EQ(exact(a.get(transaction)), seen[i - 1]) << a.name << " undo " << i;
        }
        for (qsizetype i = 1; i < seen.size(); ++i) {
            redo();
            EXPECT_EQ(exact(a.get(transaction)), seen[i]) << a.name << " redo " << i;
        }
        // Each accessor gets a transaction of its own and an empty stack, so no undo can reach
        // back into the one before.
        manager->undoManager()->removeAllActions();
    }
    // The list's running balance: no undo, the same reading back.
    ZVTransaction* shown = addTransaction("Shown");
    // A preview that was never set is missing, not zero. Texts are compared here as well, so that
    // a missing value can be matched against a missing one.
    EXPECT_TRUE(shown->preview().isNaN());
    for (const QString& value : QStringList{"0", "-3.10", "0.00", "NaN"}) {
        shown->setPreview(QBDecimal::fromString(value));
        EXPECT_EQ(exact(shown->preview()), exact(QBDecimal::fromString(value)));
    }
}

TEST(ZVTransactionExternalIDTest, IdentifiersCompareByTheirSourcePrefix)
{
    struct Case {
        QString a;
        QString b;
        bool comparable;
    };
    // The prefix is what stands before the first underscore: "a_b_c" and "a_x" both give "a". Two
    // identifiers without a prefix can be compared with each other, but not with one that has a
    // prefix, and an empty identifier cannot be compared with a filled one.
    const QList<Case> cases{
        {"bank_1", "bank_2", true},  {"bank", "bank_2", false}, {"one", "two", true},
        {QString(), "bank_1", false}, {"bank_1", QString(), false}, {"a_b_c", "a_x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZVTransaction::canCompareExternalID(c.a, c.b), c.comparable)
            << c.a.toStdString() << " / " << c.b.toStdString();
}

TEST(ZVTransactionTemplatesTest, ListsAreBuiltOnceInTheirOrder)
{
    const auto& conditions = ZVAbstractTransaction::conditionTemplates();
    // The addresses are compared, so a list that was built again for the second call would fail
    // even with the same content.
    EXPECT_EQ(&conditions, &ZVAbstractTransaction::conditionTemplates());
    EXPECT_EQ(conditions.count(), 32);
    EXPECT_TRUE(dynamic_cast<QBBooleanConditionTemplate*>(conditions.objectForKey("ANY splits.refund")));
    EXPECT_EQ(conditions.keys().first(), "account");
    EXPECT_EQ(conditions.keys().last(), "ANY splits.owners.person");
    const auto& actions = ZVAbstractTransaction::actionTemplates();
    EXPECT_EQ(&actions, &ZVAbstractTransaction::actionTemplates());
    EXPECT_EQ(actions.count(), 35);
    EXPECT_EQ(actions.keys().first(), "setVar");
    EXPECT_EQ(actions.keys().last(), "stop");

    const QStringList paths = ZVAbstractTransaction::externalKeyPaths();
    // The position of a key in these lists is part of what is promised. Where neighbours matter,
    // the checks ask for the place right after another key, so that an entry slipped in between is
    // noticed.
    EXPECT_EQ(paths.size(), 19);
    EXPECT_EQ(paths.indexOf("amountSign"), paths.indexOf("amount") + 1);
    EXPECT_EQ(paths.indexOf("debit"), paths.indexOf("amountSign") + 1);

    const auto& rows = ZVTransaction::conditionTemplates();
    EXPECT_EQ(&rows, &ZVTransaction::conditionTemplates());
    // The list for ZVTransaction is not the general one with additions at the end: its own entries
    // stand between those it shares.
    EXPECT_EQ(rows.keys().indexOf("status"), rows.keys().indexOf("taxesRate") + 1);
    EXPECT_EQ(rows.keys().indexOf("ANY splits.budgetItemPeriod.item.budget"),
              rows.keys().indexOf("ANY splits.ignoredInBudgets") + 1);
    const auto& forRules = ZVTransaction::conditionTemplatesForRules();
    // The list for rules has two entries right after "hasLinks", first "newlyCreated" and then
    // "$import".
    EXPECT_EQ(forRules.keys().indexOf("newlyCreated"), forRules.keys().indexOf("hasLinks") + 1);
    EXPECT_EQ(forRules.keys().indexOf("$import"), forRules.keys().indexOf("hasLinks") + 2);
    const auto& rowActions = ZVTransaction::actionTemplates();
    EXPECT_EQ(rowActions.keys().indexOf("status"), rowActions.keys().indexOf("taxesCategory") + 1);
    // The two paths of its own come first, and with the 19 general ones they make 21.
    EXPECT_EQ(ZVTransaction::externalKeyPaths().mid(0, 2), QStringList({"externalID", "status"}));
    EXPECT_EQ(ZVTransaction::externalKeyPaths().size(), 21);

    EXPECT_EQ(ZVAbstractTransactionSplit::conditionTemplates().count(), 13);
    EXPECT_EQ(ZVAbstractTransactionSplit::externalKeyPaths().size(), 17);
}

// The features fill the lists' slots with their own templates, each right
// where the ledger names it.
TEST(ZVTransactionTemplatesTest, FeatureSlotsHoldTheFeaturesTemplatesInPlace)
{
    // The list is held by reference, which works because the lists are built once and stay.
    struct Case {
        const ZVAbstractTransaction::TemplatesMap& list;
        QString keyPath;
        QString after;
        QString className;
    };
    // The invoice entry appears twice since its neighbour differs: it follows "ANY
    // splits.ignoredInBudgets" in the general list, while the budget entry comes between them in
    // the list for ZVTransaction.
    const Case cases[] = {
        {ZVAbstractTransaction::conditionTemplates(), "investmentTransactionInfo.security",
         "investmentTransactionInfo.type", "ZVSecurityConditionTemplate"},
        {ZVAbstractTransaction::conditionTemplates(), "ANY splits.invoice", "ANY splits.ignoredInBudgets",
         "ZVInvoiceConditionTemplate"},
        {ZVTransaction::conditionTemplates(), "ANY splits.budgetItemPeriod.item.budget", "ANY splits.ignoredInBudgets",
         "ZVBudgetConditionTemplate"},
        {ZVTransaction::conditionTemplates(), "ANY splits.invoice", "ANY splits.budgetItemPeriod.item.budget",
         "ZVInvoiceConditionTemplate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyPath.toStdString());
        const QStringList keys = c.list.keys();
        // A missing neighbour gives -1, so the sum would be 0; the lookup below makes sure that
        // the entry itself exists.
        EXPECT_EQ(keys.indexOf(c.keyPath), keys.indexOf(c.after) + 1);
        const QBTemplate* item = c.list.objectForKey(c.keyPath);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->name(), c.keyPath);
        // The class is compared by name, so this test needs no header of the features that provide
        // the templates.
        EXPECT_EQ(item->objectClass().name(), c.className);
    }
}

TEST(ZVTransactionTemplatesTest, ASlotGivesWhatItsMakerMakesOrNothing)
{
    // A key path that no list names, so the maker added here cannot turn up in a list that another
    // test counts.
    const QString keyPath = QStringLiteral("ANY splits.slotOfThisTest");
    // Before a maker is added the slot gives null, which is not an error: a list can then leave
    // the place out.
    EXPECT_EQ(ZVConditionTemplateSlots::templateFor(keyPath), nullptr);
    // The maker receives the key path it was added for and hands over a new template.
    ZVConditionTemplateSlots::add(keyPath, [](const QString& path) {
        return std::make_unique<QBBooleanConditionTemplate>(path);
    });
    QBTemplate* made = ZVConditionTemplateSlots::templateFor(keyPath);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), keyPath);
    EXPECT_TRUE(dynamic_cast<QBBooleanConditionTemplate*>(made));
    // A second request runs the maker again, so two lists with the same slot do not share one
    // template.
    EXPECT_NE(ZVConditionTemplateSlots::templateFor(keyPath), made) << "each list gets its own";
}

} // namespace
