#include "LibraryTestSupport.h"

#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseManagerCopyTask.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class CopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        undo = document.manager->undoManager();
        ASSERT_NE(undo, nullptr);
        undo->setGroupsByEvent(false);
        euro = document.create<TestCurrency>();
        euro->setCode(QStringLiteral("EUR"));
        checking = document.create<TestAccount>();
        checking->setName(QStringLiteral("Checking"));
        checking->setCurrency(euro);
        document.manager->setRootObject(checking);
        document.manager->addDeletedID(QStringLiteral("GONE"), QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC));
        undo->removeAllActions();
    }

    // Runs the block as one undo group of the document.
    void grouped(const std::function<void()>& block)
    {
        undo->beginUndoGrouping();
        block();
        undo->endUndoGrouping();
    }

    TestDocument document;
    QBUndoManager* undo = nullptr;
    TestCurrency* euro = nullptr;
    TestAccount* checking = nullptr;
};

TEST_F(CopyTest, CopyHoldsShadowsOfEveryLiveObject)
{
    auto* deleted = document.create<TestAccount>();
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
    EXPECT_EQ(shadow->sqlID(), 0);
    EXPECT_EQ(shadow->name(), QStringLiteral("Checking"));
    // References point at the copy's own objects.
    ASSERT_NE(shadow->currency(), nullptr);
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
    savings->setCurrency(franc);
    auto* scrapped = QBDatabaseObject::create<TestAccount>(copy.get());
    scrapped->deleteObject();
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
    EXPECT_EQ(savings->originalObject(), importedSavings);
    // The currency (priority 10) was imported before the account (priority 20).
    const QList<QBDatabaseObject*> all = document.manager->allObjects();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(all.at(before), importedFranc);
    EXPECT_EQ(all.at(before + 1), importedSavings);

    undo->undo();
    EXPECT_EQ(document.manager->objectWithID(savings->ID()), nullptr);
    EXPECT_FALSE(euro->isDeleted());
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
        ASSERT_FALSE(task.advance(tinyBudget));
        c.change();
        while (!task.advance(tinyBudget)) {
        }
        EXPECT_EQ(task.restartsCount(), c.restarts);
        std::unique_ptr<QBDatabaseManager> sliced = task.takeCopy();
        ASSERT_NE(sliced, nullptr);
        EXPECT_EQ(task.takeCopy(), nullptr);
        // Object for object what a copy in one go of the document as it is now holds.
        std::unique_ptr<QBDatabaseManager> whole = QB::copyDatabaseManager(*document.manager);
        ASSERT_EQ(sliced->allObjects().size(), whole->allObjects().size());
        for (QBDatabaseObject* original : document.manager->allObjects()) {
            auto* expected = whole->objectWithID<TestAccount>(original->ID());
            auto* shadow = sliced->objectWithID<TestAccount>(original->ID());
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
        grouped([&] { accounts.first()->setName(QStringLiteral("Edit %1").arg(++slices)); });
        ASSERT_LE(slices, QBDatabaseManagerCopyTask::maximumSlicedRestarts + 1);
    }
    EXPECT_EQ(task.restartsCount(), QBDatabaseManagerCopyTask::maximumSlicedRestarts + 1);
    std::unique_ptr<QBDatabaseManager> copy = task.takeCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->objectWithID<TestAccount>(accounts.first()->ID())->name(), accounts.first()->name());
}

TEST_F(SlicedCopyTest, ACopyWhoseDocumentWentIsAbandoned)
{
    auto other = std::make_unique<TestDocument>();
    for (int i = 0; i < 300; ++i)
        QBDatabaseObject::create<TestAccount>(other->manager.get());
    QBDatabaseManagerCopyTask task(*other->manager);
    ASSERT_FALSE(task.advance(tinyBudget));
    other.reset();
    EXPECT_TRUE(task.advance(tinyBudget));
    EXPECT_TRUE(task.isAbandoned());
    EXPECT_FALSE(task.isComplete());
    EXPECT_EQ(task.takeCopy(), nullptr);
}

} // namespace
