/*
 * Triggers menu items on a pop-up and a pull-down button and checks the selection and shown text
 * of each.
 */
#include "controls/QBPopUpButton.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

TEST(QBPopUpButton, PopUpShowsTheChosenItemPullDownItsTitle)
{
    QBPopUpButton popUp;
    popUp.addItemsWithTitles({"One", "Tom & Jerry"});
    EXPECT_EQ(popUp.numberOfItems(), 2);
    EXPECT_EQ(popUp.indexOfSelectedItem(), -1);
    popUp.itemAtIndex(1)->trigger();
    EXPECT_EQ(popUp.indexOfSelectedItem(), 1);
    // Qt reads a single ampersand in button text as a mnemonic mark, so it has to be doubled to
    // appear on screen.
    EXPECT_EQ(popUp.text(), "Tom && Jerry"); // shown as written
    popUp.selectItemAtIndex(0);
    EXPECT_EQ(popUp.selectedItem(), popUp.itemAtIndex(0));

    QBPopUpButton pullDown(true);
    pullDown.setTitle("Add");
    pullDown.addItemsWithTitles({"Account"});
    pullDown.itemAtIndex(0)->trigger();
    EXPECT_EQ(pullDown.indexOfSelectedItem(), -1);
    EXPECT_EQ(pullDown.text(), "Add");
}

} // namespace
