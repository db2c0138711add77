/*
 * Exercises the framework's background views, image view, modal panel, bottom bar, collapsing view
 * and collection item through real widgets. Most checks change a property, then read the state
 * back or sample a pixel from grab(). Paints are posted, so PaintCounter figures mean something
 * only after settle() has run the event loop. paletteWithWindow() feeds the views a light or a
 * dark window colour, and ImageHolder is the model end of a property binding. Two tests write to
 * the shared user defaults and put an invalid value back at the end, so the order of those calls
 * matters.
 */
#include "controls/QBBackgroundView.h"
#include "controls/QBBottomBar.h"
#include "controls/QBCollapsingView.h"
#include "controls/QBCollectionViewItem.h"
#include "controls/QBImageView.h"
#include "controls/QBLineSeparator.h"
#include "controls/QBModalPanelAccessoryView.h"
#include "controls/QBModalPanelBar.h"
#include "controls/QBModalPanelFrame.h"
#include "controls/QBModalPanelLabel.h"
#include "controls/QBSeparator.h"

#include "foundation/QBObjectExtensions.h"
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"
#include "platform/QBUserDefaults.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject {
public:
    // The filter sees events before the widget does, so paints are counted without subclassing the
    // view under test. Qt drops the filter when the counter is destroyed.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on; true would swallow the paint and the widget would stay
        // undrawn.
        return false;
    }
};

void settle()
{
    // One round may not be enough, because handling an event can post another, such as a layout
    // pass that leads to a paint.
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
}

QPalette paletteWithWindow(const QColor& color)
{
    QPalette palette = QApplication::palette();
    // Without a colour group, setColor() changes the active, inactive and disabled groups
    // together, so the result doesn't depend on which window is active.
    palette.setColor(QPalette::Window, color);
    return palette;
}

TEST(QBBackgroundView, OneFillAtATimeAndRepaintsOnlyOnChange)
{
    QBBackgroundView view;
    view.resize(40, 40);
    view.show();
    settle();
    // Installed after the first settle(), so the paints caused by showing the view are not
    // counted.
    PaintCounter counter(&view);

    view.setColor(Qt::red);
    settle();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(view.grab().toImage().pixelColor(20, 20), QColor(Qt::red));
    // Read after grab(), which renders through a paint event of its own and so raises the count
    // past 1.
    const int afterColour = counter.paints;
    view.setColor(Qt::red);
    // A difference this small has to count as no change. The cap insets must cost no paint either
    // while a plain colour is the fill.
    view.setInnerShadowRadius(0.0000001);
    view.setCapInsets(QMarginsF(1, 1, 1, 1));
    settle();
    EXPECT_EQ(counter.paints, afterColour) << "no real change, no repaint";

    // Setting one end is enough to create the gradient; the other end stays an invalid colour
    // until it is set.
    view.setGradientStartColor(Qt::blue);
    EXPECT_FALSE(view.color().isValid()) << "the gradient clears the colour";
    ASSERT_TRUE(view.gradient().has_value());
    EXPECT_EQ(view.gradientStartColor(), QColor(Qt::blue));
    EXPECT_FALSE(view.gradientEndColor().isValid());

    // With the cap insets of 1 set above, a 3 by 3 image keeps one middle pixel (3 - 1 - 1) to
    // stretch, and (20, 20) lies in that stretched part.
    QImage nine(3, 3, QImage::Format_ARGB32_Premultiplied);
    nine.fill(Qt::green);
    view.setImage(nine);
    EXPECT_FALSE(view.gradient().has_value());
    EXPECT_EQ(view.grab().toImage().pixelColor(20, 20), QColor(Qt::green));

    QImage tile(2, 2, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::yellow);
    view.setColorPatternImage(tile);
    EXPECT_TRUE(view.image().isNull());
    EXPECT_EQ(view.grab().toImage().pixelColor(21, 21), QColor(Qt::yellow));
    // A null pattern leaves no valid colour behind, so the view ends up without a fill.
    view.setColorPatternImage(QImage());
    EXPECT_FALSE(view.color().isValid());

    view.setColor(Qt::white);
    view.setInnerShadowRadius(4);
    const QImage shadowed = view.grab().toImage();
    // The shadow darkens white (255) at the left edge to below 230, while the centre, 20 pixels in
    // and well past the radius of 4, has to stay pure white.
    EXPECT_LT(shadowed.pixelColor(0, 20).red(), 230);
    EXPECT_EQ(shadowed.pixelColor(20, 20), QColor(Qt::white));
}

TEST(QBBackgroundView, CapInsetsText)
{
    QBBackgroundView view;
    view.setCapInsetsComponents(QStringLiteral("4 4 4 4"));
    EXPECT_EQ(view.capInsets(), QMarginsF(4, 4, 4, 4));
    view.setCapInsetsComponents(QStringLiteral("1 2 3 4")); // top, left, bottom, right
    // QMarginsF takes left, top, right, bottom, so the text "1 2 3 4" comes out as (2, 1, 4, 3).
    // Reading the text back gives the original order with six decimals.
    EXPECT_EQ(view.capInsets(), QMarginsF(2, 1, 4, 3));
    EXPECT_EQ(view.capInsetsComponents(), QStringLiteral("1.000000 2.000000 3.000000 4.000000"));
    // Too few parts, a doubled space, no text and too many parts are all refused whole: the insets
    // keep the last good value instead of being partly changed.
    for (const char* bad : {"1 2 3", "1  2 3 4", "", "1 2 3 4 5"}) {
        view.setCapInsetsComponents(QString::fromLatin1(bad));
        EXPECT_EQ(view.capInsets(), QMarginsF(2, 1, 4, 3)) << bad;
    }
}

TEST(QBBackgroundViews, AppearanceColoursFollowThePalette)
{
    QBModalPanelBar bar;
    QBModalPanelAccessoryView accessory;
    QBLineSeparator line;
    bar.setPalette(paletteWithWindow(QColor(236, 236, 236)));
    accessory.setPalette(paletteWithWindow(QColor(236, 236, 236)));
    line.setPalette(paletteWithWindow(QColor(236, 236, 236)));
    // The window colour picks an appearance and is not copied: 236 / 255 is about 0.925, yet the
    // bar shows 0.94. The dark case works alike, with 30 / 255 at about 0.118 and the bar at 0.25.
    // The tolerance absorbs the rounding of QColor's integer channels.
    EXPECT_NEAR(bar.color().redF(), 0.94, 0.001);
    EXPECT_NEAR(accessory.gradientStartColor().redF(), 0.96, 0.001);
    EXPECT_NEAR(accessory.gradientEndColor().redF(), 0.94, 0.001);
    const QImage lightLine = line.image();

    bar.setPalette(paletteWithWindow(QColor(30, 30, 30)));
    accessory.setPalette(paletteWithWindow(QColor(30, 30, 30)));
    line.setPalette(paletteWithWindow(QColor(30, 30, 30)));
    EXPECT_NEAR(bar.color().redF(), 0.25, 0.001);
    EXPECT_NEAR(accessory.gradientStartColor().redF(), 0.2, 0.001);
    EXPECT_NEAR(accessory.gradientEndColor().redF(), 0.22, 0.001);
    // Cache keys tell two images apart without comparing pixels, so this shows that the palette
    // change produced a new line image.
    EXPECT_NE(line.image().cacheKey(), lightLine.cacheKey());
    EXPECT_FALSE(line.image().isNull());

    QBSeparator separator;
    separator.resize(10, 2);
    separator.setPalette(paletteWithWindow(QColor(236, 236, 236)));
    // Sampled before the switch to the system colour, so that the last check can show the two
    // modes really differ. The lower of the two rows is read.
    const QColor framework = separator.grab().toImage().pixelColor(5, 1);
    separator.setUseSystemColor(true);
    EXPECT_EQ(separator.grab().toImage().pixelColor(5, 1).rgb(), separator.palette().color(QPalette::Mid).rgb());
    EXPECT_NE(framework.rgb(), separator.palette().color(QPalette::Mid).rgb());
}

TEST(QBModalPanelFrame, TitleOnTheBarThenTheContentALineAndTheButtonsTrailing)
{
    QBModalPanelFrame frame;
    frame.setTitle(QStringLiteral("Import"));
    auto* content = new QLabel(QStringLiteral("content"));
    frame.contentLayout()->addWidget(content);
    // The buttons are made without a parent; addButton() has to move them into the accessory view,
    // which then deletes them as its children.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* ok = new QPushButton(QStringLiteral("OK"));
    frame.addButton(cancel);
    frame.addButton(ok);
    frame.resize(400, 300);
    frame.show();
    // The layouts must have run before any geometry below is read.
    QCoreApplication::processEvents();

    EXPECT_EQ(frame.titleLabel()->parentWidget(), frame.bar());
    EXPECT_EQ(frame.title(), QStringLiteral("Import"));
    EXPECT_EQ(cancel->parentWidget(), frame.accessoryView());
    EXPECT_EQ(ok->parentWidget(), frame.accessoryView());
    // geometry() is relative to each widget's own parent, so positions are mapped into the frame
    // before they are compared.
    const auto top = [&](QWidget* w) { return w->mapTo(&frame, QPoint(0, 0)).y(); };
    EXPECT_LT(top(frame.bar()), top(content));
    EXPECT_LT(top(content), top(frame.separator()));
    EXPECT_LT(top(frame.separator()), top(frame.accessoryView()));
    EXPECT_EQ(frame.accessoryView()->geometry().bottom(), frame.rect().bottom());
    // Added in order at the trailing edge.
    EXPECT_LT(cancel->geometry().right(), ok->geometry().left());
    EXPECT_GT(ok->geometry().right(), frame.accessoryView()->width() - 40);

    // A dark window darkens the bar, the title and the buttons' background at once.
    frame.setPalette(paletteWithWindow(QColor(30, 30, 30)));
    // No events are processed after setPalette(), so the new colours have to reach the children
    // within that call.
    EXPECT_NEAR(frame.bar()->color().redF(), 0.25, 0.001);
    EXPECT_NEAR(frame.titleLabel()->textColor().redF(), 0.8, 0.001);
    EXPECT_NEAR(frame.accessoryView()->gradientStartColor().redF(), 0.2, 0.001);
}

// A model with one observable property, standing at the far end of the image view's binding.
class ImageHolder : public QBRuntimeObject {
    QB_RUNTIME_CLASS(ImageHolder)
public:
    QImage picture() const { return picture_; }
    void setPicture(const QImage& picture)
    {
        picture_ = picture;
        // Announced after the store, so that an observer reading picture() in response gets the
        // new image.
        didChangeValueForKey("picture");
    }

private:
    QImage picture_;
};

} // namespace

// The key has to match the one passed to didChangeValueForKey() and to bindProperty(), or the
// binding would not find or follow the property. The definition sits outside the unnamed
// namespace, which is closed before it and reopened after.
QB_DEFINE_RUNTIME_CLASS(ImageHolder, QBRuntimeObject, [](QBClassBuilder<ImageHolder>& c) {
    c.property("picture", &ImageHolder::picture, &ImageHolder::setPicture);
})

namespace {

QImage solid(const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(QBImageView, PlaceholderFittedNeverEnlargedAndDroppedImagesReachTheModel)
{
    QBImageView view;
    view.resize(40, 40);
    view.setPlaceholderImage(solid(QSize(100, 50), Qt::gray));
    // The scale is the smaller of 40 / 100 and 40 / 50, so 0.4, which turns 100 by 50 into 40 by
    // 20. Device independent sizes keep the numbers the same on high density screens.
    EXPECT_EQ(view.shownImage().deviceIndependentSize(), QSizeF(40, 20));
    view.setImage(solid(QSize(10, 10), Qt::red));
    EXPECT_EQ(view.shownImage().deviceIndependentSize(), QSizeF(10, 10)) << "never enlarged";
    view.setDrawsReflection(true);
    // The reflection adds 3 to the height of a 10 high image and leaves the width alone.
    EXPECT_EQ(view.shownImage().deviceIndependentSize(), QSizeF(10, 13));
    view.setDrawsReflection(false);
    EXPECT_EQ(view.grab().toImage().pixelColor(20, 20), QColor(Qt::red));

    ImageHolder holder;
    QB::bindProperty(&view, QStringLiteral("image"), &holder, QStringLiteral("picture"));
    QList<QImage> reported;
    view.setBlock([&](QBImageView*, const QImage& image) {
        reported.append(image);
        // The holder starts with a null picture, so this passes only if the binding has written
        // the dropped image before the block is called.
        EXPECT_FALSE(holder.picture().isNull()) << "the model has it before the block runs";
    });
    view.setEditable(true);
    QMimeData dropped;
    QByteArray png;
    {
        // The inner scope destroys the buffer, and with it the writer of png, before the bytes are
        // handed to the mime data.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        solid(QSize(8, 8), Qt::blue).save(&buffer, "PNG");
    }
    dropped.setData(QStringLiteral("image/png"), png);
    ASSERT_TRUE(view.takeImageFromMimeData(&dropped));
    EXPECT_EQ(holder.picture().pixelColor(3, 3), QColor(Qt::blue));
    ASSERT_EQ(reported.size(), 1);

    QMimeData junk;
    // The type promises a PNG but the bytes don't decode, so the drop is refused and the block is
    // not called a second time.
    junk.setData(QStringLiteral("image/png"), QByteArray("not a png"));
    EXPECT_FALSE(view.takeImageFromMimeData(&junk));
    EXPECT_EQ(reported.size(), 1);
    // The holder was declared after the view and is destroyed before it, so the binding is removed
    // while both still exist.
    QB::unbindProperty(&view, QStringLiteral("image"));
}

TEST(QBBottomBar, LabelsFollowTheFontSizeDefaultLive)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setObject(11, QBBottomBarFontSize);
    QBBottomBar bar;
    auto* layout = new QVBoxLayout(&bar); // owned by the bar
    auto* label = new QLabel(QStringLiteral("12 transactions"));
    layout->addWidget(label);
    bar.show();
    EXPECT_EQ(label->font().pointSizeF(), 11);
    defaults->setObject(13, QBBottomBarFontSize);
    // The label changes with no event processing in between, so the bar has to react within
    // setObject().
    EXPECT_EQ(label->font().pointSizeF(), 13);
    // Keeps this test's size of 13 out of the shared defaults that later tests read.
    defaults->setObject(QVariant(), QBBottomBarFontSize);
}

TEST(QBCollapsingView, CollapsesAlongItsOrientationAndComesBack)
{
    QBCollapsingView sidebar;
    sidebar.setMaximumWidth(300);
    sidebar.resize(200, 100);
    sidebar.setCollapsed(true);
    EXPECT_EQ(sidebar.width(), 0);
    EXPECT_EQ(sidebar.height(), 100);
    // Collapsing twice must not lose the saved maximum: if the second call saved the collapsed
    // limit of 0, expanding would not bring back 300.
    sidebar.setCollapsed(true);
    sidebar.setCollapsed(false);
    EXPECT_EQ(sidebar.maximumWidth(), 300);

    QBCollapsingView panel;
    panel.setCollapsingOrientation(Qt::Vertical);
    panel.resize(200, 100);
    panel.setCollapsed(true);
    EXPECT_EQ(panel.height(), 0);
    panel.setCollapsed(false);
    // No maximum height was set on this panel, so expanding has to return to Qt's own unlimited
    // default.
    EXPECT_EQ(panel.maximumHeight(), QWIDGETSIZE_MAX);
}

// Counts the hook calls; setting the view and changing the interface size should each add one.
class CountingItem : public QBCollectionViewItem {
public:
    int calls = 0;
    void userInterfaceSizeDidChange() override { ++calls; }
};

TEST(QBCollectionViewItem, HookRunsWhenTheViewIsSetAndTheInterfaceSizeChanges)
{
    CountingItem item;
    QWidget card;
    item.setView(&card);
    EXPECT_EQ(item.calls, 1);
    QBUserDefaults::standardUserDefaults()->setObject(3, QStringLiteral("QBUserInterfaceSize"));
    EXPECT_EQ(item.calls, 2);
    QBUserDefaults::standardUserDefaults()->setObject(QVariant(), QStringLiteral("QBUserInterfaceSize"));
}

} // namespace
