/*
 * Exercises the QB view helpers on real widgets: stacking order, dark appearance, font sizes, the
 * shake and wobble effects, content transitions, snapshots, and the menus and field names attached
 * to widgets. The tests create widgets, so a QApplication must exist before they run. The shake
 * and the sliding transition show their host first and then turn the event loop through waitFor(),
 * because their end handlers are called from there. Elsewhere the result is checked right after
 * the call, which also proves that the effect was immediate.
 */
#include "controls/QBViewExtensions.h"

#include "foundation/QBImageExtensions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns without
    // processing any event.
    while (!condition() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition runs once more here, even after it has just returned true, so it must tolerate
    // an extra call.
    return condition();
}

TEST(QBViewExtensions, ZOrderAmongDirectChildrenOnly)
{
    QWidget host;
    auto* first = new QWidget(&host); // owned by the host
    auto* second = new QWidget(&host);
    auto* grandchild = new QWidget(second);
    QB::bringSubviewToFront(&host, first);
    // Qt keeps children() in stacking order, the last entry being drawn on top.
    EXPECT_EQ(host.children().last(), first);
    QB::sendSubviewToBack(&host, first);
    EXPECT_EQ(host.children().first(), first);
    const QObjectList before = second->children();
    QB::bringSubviewToFront(&host, grandchild); // not a direct child: nothing
    // The grandchild's own siblings are untouched as well, so the call did not fall back to its
    // real parent.
    EXPECT_EQ(second->children(), before);
    EXPECT_EQ(host.children().first(), first);
}

TEST(QBViewExtensions, DarknessFollowsTheWindowColour)
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    EXPECT_TRUE(QB::hasDarkAppearance(palette));
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    EXPECT_FALSE(QB::hasDarkAppearance(palette));
}

TEST(QBViewExtensions, FontSizesReachTextWidgetsButNotItemViews)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root); // owned by root
    auto* label = new QLabel(QStringLiteral("Balance"));
    // A plain QWidget shows no text; it is here to prove that the walk passes through it to the
    // line edit inside.
    auto* container = new QWidget;
    auto* nested = new QLineEdit(container);
    auto* tree = new QTreeView;
    auto* insideTree = new QLabel(QStringLiteral("row"), tree);
    // The layout is installed on root, so adding the widgets makes them its children and puts them
    // within reach of the walk.
    layout->addWidget(label);
    layout->addWidget(container);
    layout->addWidget(tree);
    // Read after the widgets have joined root, so a font inherited from it is already part of the
    // expected value.
    const qreal treeSize = tree->font().pointSizeF();
    const qreal insideSize = insideTree->font().pointSizeF();
    QList<QWidget*> asked;
    QB::updateSubviewsWithFontSizeBlock(&root, [&](QWidget* subview) {
        // Records which widgets the block is called for; the container must not be among them.
        asked.append(subview);
        return 11.0;
    });
    EXPECT_EQ(label->font().pointSizeF(), 11);
    EXPECT_EQ(nested->font().pointSizeF(), 11) << "reached through a container without text";
    EXPECT_FALSE(asked.contains(container));
    EXPECT_EQ(tree->font().pointSizeF(), treeSize);
    EXPECT_EQ(insideTree->font().pointSizeF(), insideSize);
    EXPECT_NE(root.font().pointSizeF(), 11) << "the view itself keeps its font";
}

TEST(QBViewExtensions, ShakeSwingsATwentiethOfTheWidthAndTellsTheEnd)
{
    QWidget host;
    host.resize(400, 100);
    auto* field = new QWidget(&host);
    field->setGeometry(100, 10, 200, 20);
    host.show();
    // Both extremes start at the resting position 100 and can only move outwards.
    int ended = 0;
    int lowest = 100;
    int highest = 100;
    QB::shakeWithDelegate(field, [&] { ++ended; });
    // Positions are sampled between turns of the event loop, so the exact peak can be missed. The
    // checks below therefore ask for movement to both sides within the bounds, not for the peak
    // itself.
    waitFor([&] {
        lowest = qMin(lowest, field->x());
        highest = qMax(highest, field->x());
        return ended > 0;
    });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(field->x(), 100) << "back where it was";
    // A twentieth of the width 200 is 10, so x has to stay between 90 and 110.
    EXPECT_GE(lowest, 90);
    EXPECT_LE(highest, 110);
    EXPECT_LT(lowest, 100);
    EXPECT_GT(highest, 100);
}

TEST(QBViewExtensions, WobbleRunsUntilStopped)
{
    QWidget view;
    view.resize(50, 50);
    view.show();
    QB::startWobbling(&view);
    EXPECT_TRUE(QB::isWobbling(&view));
    QB::startWobbling(&view); // once is enough
    // Grabbing paints the view while it wobbles, which must still give a picture.
    const QImage wobbling = view.grab().toImage();
    EXPECT_FALSE(wobbling.isNull());
    QB::stopWobbling(&view);
    // A single stop is enough although start was called twice: the starts are not counted.
    EXPECT_FALSE(QB::isWobbling(&view));
    EXPECT_EQ(view.graphicsEffect(), nullptr);
}

TEST(QBViewExtensions, TransitionsAreImmediateWithoutAWindowOrDirectionAndSlideOtherwise)
{
    QWidget host;
    host.resize(300, 200);
    auto* first = new QWidget;
    first->resize(100, 50);
    int handled = 0;
    QB::makeTransitionToView(&host, first, QBTransitionDirection::FromRight, [&] { ++handled; });
    EXPECT_EQ(handled, 1) << "no old view, no window: at once";
    // Centred in the host: (300 - 100) / 2 = 100 and (200 - 50) / 2 = 75.
    EXPECT_EQ(first->geometry(), QRect(100, 75, 100, 50));
    EXPECT_EQ(first->parentWidget(), &host);
    QB::makeTransitionToView(&host, first, QBTransitionDirection::FromRight, [&] { ++handled; });
    EXPECT_EQ(handled, 1) << "the same view again does nothing";

    auto* expanding = new QWidget;
    expanding->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    expanding->resize(10, 40);
    QB::makeTransitionToView(&host, expanding, QBTransitionDirection::FromLeft, [&] { ++handled; });
    EXPECT_EQ(handled, 2);
    // The expanding width becomes the host's 300; the fixed height stays 40, so y is (200 - 40) /
    // 2 = 80.
    EXPECT_EQ(expanding->geometry(), QRect(0, 80, 300, 40)) << "sized to the host along its expanding axis";
    EXPECT_TRUE(first->isHidden());

    // From here on the host is in a visible window, which the animated path needs.
    host.show();
    auto* third = new QWidget;
    third->resize(100, 50);
    QB::makeTransitionToView(&host, third, QBTransitionDirection::FromRight, [&] { ++handled; });
    EXPECT_EQ(handled, 2) << "animated: the handler waits for the end";
    // Coming from the right, the view is still at or beyond its final x of 100.
    EXPECT_GE(third->x(), 100);
    // Fatal on failure, because the geometry below is only settled once the handler has run.
    ASSERT_TRUE(waitFor([&] { return handled == 3; }));
    EXPECT_EQ(third->geometry(), QRect(100, 75, 100, 50));
    EXPECT_TRUE(expanding->isHidden());
    EXPECT_EQ(QB::currentContentView(&host), third);

    // The first view was hidden, not deleted, when it was replaced, so it can be brought back.
    QB::makeTransitionToView(&host, first, QBTransitionDirection::None, [&] { ++handled; });
    EXPECT_EQ(handled, 4) << "direction 0 is immediate even in a window";
    EXPECT_TRUE(first->isVisible());
}

TEST(QBViewExtensions, SnapshotAtASizeAndTheImageScale)
{
    QWidget view;
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, Qt::red);
    view.setPalette(palette);
    view.setGeometry(5, 5, 30, 30);
    for (const double scale : {1.0, 2.0}) {
        QBGraphicsSetImageScale(scale);
        const QImage snapshot = QB::imageWithSize(&view, QSizeF(80, 40));
        // The view is only 30 by 30, yet the image has the size asked for: 80 by 40 at scale 1,
        // 160 by 80 at scale 2.
        EXPECT_EQ(snapshot.size(), QSize(80, 40) * scale);
        // The far corner is red only if the background was painted over the whole requested size.
        EXPECT_EQ(snapshot.pixelColor(snapshot.width() - 1, snapshot.height() - 1), QColor(Qt::red));
    }
    // The scale is not tied to a widget, so it must not stay at 2 for the tests that follow.
    QBGraphicsSetImageScale(0);
    // Taking a snapshot at another size leaves the view's own geometry as it was.
    EXPECT_EQ(view.geometry(), QRect(5, 5, 30, 30));
}

TEST(QBViewExtensions, MenusAndFieldAnnotations)
{
    QWidget view;
    QB::openMenu(&view); // no menu: nothing happens
    QMenu empty;
    QB::setMenu(&view, &empty);
    EXPECT_EQ(QB::menu(&view), &empty);
    QB::openMenu(&view);
    EXPECT_FALSE(empty.isVisible()) << "a menu without items is not shown";
    QPushButton button;
    QMenu buttonMenu;
    button.setMenu(&buttonMenu);
    // A push button's own menu is found without a call to QB::setMenu().
    EXPECT_EQ(QB::menu(&button), &buttonMenu);

    QLineEdit amount;
    QB::setFieldName(&amount, QStringLiteral("amount"));
    EXPECT_EQ(QB::fieldName(&amount), QStringLiteral("amount"));
    {
        // Lives only to the end of this block, so the check after it sees the annotation of a
        // destroyed label.
        QLabel label(QStringLiteral("Amount"));
        QB::setFieldLabel(&amount, &label);
        EXPECT_EQ(QB::fieldLabel(&amount), &label);
    }
    EXPECT_EQ(QB::fieldLabel(&amount), nullptr) << "held without ownership, cleared when the label goes";
}

} // namespace
