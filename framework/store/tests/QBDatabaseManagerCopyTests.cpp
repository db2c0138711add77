/*
 * Exercises copying a document into a second manager, editing that copy, and committing it back.
 * Copies are made in one go by copyDatabaseManager() or in slices by QBDatabaseManagerCopyTask,
 * and the sliced result is held against a copy in one go of the same document. Shelves and books
 * add a relation kept on both sides, where either the shelf copies its books or each book joins
 * its shelf's copy, depending on who does the copying. The fixtures build on CopyTest, which
 * starts each test with an empty undo stack.
 */
#include "LibraryTestSupport.h"

#include "platform/QBUndoManager.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseManagerCopyTask.h"

#include "store/QBStoredClassBuilder.h"

#include <gtest/gtest.h>

#include <QSet>

#include <chrono>
#include <random>

class TestShelf;

// A member held in an unordered set by its holder, as a transaction is by its account.
class TestBook : public QBDatabaseObject {
    QB_RUNTIME_CLASS(TestBook)

public:
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { setStoredValue<&TestBook::setTitle>(title_, title); }
    TestShelf* shelf() const { return shelf_; }
    void setShelf(TestShelf* shelf);

protected:
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QString title_;
    TestShelf* shelf_ = nullptr;
};

// A holder that copies its members as it is copied, unless a copy task copies them on their own.
class TestShelf : public QBDatabaseObject {
    QB_RUNTIME_CLASS(TestShelf)

public:
    const QSet<TestBook*>& books() const { return books_; }
    // Made in a shelf's own step.
    static inline int booksCopiedByShelves = 0;
    // Touches the set alone: the caller has already pointed the book at this shelf, and going
    // through setShelf() would treat the copying as an edit.
    void adoptCopiedBook(TestBook* book) { books_.insert(book); }

protected:
    void takeValuesFrom(const QBDatabaseObject& source) override
    {
        QBDatabaseObject::takeValuesFrom(source);
        QBDatabaseManager* manager = databaseManager();
        for (TestBook* book : static_cast<const TestShelf&>(source).books_) {
            // The task copies this book in a step of its own, and the book then joins this shelf
            // from its own takeValuesFrom(). Copying it here too would put that work back into the
            // shelf's step.
            if (QB::copyTaskReaches(*manager, *book))
                continue;
            // The book may have been copied before its shelf; the lookup finds that copy, so no
            // second one is made under the same ID.
            auto* copy = manager->objectWithID<TestBook>(book->ID());
            if (!copy) {
                copy = static_cast<TestBook*>(book->copyInDatabaseManager(manager));
                ++booksCopiedByShelves;
            }
            // The set takes the copy and not the source's book, so it never points back into the
            // original document.
            books_.insert(copy);
        }
    }

private:
    friend class TestBook;
    QSet<TestBook*> books_;
};

void TestBook::setShelf(TestShelf* shelf)
{
    // Remembered first, because setStoredValue() overwrites shelf_ and the old shelf's set must
    // still be reached.
    TestShelf* old = shelf_;
    // When the call reports no change, both sets are left as they are.
    if (!setStoredValue<&TestBook::setShelf>(shelf_, shelf))
        return;
    // The book's pointer and the shelves' sets change together: moving a book from shelf A to B
    // removes it from A's set and adds it to B's, and a null shelf just removes it.
    if (old)
        old->books_.remove(this);
    if (shelf_)
        shelf_->books_.insert(this);
}

void TestBook::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto& book = static_cast<const TestBook&>(source);
    // Written straight to the member, so that filling a copy does not pass through the setter.
    title_ = book.title_;
    if (!book.shelf_)
        return;
    // The book adds itself to the shelf when a task copies members on their own; otherwise the
    // shelf's takeValuesFrom() does it. The original set is asked too, so a book its shelf does
    // not hold is not added in the copy. The const_cast serves the lookup alone, as the set stores
    // non-const pointers.
    const bool joins = QB::copiesMembersOnTheirOwn(*databaseManager())
        && book.shelf_->books_.contains(const_cast<TestBook*>(&book));
    // The request may be answered after this method has returned, when the shelf's copy comes into
    // being, and the book's copy may be gone by then. The weak pointer turns that case into a
    // plain return.
    QBWeakPointer<TestBook> self(this);
    databaseManager()->requestObjectWithID(book.shelf_->ID(), [self, joins](QBDatabaseObject* found) {
        TestBook* copy = self.get();
        if (!copy)
            return;
        // Null when nothing was found or when the object is no shelf; the book's copy then has no
        // shelf and joins none.
        copy->shelf_ = dynamic_cast<TestShelf*>(found);
        if (copy->shelf_ && joins)
            copy->shelf_->adoptCopiedBook(copy);
    });
}

// The shelf after its books: each book's copy waits for the shelf's and joins it then (an
// account comes before its transactions, which find its copy made).
QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass, (QStringLiteral("TestShelf"), QList<QBStoredColumn>{}, 50), TestShelf,
                           QBDatabaseObject, [](QBClassBuilder<TestShelf>& c) { c.creatable(); })
QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass,
                           (QStringLiteral("TestBook"),
                            QList<QBStoredColumn>{{QStringLiteral("title"), QBColumnEncoding::String}}, 40),
                           TestBook, QBDatabaseObject, [](QBClassBuilder<TestBook>& c) {
                               c.property(QStringLiteral("title"), &TestBook::title, &TestBook::setTitle);
                               // The shelf is a property but not a stored column: the list above
                               // names the title alone.
                               c.property(QStringLiteral("shelf"), &TestBook::shelf, &TestBook::setShelf);
                               c.creatable();
                           })

namespace {

class CopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        undo = document.manager->undoManager();
        ASSERT_NE(undo, nullptr);
        // Groups are opened and closed by hand through grouped(), so that one undo() takes back
        // exactly one block.
        undo->setGroupsByEvent(false);
        euro = document.create<TestCurrency>();
        euro->setCode(QStringLiteral("EUR"));
        checking = document.create<TestAccount>();
        checking->setName(QStringLiteral("Checking"));
        checking->setCurrency(euro);
        document.manager->setRootObject(checking);
        // A deletion known by its ID alone, with no object behind it, which copies are expected to
        // carry over.
        document.manager->addDeletedID(QStringLiteral("GONE"), QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC));
        // Drops the steps recorded by this setup, so that canUndo() in a test speaks of the test's
        // own edits.
        undo->removeAllActions();
    }

    // Runs the block as one undo group of the document.
    void grouped(const std::function<void()>& block)
    {
        undo->beginUndoGrouping();
        block();
        undo->endUndoGrouping();
    }

    // Owns the objects the pointers below refer to, along with the undo manager.
    TestDocument document;
    QBUndoManager* undo = nullptr;
    TestCurrency* euro = nullptr;
    TestAccount* checking = nullptr;
};

TEST_F(CopyTest, CopyHoldsShadowsOfEveryLiveObject)
{
    auto* deleted = document.create<TestAccount>();
    // Deleted before the copy is made, so it gets no shadow; an object deleted after the copy
    // keeps the one it has.
    deleted->deleteObject();
    std::unique_ptr<LibraryTestManager> copy = QB::copyDatabaseManager<LibraryTestManager>(*document.manager);

    ASSERT_NE(copy, nullptr); // a copy of a LibraryTestManager is a LibraryTestManager
    EXPECT_EQ(copy->originalDatabaseManager(), document.manager.get());
    EXPECT_EQ(copy->undoManager(), nullptr);
    EXPECT_FALSE(copy->isLoaded());
    auto* shadow = copy->objectWithID<TestAccount>(checking->ID());
    ASSERT_NE(shadow, nullptr);
    EXPECT_NE(shadow, checking);
    EXPECT_EQ(shadow->originalObject(), checking);
    // The shadow does not take over the row number of its original.
    EXPECT_EQ(shadow->sqlID(), 0);
    EXPECT_EQ(shadow->name(), QStringLiteral("Checking"));
    // References point at the copy's own objects.
    ASSERT_NE(shadow->currency(), nullptr);
    // Comparing the manager matters here: a pointer left on the document's own euro would have the
    // same ID and pass the next check.
    EXPECT_EQ(shadow->currency()->databaseManager(), copy.get());
    EXPECT_EQ(shadow->currency()->ID(), euro->ID());
    EXPECT_EQ(copy->rootObject(), shadow);
    EXPECT_EQ(copy->objectWithID(deleted->ID()), nullptr);
    EXPECT_TRUE(copy->isObjectDeleted(QStringLiteral("GONE")));
    EXPECT_EQ(copy->deletedIDs().value(QStringLiteral("GONE")), document.manager->deletedIDs().value(QStringLiteral("GONE")));
}

TEST_F(CopyTest, NeitherSideSeesTheOthersChangesBeforeTheCommit)
{
    std::unique_ptr<LibraryTestManager> copy = QB::copyDatabaseManager<LibraryTestManager>(*document.manager);
    auto* shadow = copy->objectWithID<TestAccount>(checking->ID());
    // Different properties are changed on the two sides, so each check below looks at a value that
    // just the other side has touched.
    checking->setName(QStringLiteral("Renamed in the document"));
    shadow->setHidden(true);
    EXPECT_EQ(shadow->name(), QStringLiteral("Checking"));
    EXPECT_FALSE(checking->isHidden());
    // Objects made in the document later are not in the copy.
    auto* later = document.create<TestAccount>();
    EXPECT_EQ(copy->objectWithID(later->ID()), nullptr);
}

TEST_F(CopyTest, CommitWritesThroughTheDocumentsSettersWithUndo)
{
    std::unique_ptr<LibraryTestManager> copy = QB::copyDatabaseManager<LibraryTestManager>(*document.manager);
    auto* shadow = copy->objectWithID<TestAccount>(checking->ID());
    shadow->setName(QStringLiteral("Main account"));
    shadow->setHidden(true);
    EXPECT_FALSE(undo->canUndo()); // the copy records nothing anywhere

    // Committing inside a group gathers the name and the hidden flag into one undo step, which the
    // single undo() below takes back together.
    grouped([&] { QB::commitChangesToOriginalDatabaseManager(*copy); });
    EXPECT_EQ(checking->name(), QStringLiteral("Main account"));
    EXPECT_TRUE(checking->isHidden());
    EXPECT_GT(checking->modificationsCount(), 0);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(checking->name(), QStringLiteral("Checking"));
    EXPECT_FALSE(checking->isHidden());

    // A second commit with nothing changed writes nothing.
    const qint64 count = checking->modificationsCount();
    // The undo has put the document back to "Checking" while the shadow still says "Main account".
    // Nothing is written all the same, so a commit goes by what changed in the copy since the last
    // one and not by how the two sides differ.
    QB::commitChangesToOriginalDatabaseManager(*copy);
    EXPECT_EQ(checking->modificationsCount(), count);
}

TEST_F(CopyTest, CommitImportsNewObjectsLowerPrioritiesFirstAndDeletes)
{
    std::unique_ptr<LibraryTestManager> copy = QB::copyDatabaseManager<LibraryTestManager>(*document.manager);
    // Made in the copy in the opposite order of their priorities.
    auto* savings = QBDatabaseObject::create<TestAccount>(copy.get());
    savings->setName(QStringLiteral("Savings"));
    auto* franc = QBDatabaseObject::create<TestCurrency>(copy.get());
    franc->setCode(QStringLiteral("CHF"));
    // The account was made first but refers to the currency, so importing in the order of creation
    // would reach the account before its currency exists in the document.
    savings->setCurrency(franc);
    // Made and deleted within the copy: the document should never get to see it.
    auto* scrapped = QBDatabaseObject::create<TestAccount>(copy.get());
    scrapped->deleteObject();
    // Deleting a shadow stands for deleting its original, which stays untouched until the commit.
    copy->objectWithID<TestCurrency>(euro->ID())->deleteObject();

    const qsizetype before = document.manager->allObjects().size();
    grouped([&] { QB::commitChangesToOriginalDatabaseManager(*copy); });

    auto* importedFranc = document.manager->objectWithID<TestCurrency>(franc->ID());
    auto* importedSavings = document.manager->objectWithID<TestAccount>(savings->ID());
    ASSERT_NE(importedFranc, nullptr);
    ASSERT_NE(importedSavings, nullptr);
    EXPECT_EQ(importedSavings->currency(), importedFranc);
    EXPECT_EQ(document.manager->objectWithID(scrapped->ID()), nullptr);
    EXPECT_TRUE(euro->isDeleted());
    // After the import the copy's object has an original like any shadow.
    EXPECT_EQ(savings->originalObject(), importedSavings);
    // The currency (priority 10) was imported before the account (priority 20).
    const QList<QBDatabaseObject*> all = document.manager->allObjects();
    // The two more are the franc and the savings account. The scrapped account is not among them,
    // and the euro, though deleted, still counts in the list.
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(all.at(before), importedFranc);
    EXPECT_EQ(all.at(before + 1), importedSavings);

    // One undo reverts the imports and the deletion together, since the commit ran as one group.
    undo->undo();
    EXPECT_EQ(document.manager->objectWithID(savings->ID()), nullptr);
    EXPECT_FALSE(euro->isDeleted());
}

// The object under a copy's object's ID in a manager is whatever the registry holds there,
// whether the copy's original answers it or the ID is looked up.
TEST_F(CopyTest, AnObjectWithTheSameIDIsTheOneRegisteredUnderIt)
{
    // Alive while the copy is made, so that it has a shadow there, and deleted in the document
    // afterwards.
    auto* deleted = document.create<TestAccount>();
    std::unique_ptr<LibraryTestManager> copy = QB::copyDatabaseManager<LibraryTestManager>(*document.manager);
    auto* shadow = copy->objectWithID<TestAccount>(checking->ID());
    auto* deletedShadow = copy->objectWithID<TestAccount>(deleted->ID());
    auto* renamed = copy->objectWithID<TestCurrency>(euro->ID());
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(deletedShadow, nullptr);
    ASSERT_NE(renamed, nullptr);
    deleted->deleteObject();
    // Changed in the copy alone: the document goes on holding the euro under its old ID, so the
    // two no longer meet under one ID.
    renamed->setID(QStringLiteral("RENAMED"));
    auto* made = QBDatabaseObject::create<TestAccount>(copy.get());
    TestDocument other;
    auto* unrelated = other.create<TestAccount>();
    // Gives an object with no tie to this document an ID the document holds, so that a match can
    // come from the lookup alone.
    unrelated->setID(checking->ID());
    auto* unrelatedAlone = other.create<TestAccount>();

    struct Case {
        const char* what;
        const QBDatabaseObject* object;
        QBDatabaseManager* manager;
        const QBDatabaseObject* expected;
    };
    // A deleted object is still an answer, because it stays registered under its ID. The renamed
    // shadow gets null although its original is alive, since the document holds nothing under
    // "RENAMED".
    const QList<Case> cases{
        {"an object in its own manager", checking, document.manager.get(), checking},
        {"a shadow in the original's manager", shadow, document.manager.get(), checking},
        {"a shadow of a deleted original", deletedShadow, document.manager.get(), deleted},
        {"a shadow under another ID than its original's", renamed, document.manager.get(), nullptr},
        {"an object made in the copy", made, document.manager.get(), nullptr},
        {"an original in its copy", checking, copy.get(), shadow},
        {"an object of another document under a held ID", unrelated, document.manager.get(), checking},
        {"an object of another document under a new ID", unrelatedAlone, document.manager.get(), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->objectWithSameIDIn(*c.manager), c.expected) << c.what;
    EXPECT_EQ(renamed->objectWithSameIDIn(*copy), renamed);
    EXPECT_EQ(euro->objectWithSameIDIn(*copy), nullptr) << "its shadow is registered under another ID now";
}

// A copy in slices: the smallest budget copies one run of objects per slice, so a
// document of a few hundred objects takes several.
class SlicedCopyTest : public CopyTest {
protected:
    void SetUp() override
    {
        CopyTest::SetUp();
        grouped([this] {
            for (int i = 0; i < 300; ++i) {
                auto* account = document.create<TestAccount>();
                account->setName(QStringLiteral("Account %1").arg(i));
                account->setCurrency(euro);
                accounts.append(account);
            }
        });
        undo->removeAllActions();
    }

    // One nanosecond is spent as soon as any work is done, so a slice ends at the first point
    // where the task looks at its budget.
    static constexpr std::chrono::nanoseconds tinyBudget {1};

    QList<TestAccount*> accounts;
};

TEST_F(SlicedCopyTest, AChangeBetweenSlicesStartsTheCopyOverAndTheCopyIsOfOneMoment)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        int restarts;
    };
    // The cases run on the same document one after another, so their edits pile up; that is why
    // the copy to compare with is made anew in each round. The last case edits and undoes between
    // the same two slices: the values are back where they were, yet the copy starts over, and just
    // once.
    const QList<Case> cases {
        {"nothing", [] {}, 0},
        {"rename one copied already", [this] { grouped([this] { accounts.first()->setName(QStringLiteral("Renamed")); }); }, 1},
        {"delete one", [this] { grouped([this] { accounts.at(5)->deleteObject(); }); }, 1},
        {"make one", [this] { grouped([this] { document.create<TestAccount>()->setName(QStringLiteral("New")); }); }, 1},
        {"undo", [this] {
             grouped([this] { accounts.last()->setName(QStringLiteral("Undone")); });
             undo->undo();
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBDatabaseManagerCopyTask task(*document.manager);
        // The first slice must leave work over, or the change would come after the copy and not in
        // the middle of it.
        ASSERT_FALSE(task.advance(tinyBudget));
        c.change();
        // The work is done in the condition; true means there is nothing left to do.
        while (!task.advance(tinyBudget)) {
        }
        EXPECT_EQ(task.restartsCount(), c.restarts);
        std::unique_ptr<QBDatabaseManager> sliced = task.takeCopy();
        ASSERT_NE(sliced, nullptr);
        // The first call handed the copy over, so the task has none to give a second time.
        EXPECT_EQ(task.takeCopy(), nullptr);
        // Object for object what a copy in one go of the document as it is now holds.
        std::unique_ptr<QBDatabaseManager> whole = QB::copyDatabaseManager(*document.manager);
        ASSERT_EQ(sliced->allObjects().size(), whole->allObjects().size());
        for (QBDatabaseObject* original : document.manager->allObjects()) {
            auto* expected = whole->objectWithID<TestAccount>(original->ID());
            auto* shadow = sliced->objectWithID<TestAccount>(original->ID());
            // Presence is compared before content: what the whole copy does not hold as an account
            // must be missing from the sliced one too.
            ASSERT_EQ(shadow != nullptr, expected != nullptr) << original->ID().toStdString();
            if (!shadow)
                continue;
            EXPECT_EQ(shadow->originalObject(), original);
            EXPECT_EQ(shadow->name(), expected->name());
            ASSERT_EQ(shadow->currency() != nullptr, expected->currency() != nullptr);
            if (shadow->currency())
                EXPECT_EQ(shadow->currency()->databaseManager(), sliced.get());
        }
        EXPECT_EQ(sliced->rootObject(), sliced->objectWithID(checking->ID()));
        EXPECT_TRUE(sliced->isObjectDeleted(QStringLiteral("GONE")));
    }
}

TEST_F(SlicedCopyTest, ADocumentChangedAtEverySliceIsCopiedInOneGoInTheEnd)
{
    QBDatabaseManagerCopyTask task(*document.manager);
    int slices = 0;
    while (!task.advance(tinyBudget)) {
        // An edit after each unfinished slice spoils that attempt. Were the maximum 3, edits after
        // four slices would cause four restarts, and the fourth would copy the document in one go,
        // leaving no gap for a fifth edit.
        grouped([&] { accounts.first()->setName(QStringLiteral("Edit %1").arg(++slices)); });
        // Stops the test from looping for ever should the task never fall back to copying in one
        // go.
        ASSERT_LE(slices, QBDatabaseManagerCopyTask::maximumSlicedRestarts + 1);
    }
    EXPECT_EQ(task.restartsCount(), QBDatabaseManagerCopyTask::maximumSlicedRestarts + 1);
    std::unique_ptr<QBDatabaseManager> copy = task.takeCopy();
    ASSERT_NE(copy, nullptr);
    // The last edit came before the final attempt, so the copy must show it.
    EXPECT_EQ(copy->objectWithID<TestAccount>(accounts.first()->ID())->name(), accounts.first()->name());
}

TEST_F(SlicedCopyTest, ACopyWhoseDocumentWentIsAbandoned)
{
    // Held by pointer, so that the document can be destroyed while the task on it lives on.
    auto other = std::make_unique<TestDocument>();
    for (int i = 0; i < 300; ++i)
        QBDatabaseObject::create<TestAccount>(other->manager.get());
    QBDatabaseManagerCopyTask task(*other->manager);
    ASSERT_FALSE(task.advance(tinyBudget));
    other.reset();
    // True says that the task is over, not that it succeeded: callers have to ask isComplete() or
    // isAbandoned(), or check takeCopy() for null.
    EXPECT_TRUE(task.advance(tinyBudget));
    EXPECT_TRUE(task.isAbandoned());
    EXPECT_FALSE(task.isComplete());
    EXPECT_EQ(task.takeCopy(), nullptr);
}

// Shelves of books: each shelf is one object of the copy, its books each another.
class SlicedHoldersCopyTest : public CopyTest {
protected:
    void SetUp() override
    {
        CopyTest::SetUp();
        grouped([this] {
            for (int s = 0; s < 3; ++s)
                shelves.append(document.create<TestShelf>());
            for (int b = 0; b < 120; ++b) {
                auto* book = document.create<TestBook>();
                book->setTitle(QStringLiteral("Book %1").arg(b));
                // The books go round the shelves: 0, 3 and 6 to the first, 1, 4 and 7 to the
                // second, which makes 40 on each.
                book->setShelf(shelves.at(b % 3));
                books.append(book);
            }
        });
        undo->removeAllActions();
    }

    // Each shelf's books in the copy, by ID, and each book's shelf and title.
    static QStringList shelvesOf(const QBDatabaseManager& copy)
    {
        // The relation is written out from both ends, so a book that names a shelf whose set lacks
        // it, or the reverse, makes the lines differ.
        QStringList lines;
        for (TestShelf* shelf : copy.objectsOfClass<TestShelf>()) {
            QStringList held;
            for (TestBook* book : shelf->books()) {
                // IDs are the same in the document and its copies, so the text alone would not
                // show a pointer into the wrong manager.
                EXPECT_EQ(book->databaseManager(), &copy);
                held.append(book->ID());
            }
            // A QSet has no fixed order, so the IDs are sorted before they are joined.
            held.sort();
            lines.append(shelf->ID() + QStringLiteral(": ") + held.join(u','));
        }
        for (TestBook* book : copy.objectsOfClass<TestBook>())
            lines.append(book->ID() + QStringLiteral(" on ") + (book->shelf() ? book->shelf()->ID() : QString())
                         + QStringLiteral(" ") + book->title());
        // Sorting also makes the result independent of the order in which a copy's objects were
        // made.
        lines.sort();
        return lines;
    }

    QList<TestShelf*> shelves;
    QList<TestBook*> books;
};

TEST_F(SlicedHoldersCopyTest, AHolderCopiedInTinySlicesHoldsWhatACopyInOneGoHolds)
{
    const std::chrono::nanoseconds tiny {1};
    // The counter is static and keeps its value from one test to the next.
    TestShelf::booksCopiedByShelves = 0;
    {
        QBDatabaseManagerCopyTask task(*document.manager);
        // Starts at one because the call that finishes the copy does not enter the loop body.
        int slices = 1;
        while (!task.advance(tiny))
            ++slices;
        // Guards the comparison below: a copy done in a few large steps would prove little about
        // slicing.
        EXPECT_GT(slices, 10);
        std::unique_ptr<QBDatabaseManager> sliced = task.takeCopy();
        ASSERT_NE(sliced, nullptr);
        EXPECT_EQ(TestShelf::booksCopiedByShelves, 0) << "each book in a step of its own";
        // The temporary copy lives to the end of this statement, long enough for shelvesOf() to
        // turn it into strings.
        const QStringList whole = shelvesOf(*QB::copyDatabaseManager(*document.manager));
        // In one go, in the order of loading, each shelf copies its books.
        EXPECT_EQ(TestShelf::booksCopiedByShelves, books.size());
        EXPECT_EQ(shelvesOf(*sliced), whole);
        EXPECT_FALSE(QB::copiesMembersOnTheirOwn(*sliced)); // only while a task fills it
    }

    // Edits between slices, at random points of the copy.
    std::mt19937 random(7);
    // The generator's fixed seed makes a failing round repeatable. Twelve rounds give each of the
    // four edits three turns, and each round starts from the document the earlier ones left
    // behind.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        QBDatabaseManagerCopyTask task(*document.manager);
        int slice = 0;
        // Ranges from 0 to 39 while slices count from 1, so a 0 means a round without an edit, as
        // does a number the copy finishes before reaching.
        const int editAt = int(random() % 40);
        while (!task.advance(tiny)) {
            if (++slice != editAt)
                continue;
            TestBook* book = books.at(qsizetype(random() % quint32(books.size())));
            grouped([&] {
                switch (round % 4) {
                case 0:
                    // May pick the shelf the book is on already, in which case setShelf() leaves
                    // the sets alone.
                    book->setShelf(shelves.at(qsizetype(random() % 3)));
                    break;
                case 1:
                    book->setTitle(book->title() + QStringLiteral("+"));
                    break;
                case 2: {
                    auto* added = document.create<TestBook>();
                    added->setShelf(book->shelf());
                    // The list follows the document, so later rounds can pick the new book as
                    // well.
                    books.append(added);
                    break;
                }
                default:
                    // Taken off its shelf before it is deleted, so no shelf goes on holding a
                    // deleted book; the test after this one covers that case.
                    book->setShelf(nullptr);
                    book->deleteObject();
                    // Keeps later rounds from editing a deleted book.
                    books.removeOne(book);
                }
            });
        }
        std::unique_ptr<QBDatabaseManager> sliced = task.takeCopy();
        ASSERT_NE(sliced, nullptr);
        EXPECT_EQ(shelvesOf(*sliced), shelvesOf(*QB::copyDatabaseManager(*document.manager)));
    }
}

// Members the task does not reach on their own (gone from the document's registry, or held
// while deleted) are copied by their holder, as in a copy in one go.
TEST_F(SlicedHoldersCopyTest, AHolderCopiesTheMembersTheTaskDoesNotReach)
{
    TestBook* deleted = books.first();
    grouped([deleted] { deleted->deleteObject(); });
    // Deleting does not go through setShelf(), so the shelf still holds the book. The rest of the
    // test depends on this.
    ASSERT_TRUE(shelves.first()->books().contains(deleted));
    QBDatabaseManagerCopyTask task(*document.manager);
    while (!task.advance(std::chrono::nanoseconds(1))) {
    }
    std::unique_ptr<QBDatabaseManager> sliced = task.takeCopy();
    std::unique_ptr<QBDatabaseManager> whole = QB::copyDatabaseManager(*document.manager);
    ASSERT_NE(sliced, nullptr);
    // The shelf is looked up by its ID, so the count comes from the copy's own shelf and not from
    // the document's.
    const auto heldOnFirstShelf = [this](const QBDatabaseManager& copy) {
        return copy.objectWithID<TestShelf>(shelves.first()->ID())->books().size();
    };
    EXPECT_EQ(heldOnFirstShelf(*sliced), heldOnFirstShelf(*whole));
    // The deleted book counts on both sides: 40 with it, and 39 if the shelf's copy had left it to
    // the task.
    EXPECT_EQ(heldOnFirstShelf(*sliced), shelves.first()->books().size());
}

} // namespace
