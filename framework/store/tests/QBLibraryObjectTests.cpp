/*
 * Tests the properties library objects share, using test accounts created in a temporary document.
 * Icons are checked for size, identity and the fallback to a default; names and flags are followed
 * through saving, undo, comparison and duplication. Several tests use the modification count to
 * tell a real change from a call that changed nothing.
 */
#include "LibraryTestSupport.h"

#include "platform/QBUndoManager.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"

#include <gtest/gtest.h>

namespace {

// Width and height are in points; the pixel size is that times scale. With 16, 16 and scale 2 the
// image has 32 x 32 pixels and still measures 16 x 16 points. The fill is needed because a new
// QImage has uninitialized pixels.
QImage imageOfPoints(int width, int height, qreal scale = 1)
{
    QImage image(QSize(width, height) * scale, QImage::Format_ARGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::darkYellow);
    return image;
}

// An account with a default icon of its own, held in a static so that a test can compare results
// with the same image.
class IconAccount : public TestAccount {
public:
    QImage defaultIcon() const override { return defaultIcon_; }
    static inline QImage defaultIcon_ = imageOfPoints(16, 16);
};

TEST(QBLibraryObject, IconIsReducedToFitAndComparedByIdentity)
{
    TestDocument document;
    auto* account = document.create<TestAccount>();
    // Later counts are relative to this one, so whatever creating the account added doesn't
    // matter.
    const qint64 start = account->modificationsCount();

    // 64 x 32 points are halved to fit 32 points on the longer side, giving 32 x 16 points, or 96
    // x 48 pixels.
    account->setIcon(imageOfPoints(64, 32));
    EXPECT_EQ(account->rawIcon().deviceIndependentSize(), QSizeF(32, 16));
    EXPECT_EQ(account->rawIcon().size(), QSize(96, 48)); // three pixels per point
    EXPECT_EQ(account->modificationsCount(), start + 1);

    const QImage small = imageOfPoints(20, 20);
    account->setIcon(small);
    EXPECT_EQ(account->rawIcon().cacheKey(), small.cacheKey()); // stored unchanged
    // Setting the image already stored adds nothing: the count stands at start + 2, one for the
    // large icon and one for the small.
    account->setIcon(small);
    EXPECT_EQ(account->modificationsCount(), start + 2);
    // copy() gives equal pixels under a new cacheKey, so this counts as a change.
    account->setIcon(small.copy()); // an equal copy is another image
    EXPECT_EQ(account->modificationsCount(), start + 3);

    // The rounded icon measures 24 points although the stored one has 20.
    EXPECT_EQ(account->roundedIcon().deviceIndependentSize(), QSizeF(24, 24));
    account->setIcon(QImage());
    EXPECT_TRUE(account->rawIcon().isNull());
    EXPECT_TRUE(account->icon().isNull());
}

TEST(QBLibraryObject, WithoutStoredIconTheDefaultIconIsShownAndNullIsStored)
{
    TestDocument document;
    auto* account = document.create<TestAccount>();
    account->setName(QStringLiteral("Savings"));
    IconAccount plain;
    // QImage's == compares content, not cacheKey. The rounded form is expected to equal the
    // 16-point default as well, so it isn't brought to 24 points.
    EXPECT_EQ(plain.icon(), IconAccount::defaultIcon_);
    EXPECT_EQ(plain.roundedIcon(), IconAccount::defaultIcon_);

    QBError error;
    // The row is read back with SQL below, so the account has to be saved first.
    ASSERT_TRUE(document.manager->saveChanges(document.manager->computeChanges(), &error))
        << error.message().toStdString();
    QBDatabaseQueryPtr query = document.manager->prepareQuery(
        QStringLiteral("SELECT class, name, icon, iconScale, hidden FROM TestAccount WHERE ID = :ID"), &error);
    ASSERT_NE(query, nullptr) << error.message().toStdString();
    query->setString(account->ID(), QStringLiteral("ID"));
    auto row = document.manager->executeQuery(query, &error);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->next());
    EXPECT_EQ(row->stringForColumn(QStringLiteral("class")), QStringLiteral("TestAccount"));
    EXPECT_EQ(row->stringForColumn(QStringLiteral("name")), QStringLiteral("Savings"));
    // Icon and scale are both null in the row: no default image is written in their place.
    EXPECT_TRUE(row->isNullForColumn(QStringLiteral("icon")));
    EXPECT_TRUE(row->isNullForColumn(QStringLiteral("iconScale")));
}

TEST(QBLibraryObject, UndoingARenameRestoresNameAndCount)
{
    TestDocument document;
    QBUndoManager* undo = document.manager->undoManager();
    ASSERT_NE(undo, nullptr);
    // With grouping by event off, the explicit groups decide what one undo() reverts. Creation,
    // first name and second name each get their own, so the undo takes back only the second name.
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    auto* account = document.create<TestAccount>();
    undo->endUndoGrouping();
    undo->beginUndoGrouping();
    account->setName(QStringLiteral("Before"));
    undo->endUndoGrouping();
    // Taken between the two renames: undoing has to bring the count back to this value, not raise
    // it as another change.
    const qint64 count = account->modificationsCount();
    undo->beginUndoGrouping();
    account->setName(QStringLiteral("After"));
    undo->endUndoGrouping();
    undo->undo();
    EXPECT_EQ(account->name(), QStringLiteral("Before"));
    EXPECT_EQ(account->modificationsCount(), count);
}

TEST(QBLibraryObject, ComparisonListsOnlyTheDifferingProperties)
{
    TestDocument document;
    TestDocument other;
    auto* mine = document.create<TestAccount>();
    auto* theirs = other.create<TestAccount>();
    mine->setName(QStringLiteral("Cash"));
    theirs->setName(QStringLiteral("Cash"));
    theirs->setHidden(true);

    // The equal names give no entry, which leaves only the hidden flag.
    QBSynchronizationChangeList changes = mine->compareWithObject(theirs);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0)->title(), QStringLiteral("Hidden"));

    theirs->setName(QStringLiteral("Wallet"));
    QImage drawn = imageOfPoints(20, 20);
    drawn.setPixelColor(2, 2, Qt::black);
    theirs->setIcon(drawn);
    changes = mine->compareWithObject(theirs);
    // The entries come as name, icon, hidden, although the hidden flag was set first, so the order
    // doesn't follow the edits.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes.at(0)->title(), QStringLiteral("Name"));
    EXPECT_EQ(changes.at(1)->title(), QStringLiteral("Icon"));
    // The entry carries the other object's icon; mine has none.
    EXPECT_EQ(changes.at(1)->otherImage().deviceIndependentSize(), QSizeF(20, 20));
    EXPECT_EQ(changes.at(2)->title(), QStringLiteral("Hidden"));
    EXPECT_TRUE(mine->compareWithObject(nullptr).isEmpty());
}

TEST(QBLibraryObject, DuplicateCarriesNameIconAndHiddenFlag)
{
    TestDocument document;
    QBDatabaseObject::registerForArchives(TestAccount::staticClass());
    auto* account = document.create<TestAccount>();
    account->setName(QStringLiteral("Brokerage"));
    account->setIcon(imageOfPoints(64, 64));
    account->setHidden(true);
    QBError error;
    // The cast gives null both when duplicating fails and when the result is of another class, so
    // the check below covers the two.
    auto* copy = dynamic_cast<TestAccount*>(account->duplicate(&error));
    ASSERT_NE(copy, nullptr) << error.message().toStdString();
    EXPECT_NE(copy->ID(), account->ID());
    EXPECT_EQ(copy->name(), QStringLiteral("Brokerage"));
    EXPECT_TRUE(copy->isHidden());
    // The icon was reduced from 64 to 32 points when set. The copy must keep the pixel ratio along
    // with the pixels; at ratio 1, the 96 pixels would measure 96 points.
    EXPECT_EQ(copy->rawIcon().deviceIndependentSize(), QSizeF(32, 32));
    EXPECT_EQ(copy->rawIcon().size(), QSize(96, 96));
}

} // namespace
