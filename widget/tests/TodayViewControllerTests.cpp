/*
 * Checks that proposed margins lose only their left inset.
 */
#include "TodayViewController.h"

#include <gtest/gtest.h>

// QMargins takes left, top, right, bottom, so 1 becomes 0.
TEST(TodayViewController, Placeholder) { EXPECT_EQ(TodayViewController::widgetMarginInsetsForProposedMarginInsets(QMargins(1, 2, 3, 4)), QMargins(0, 2, 3, 4)); }
