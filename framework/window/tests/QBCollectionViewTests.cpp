/*
 * Drives the collection view with simulated keys, and the scroll helpers with real widgets, then
 * checks the outcome. The fixture shows a six-item view; the preview test swaps what its provider
 * returns between key presses, and the delete test counts handler calls. The scroll tests stand
 * apart from the fixture and build their own areas.
 */
#include "controls/QBPopover.h"
#include "window/QBCollectionView.h"
#include "window/QBScrollViewAdditions.h"
#include "window/QBViewController.h"

#include <QLabel>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CollectionViewTest : public ::testing::Test {
protected:
    CollectionViewTest()
    {
        for (int i = 0; i < 6; ++i)
            model.appendRow(new QStandardItem(QStringLiteral("item %1").arg(i)));
        view.setModel(&model);
        view.resize(300, 300);
        view.show();
    }
    // Declared before the view, so it is destroyed after the view that uses it.
    QStandardItemModel model;
    QBCollectionView view;
};

TEST_F(CollectionViewTest, SpaceTogglesThePreviewOfTheSelection)
{
    QList<int> asked;
    bool gives = false;
    view.setPreviewProvider([&](const QModelIndexList& items) -> std::unique_ptr<QBViewController> {
        asked << int(items.size());
        if (!gives)
            return nullptr;
        auto controller = std::make_unique<QBViewController>();
        controller->setView(new QLabel(QStringLiteral("preview")));
        return controller;
    });
    // The provider is asked with an empty selection and returns null, so no popover opens.
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(view.previewPopover(), nullptr);
    gives = true;
    view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
    view.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select);
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_NE(view.previewPopover(), nullptr);
    // The anchor spans both selected items, 1 and 3, as one united rectangle.
    EXPECT_EQ(view.previewPopover()->anchorRect(), view.visualRect(model.index(1, 0)).united(view.visualRect(model.index(3, 0))));
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(view.previewPopover(), nullptr);
    // Two requests for three presses: the last one closes the popover without asking the provider.
    EXPECT_EQ(asked, (QList<int>{0, 2}));
}

TEST_F(CollectionViewTest, DeleteKeysStayInTheView)
{
    int deletes = 0;
    view.setCurrentIndex(model.index(0, 0));
    QTest::keyClick(&view, Qt::Key_Delete); // no handler: nothing, not passed on
    view.setDeleteHandler([&] { ++deletes; });
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(deletes, 2);
}

TEST(ScrollViewAdditions, ContentOffsetScrollsOnlyWhenItDiffers)
{
    QScrollArea area;
    auto* content = new QLabel(QStringLiteral("tall"));
    content->setFixedSize(400, 1000);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    int moves = 0;
    QObject::connect(area.verticalScrollBar(), &QScrollBar::valueChanged, [&](int) { ++moves; });
    setContentOffset(&area, QPoint(0, 0));
    EXPECT_EQ(moves, 0);
    setContentOffset(&area, QPoint(10, 300));
    EXPECT_EQ(contentOffset(&area), QPoint(10, 300));
    // Only the vertical bar is connected, so the 10 pixels sideways are not counted.
    EXPECT_EQ(moves, 1);
}

TEST(IBScrollView, NeverGrowsTallerThanItsView)
{
    QBIBScrollView scroll;
    auto* content = new QLabel(QStringLiteral("short"));
    content->setMinimumHeight(40);
    scroll.setView(content);
    EXPECT_EQ(scroll.view(), content);
    EXPECT_LE(scroll.maximumHeight(), content->sizeHint().height() + 2 * scroll.frameWidth() + 40);
    // Asks for 500, more than the maximum; Qt bounds the resize to it.
    scroll.resize(200, 500);
    EXPECT_LE(scroll.height(), scroll.maximumHeight());
}

} // namespace
