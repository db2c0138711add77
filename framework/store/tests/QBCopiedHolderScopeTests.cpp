/*
 * Checks how a copied object is matched with its shadow while scopes for it are alive. shadowOf()
 * answers from the live scopes and for the shadow's own manager, whereas shadowOrObjectWithIDOf()
 * can fall back on the object registered under the same ID. The fixture gives each test a document
 * with two items and a copy made after them, so both have a shadow to register.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "StoreTestSupport.h"
#include "store/QBCopiedHolderScope.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

class CopiedHolderScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = QBDatabaseManager::open<TestManager>(
            QUrl::fromLocalFile(folder.filePath(QStringLiteral("holders.zdb"))), nullptr, false, false, &error);
        ASSERT_TRUE(manager) << error.message().toStdString();
        outer = QBDatabaseObject::create<TestItem>(manager.get());
        inner = QBDatabaseObject::create<TestItem>(manager.get());
        copy = QB::copyDatabaseManager(*manager);
        ASSERT_TRUE(copy);
        outerShadow = copy->objectWithID(outer->ID());
        innerShadow = copy->objectWithID(inner->ID());
        ASSERT_TRUE(outerShadow && innerShadow);
    }

    // Members are destroyed in reverse order: the copy goes before the manager it was made from,
    // and the folder goes last. The plain pointers below are valid no longer than their manager.
    QTemporaryDir folder;
    QBError error;
    std::unique_ptr<TestManager> manager;
    std::unique_ptr<QBDatabaseManager> copy;
    TestItem* outer = nullptr;
    TestItem* inner = nullptr;
    QBDatabaseObject* outerShadow = nullptr;
    QBDatabaseObject* innerShadow = nullptr;
};

TEST_F(CopiedHolderScopeTest, NestedHoldersAnswerTheirOwnShadowsInTheirManagerOnlyWhileTheyLast)
{
    // The copy does hold a shadow of outer, yet without a scope shadowOf() does not look it up by
    // ID.
    EXPECT_EQ(QBCopiedHolderScope::shadowOf(outer, copy.get()), nullptr) << "no copy under way";
    {
        const QBCopiedHolderScope outerScope(outer, outerShadow);
        {
            const QBCopiedHolderScope innerScope(inner, innerShadow);
            EXPECT_EQ(QBCopiedHolderScope::shadowOf(inner, copy.get()), innerShadow);
            EXPECT_EQ(QBCopiedHolderScope::shadowOf(outer, copy.get()), outerShadow) << "an enclosing holder";
            EXPECT_EQ(QBCopiedHolderScope::shadowOf(outer, manager.get()), nullptr) << "a shadow of another manager";
            EXPECT_EQ(QBCopiedHolderScope::shadowOf(outerShadow, copy.get()), nullptr) << "not a holder copied";
        }
        EXPECT_EQ(QBCopiedHolderScope::shadowOf(inner, copy.get()), nullptr) << "the inner scope is over";
        EXPECT_EQ(QBCopiedHolderScope::shadowOf(outer, copy.get()), outerShadow);
        // An import registers no shadow under the ID: its scope answers none.
        const QBCopiedHolderScope importing(outer, nullptr);
        // The newer scope hides outerScope for the same object: the search stops at its null
        // shadow instead of going on to the enclosing one.
        EXPECT_EQ(QBCopiedHolderScope::shadowOf(outer, copy.get()), nullptr);
    }
    EXPECT_EQ(QBCopiedHolderScope::shadowOf(outer, copy.get()), nullptr);
}

TEST_F(CopiedHolderScopeTest, WithoutAScopeTheObjectUnderTheOriginalsIDAnswers)
{
    EXPECT_EQ(QBCopiedHolderScope::shadowOrObjectWithIDOf(*inner, *copy), innerShadow);
    const QBCopiedHolderScope importing(inner, nullptr);
    // A scope with a null shadow does not block the fallback here, unlike in shadowOf().
    EXPECT_EQ(QBCopiedHolderScope::shadowOrObjectWithIDOf(*inner, *copy), innerShadow);
    // Asked through a const manager, the original's own document answers the original itself, as
    // that is what it holds under the ID.
    const QBDatabaseManager& document = *manager;
    EXPECT_EQ(QBCopiedHolderScope::shadowOrObjectWithIDOf(*inner, document), inner);
}

} // namespace
