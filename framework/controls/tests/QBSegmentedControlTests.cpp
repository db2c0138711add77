/*
 * Checks a segmented control through its three ways in: by tag, by clickSegment() and by mouse
 * events sent to the widget. Tags are looked up to an index, and an unknown tag gives -1 or false
 * or changes nothing. Clicks run the handler with the index and change the selection according to
 * the tracking mode. The last test also grabs the widget to see that the selection is drawn.
 */
#include "controls/QBSegmentedControl.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

// Width, enabled and selected keep the defaults of Segment. The tooltip is derived from the title,
// "Month" giving "Month tip", so a test can tell whose tooltip it reads.
QBSegmentedControl::Segment segment(const QString& title, qint64 tag)
{
    QBSegmentedControl::Segment made;
    made.title = title;
    made.tag = tag;
    made.toolTip = title + QStringLiteral(" tip");
    return made;
}

TEST(QBSegmentedControl, TagOperations)
{
    QBSegmentedControl control;
    control.addSegment(segment(QStringLiteral("Day"), 10));
    control.addSegment(segment(QStringLiteral("Week"), 20));
    QBSegmentedControl::Segment month = segment(QStringLiteral("Month"), 30);
    // Values unlike the other segments' make it visible below whether they move along with the
    // segment.
    month.width = 70;
    month.enabled = false;
    control.addSegment(month);

    EXPECT_EQ(control.segmentWithTag(20), 1);
    EXPECT_EQ(control.segmentWithTag(99), -1);
    EXPECT_FALSE(control.isSelectedForSegmentWithTag(99));
    EXPECT_FALSE(control.isEnabledForSegmentWithTag(99));
    EXPECT_FALSE(control.isEnabledForSegmentWithTag(30));
    control.setSelectedForSegmentWithTag(true, 20);
    EXPECT_TRUE(control.isSelectedForSegmentWithTag(20));
    control.setSelectedForSegmentWithTag(true, 99); // nothing
    control.setEnabledForSegmentWithTag(true, 99);
    // Index 1 is still "Week", selected above through tag 20; the calls with tag 99 left it alone.
    EXPECT_EQ(control.selectedSegment(), 1);

    // Removing index 1 moves "Month" from index 2 to 1, and its tag, width, enabled state and
    // tooltip must move with it.
    control.removeSegmentWithTag(20);
    ASSERT_EQ(control.segmentCount(), 2);
    EXPECT_EQ(control.segment(0).title, QStringLiteral("Day"));
    EXPECT_EQ(control.segment(1).title, QStringLiteral("Month"));
    EXPECT_EQ(control.segment(1).tag, 30);
    EXPECT_EQ(control.segment(1).width, 70);
    EXPECT_FALSE(control.segment(1).enabled);
    EXPECT_EQ(control.segment(1).toolTip, QStringLiteral("Month tip"));
    control.removeSegmentWithTag(99);
    EXPECT_EQ(control.segmentCount(), 2);
}

TEST(QBSegmentedControl, TrackingModesAndClicks)
{
    // The clicks are 0, 1, 0, 1. With SelectOne the last click wins, so the second segment stays
    // selected; with SelectAny two clicks switch a segment on and off again; Momentary keeps no
    // selection.
    const struct {
        QBSegmentedControl::TrackingMode mode;
        QList<bool> afterClickingBothTwice; // selected states of the two segments
    } cases[] = {
        {QBSegmentedControl::TrackingMode::SelectOne, {false, true}},
        {QBSegmentedControl::TrackingMode::SelectAny, {false, false}},
        {QBSegmentedControl::TrackingMode::Momentary, {false, false}},
    };
    for (const auto& c : cases) {
        QBSegmentedControl control;
        control.setTrackingMode(c.mode);
        control.addSegment(segment(QStringLiteral("Income"), 1));
        control.addSegment(segment(QStringLiteral("Expenses"), 2));
        QList<qsizetype> clicked;
        control.setBlock([&](QBSegmentedControl*, qsizetype index) { clicked.append(index); });
        for (int round = 0; round < 2; ++round) {
            control.clickSegment(0);
            control.clickSegment(1);
        }
        // The handler hears all four clicks in each mode, including those that switch a segment
        // off or leave nothing selected.
        EXPECT_EQ(clicked, (QList<qsizetype>{0, 1, 0, 1}));
        EXPECT_EQ(control.segment(0).selected, c.afterClickingBothTwice.at(0));
        EXPECT_EQ(control.segment(1).selected, c.afterClickingBothTwice.at(1));
    }
}

TEST(QBSegmentedControl, DrawsItsSegmentsAndTakesMouseClicks)
{
    QBSegmentedControl control;
    control.addSegment(segment(QStringLiteral("Income"), 1));
    control.addSegment(segment(QStringLiteral("Expenses"), 2));
    control.setEnabled(1, false);
    control.resize(control.sizeHint());
    control.show();
    QPalette palette = control.palette();
    // A pure blue highlight gives the pixel checks at the end an exact colour to look for.
    palette.setColor(QPalette::Highlight, Qt::blue);
    control.setPalette(palette);

    const QRectF second = control.rectForSegment(1);
    // The release alone is sent, without a press, and is enough for a click. The held buttons are
    // NoButton because the left one is already up at that moment.
    QMouseEvent click(QEvent::MouseButtonRelease, second.center(), control.mapToGlobal(second.center()),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&control, &click);
    EXPECT_EQ(control.selectedSegment(), -1) << "a disabled segment takes no click";

    const QRectF first = control.rectForSegment(0);
    QMouseEvent firstClick(QEvent::MouseButtonRelease, first.center(), control.mapToGlobal(first.center()),
                           Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&control, &firstClick);
    EXPECT_EQ(control.selectedSegment(), 0);
    const QImage image = control.grab().toImage();
    // Three pixels in from the left edge at half height, to stay clear of the centred part of the
    // segment.
    EXPECT_EQ(image.pixelColor(int(first.x()) + 3, int(first.height() / 2)), QColor(Qt::blue))
        << "the selected segment is highlighted";
    EXPECT_NE(image.pixelColor(int(second.center().x()), 3), QColor(Qt::blue));
}

} // namespace
