/*
 * Checks a badge's size, text, painting, mouse handling and placement in a host view. Setters are
 * followed by reading properties or sampling grabbed pixels, while hover and drag are driven by
 * events sent by hand. CountingBadge shows whether a setter led to a repaint, which needs the
 * event loop to run before the count is read. The last tests tie the badge to its surroundings: a
 * layout spacer that shrinks with an empty badge, and a corner that it follows as the view is
 * resized.
 */
#include "controls/QBBadgeView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CountingBadge : public QBBadgeView {
public:
    using QBBadgeView::QBBadgeView;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The base class still draws, so counting doesn't change what appears.
        ++paints;
        QBBadgeView::paintEvent(event);
    }
};

TEST(QBBadgeView, SizeFollowsTheTextAndIsNeverNarrowerThanHigh)
{
    QBBadgeView badge;
    EXPECT_EQ(badge.sizeHint(), QSize(0, 0));
    // Zero shows as no text, yet value() still reports 0.
    badge.setValue(0);
    EXPECT_TRUE(badge.text().isEmpty());
    EXPECT_EQ(badge.value(), 0);
    badge.setValue(7);
    EXPECT_EQ(badge.text(), "7");
    const QSize one = badge.sizeHint();
    // A single digit is narrower than the badge is high, so the width is raised to at least the
    // height.
    EXPECT_GE(one.width(), one.height());
    badge.setText("12345");
    EXPECT_GT(badge.sizeHint().width(), one.width());
    EXPECT_EQ(badge.sizeHint().height(), one.height());
    badge.setOutlineWidth(2);
    // An outline of 2 adds 2 to the height in total, not 2 at each edge.
    EXPECT_EQ(badge.sizeHint().height(), one.height() + 2);
}

TEST(QBBadgeView, HoverShowsTheLabelInFrontOfTheText)
{
    QWidget host;
    auto* badge = new QBBadgeView(&host);
    badge->setText("120");
    badge->setLabel("Balance");
    host.show();
    EXPECT_EQ(badge->displayedText(), "120");
    // Enter and leave are sent directly, so the result doesn't depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(badge, &enter);
    EXPECT_TRUE(badge->isShowingLabel());
    EXPECT_EQ(badge->displayedText(), "Balance : 120");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(badge, &leave);
    EXPECT_EQ(badge->displayedText(), "120");
    badge->setShowingLabel(true);
    // With an empty label the separator " : " is dropped too, even though the label is switched
    // on.
    badge->setLabel("");
    EXPECT_EQ(badge->displayedText(), "120");
}

TEST(QBBadgeView, RedrawsOnlyOnARealChange)
{
    CountingBadge badge;
    badge.setText("3");
    badge.setLabel("x");
    badge.resize(30, 16);
    badge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&badge));
    QTest::qWait(30); // the first paints settle
    // The baseline is taken after the window is exposed and the first paints are done, otherwise a
    // late one would look like a repaint caused by the setters.
    const int before = badge.paints;
    // Each setter gets an equal value: a separate string with the same text, the current colour,
    // and a width only 1e-7 away. None may schedule a paint.
    badge.setText(QString("3"));
    badge.setBadgeColor(badge.badgeColor());
    badge.setOutlineWidth(badge.outlineWidth() + 1e-7);
    badge.setLabel(QString("x"));
    QApplication::processEvents();
    EXPECT_EQ(badge.paints, before);
    badge.setText("4");
    QApplication::processEvents();
    EXPECT_GT(badge.paints, before);
}

TEST(QBBadgeView, SelectionColourDrawsItInverted)
{
    QBBadgeView badge;
    badge.setText("8");
    badge.resize(40, 20);
    const QColor selection(16, 94, 189);
    badge.setBackgroundSelectionColor(selection);
    const QImage selected = badge.grab().toImage();
    // Row 3 is near the top edge of the 20 high badge, away from the digit in the middle.
    EXPECT_EQ(selected.pixelColor(20, 3).rgb(), QColor(Qt::white).rgb()); // the shape turns white
    // An invalid colour ends the inverted drawing, so the outline test below starts from the
    // normal colours.
    badge.setBackgroundSelectionColor(QColor());
    badge.setOutlineWidth(3);
    badge.setOutlineColor(Qt::green);
    const QImage outlined = badge.grab().toImage();
    // With an outline of 3, row 1 lies in the outline and row 5 beyond it, in the fill.
    EXPECT_EQ(outlined.pixelColor(20, 1).rgb(), QColor(Qt::green).rgb());
    EXPECT_EQ(outlined.pixelColor(20, 5).rgb(), badge.badgeColor().rgb());
}

TEST(QBBadgeView, ActionRunsOnlyOnAReleaseInside)
{
    QBBadgeView badge;
    badge.setText("2");
    badge.resize(30, 16);
    badge.show();
    int clicks = 0;
    QTest::mouseClick(&badge, Qt::LeftButton, {}, QPoint(5, 5)); // no action: nothing
    badge.setAction([&clicks](QBBadgeView*) { ++clicks; });
    QTest::mousePress(&badge, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_DOUBLE_EQ(badge.alpha(), 0.5);
    QTest::mouseRelease(&badge, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_DOUBLE_EQ(badge.alpha(), 1.0);
    EXPECT_EQ(clicks, 1);

    QTest::mousePress(&badge, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent drag(QEvent::MouseMove, QPointF(80, 5), QPointF(80, 5), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&badge, &drag);
    // Dragging to x = 80, outside the 30 wide badge, already undoes the pressed look before the
    // button is released.
    EXPECT_DOUBLE_EQ(badge.alpha(), 1.0);
    QTest::mouseRelease(&badge, Qt::LeftButton, {}, QPoint(80, 5));
    EXPECT_EQ(clicks, 1);
}

TEST(QBBadgeView, HostSpacingCollapsesWhileEmpty)
{
    QWidget host;
    auto* layout = new QHBoxLayout(&host);
    auto* spacer = new QSpacerItem(8, 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
    auto* badge = new QBBadgeView(&host);
    layout->addWidget(badge);
    // The layout takes ownership of the spacer, while the badge works on the same object through
    // its pointer.
    layout->addSpacerItem(spacer);
    badge->setCollapsingConstraint(spacer);
    // The badge is still empty here, so it remembers the width of 8 and sets the spacer to 0 at
    // once. Getting text restores 8, and going back to zero collapses it again.
    EXPECT_EQ(badge->collapsingConstraintConstant(), 8);
    EXPECT_EQ(spacer->sizeHint().width(), 0);
    badge->setValue(5);
    EXPECT_EQ(spacer->sizeHint().width(), 8);
    badge->setValue(0);
    EXPECT_EQ(spacer->sizeHint().width(), 0);
}

TEST(QBBadgeView, BadgeOfAViewIsOneAndStaysAtItsCorner)
{
    QWidget view;
    view.resize(200, 100);
    view.show();
    QBBadgeView* first = QB::badge(&view);
    EXPECT_EQ(QB::badge(&view), first);
    EXPECT_EQ(first->property("qbTag").toLongLong(), QBBadgeView::BadgeTag);
    first->setText("9");
    // right() is the last pixel inside, so a badge flush with a 200 wide view ends at 199.
    EXPECT_EQ(first->geometry().right(), 199);
    EXPECT_EQ(first->geometry().top(), 0);
    view.resize(300, 100);
    // Flushes posted events, so the check holds whether the badge moves during resize() or just
    // after it.
    QApplication::sendPostedEvents();
    EXPECT_EQ(first->geometry().right(), 299);

    first->anchorToCorner(QBBadgeView::BottomLeft, QPoint(4, -2));
    EXPECT_EQ(first->geometry().left(), 4);
    // The view is 100 high, so its last row is 99, and the offset of -2 lifts the badge to 97.
    EXPECT_EQ(first->geometry().bottom(), 97);
    first->anchorToCorner(3, QPoint()); // not a corner: anchors nothing
    const QRect kept = first->geometry();
    view.resize(400, 200);
    QApplication::sendPostedEvents();
    // Had the bottom left anchor stayed in force, the 200 high view would have moved the badge's
    // bottom to 197.
    EXPECT_EQ(first->geometry(), kept);
}

} // namespace
