/*
 * Exercises the stored state of a filters bar, its values, condition and ordered saved conditions,
 * against a real document on disk. The fixture opens a manager in a temporary folder; its helpers
 * save, close and reopen it, or change the file with plain SQL in between, so loading is tested
 * apart from the live objects. Undo is grouped by hand: where it matters, a test clears the setup
 * from the undo stack and wraps the change under test in one step. Later tests add a second
 * document for copying, importing, comparing and synchronizing.
 */
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "rules/QBCompoundCondition.h"
#include "store/QBDatabaseConnection.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "sync/QBDatabaseManagerSynchronization.h"
#include "window/QBFiltersBarData.h"
#include "window/QBSavedCondition.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QStringList namesOf(const QList<QBSavedCondition*>& list)
{
    QStringList names;
    for (const QBSavedCondition* saved : list)
        names << saved->name();
    return names;
}

QList<qint64> indexesOf(const QList<QBSavedCondition*>& list)
{
    QList<qint64> indexes;
    for (const QBSavedCondition* saved : list)
        indexes << saved->index();
    return indexes;
}

// A framework-only document in a temporary folder, reopened at will.
class FiltersBarDocument : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    void open()
    {
        QBError error;
        manager = QBDatabaseManager::open<QBDatabaseManager>(url(), nullptr, false, false, &error);
        ASSERT_TRUE(manager) << error.message().toStdString();
        // No event loop marks the undo steps here; step() opens and closes the groups instead.
        manager->undoManager()->setGroupsByEvent(false);
    }
    void save()
    {
        QBError error;
        ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
    }
    void reopen()
    {
        save();
        // The old manager goes before the file is opened again, and with it the objects a test has
        // fetched; data() fetches them anew.
        manager.reset();
        open();
    }
    void execute(const QString& sql)
    {
        // Pending changes are saved first, so the statements act on the rows of the current state.
        save();
        manager.reset();
        {
            // The inner scope drops this connection before the document is opened again.
            auto connection = QBDatabaseConnection::create(url(), false, false);
            ASSERT_TRUE(connection);
            QBError error;
            ASSERT_TRUE(connection->executeStatements(sql, &error)) << error.message().toStdString();
        }
        open();
    }
    QUrl url() const { return QUrl::fromLocalFile(folder.filePath(QStringLiteral("bar.zdb"))); }

    QBFiltersBarData* data(const QString& name = QStringLiteral("Transactions"))
    {
        // The manager makes a record for a name it does not know, so this call also serves as
        // setup.
        return dynamic_cast<QBFiltersBarData*>(manager->filtersBarData(name));
    }
    QBSavedCondition* saved(const QString& name)
    {
        auto* made = QBDatabaseObject::create<QBSavedCondition>(manager.get());
        made->setName(name);
        return made;
    }
    QBCompoundCondition* condition()
    {
        return QBDatabaseObject::create<QBCompoundCondition>(manager.get());
    }
    // One undo step made of the block's changes.
    void step(const std::function<void()>& block)
    {
        QBUndoManager* undo = manager->undoManager();
        undo->beginUndoGrouping();
        block();
        undo->endUndoGrouping();
    }

    // Declared before the manager: members are destroyed in reverse, so the document closes before
    // its folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<QBDatabaseManager> manager;
};

TEST_F(FiltersBarDocument, SettersRecordUndoOnlyForChangedValues)
{
    QBFiltersBarData* bar = data();
    ASSERT_TRUE(bar);
    QBSavedCondition* condition = saved(QStringLiteral("Rent"));
    // Forgets the setup, so canUndo below speaks for the setters alone.
    manager->undoManager()->removeAllActions();
    const qint64 modifications = condition->modificationsCount();

    condition->setName(QStringLiteral("Rent"));
    bar->setValues(QVariant());
    EXPECT_FALSE(manager->undoManager()->canUndo()) << "equal values record nothing";
    EXPECT_EQ(condition->modificationsCount(), modifications);

    step([&] { condition->setName(QString()); });
    EXPECT_EQ(condition->name(), QBFrameworkLocalizedString(QStringLiteral("NewSavedCondition")));
    EXPECT_NE(condition->name(), QStringLiteral("NewSavedCondition")) << "the localised text, not the key";
    step([&] { bar->setValues(QVariantMap{{QStringLiteral("Pending"), true}}); });
    // Steps come back in reverse: the values first, then the name.
    manager->undoManager()->undo();
    EXPECT_TRUE(bar->values().isNull());
    manager->undoManager()->undo();
    EXPECT_EQ(condition->name(), QStringLiteral("Rent"));
}

// The bar owns its condition: taking the second deletes the first, and undo must revive the same
// object, as the pointer comparison shows.
TEST_F(FiltersBarDocument, ReplacingTheConditionDeletesTheOldOneAndUndoBringsItBack)
{
    QBFiltersBarData* bar = data();
    QBCompoundCondition* first = condition();
    QBCompoundCondition* second = condition();
    step([&] { bar->setCondition(first); });
    EXPECT_EQ(first->owner(), bar);
    step([&] { bar->setCondition(second); });
    EXPECT_TRUE(first->isDeleted());
    EXPECT_EQ(second->owner(), bar);
    manager->undoManager()->undo();
    EXPECT_EQ(bar->condition(), first);
    EXPECT_FALSE(first->isDeleted());
}

TEST_F(FiltersBarDocument, InsertingAtZeroAndThreeOfThreeRenumbersAndUndoesExactly)
{
    QBFiltersBarData* bar = data();
    step([&] { bar->addSavedConditions({saved("a"), saved("b"), saved("c")}); });
    // Made outside the step, so undoing it detaches them but leaves the objects to look at.
    QBSavedCondition* x = saved("x");
    QBSavedCondition* y = saved("y");
    // The indexes are places in the resulting list: x goes to 0, giving x a b c, then y to 3,
    // giving x a b y c.
    step([&] { bar->insertSavedConditions({x, y}, {0, 3}); });
    EXPECT_EQ(namesOf(bar->savedConditions()), (QStringList{"x", "a", "b", "y", "c"}));
    EXPECT_EQ(indexesOf(bar->savedConditions()), (QList<qint64>{0, 1, 2, 3, 4}));
    EXPECT_EQ(x->filtersBarData(), bar);

    manager->undoManager()->undo();
    EXPECT_EQ(namesOf(bar->savedConditions()), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(indexesOf(bar->savedConditions()), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(x->filtersBarData(), nullptr);
    // -1 marks a saved condition outside a bar.
    EXPECT_EQ(y->index(), -1);

    manager->undoManager()->redo();
    EXPECT_EQ(namesOf(bar->savedConditions()), (QStringList{"x", "a", "b", "y", "c"}));
}

TEST_F(FiltersBarDocument, RemovingDetachesAndIgnoresStrangers)
{
    QBFiltersBarData* bar = data();
    QBSavedCondition* a = saved("a");
    QBSavedCondition* b = saved("b");
    bar->addSavedConditions({a, b});
    manager->undoManager()->removeAllActions();
    // The stranger is not in the list, so the call must leave nothing to undo.
    bar->removeSavedConditions({saved("stranger")});
    EXPECT_FALSE(manager->undoManager()->canUndo());
    step([&] { bar->removeSavedConditions({a}); });
    EXPECT_EQ(a->filtersBarData(), nullptr);
    EXPECT_EQ(a->index(), -1);
    // b moves up from 1 to 0 to close the gap.
    EXPECT_EQ(b->index(), 0);
}

TEST_F(FiltersBarDocument, SortingIsOneUndoStep)
{
    QBFiltersBarData* bar = data();
    bar->addSavedConditions({saved("pear"), saved("Apple"), saved("banana")});
    manager->undoManager()->removeAllActions();
    step([&] { bar->sortSavedConditionsAlphabetically(); });
    EXPECT_EQ(namesOf(bar->savedConditions()), (QStringList{"Apple", "banana", "pear"}));
    // One undo restores the whole former order rather than a single move.
    manager->undoManager()->undo();
    EXPECT_EQ(namesOf(bar->savedConditions()), (QStringList{"pear", "Apple", "banana"}));
}

TEST_F(FiltersBarDocument, DeletingTheDataDeletesItsConditionAndSavedConditions)
{
    QBFiltersBarData* bar = data();
    QBCompoundCondition* own = condition();
    bar->setCondition(own);
    QBSavedCondition* a = saved("a");
    QBCompoundCondition* ofA = condition();
    a->setCondition(ofA);
    bar->addSavedConditions({a, saved("b")});
    // Taken before the deletion, which empties the bar's own list.
    const QList<QBSavedCondition*> list = bar->savedConditions();
    // Deletion cascades two levels: from the bar to its saved conditions, and from a to the
    // condition it owns.
    bar->deleteObject(true);
    EXPECT_TRUE(own->isDeleted());
    EXPECT_TRUE(ofA->isDeleted());
    for (QBSavedCondition* each : list)
        EXPECT_TRUE(each->isDeleted());
    EXPECT_TRUE(bar->savedConditions().isEmpty());
}

// A saved condition's row stores the ID of its bar, so a changed ID makes that row out of date;
// the modification count shows it is marked for saving.
TEST_F(FiltersBarDocument, ANewIDMakesTheSavedConditionsRewriteTheirOwner)
{
    QBFiltersBarData* bar = data();
    QBSavedCondition* a = saved("a");
    bar->addSavedConditions({a});
    const qint64 before = a->modificationsCount();
    bar->setID(bar->ID());
    EXPECT_EQ(a->modificationsCount(), before);
    bar->setID(QStringLiteral("NEW-ID"));
    EXPECT_GT(a->modificationsCount(), before);
    // If the rows still held the old ID, the list would load empty.
    reopen();
    ASSERT_TRUE(data());
    EXPECT_EQ(data()->ID(), QStringLiteral("NEW-ID"));
    EXPECT_EQ(namesOf(data()->savedConditions()), (QStringList{"a"}));
}

TEST_F(FiltersBarDocument, LoadingKeepsTheStoredOrderAndRenumbersOnlyOnTheNextChange)
{
    QBFiltersBarData* bar = data();
    QBSavedCondition* a = saved("a");
    a->setCondition(condition());
    bar->addSavedConditions({a, saved("b"), saved("c")});
    // Quotes and SQL-like text must come back from the file unchanged.
    bar->setValues(QVariantMap{{QStringLiteral("Text"), QStringLiteral("\") OR 1=1")}});
    // Copied now, because the bar does not outlive the reopening in execute.
    const QString ID = bar->ID();
    // Gives a, b and c the indexes 5, 2 and 9, out of order and with gaps, and adds a row whose
    // owner does not exist.
    execute(QStringLiteral("UPDATE QBSavedCondition SET \"index\" = 5 WHERE name = 'a';"
                           "UPDATE QBSavedCondition SET \"index\" = 2 WHERE name = 'b';"
                           "UPDATE QBSavedCondition SET \"index\" = 9 WHERE name = 'c';"
                           "INSERT INTO QBSavedCondition (ID, filtersBarData, \"index\", name) VALUES ('LOST', 'NONE', 0, 'lost');"));
    bar = data();
    EXPECT_EQ(bar->ID(), ID);
    EXPECT_EQ(namesOf(bar->savedConditions()), (QStringList{"b", "a", "c"}));
    // Sorted by the stored index, but the numbers 2, 5, 9 stay until the list changes.
    EXPECT_EQ(indexesOf(bar->savedConditions()), (QList<qint64>{2, 5, 9}));
    EXPECT_TRUE(bar->savedConditions().at(1)->condition());
    EXPECT_EQ(bar->savedConditions().at(1)->condition()->owner(), bar->savedConditions().at(1));
    EXPECT_EQ(bar->values().toMap().value(QStringLiteral("Text")), QVariant(QStringLiteral("\") OR 1=1")));
    EXPECT_EQ(manager->objectWithID(QStringLiteral("LOST")), nullptr) << "rows of a missing owner stay unread";
    bar->removeSavedConditions({bar->savedConditions().first()});
    EXPECT_EQ(indexesOf(bar->savedConditions()), (QList<qint64>{0, 1}));
}

TEST_F(FiltersBarDocument, BadStoredValuesAndConditionsLoadAsNone)
{
    data()->setValues(QVariantMap{{QStringLiteral("x"), 1}});
    // A list where a map is expected, and the ID of no condition; both must load as absent while
    // the record itself survives.
    execute(QStringLiteral("UPDATE QBFiltersBarData SET \"values\" = '[1, 2]', condition = 'MISSING';"));
    ASSERT_TRUE(data());
    EXPECT_TRUE(data()->values().isNull());
    EXPECT_EQ(data()->condition(), nullptr);
}

TEST_F(FiltersBarDocument, DuplicateNamesKeepTheLatestModifiedRowThenTheSmallestRowID)
{
    data(QStringLiteral("Other"));
    save();
    // Of three rows named T, the 2020 one loses by date; the other two share a date, so the
    // smaller sqlID, 2, wins.
    execute(QStringLiteral(
        "DELETE FROM QBFiltersBarData;"
        "INSERT INTO QBFiltersBarData (sqlID, ID, lastModificationDate, name) VALUES (1, 'OLD', '2020-01-01 10:00:00', 'T');"
        "INSERT INTO QBFiltersBarData (sqlID, ID, lastModificationDate, name) VALUES (2, 'NEW', '2024-01-01 10:00:00', 'T');"
        "INSERT INTO QBFiltersBarData (sqlID, ID, lastModificationDate, name) VALUES (3, 'ALSO-NEW', '2024-01-01 10:00:00', 'T');"
        "INSERT INTO QBSavedCondition (ID, filtersBarData, \"index\", name) VALUES ('S1', 'NEW', 0, 'kept');"
        "INSERT INTO QBSavedCondition (ID, filtersBarData, \"index\", name) VALUES ('S2', 'OLD', 0, 'other');"));
    QBFiltersBarData* kept = data(QStringLiteral("T"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->ID(), QStringLiteral("NEW"));
    // Saved conditions are read for the chosen row; the one belonging to OLD does not join it.
    EXPECT_EQ(namesOf(kept->savedConditions()), (QStringList{"kept"}));
    EXPECT_EQ(manager->objectWithID(QStringLiteral("OLD")), nullptr);
    // The other rows stay in the file.
    execute(QStringLiteral("DELETE FROM QBFiltersBarData WHERE ID = 'NEW';"));
    // With NEW gone, ALSO-NEW wins over OLD by its later date.
    EXPECT_EQ(data(QStringLiteral("T"))->ID(), QStringLiteral("ALSO-NEW"));
}

TEST_F(FiltersBarDocument, ACopyFindsItsCopiedRecordsByName)
{
    QBFiltersBarData* bar = data();
    bar->setValues(QVariantMap{{QStringLiteral("Pending"), true}});
    bar->setCondition(condition());
    bar->addSavedConditions({saved("a"), saved("b")});
    // A lookup by name makes a record when it finds none, so the ID comparison below tells a found
    // copy from a new record.
    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    auto* copied = dynamic_cast<QBFiltersBarData*>(copy->filtersBarData(QStringLiteral("Transactions")));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->ID(), bar->ID()) << "the copy's own record, not a new one";
    EXPECT_NE(copied, bar);
    EXPECT_EQ(copied->values(), bar->values());
    ASSERT_TRUE(copied->condition());
    // Links inside the copy must lead to copied objects, not back to the source document.
    EXPECT_EQ(copied->condition()->owner(), copied);
    EXPECT_EQ(namesOf(copied->savedConditions()), (QStringList{"a", "b"}));
    EXPECT_EQ(copied->savedConditions().first()->filtersBarData(), copied);
}

TEST_F(FiltersBarDocument, AnImportedSavedConditionJoinsItsOwnerOrDeletesItself)
{
    QBFiltersBarData* bar = data();
    QBSavedCondition* a = saved("a");
    QBSavedCondition* b = saved("b");
    bar->addSavedConditions({a, b});

    QTemporaryDir otherFolder;
    QBError error;
    auto other = QBDatabaseManager::open<QBDatabaseManager>(
        QUrl::fromLocalFile(otherFolder.filePath(QStringLiteral("other.zdb"))), nullptr, false, false, &error);
    ASSERT_TRUE(other) << error.message().toStdString();
    // No owner ever comes: the import deletes itself.
    auto* orphan = dynamic_cast<QBSavedCondition*>(b->importInDatabaseManager(other.get()));
    ASSERT_TRUE(orphan);
    // Ends the wait for the owner, upon which the import deletes itself.
    other->removeAllObjectRequests();
    EXPECT_TRUE(orphan->isDeleted());

    // The owner comes: the import lands where the source order puts it.
    auto* owner = dynamic_cast<QBFiltersBarData*>(bar->importInDatabaseManager(other.get()));
    ASSERT_TRUE(owner);
    // b arrives before a, so a list in order of arrival would read b, a.
    auto* second = dynamic_cast<QBSavedCondition*>(b->importInDatabaseManager(other.get()));
    auto* first = dynamic_cast<QBSavedCondition*>(a->importInDatabaseManager(other.get()));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(namesOf(owner->savedConditions()), (QStringList{"a", "b"}));
    EXPECT_EQ(first->filtersBarData(), owner);
}

TEST(QBFiltersBarDataTest, ReviewDescriptionOfValues)
{
    struct Case {
        QVariant values;
        QString description;
    };
    // Keys come out sorted, since QVariantMap is a QMap: Accounts precedes Cleared. Booleans read
    // as 1 or 0, list members are joined with a comma and the filters with a slash.
    const Case cases[] = {
        {QVariantMap{}, QString()},
        {QVariantMap{{"Pending", true}}, "PendingFilter = 1"},
        {QVariantMap{{"Cleared", false}, {"Accounts", QVariantList{"Bank", "Cash : Wallet"}}},
         "AccountsFilter = Bank, Cash : Wallet / ClearedFilter = 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QBFiltersBarData::descriptionOfValues(c.values), c.description);
}

TEST_F(FiltersBarDocument, TheReviewComparesValuesConditionAndOrderButNotTheName)
{
    QBFiltersBarData* bar = data();
    bar->setValues(QVariantMap{{QStringLiteral("Pending"), true}});
    bar->addSavedConditions({saved("a"), saved("b")});
    std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*manager);
    auto* other = dynamic_cast<QBFiltersBarData*>(copy->filtersBarData(QStringLiteral("Transactions")));
    ASSERT_TRUE(other);
    // A fresh copy gives no difference, so what follows comes from the three changes.
    EXPECT_TRUE(bar->compareWithObject(other).isEmpty());
    other->setName(QStringLiteral("Renamed"));
    other->setValues(QVariant());
    other->setSavedConditions({other->savedConditions().at(1), other->savedConditions().at(0)});
    // Values and order are the two differences; the new name is not reported.
    EXPECT_EQ(bar->compareWithObject(other).size(), 2);
}

TEST_F(FiltersBarDocument, SynchronizationAlignsRecordsByNameBeforeTheLastStep)
{
    QBFiltersBarData* own = data();
    QBFiltersBarData* unmatched = data(QStringLiteral("Reports"));
    const QString unmatchedID = unmatched->ID();
    own->addSavedConditions({saved("a")});

    QTemporaryDir otherFolder;
    QBError error;
    auto other = QBDatabaseManager::open<QBDatabaseManager>(
        QUrl::fromLocalFile(otherFolder.filePath(QStringLiteral("other.zdb"))), nullptr, false, false, &error);
    ASSERT_TRUE(other) << error.message().toStdString();
    // Both documents made their own Transactions record, so the names agree and the IDs differ.
    auto* theirs = dynamic_cast<QBFiltersBarData*>(other->filtersBarData(QStringLiteral("Transactions")));
    ASSERT_TRUE(theirs);
    ASSERT_NE(theirs->ID(), own->ID());

    QBDatabaseManagerSynchronization synchronization(*manager, nullptr);
    // The step number is set against the step count: one above it leaves the IDs alone, the count
    // itself aligns them.
    synchronization.prepareSynchronization(synchronization.numberOfSynchronizationSteps() + 1, *other);
    EXPECT_NE(own->ID(), theirs->ID()) << "only before the last step";
    synchronization.prepareSynchronization(synchronization.numberOfSynchronizationSteps(), *other);
    EXPECT_EQ(own->ID(), theirs->ID());
    // The record takes over the other ID but stays the same object.
    EXPECT_EQ(manager->filtersBarData(QStringLiteral("Transactions")), own);
    // Reports was not created in the other document, so there is no ID to take.
    EXPECT_EQ(unmatched->ID(), unmatchedID);
    reopen();
    EXPECT_EQ(namesOf(data()->savedConditions()), (QStringList{"a"})) << "the saved conditions follow the new ID";
}

} // namespace
