// Printing a long list to PDF: the table print view's page loop beside the floor of a
// plain loop that paints the same lines straight into a QPdfWriter. Pages per second
// and the process's peak resident memory (which should stay flat as lines grow).
#include "controls/QBPrintOperation.h"
#include "controls/QBTablePrintView.h"
#include "foundation/QBStringDrawingExtensions.h"
#include "support/BenchMemory.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

using BenchMemory::peakMegabytes;

// In points, and used by the plain loop only; the table view brings its own lineHeight().
constexpr qreal kLineHeight = 16;

QString lineText(quint64 line)
{
    return QStringLiteral("Transaction %1  Groceries  -42.50").arg(line);
}

// Both benchmarks paint through this function, so the difference between them comes from paging
// and the print machinery, not from the text. The text is inset 2 points on each side while the
// rule spans the full width along the top edge.
void drawLine(QPainter* painter, const QRectF& rect, quint64 line, const QFont& font)
{
    QB::drawInRect(lineText(line), painter, rect.adjusted(2, 0, -2, 0), font, Qt::black, QBTextAlignment::Left);
    painter->setPen(QPen(Qt::black, 0.24));
    painter->drawLine(rect.topLeft(), rect.topRight());
}

void BM_TablePrintViewToPDF(benchmark::State& state)
{
    const quint64 lines = quint64(state.range(0));
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    qsizetype pages = 0;
    for (auto _ : state) {
        // Reset on each pass so that it ends as the page count of one document; the counter below
        // multiplies it by the iterations.
        pages = 0;
        QTemporaryFile file;
        file.open();
        QPdfWriter writer(&file);
        QBTablePrintView view(QStringLiteral("Transactions"), lines, 0, {},
                              [&](QBPrintView* printView, QPainter* painter, const QRectF& rect) {
                                  ++pages;
                                  auto* table = static_cast<QBTablePrintView*>(printView);
                                  // Turns the rect being printed into a half-open range of lines.
                                  // With a line height of 16, a rect from 736 to 1472 gives 46 up
                                  // to but not including 92, and qMin stops a last page that
                                  // reaches past the list.
                                  const auto first = quint64(rect.top() / table->lineHeight());
                                  const auto last = qMin(lines, quint64(rect.bottom() / table->lineHeight()));
                                  for (quint64 line = first; line < last; ++line)
                                      drawLine(painter, table->rectForLine(line), line, font);
                              });
        QBPrintOperation operation(&view, &writer);
        operation.setJobTitle(QStringLiteral("Transactions"));
        operation.run();
        benchmark::DoNotOptimize(file.size());
    }
    state.counters["pages/s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    // A peak never falls during a process, so each figure also covers the benchmarks that ran
    // before it.
    state.counters["peakMB"] = peakMegabytes();
}

void BM_PlainPdfLoop(benchmark::State& state)
{
    const quint64 lines = quint64(state.range(0));
    const QFont font(QStringLiteral("DejaVu Sans"), 9);
    qsizetype pages = 0;
    for (auto _ : state) {
        QTemporaryFile file;
        file.open();
        QPdfWriter writer(&file);
        // With no margins the painter's origin is the corner of the sheet, and the 48-point border
        // is added by hand below. This has to come before the painter begins on the writer.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        QPainter painter(&writer);
        // Device dots per point: at 1200 dpi the scale is 16.67, and everything after it is laid
        // out in points.
        const qreal toPoints = writer.logicalDpiX() / 72.0;
        painter.scale(toPoints, toPoints);
        const qreal pageHeight = writer.pageLayout().fullRectPoints().height() - 96;
        // Rounded down so that no line crosses the bottom border. On A4, 842 - 96 = 746 points
        // hold 46 lines, so 10,000 lines take 218 pages.
        const auto perPage = quint64(pageHeight / kLineHeight);
        pages = 0;
        for (quint64 line = 0; line < lines; ++line) {
            const quint64 onPage = line % perPage;
            if (onPage == 0 && line > 0)
                writer.newPage();
            if (onPage == 0)
                ++pages;
            drawLine(&painter, QRectF(48, 48 + qreal(onPage) * kLineHeight, 499, kLineHeight), line, font);
        }
        // Ending the painter finishes the PDF, so the size read next is that of the whole
        // document.
        painter.end();
        benchmark::DoNotOptimize(file.size());
    }
    state.counters["pages/s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peakMB"] = peakMegabytes();
}

} // namespace

BENCHMARK(BM_PlainPdfLoop)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TablePrintViewToPDF)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application is constructed, so this must be set
    // first; the benchmark then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
