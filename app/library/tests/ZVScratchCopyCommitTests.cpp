/*
 * Checks that edits made in a scratch copy of a document reach the original in full, however the
 * copy was taken or committed. The fixture saves one base document, and each test opens file
 * copies of it. Seeded random edits are applied alike to two copies, or to a document while it is
 * being copied. Results are compared as sorted table rows read straight from the saved files, or
 * as text that lists the links between accounts, transactions and splits. This rests on equal IDs
 * and a fixed clock, without which two runs of the same edits would differ.
 */
#include "ZVModelTestSupport.h"

#include <QFile>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "foundation/QBClock.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseManagerCopyTask.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

// The commit as it was before it visited only what the copy changed: every object of the
// copy, in ascending priority.
void commitEveryObject(QBDatabaseManager& copy)
{
    QList<QBDatabaseObject*> objects = copy.allObjects();
    // The sort is stable, so objects of equal priority keep the order in which the copy lists
    // them.
    std::stable_sort(objects.begin(), objects.end(), [](const QBDatabaseObject* a, const QBDatabaseObject* b) {
        return a->synchronizationPriority() < b->synchronizationPriority();
    });
    for (QBDatabaseObject* object : objects)
        object->commitChangesToOriginalDatabaseManager();
    copy.originalDatabaseManager()->removeAllObjectRequests();
}

// Sorting by ID gives a position the same meaning in two managers with the same objects, which the
// random edits and the link lists depend on.
template <class T>
QList<T*> liveByID(const QBDatabaseManager& manager)
{
    QList<T*> objects = manager.objectsOfClass<T>();
    std::sort(objects.begin(), objects.end(), [](const T* a, const T* b) { return a->ID() < b->ID(); });
    return objects;
}

// Every table's rows (all columns but the row number), sorted: two documents that hold the
// same objects with the same values and links read the same.
QMap<QString, QStringList> rowsOf(const QString& path)
{
    QMap<QString, QStringList> tables;
    sqlite3* database = nullptr;
    // Reads the file through a connection of its own, apart from the document manager, so what is
    // compared is what was really saved.
    sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    QStringList names;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        names.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    for (const QString& name : names) {
        const QByteArray sql = "SELECT * FROM \"" + name.toUtf8() + "\"";
        sqlite3_prepare_v2(database, sql.constData(), -1, &statement, nullptr);
        QStringList rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                // Row numbers follow the order of insertion, which may differ between two commits
                // that store the same content.
                if (qstrcmp(sqlite3_column_name(statement, c), "sqlID") == 0)
                    continue;
                const auto* text = sqlite3_column_text(statement, c);
                // SQLite returns a null pointer for NULL, which must not be read as a string; the
                // cell gets a visible word instead of an empty text.
                cells.append(text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QStringLiteral("NULL"));
            }
            rows.append(cells.join(u'|'));
        }
        sqlite3_finalize(statement);
        rows.sort();
        tables.insert(name, rows);
    }
    sqlite3_close(database);
    return tables;
}

void expectSameRows(const QMap<QString, QStringList>& actual, const QMap<QString, QStringList>& expected)
{
    // The keys are compared first, because the loop walks the expected tables alone and would not
    // notice an extra one in the actual set.
    EXPECT_EQ(actual.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(actual.value(it.key()), it.value()) << "table " << it.key().toStdString();
}

// A document of three accounts and forty transactions of one or two categorized splits;
// each round opens two equal documents, makes the same random edits in a scratch copy of
// each, commits one copy whole and the other through the commit, and compares the saves.
class ZVScratchCopyCommitTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The previous setting is saved before the clock is fixed, so that TearDown can put it
        // back. With a fixed time, any time stamps come out equal in the documents compared.
        clock = QBClock::setting();
        QBClock::setFixedNow(QDateTime(QDate(2026, 3, 4), QTime(5, 6), Qt::UTC));
        ZVModelTest::SetUp();
        step([this] { fill(); });
        QBError error;
        ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
        // The path is read while the manager still exists. The manager is then released so that
        // the file can be copied, and the library pointer is cleared because its object went with
        // it.
        base = manager->URL().toLocalFile();
        manager.reset();
        library = nullptr;
    }

    void fill()
    {
        addCurrency(QStringLiteral("EUR"));
        const QList<ZVAccount*> accounts{addAccount(QStringLiteral("Checking")), addAccount(QStringLiteral("Savings")),
                                         addAccount(QStringLiteral("Card"))};
        const QList<ZVCategory*> categories{addCategory(QStringLiteral("Food")), addCategory(QStringLiteral("Rent"))};
        // Transactions go round the three accounts, which gives them 14, 13 and 13. Even numbers
        // get one split and odd ones two, 60 splits in all.
        for (int i = 0; i < 40; ++i) {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            accounts.at(i % 3)->addTransactions({transaction});
            transaction->setDate(QDateTime(QDate(2026, 1, 1 + i % 28), QTime(12, 0), Qt::UTC));
            transaction->setName(QStringLiteral("Payee %1").arg(i % 7));
            for (int s = 0; s <= i % 2; ++s) {
                ZVAbstractTransactionSplit* split = transaction->addSplit();
                split->setAmount(decimal(QString::number(-10 - i - s)));
                // The two splits of an odd transaction land in different categories: number 3 puts
                // -13 in Rent and -14 in Food.
                split->setCategory(categories.at((i + s) % 2));
            }
        }
    }

    void TearDown() override
    {
        ZVModelTest::TearDown();
        // The clock is restored last, so the base tear-down still runs under the fixed time.
        QBClock::restore(clock);
    }

    std::unique_ptr<ZVDatabaseManager> openCopyOfBase(const QString& name)
    {
        // QFile::copy does not overwrite, and the names are used again for each seed, so the
        // previous file has to go first.
        QFile::remove(folder.filePath(name));
        EXPECT_TRUE(QFile::copy(base, folder.filePath(name)));
        return openDocument(name);
    }

    // Edits by position in lists sorted by ID, and new objects under given IDs, so that the
    // same seed makes the same edits in two copies.
    static void edit(ZVDatabaseManager& copy, quint32 seed)
    {
        // The standard fixes the sequence of mt19937, so a seed yields the same draws in both
        // copies as long as their lists have the same sizes.
        std::mt19937 random(seed);
        // Needs a list that is not empty, since the draw is taken modulo its size.
        const auto pick = [&random](const auto& list) { return list.at(qsizetype(random() % quint32(list.size()))); };
        for (int step = 0; step < 30; ++step) {
            // The lists are read again at each step because earlier steps delete, create and move
            // objects.
            const QList<ZVTransaction*> transactions = liveByID<ZVTransaction>(copy);
            const QList<ZVAccount*> accounts = liveByID<ZVAccount>(copy);
            const QList<ZVCategory*> categories = liveByID<ZVCategory>(copy);
            // Seed and step make the ID unique within a run and identical in the other copy, for
            // example "made-3-17". Generated IDs would differ between the two and upset the order
            // by ID.
            const QString made = QStringLiteral("made-%1-%2").arg(seed).arg(step);
            if (transactions.isEmpty() || accounts.isEmpty())
                return;
            ZVTransaction* transaction = pick(transactions);
            switch (random() % 10) {
            case 0:
                transaction->setName(QStringLiteral("Renamed %1").arg(step));
                break;
            case 1:
                transaction->splits().first()->setAmount(QBDecimal::fromString(QString::number(step + 1)));
                break;
            case 2:
                // A move changes both accounts' sets of transactions.
                if (ZVAbstractAccount* from = transaction->account())
                    from->removeTransactions({transaction});
                pick(accounts)->addTransactions({transaction});
                break;
            case 3:
                transaction->deleteObject();
                break;
            case 4: {
                auto* created = QBDatabaseObject::create<ZVTransaction>(&copy, made);
                pick(accounts)->addTransactions({created});
                created->setDate(QDateTime(QDate(2026, 2, 1 + step % 28), QTime(9, 0), Qt::UTC));
                created->setName(QStringLiteral("New %1").arg(step));
                // The split gets a given ID too, with a suffix that keeps it apart from the ID of
                // its transaction.
                ZVAbstractTransactionSplit* split = created->addSplit(made + QStringLiteral("-split"));
                split->setAmount(QBDecimal::fromString(QString::number(-step)));
                split->setCategory(pick(categories));
                break;
            }
            case 5: {
                ZVAbstractTransactionSplit* split = transaction->addSplit(made);
                split->setAmount(QBDecimal::fromString(QStringLiteral("-2.50")));
                break;
            }
            case 6:
                transaction->splits().last()->setCategory(pick(categories));
                break;
            case 7:
                // The last remaining split is spared, because cases 1 and 6 take the first or last
                // split without checking that there is one.
                if (transaction->splits().size() > 1)
                    transaction->splits().last()->deleteObject();
                break;
            case 8:
                pick(accounts)->setName(QStringLiteral("Account %1").arg(step));
                break;
            case 9:
                // Acts on steps divisible by three alone, to keep new accounts rare. The account
                // opened is then filled by a move, so one edit touches the library, both accounts
                // and the transaction.
                if (step % 3 == 0) {
                    auto* account = QBDatabaseObject::create<ZVAccount>(&copy, made);
                    account->setName(QStringLiteral("Opened %1").arg(step));
                    copy.library()->addAccounts({account});
                    if (ZVAbstractAccount* from = transaction->account())
                        from->removeTransactions({transaction});
                    account->addTransactions({transaction});
                }
                break;
            }
        }
    }

    static void committed(ZVDatabaseManager& document, const std::function<void()>& commit)
    {
        // The group turns all changes of the commit into one undo step, which the test with undo
        // takes back in a single call.
        document.undoManager()->beginUndoGrouping();
        commit();
        document.undoManager()->endUndoGrouping();
    }

    static void save(ZVDatabaseManager& document)
    {
        QBError error;
        ASSERT_TRUE(document.saveChanges(document.computeChanges(), &error)) << error.message().toStdString();
    }

    QBClock::Setting clock;
    QString base;
};

TEST_F(ZVScratchCopyCommitTest, CommittingOnlyWhatChangedEqualsCommittingEveryObject)
{
    // The rows before any edit, used to prove that a round changed something.
    const QMap<QString, QStringList> original = rowsOf(base);
    for (quint32 seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::unique_ptr<ZVDatabaseManager> whole = openCopyOfBase(QStringLiteral("whole.zdb"));
        std::unique_ptr<ZVDatabaseManager> changed = openCopyOfBase(QStringLiteral("changed.zdb"));
        ASSERT_TRUE(whole && changed);
        auto wholeCopy = QB::copyDatabaseManager(*whole);
        auto changedCopy = QB::copyDatabaseManager(*changed);
        edit(*wholeCopy, seed);
        edit(*changedCopy, seed);

        // The commit of all objects serves as the reference, and the commit under test must leave
        // the same rows.
        committed(*whole, [&] { commitEveryObject(*wholeCopy); });
        committed(*changed, [&] { QB::commitChangesToOriginalDatabaseManager(*changedCopy); });
        save(*whole);
        save(*changed);
        const QMap<QString, QStringList> rows = rowsOf(whole->URL().toLocalFile());
        // Without this check, two commits that both did nothing would compare as equal.
        EXPECT_NE(rows, original) << "the edits reached the document";
        expectSameRows(rowsOf(changed->URL().toLocalFile()), rows);

        // One undo takes either commit out the same way.
        whole->undoManager()->undo();
        changed->undoManager()->undo();
        // Undo works on the documents in memory, so both are saved again before their files are
        // read.
        save(*whole);
        save(*changed);
        expectSameRows(rowsOf(changed->URL().toLocalFile()), rowsOf(whole->URL().toLocalFile()));
    }
}

// What the ledger's links make of a copy: the library's accounts in order, each account's
// transactions, each transaction's splits in order.
QStringList linksOf(ZVDatabaseManager& copy)
{
    QStringList links;
    for (ZVAbstractAccount* account : copy.library()->accounts())
        links.append(QStringLiteral("library ") + account->ID());
    for (ZVAccount* account : liveByID<ZVAccount>(copy)) {
        QStringList transactions;
        for (ZVTransaction* transaction : account->transactions())
            transactions.append(transaction->ID());
        // An account's transactions are compared as a set and therefore sorted. Splits below keep
        // their order and show their index, because there the order is part of what a copy must
        // preserve.
        transactions.sort();
        links.append(account->ID() + QStringLiteral(": ") + transactions.join(u','));
    }
    for (ZVTransaction* transaction : liveByID<ZVTransaction>(copy)) {
        QStringList splits;
        for (ZVAbstractTransactionSplit* split : transaction->splits())
            splits.append(split->ID() + QStringLiteral("@") + QString::number(split->index()));
        links.append(transaction->ID() + QStringLiteral(" in ")
                     + (transaction->account() ? transaction->account()->ID() : QString()) + QStringLiteral(": ")
                     + splits.join(u','));
    }
    return links;
}

// A copy in slices takes the root last (members first, each on its own): it holds the same
// links, and its edits commit the same, as a copy in one go in the order of loading.
TEST_F(ZVScratchCopyCommitTest, ACopyTakenInSlicesCommitsAsACopyTakenInOneGo)
{
    for (quint32 seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::unique_ptr<ZVDatabaseManager> whole = openCopyOfBase(QStringLiteral("whole.zdb"));
        std::unique_ptr<ZVDatabaseManager> sliced = openCopyOfBase(QStringLiteral("sliced.zdb"));
        ASSERT_TRUE(whole && sliced);
        auto wholeCopy = QB::copyDatabaseManager(*whole);
        QBDatabaseManagerCopyTask task(*sliced);
        int slices = 1;
        // One nanosecond is the smallest budget, so the task returns as early as it can and the
        // copy is spread over many slices.
        while (!task.advance(std::chrono::nanoseconds(1)))
            ++slices;
        // Makes sure that the copy really was interrupted; a task that finished at once would
        // prove nothing about slices.
        EXPECT_GT(slices, 2);
        std::unique_ptr<QBDatabaseManager> taken = task.takeCopy();
        // The cast only views the copy as the derived manager, while the pointer named taken still
        // owns it and has to outlive the uses below.
        auto* slicedCopy = dynamic_cast<ZVDatabaseManager*>(taken.get());
        ASSERT_NE(slicedCopy, nullptr);
        EXPECT_EQ(slicedCopy->rootObject(), slicedCopy->library());
        // Compared before any edit, so that a fault in copying is told apart from one in
        // committing.
        EXPECT_EQ(linksOf(*slicedCopy), linksOf(*wholeCopy));

        edit(*wholeCopy, seed);
        edit(*slicedCopy, seed);
        committed(*whole, [&] { QB::commitChangesToOriginalDatabaseManager(*wholeCopy); });
        committed(*sliced, [&] { QB::commitChangesToOriginalDatabaseManager(*slicedCopy); });
        save(*whole);
        save(*sliced);
        expectSameRows(rowsOf(sliced->URL().toLocalFile()), rowsOf(whole->URL().toLocalFile()));
    }
}

// The document edited between slices (moves, deletions, new transactions and accounts): the
// copy starts over each time and, in slices again, holds the links a copy in one go of the
// edited document holds.
TEST_F(ZVScratchCopyCommitTest, ACopyInSlicesOfADocumentEditedBetweenSlicesHoldsItsLinks)
{
    for (quint32 seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::unique_ptr<ZVDatabaseManager> document = openCopyOfBase(QStringLiteral("edited.zdb"));
        ASSERT_TRUE(document);
        QBDatabaseManagerCopyTask task(*document);
        // The edits fall on slices n and 3n, with n from 1 to 5: seed 1 edits after slices 2 and
        // 6, seed 5 after slices 1 and 3.
        const int firstEdit = 1 + int(seed % 5);
        int slice = 0;
        while (!task.advance(std::chrono::nanoseconds(1))) {
            ++slice;
            // The source document itself is edited here, not a copy. Its seed includes the slice,
            // 102 and 106 for seed 1, so the IDs made in the two edits do not collide.
            if (slice == firstEdit || slice == 3 * firstEdit)
                committed(*document, [&] { edit(*document, seed * 100 + quint32(slice)); });
        }
        // One restart for each of the two edits. It also shows that the copy was still under way
        // when the second one came.
        EXPECT_EQ(task.restartsCount(), 2);
        std::unique_ptr<QBDatabaseManager> taken = task.takeCopy();
        auto* sliced = dynamic_cast<ZVDatabaseManager*>(taken.get());
        ASSERT_NE(sliced, nullptr);
        // The reference copy is taken after the loop and so contains both edits; the sliced copy
        // must match that state and not a mixture of earlier ones.
        EXPECT_EQ(linksOf(*sliced), linksOf(*QB::copyDatabaseManager(*document)));
    }
}

} // namespace
