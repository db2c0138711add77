/*
 * Checks printing from page arithmetic up to finished PDF files. A print info holds paper, margins
 * and scale; attaching it to a view sets the margins and lets the table view work out lines per
 * page, pages and column sets. The print operation then draws the view page by page, with header
 * and footer in the margins. Many expected numbers follow from 48-point margins and 16-point
 * lines. The later tests read real output back, as canvas pixels, PDF bytes or a rendered page.
 */
#include "controls/QBPrintInfo.h"
#include "controls/QBPrintOperation.h"
#include "controls/QBPrintView.h"
#include "controls/QBPrintViewSettingsController.h"
#include "controls/QBTablePrintView.h"

#include "foundation/QBImageCanvas.h"
#include "platform/QBError.h"
#include "platform/QBNotificationCenter.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Paper whose printable height is 700 points once the 48-point header and footer
// margins are applied (the printer reaches the whole paper).
QBPrintInfo printableHeight(qreal height, qreal width = 612)
{
    // The bounds cover the whole sheet, so the printer itself asks for no margin and the 96 added
    // points are exactly the 48 at the top and bottom: 700 gives 796-point paper.
    QBPrintInfo info;
    info.setPaperSize(QSizeF(width, height + 96));
    info.setImageablePageBounds(QRectF(0, 0, width, height + 96));
    return info;
}

// Builds a view that draws nothing. Its block runs when the view paginates, returns the number of
// column sets and, if given a counter, adds one to it; the counter is captured by pointer, so it
// must outlive the view.
std::unique_ptr<QBTablePrintView> table(quint64 lines, quint64 extraPages, quint64 columnSets = 1,
                                        int* paginations = nullptr)
{
    return std::make_unique<QBTablePrintView>(
        QStringLiteral("Accounts"), lines, extraPages,
        [=](QBTablePrintView*) {
            if (paginations != nullptr)
                ++*paginations;
            return columnSets;
        },
        QBPrintView::DrawingBlock());
}

TEST(QBTablePrintView, PagesHoldWholeLines)
{
    QBPrintInfo info = printableHeight(700);
    auto view = table(100, 1, 2);
    view->setPrintInfo(&info);
    EXPECT_EQ(info.topMargin(), 48);
    EXPECT_EQ(info.bottomMargin(), 48);
    // At the 16-point line height, 700 / 16 = 43.75 is cut to 43, and the page height shrinks to
    // 43 * 16 = 688 so that no line is split.
    EXPECT_EQ(view->numberOfLinesPerPage(), 43u);
    EXPECT_EQ(view->pageHeight(), 688);
    EXPECT_EQ(view->pageWidth(), 612);
    EXPECT_EQ(view->numberOfPages(), 7); // 2 sets x 3 pages + 1 extra
    EXPECT_EQ(view->viewSize(), QSizeF(612, 7 * 688));
    EXPECT_EQ(view->rectForLine(43), QRectF(0, 688, 612, 16));
    EXPECT_EQ(view->rectForPage(1), QRectF(0, 688, 612, 688));
    EXPECT_EQ(view->availableWidthForNumberOfColumns(3), 592);

    info.setScalingFactor(2); // a page shows half as many points
    view->setPrintInfo(nullptr);
    view->setPrintInfo(&info);
    // Scale 2 halves both directions: 612 / 2 = 306 wide, and 350 / 16 = 21.875 gives 21 lines.
    EXPECT_EQ(view->pageWidth(), 306);
    EXPECT_EQ(view->numberOfLinesPerPage(), 21u);
}

TEST(QBTablePrintView, NoWholeLinePerPageGivesOnlyTheExtraPagesAndNoSize)
{
    auto withoutInfo = table(100, 2);
    EXPECT_EQ(withoutInfo->numberOfLinesPerPage(), 0u);
    EXPECT_EQ(withoutInfo->tablePages(), 0u);
    // Without a print info there is no page height to fill, so 100 lines make no table pages and
    // just the 2 extra pages count.
    EXPECT_EQ(withoutInfo->numberOfPages(), 2);
    EXPECT_EQ(withoutInfo->viewSize(), QSizeF(0, 0));

    QBPrintInfo shortPage = printableHeight(10);
    auto view = table(100, 1);
    view->setPrintInfo(&shortPage);
    EXPECT_EQ(view->numberOfLinesPerPage(), 0u);
    EXPECT_EQ(view->numberOfPages(), 1);
    EXPECT_EQ(view->viewSize().height(), 0);
    view->setLineHeight(0);
    EXPECT_EQ(view->numberOfPages(), 1);
}

TEST(QBTablePrintView, RepaginatesOnlyOnRealChanges)
{
    int paginations = 0;
    QBPrintInfo info = printableHeight(700);
    auto view = table(100, 0, 1, &paginations);
    view->setPrintInfo(&info);
    const int before = paginations;
    view->setNumberOfLines(100);
    // A value equal to the current one, or a line height this close to 16, does not paginate
    // again.
    view->setLineHeight(16.0000001);
    view->setNumberOfExtraPages(0);
    EXPECT_EQ(paginations, before);
    view->setNumberOfLines(200);
    EXPECT_EQ(paginations, before + 1);
    // 200 lines at 43 a page fill 4 pages and start a fifth.
    EXPECT_EQ(view->numberOfPages(), 5);
}

TEST(QBTablePrintView, GreedyColumnSplit)
{
    QBPrintInfo info = printableHeight(700, 400);
    auto view = table(10, 0);
    view->setPrintInfo(&info);
    using Sets = QList<QList<qsizetype>>;
    const QList<qreal> widths = {100, 100, 100, 150, 150};
    EXPECT_EQ(view->splitColumnWidths(widths, false), (Sets{{0, 1, 2}, {3, 4}}));
    // Columns go into the current set until the next no longer fits. With column 0 repeated, 100 +
    // 150 + 150 = 400 would equal the page width, but the spacing between columns takes part of
    // it, so column 4 starts another set.
    EXPECT_EQ(view->splitColumnWidths(widths, true), (Sets{{0, 1, 2}, {0, 3}, {0, 4}}));
    EXPECT_EQ(view->splitColumnWidths({100, 100, 100, 90, 90}, true), (Sets{{0, 1, 2}, {0, 3, 4}}));
    EXPECT_EQ(view->splitColumnWidths({500, 500}, false), (Sets{{0}, {1}})) << "too wide still makes a set";
    EXPECT_EQ(view->splitColumnWidths({500}, false), (Sets{{0}}));
    EXPECT_EQ(view->splitColumnWidths({}, false), (Sets{{}}));

    auto unprinted = table(10, 0);
    EXPECT_EQ(unprinted->splitColumnWidths(widths, false), (Sets{{0, 1, 2, 3, 4}})) << "no page width: unsplit";
}

TEST(QBTablePrintView, RulesAreAQuarterPointThick)
{
    QBPrintInfo info = printableHeight(700, 100);
    auto view = table(10, 0);
    view->setPrintInfo(&info);
    QBImageCanvas canvas(QSizeF(100, 40), 3);
    view->drawSeparatorForLine(canvas.painter(), 1, Qt::black);
    const QImage image = canvas.image();
    int inkedRows = 0;
    for (int y = 0; y < image.height(); ++y)
        inkedRows += qAlpha(image.pixel(150, y)) > 0 ? 1 : 0;
    EXPECT_GE(inkedRows, 1);
    EXPECT_LE(inkedRows, 2);
    EXPECT_GT(qAlpha(image.pixel(150, 48)) + qAlpha(image.pixel(150, 47)), 0) << "at the top of line 1, y 16";
    EXPECT_GT(qAlpha(image.pixel(299, 48)) + qAlpha(image.pixel(299, 47)), 0) << "across the page width";
}

TEST(QBPrintInfo, MarginsFromTheImageableArea)
{
    const struct {
        QRectF imageable;
        QMarginsF expected; // left, top, right, bottom
    } cases[] = {
        {QRectF(18, 24, 576, 744), QMarginsF(18, 24, 18, 24)},
        {QRectF(12.5, 20, 587, 752), QMarginsF(13, 20, 13, 20)},
    };
    // Each margin is what the imageable area leaves free, rounded to a whole point: in the second
    // case the left is 12.5 and the right 612 - 12.5 - 587 = 12.5, and both become 13.
    for (const auto& c : cases) {
        QBPrintInfo info;
        info.setPaperSize(QSizeF(612, 792));
        info.setImageablePageBounds(c.imageable);
        info.setMinimumMargins();
        EXPECT_EQ(info.margins(), c.expected);
    }
    QBPrintInfo letter;
    letter.setPaperSize(QSizeF(612, 792));
    letter.setLeftMargin(72);
    letter.setRightMargin(72);
    EXPECT_EQ(letter.pageWidth(), 468);

    // A print view keeps the printer's 60-point bottom but lifts a 30-point top to 48.
    QBPrintInfo printer;
    printer.setPaperSize(QSizeF(612, 792));
    printer.setImageablePageBounds(QRectF(18, 30, 576, 702));
    QBPrintView view(QString(), {}, {});
    view.setPrintInfo(&printer);
    EXPECT_EQ(printer.topMargin(), 48);
    EXPECT_EQ(printer.bottomMargin(), 60);
    EXPECT_TRUE(printer.printsHeaderAndFooter());
    EXPECT_FALSE(printer.isHorizontallyCentered());

    const QBPrintInfo fromLayout = QBPrintInfo::fromPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10), QPageLayout::Point,
                    QMarginsF(5, 6, 7, 8)));
    EXPECT_EQ(fromLayout.paperSize(), QSizeF(792, 612));
    EXPECT_EQ(fromLayout.orientation(), QBPrintInfo::Orientation::Landscape);
}

TEST(QBPrintView, HeaderLineAndSizeBlock)
{
    QBPrintView plain(QString(), {}, {});
    EXPECT_EQ(plain.pageHeader(QStringLiteral("Savings\t27/12/2026")), QStringLiteral("Savings\t27/12/2026"));
    QBPrintView withHeader(QStringLiteral("From 1 January"), [](QBPrintView* view) {
        return view->printInfo() != nullptr ? QSizeF(view->printInfo()->pageWidth(), 100) : QSizeF(0, 0);
    }, {});
    EXPECT_EQ(withHeader.pageHeader(QStringLiteral("Savings")), QStringLiteral("Savings\nFrom 1 January"));
    EXPECT_EQ(withHeader.viewSize(), QSizeF(0, 0)) << "no sizing before a print info";
    QBPrintInfo info = printableHeight(700);
    withHeader.setPrintInfo(&info);
    EXPECT_EQ(withHeader.viewSize(), QSizeF(612, 100));
    EXPECT_EQ(withHeader.numberOfPages(), 1);
}

TEST(QBPrintViewSettingsController, SettingsLiveInThePrintInfoAndStartFromTheDefaults)
{
    int changes = 0;
    QBPrintView* reported = nullptr;
    QBPrintView view(QString(), {}, {});
    view.setSettingsController(std::make_unique<QBPrintViewSettingsController>(
        QVariantMap{{QStringLiteral("printNotes"), true}, {QStringLiteral("fontSize"), 10}},
        [&](QBPrintView* printView) {
            ++changes;
            reported = printView;
        }));
    QBPrintViewSettingsController* controller = view.settingsController();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->printView(), &view);

    QBPrintInfo info;
    // Setting the represented object writes the defaults into the print info's settings; later
    // edits through the controller land there too.
    controller->setRepresentedObject(&info);
    EXPECT_EQ(info.printSettings().value(QStringLiteral("printNotes")), QVariant(true));
    EXPECT_TRUE(controller->setValueForKey(false, QStringLiteral("printNotes")));
    EXPECT_EQ(info.printSettings().value(QStringLiteral("printNotes")), QVariant(false));
    EXPECT_EQ(controller->valueForKey(QStringLiteral("printNotes")), QVariant(false));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(reported, &view);

    // A key that is not among the defaults is refused: nothing is stored and the change block does
    // not run.
    EXPECT_FALSE(controller->setValueForKey(3, QStringLiteral("notASetting")));
    EXPECT_FALSE(controller->valueForKey(QStringLiteral("notASetting")).isValid());
    EXPECT_FALSE(info.printSettings().contains(QStringLiteral("notASetting")));
    EXPECT_EQ(changes, 1);

    // Setting the same info again puts the defaults back over the edited value, false becoming
    // true, and does not run the change block: the count stays at 1 until the notification below.
    controller->setRepresentedObject(&info); // the panel opens again
    EXPECT_EQ(info.printSettings().value(QStringLiteral("printNotes")), QVariant(true));
    EXPECT_EQ(controller->keyPathsForValuesAffectingPreview(),
              (QSet<QString>{QStringLiteral("printNotes"), QStringLiteral("fontSize")}));
    const auto summary = controller->localizedSummaryItems();
    ASSERT_EQ(summary.size(), 2);
    // QVariantMap sorts by key, so fontSize comes before printNotes although it was listed second.
    EXPECT_EQ(summary.at(0).description, QStringLiteral("10")); // fontSize, in key order

    QBNotificationCenter::defaultCenter().post(QBPrintInfoDidChangeNotification, &info);
    EXPECT_EQ(changes, 2);

    view.setSettingsController(nullptr);
    EXPECT_EQ(view.settingsController(), nullptr);
}

// Counts page objects by searching the raw bytes. The lookahead rejects /Pages, the node that
// groups them, and Latin-1 keeps each byte as one character; page objects inside compressed
// streams would not be found.
int pdfPageCount(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
    int count = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
        ++count;
    return count;
}

TEST(QBPrintOperation, PDFHasOnePagePerViewPageAndNeverLeavesAHalfFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("accounts.pdf"));
    QList<QRectF> drawn;
    QBTablePrintView view(QStringLiteral("All accounts"), 100, 1, {},
                          [&](QBPrintView* printView, QPainter* painter, const QRectF& rect) {
                              drawn.append(rect);
                              auto* tableView = static_cast<QBTablePrintView*>(printView);
                              for (quint64 line = 0; line < tableView->numberOfLines(); ++line)
                                  if (tableView->rectForLine(line).intersects(rect))
                                      tableView->drawSeparatorForLine(painter, line, Qt::black);
                          });
    QBError error;
    ASSERT_TRUE(QBPrintOperation::exportViewToPDF(&view, path, QStringLiteral("Accounts"), &error)) << error.message().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // A4 less two 48-point margins holds 46 lines: 3 table pages and the extra one.
    EXPECT_EQ(pdfPageCount(pdf), 4);
    ASSERT_EQ(drawn.size(), 4);
    EXPECT_EQ(drawn.at(1).top(), 46 * 16);
    EXPECT_EQ(view.printInfo(), nullptr) << "the operation's print info does not outlive it";

    QBPrintView empty(QString(), {}, {});
    ASSERT_TRUE(QBPrintOperation::exportViewToPDF(&empty, path, QString()));
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdfPageCount(file.readAll()), 1) << "a view without blocks prints one empty page";

    // The folder "missing" was never created, so the file cannot be written; the call returns
    // false and fills in the error.
    EXPECT_FALSE(QBPrintOperation::exportViewToPDF(&empty, folder.filePath(QStringLiteral("missing/x.pdf")), QString(),
                                                   &error));
    EXPECT_EQ(error.domain(), QBPrintOperationErrorDomain);
}

} // namespace

namespace {

TEST(QBPrintOperation, HeaderAndFooterStayInsideTheMargins)
{
    QBPrintView view(QStringLiteral("From 1 January to 31 March"), {}, {});
    QBPrintOperation operation(&view, nullptr);
    QBPrintInfo& info = operation.printInfo();
    info.setPaperSize(QSizeF(400, 300));
    info.setImageablePageBounds(QRectF(0, 0, 400, 300));
    // The paper and bounds must be set first, because attaching the info computes its margins from
    // them.
    view.setPrintInfo(&info); // 48-point top and bottom margins
    info.setJobTitle(QStringLiteral("Accounts"));
    QBImageCanvas canvas(QSizeF(400, 300), 2);
    operation.drawHeaderAndFooter(canvas.painter(), 1, 3);
    const QImage page = canvas.image();
    // Counts inked pixels in a band given in points, upper bound excluded. The canvas has 2 pixels
    // per point, so the band 252 to 300 covers pixel rows 504 to 599.
    auto inkInRows = [&](int from, int to) {
        int ink = 0;
        for (int y = from * 2; y < to * 2; ++y)
            for (int x = 0; x < page.width(); ++x)
                ink += qAlpha(page.pixel(x, y)) > 0 ? 1 : 0;
        return ink;
    };
    EXPECT_GT(inkInRows(0, 30), 0) << "title and date";
    EXPECT_GT(inkInRows(30, 48), 0) << "the view's extra header line";
    EXPECT_EQ(inkInRows(48, 252), 0) << "nothing over the page's contents";
    EXPECT_GT(inkInRows(252, 300), 0) << "the page footer";
    // The info belongs to the operation, which is declared after the view and so destroyed before
    // it; detaching leaves the view without a pointer to a destroyed object.
    view.setPrintInfo(nullptr);
}

} // namespace


namespace {

// Returns the tool's standard output, or nothing if it cannot start, runs longer than 30 seconds
// or ends with a nonzero exit code.
std::optional<QString> runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(QBPrintOperation, RenderedPDFPageShowsTheLinesWhereThePaginationPutsThem)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdfinfo.isEmpty() || pdftoppm.isEmpty())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("lines.pdf"));
    QBTablePrintView view(QString(), 60, 0, {}, [](QBPrintView* printView, QPainter* painter, const QRectF& rect) {
        auto* table = static_cast<QBTablePrintView*>(printView);
        // Each line is drawn as an 8-point bar with 4 points free above and below, so a sampled
        // pixel tells a line from the gap beside it.
        for (quint64 line = 0; line < table->numberOfLines(); ++line)
            if (table->rectForLine(line).intersects(rect))
                painter->fillRect(table->rectForLine(line).adjusted(0, 4, 0, -4), Qt::black);
    });
    ASSERT_TRUE(QBPrintOperation::exportViewToPDF(&view, path, QStringLiteral("Lines")));
    EXPECT_TRUE(runTool(pdfinfo, {path}).value_or(QString()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b"))));

    // At 72 dots per inch one pixel is one point, so pixels can be picked by page coordinates.
    // Options -f and -l limit the output to page 2.
    ASSERT_TRUE(runTool(pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("2"),
                                    QStringLiteral("-l"), QStringLiteral("2"), QStringLiteral("-png"), path,
                                    folder.filePath(QStringLiteral("page"))})
                    .has_value());
    const QImage page(folder.filePath(QStringLiteral("page-2.png")));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.size(), QSize(595, 842)); // A4 at one pixel per point
    // Page 2 holds lines 46 to 59: line 46 is a bar from y 48 + 4 to 48 + 12.
    EXPECT_LT(qGray(page.pixel(300, 56)), 60) << "the first line of the page";
    EXPECT_GT(qGray(page.pixel(300, 48 + 2)), 200) << "the gap between lines";
    EXPECT_LT(qGray(page.pixel(300, 48 + 13 * 16 + 8)), 60) << "line 59, the last";
    EXPECT_GT(qGray(page.pixel(300, 48 + 14 * 16 + 8)), 200) << "nothing after the last line";
    int footerInk = 0;
    for (int y = 842 - 48; y < 842; ++y)
        for (int x = 0; x < 595; ++x)
            footerInk += qGray(page.pixel(x, y)) < 128 ? 1 : 0;
    EXPECT_GT(footerInk, 10) << "Page 2 of 2";
}

} // namespace
