/*
 * Draws a progress bar into images and reads single pixels back, so that the layout of its parts
 * is checked by colour and not by asking the bar. render() paints the bar through drawInRect at a
 * chosen scale, classify() turns a pixel into a Part, and name() makes that printable. The last
 * test leaves images mostly aside and places a bar with its marker in a shown host widget, because
 * the marker is moved in the host's coordinates.
 */
#include "controls/QBProgressBar.h"

#include "foundation/QBImageCanvas.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

enum class Part { Progress, Planned, Stripes, Background };

// EXPECT_EQ compares these results as pointers, not as text. It works because equal parts leave
// through the same return and so yield the same address.
const char* name(Part part)
{
    switch (part) {
    case Part::Progress: return "progress";
    case Part::Planned: return "planned";
    case Part::Stripes: return "stripes";
    default: return "background";
    }
}

// What a pixel of the bar's lower half shows, by colour: the blue progress, the blue
// planned part at half opacity over the grey, white-striped blue, or the grey itself.
Part classify(const QImage& row, int x, int y)
{
    const QColor c = row.pixelColor(x, y);
    const bool grey = std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12;
    // Grey has to be ruled out first: the background's red of 200 would otherwise pass for Stripes
    // below.
    if (grey)
        return Part::Background;
    if (c.red() < 40)
        return Part::Progress;
    // Progress has a red below 40, so half of it over a grey of 200 gives 100 to 120, under the
    // limit of 150; white stripes lie above it.
    return c.red() < 150 ? Part::Planned : Part::Stripes;
}

// The size is in points while the image is read in pixels, so callers multiply their coordinates
// by the scale.
QImage render(QBProgressBar& bar, qreal scale, const QSizeF& size = QSizeF(200, 20))
{
    QBImageCanvas canvas(size, scale);
    bar.drawInRect(canvas.painter(), QRectF(QPointF(0, 0), size));
    return canvas.image();
}

struct Case {
    const char* name;
    double progress;
    double planned;
    QList<std::pair<int, Part>> probes; // x in points, probed at y = 14
};

TEST(QBProgressBar, PartsFromTheSharesAtEveryScale)
{
    // The bar is 200 points wide, so 0.25 ends at 50: 45 is still planned and 55 is background.
    // With 0.5 and -0.2 the plain progress ends at 60 and the taken back part at 100, hence probes
    // at 58 and 101.
    const Case cases[] = {
        {"planned only", 0, 0.25, {{3, Part::Planned}, {45, Part::Planned}, {55, Part::Background}}},
        {"over full", 1.2, 0, {{3, Part::Progress}, {100, Part::Progress}, {196, Part::Progress}}},
        {"planned takes back", 0.5, -0.2, {{30, Part::Progress}, {58, Part::Progress}, {101, Part::Background}}},
        {"progress then planned", 0.4, 0.1, {{40, Part::Progress}, {77, Part::Progress}, {85, Part::Planned},
                                             {97, Part::Planned}, {103, Part::Background}}},
        {"negative progress", -0.3, 0, {{3, Part::Background}, {100, Part::Background}}},
        {"not a number", std::nan(""), std::nan(""), {{3, Part::Background}, {100, Part::Background}}},
    };
    for (const Case& c : cases) {
        QBProgressBar bar;
        bar.setBackgroundColor(QColor(200, 200, 200));
        // Digits drawn over the parts could land on a probed pixel and change its colour.
        bar.setDrawsPercentages(false);
        bar.setProgress(c.progress);
        bar.setPlannedProgress(c.planned);
        for (const qreal scale : {1.0, 2.0, 3.0}) {
            const QImage image = render(bar, scale);
            for (const auto& [x, part] : c.probes)
                EXPECT_EQ(name(classify(image, int(x * scale), int(14 * scale))), name(part))
                    << c.name << " at x " << x << ", scale " << scale;
        }
    }
}

TEST(QBProgressBar, StripesLieOverTheTakenBackProgress)
{
    QBProgressBar bar;
    bar.setDrawsPercentages(false);
    bar.setProgress(0.5);
    bar.setPlannedProgress(-0.2);
    const QImage image = render(bar, 1);
    int lighter = 0;
    // The stripes span 60 to 100; the loop stays two pixels inside both ends and compares with
    // plain progress at x 30.
    for (int x = 62; x < 98; ++x)
        lighter += image.pixelColor(x, 14).red() > image.pixelColor(30, 14).red() + 40 ? 1 : 0;
    EXPECT_GT(lighter, 5) << "white stripes between 0.3 W and 0.5 W";
    EXPECT_EQ(image.pixelColor(40, 14), image.pixelColor(30, 14)) << "plain progress left of the stripes";
}

TEST(QBProgressBar, PercentagesAndTitleAreWrittenInTheirParts)
{
    // Counts the pixels that differ in the columns from "from" up to but not including "to", over
    // the full height. Both images need the same size.
    auto inkBetween = [](const QImage& with, const QImage& without, int from, int to) {
        int changed = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < with.height(); ++y)
                changed += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
        return changed;
    };
    QBProgressBar bar;
    bar.setProgress(0.4);
    bar.setPlannedProgress(0.1);
    bar.setDrawsPercentages(false);
    // The same bar without any text is the reference, so whatever differs later is text. In points
    // the parts are 0 to 80, 80 to 100 and 100 to 200, doubled below for scale 2.
    const QImage plain = render(bar, 2);
    bar.setDrawsPercentages(true);
    bar.setRemainingPartTitle(QStringLiteral("120 left"));
    const QImage labelled = render(bar, 2);
    EXPECT_GT(inkBetween(labelled, plain, 2 * 2, 78 * 2), 20) << "the progress percentage";
    EXPECT_GT(inkBetween(labelled, plain, 81 * 2, 98 * 2), 0) << "the planned percentage";
    EXPECT_GT(inkBetween(labelled, plain, 102 * 2, 198 * 2), 20) << "the title";
    EXPECT_EQ(inkBetween(labelled, plain, 78 * 2 + 1, 80 * 2), 0) << "nothing between the parts' margins";
}

TEST(QBProgressBar, MarkerFollowsTheExpectedProgressAndColoursFallBackToTheirDefaults)
{
    QWidget host;
    auto* bar = new QBProgressBar(&host); // owned by the host
    auto* marker = new QWidget(&host);
    bar->setGeometry(10, 5, 200, 20);
    host.show(); // hidden widgets get their resize events only when shown
    bar->setExpectedProgressView(marker);
    bar->setExpectedProgress(0.25);
    // The marker is a sibling of the bar, so the bar's own x of 10 is added to 0.25 of its width:
    // 50 at width 200, 75 at 300.
    EXPECT_EQ(marker->x(), 10 + 50);
    bar->resize(300, 20);
    EXPECT_EQ(marker->x(), 10 + 75);
    bar->setExpectedProgress(0.2500000001); // below the threshold: nothing moves
    EXPECT_EQ(marker->x(), 85);

    bar->setColor(Qt::red);
    EXPECT_EQ(bar->color(), QColor(Qt::red));
    bar->setColor(QColor());
    EXPECT_EQ(bar->color(), QBProgressBar::defaultColor());
    // Read before any background is set, so this is the default that an invalid colour must bring
    // back.
    const QColor background = bar->backgroundColor();
    bar->setBackgroundColor(Qt::yellow);
    bar->setBackgroundColor(QColor());
    EXPECT_EQ(bar->backgroundColor(), background);

    const QImage grabbed = bar->grab().toImage();
    EXPECT_EQ(grabbed.size(), QSize(300, 20));
}

} // namespace
