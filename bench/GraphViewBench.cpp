// Graph view rendering: the cache rebuild of a line over many points and a scroll pass
// (cached parts and the selection only) at zoom 1, 2 and 4 and image scale 1 and 2,
// beside painting the same polyline into a QImage (the floor). Then pies of many items:
// reload, layout and first draw. Peak resident memory is reported with each.
#include "controls/QBGraphView.h"
#include "controls/QBPieView.h"
#include "controls/QBPieViewDataSource.h"
#include "foundation/QBImageExtensions.h"
#include "support/BenchMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPolygonF>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>

namespace {

using BenchMemory::peakMegabytes;

// A full-screen window's scroll area.
constexpr int kVisibleWidth = 1920;
constexpr int kVisibleHeight = 1080;

// The two sines span at most 45 either side of 50, so the values stay between 5 and 95 and fit the
// 0 to 100 range that polyline and LineGraphView use. The same count gives the same curve every
// time, which keeps the floor and the view comparable.
std::vector<double> makeValues(qsizetype count)
{
    std::vector<double> values(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        values[size_t(i)] = std::sin(double(i) / 500.0) * 40 + std::sin(double(i) / 37.0) * 5 + 50;
    return values;
}

// Maps value i to x by its index and to y by its share of 100. y grows downwards in Qt, so the
// height is taken off the bottom edge: with a bottom of 216 and a height of 200, a value of 25
// lands at y 166.
QPolygonF polyline(const std::vector<double>& values, const QRectF& area)
{
    QPolygonF line;
    line.reserve(qsizetype(values.size()));
    // Five values over a width of 400 have four gaps of 100. The lower bound of 1 keeps a single
    // value from dividing by zero.
    const double dx = area.width() / double(std::max<size_t>(1, values.size() - 1));
    for (size_t i = 0; i < values.size(); ++i)
        line << QPointF(area.x() + dx * double(i), area.bottom() - values[i] / 100 * area.height());
    return line;
}

// Borrows the values through a plain pointer, so the vector must outlive the view.
class LineGraphView : public QBGraphView {
public:
    explicit LineGraphView(const std::vector<double>* values) : values_(values)
    {
        setXRealMin(QBDecimal(0));
        setXRealMax(QBDecimal(qint64(values->size())));
        setYRealMin(QBDecimal(0));
        setYRealMax(QBDecimal(100));
    }
    // The polyline is built anew on each call. The floor also builds it inside its timed loop, so
    // both sides carry the same conversion cost.
    void drawGraph(QPainter* painter) override
    {
        painter->setPen(QPen(Qt::blue, 1));
        painter->drawPolyline(polyline(*values_, graphBounds()));
    }
    // A vertical line at the target point over the full height of the graph.
    void drawSelection(QPainter* painter) override
    {
        painter->setPen(Qt::red);
        painter->drawLine(QPointF(targetPoint().x(), graphBounds().top()), QPointF(targetPoint().x(), graphBounds().bottom()));
    }

private:
    const std::vector<double>* values_;
};

// The members are destroyed in reverse order: the scroll area goes before the values, and it takes
// its widget with it. The view therefore never outlives the vector it points to. Keep values
// declared before area.
struct GraphFixture {
    explicit GraphFixture(qsizetype points, double zoom, double scale) : values(makeValues(points))
    {
        // Set before the view exists, so whatever it draws from the start is at the scale under
        // test. The destructor puts it back to 0 for the next case.
        QBGraphicsSetImageScale(scale);
        area.setFrameShape(QFrame::NoFrame);
        area.resize(kVisibleWidth, kVisibleHeight);
        view = new LineGraphView(&values);
        // QScrollArea takes ownership of the widget here, which is why view stays a plain pointer
        // and is not deleted.
        area.setWidget(view);
        view->setScrollView(&area);
        view->setXScale(zoom);
        view->setYScale(zoom);
        area.show();
        // The resizes at show start the live-resize quiet period: wait it out.
        QElapsedTimer timer;
        timer.start();
        // Events have to run for the view to leave live resize. The wait ends after about two
        // seconds even if it has not.
        while (view->inLiveResize() && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Drops whatever was cached during the wait, so the first pass starts from the final size.
        view->updateFrame();
    }
    ~GraphFixture() { QBGraphicsSetImageScale(0); }

    // Paints what the viewport shows into an image of the same logical size. The local painter
    // ends with the method, so the image is free again before the next fill.
    void pass(QImage& target)
    {
        target.fill(Qt::white);
        QPainter painter(&target);
        // Moves content coordinates to the image: at a content offset of 500, the content's x 500
        // lands at 0. The clip below is set after this and so is given in content coordinates.
        painter.translate(-view->contentOffset());
        painter.setClipRect(QRectF(view->contentOffset(), view->visibleBounds().size()));
        view->drawPass(&painter);
    }

    std::vector<double> values;
    QScrollArea area;
    LineGraphView* view = nullptr;
};

// The size is in device pixels and the ratio maps them back. At scale 2 the image is 3840 by 2160
// pixels, while painters still work in 1920 by 1080 units.
QImage visibleImage(double scale)
{
    QImage image(int(kVisibleWidth * scale), int(kVisibleHeight * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

// Takes the point count and the scale only, as there is no zoom here.
void BM_PolylineFloor(benchmark::State& state)
{
    const auto values = makeValues(state.range(0));
    const double scale = double(state.range(1));
    QImage image = visibleImage(scale);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing); // as the cache's offscreen images draw
        painter.setPen(QPen(Qt::blue, 1));
        // The rectangle leaves margins as a graph with axes would: 96 on the left, 16 at the top,
        // 12 on the right (96 + 1812 = 1908) and 40 at the bottom (16 + 1024 = 1040).
        painter.drawPolyline(polyline(values, QRectF(96, 16, kVisibleWidth - 108, kVisibleHeight - 56)));
    }
    state.counters["peakMB"] = peakMegabytes();
}

// Each iteration times the rebuild together with the white fill and the drawing of the visible
// part, since pass does all of these.
void BM_GraphCacheRebuild(benchmark::State& state)
{
    GraphFixture fixture(state.range(0), double(state.range(1)), double(state.range(2)));
    QImage target = visibleImage(double(state.range(2)));
    for (auto _ : state) {
        fixture.view->updateFrame(); // drops the cache
        fixture.pass(target);
    }
    state.counters["peakMB"] = peakMegabytes();
    // The cache rectangle is in logical units, so its area is multiplied by the scale squared. A
    // rectangle of 1000 by 500 at scale 2 counts as 2 megapixels.
    state.counters["cacheMpx"] = fixture.view->graphCacheRect().width() * fixture.view->graphCacheRect().height() *
                                 double(state.range(2) * state.range(2)) / 1e6;
}

void BM_GraphScrollPass(benchmark::State& state)
{
    GraphFixture fixture(state.range(0), double(state.range(1)), double(state.range(2)));
    QImage target = visibleImage(double(state.range(2)));
    // Done before the loop so that the build stays out of the measured time.
    fixture.pass(target); // builds the cache
    // Gives drawSelection a position inside the visible graph.
    fixture.view->setTargetPoint(fixture.view->visibleGraphBounds().center());
    QScrollBar* bar = fixture.area.horizontalScrollBar();
    // The offsets run 0, 4, up to 28 and then return to 0. QScrollBar clamps values to its range,
    // so a view with nothing to scroll stays where it is.
    int step = 0;
    for (auto _ : state) {
        // Small steps stay inside a windowed cache; the pass then composites only.
        bar->setValue((step++ % 8) * 4);
        fixture.pass(target);
    }
    state.counters["peakMB"] = peakMegabytes();
}

// The order of the arguments is the order in which the benchmarks read state.range: points, zoom,
// scale. That makes 18 cases.
void graphArguments(benchmark::internal::Benchmark* bench)
{
    for (int points : {10000, 100000, 1000000})
        for (int zoom : {1, 2, 4})
            for (int scale : {1, 2})
                bench->Args({points, zoom, scale});
}

void floorArguments(benchmark::internal::Benchmark* bench)
{
    for (int points : {10000, 100000, 1000000})
        for (int scale : {1, 2})
            bench->Args({points, scale});
}

// Equal slices that add up to the whole: 50 items get 0.02 each. The count must not be 0, because
// the share divides by it.
class ManySlices : public QBPieViewDataSource {
public:
    explicit ManySlices(std::uint64_t count) : count_(count) {}
    std::uint64_t numberOfItemsInPieView(QBPieView*) override { return count_; }
    double percentageForItem(QBPieView*, std::uint64_t) override { return 1.0 / double(count_); }
    // 37 shares no factor with 360, so the first 360 items all get different hues, and neighbours
    // lie 37 degrees apart.
    QColor colorForItem(QBPieView*, std::uint64_t item) override { return QColor::fromHsv(int(item * 37 % 360), 180, 220); }
    QString titleForItem(QBPieView*, std::uint64_t item) override { return QStringLiteral("Category %1").arg(item); }

private:
    std::uint64_t count_;
};

// The view is made inside the loop, so each iteration loads, lays out and draws from nothing. The
// source is declared outside it and outlives every view.
void BM_PieReloadLayoutDraw(benchmark::State& state)
{
    const double scale = double(state.range(1));
    QBGraphicsSetImageScale(scale);
    ManySlices source(std::uint64_t(state.range(0)));
    QImage image(int(800 * scale), int(600 * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    qint64 cachedPixels = 0;
    for (auto _ : state) {
        QBPieView view;
        view.resize(800, 600);
        view.setDataSource(&source);
        image.fill(Qt::white);
        QPainter painter(&image);
        view.drawInPainter(&painter);
        // Cleared in each iteration, so the counter below describes one view and not the sum of
        // all. The products are taken in 64 bits.
        cachedPixels = 0;
        for (const auto& part : view.parts())
            cachedPixels += qint64(part->cache().width()) * part->cache().height();
    }
    QBGraphicsSetImageScale(0);
    state.counters["peakMB"] = peakMegabytes();
    // Counts four bytes a pixel in decimal megabytes: a million cached pixels show as 4.
    state.counters["sliceCacheMB"] = double(cachedPixels) * 4 / 1e6;
}

} // namespace

BENCHMARK(BM_PolylineFloor)->Apply(floorArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphCacheRebuild)->Apply(graphArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GraphScrollPass)->Apply(graphArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PieReloadLayoutDraw)
    ->Args({50, 1})->Args({500, 1})->Args({5000, 1})
    ->Args({50, 2})->Args({500, 2})->Args({5000, 2})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must come before the application object, whose constructor picks the platform plugin. It
    // lets the views run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
