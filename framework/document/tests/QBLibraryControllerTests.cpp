/*
 * Checks the data source that the library controller builds for an unknown identifier, and that a
 * size notification may arrive before as well as after its view is requested.
 */
#include <gtest/gtest.h>

#include "document/QBLibraryController.h"
#include "document/QBLibraryControllerItem.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"
#include "window/QBViewController.h"

namespace {

TEST(LibraryControllerTest, AFixedEntryIsOneLeafNamedByItsIdentifier)
{
    QBLibraryController controller;
    const std::unique_ptr<QBTreeNodesDataSource> dataSource =
        controller.createDataSourceForItemWithID(QStringLiteral("NoSuchSidebarEntry"));
    // Fatal on purpose, like the size check below: the lines after them dereference the pointer
    // and take the first node.
    ASSERT_TRUE(dataSource);
    EXPECT_EQ(dataSource->name(), QStringLiteral("NoSuchSidebarEntry"));
    ASSERT_EQ(dataSource->nodes().size(), 1);
    const QBTreeNode* node = dataSource->nodes().first();
    EXPECT_TRUE(node->isLeaf());
    EXPECT_EQ(node->ID(), QStringLiteral("NoSuchSidebarEntry"));
    EXPECT_EQ(node->viewIdentifier(), QBLibraryController::ItemViewIdentifier);
    // Without a translation the identifier is the title; without artwork there is no image.
    EXPECT_EQ(node->representedObject()->valueForKey(QStringLiteral("name")).toString(),
              QStringLiteral("NoSuchSidebarEntry"));
    EXPECT_TRUE(node->representedObject()->valueForKey(QStringLiteral("image")).value<QImage>().isNull());
}

TEST(LibraryControllerTest, AnInterfaceSizeChangeWithAndWithoutAViewIsSafe)
{
    QBLibraryController controller;
    // Nothing has asked for the view yet, so this post meets the controller without one; the
    // second post follows the call to view().
    QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification);
    controller.view();
    QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification);
    // Getting here is the whole check, since a crash in either post would end the test.
    SUCCEED();
}

} // namespace
