/*
 * Drives a print view through a paged device: it lends the view its print info, counts the pages,
 * paints each page's part scaled and clipped inside the margins, then adds the header and footer
 * in unscaled paper points. The PDF export wraps the same run around a temporary file that
 * replaces the target only on success. The view holds a pointer to the operation's print info
 * while it runs, so each way out after that clears it.
 */
#include "controls/QBPrintOperation.h"

#include "controls/QBPrintView.h"
#include "foundation/QBClock.h"
#include "foundation/QBStringDrawingExtensions.h"
#include "platform/QBError.h"
#include "platform/QBLocalizedString.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

namespace {

constexpr qreal kHeaderFontSize = 9;
constexpr qreal kHeaderLineHeight = 12;
// The header's first line and the footer keep this far from the paper's edges.
constexpr qreal kHeaderInset = 18;

QFont headerFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(kHeaderFontSize);
    return font;
}

} // namespace

QBPrintOperation::QBPrintOperation(QBPrintView* view, QPagedPaintDevice* device) : view_(view), device_(device)
{
    // Without a device the print info keeps its default paper, and run() reports the error.
    if (device_ != nullptr)
        printInfo_ = QBPrintInfo::fromPageLayout(device_->pageLayout());
}

bool QBPrintOperation::run(QBError* error)
{
    if (view_ == nullptr || device_ == nullptr) {
        QBError::set(error, QBPrintOperationErrorDomain, 1, QStringLiteral("Nothing to print."));
        return false;
    }
    // This sets the margins and sizes the view again, so the pages can be counted only afterwards.
    view_->setPrintInfo(&printInfo_);
    // A view with no size counts 0 pages but still prints one, with its header and footer.
    const qsizetype pageCount = qMax<qsizetype>(1, view_->numberOfPages());
    // We draw the whole paper ourselves: the margins are ours.
    device_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);

    QPainter painter;
    if (!painter.begin(device_)) {
        // The print info is a member of this operation, so the view must let go of it before the
        // operation can be destroyed.
        view_->setPrintInfo(nullptr);
        QBError::set(error, QBPrintOperationErrorDomain, 2, QStringLiteral("The printer or file cannot be written."));
        return false;
    }
    // From here the painter works in points: at 1200 dpi one point is 1200 / 72, about 16.67
    // device units.
    const qreal toPoints = device_->logicalDpiX() / 72.0;
    painter.scale(toPoints, toPoints);
    const qreal scale = printInfo_.scalingFactor();
    for (qsizetype page = 0; page < pageCount; ++page) {
        if (page > 0 && !device_->newPage())
            break;
        const QRectF part = view_->rectForPage(page);
        // The margin offset, scale and clip belong to the page's content alone; restoring them
        // lets the header and footer be placed in plain paper points.
        painter.save();
        painter.translate(printInfo_.leftMargin(), printInfo_.topMargin());
        painter.scale(scale, scale);
        // The part is empty when the margins leave no room on the paper; the page then has no
        // content.
        if (!part.isEmpty()) {
            painter.setClipRect(QRectF(QPointF(0, 0), part.size()));
            // Moves the part's corner to the clip's origin, so the view draws in its own
            // coordinates on each page. At a scaling factor of 0.5, a part 902 wide fills 451
            // points of paper.
            painter.translate(-part.topLeft());
            view_->drawRect(&painter, part);
        }
        painter.restore();
        if (printInfo_.printsHeaderAndFooter())
            drawHeaderAndFooter(&painter, page, pageCount);
    }
    const bool finished = painter.end();
    // Clearing the print info also runs the view's size block again, now without a print info.
    view_->setPrintInfo(nullptr);
    if (!finished) {
        QBError::set(error, QBPrintOperationErrorDomain, 2, QStringLiteral("The printer or file cannot be written."));
        return false;
    }
    return true;
}

void QBPrintOperation::drawHeaderAndFooter(QPainter* painter, qsizetype page, qsizetype pageCount) const
{
    const QFont font = headerFont();
    const QColor color(Qt::black);
    const QSizeF paper = printInfo_.paperSize();
    const qreal left = printInfo_.leftMargin();
    const qreal width = paper.width() - left - printInfo_.rightMargin();
    // Starts lower than the inset when the printer cannot reach that high.
    const qreal top = qMax(kHeaderInset, printInfo_.imageablePageBounds().top());

    const QString date = QLocale().toString(QBClock::now().toLocalTime().date(), QLocale::ShortFormat);
    const QStringList lines = view_->pageHeader(printInfo_.jobTitle()).split(QLatin1Char('\n'));
    const QRectF firstLine(left, top, width, kHeaderLineHeight);
    // The title shares its line with the date, so its box ends 10 points before the date's text
    // and the two cannot overlap.
    QB::drawInRect(lines.value(0), painter, firstLine.adjusted(0, 0, -QB::singleLineSizeWithFont(date, font).width() - 10, 0),
               font, color, QBTextAlignment::Left);
    QB::drawInRect(date, painter, firstLine, font, color, QBTextAlignment::Right);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QRectF line(left, top + qreal(index) * kHeaderLineHeight, width, kHeaderLineHeight);
        // Extra lines are drawn only if they end above the page's content. With a top margin of 48
        // and top at 18, the second line ends at 42 and is drawn; a third would end at 54 and is
        // dropped.
        if (line.bottom() <= printInfo_.topMargin())
            QB::drawInRect(lines.at(index), painter, line, font, color, QBTextAlignment::Left);
    }

    // Pages count from 0 here, so the first of three is shown with the numbers 1 and 3.
    const QString footer = QBFrameworkLocalizedString(QStringLiteral("PrintPageFooter"))
                               .arg(QLocale().toString(page + 1), QLocale().toString(pageCount));
    // On an 842 point high paper that is printable to its edge, the footer's box runs from 812 to
    // 824.
    const qreal bottom = qMin(paper.height() - kHeaderInset, printInfo_.imageablePageBounds().bottom());
    QB::drawInRect(footer, painter, QRectF(left, bottom - kHeaderLineHeight, width, kHeaderLineHeight), font, color,
               QBTextAlignment::Right);
}

bool QBPrintOperation::exportViewToPDF(QBPrintView* view, const QString& path, const QString& title, QBError* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QBError::set(error, QBPrintOperationErrorDomain, 3,
                     QStringLiteral("The file \"%1\" cannot be written.").arg(QFileInfo(path).fileName()));
        return false;
    }
    {
        // This scope destroys the operation and the writer before commit() closes the file they
        // write to.
        QPdfWriter writer(&file);
        writer.setTitle(title);
        writer.setCreator(QApplication::applicationName());
        QBPrintOperation operation(view, &writer);
        operation.setJobTitle(title);
        if (!operation.run(error)) {
            // Discards the temporary file; the error run() has set is passed on as it is.
            file.cancelWriting();
            return false;
        }
    }
    if (!file.commit()) {
        QBError::set(error, QBPrintOperationErrorDomain, 3,
                     QStringLiteral("The file \"%1\" cannot be written.").arg(QFileInfo(path).fileName()));
        return false;
    }
    return true;
}
