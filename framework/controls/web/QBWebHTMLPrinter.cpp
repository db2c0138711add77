/*
 * Prints HTML or writes it as PDF through a hidden web view made for each job. Both entry points
 * go through render, which loads the text, sizes the view and passes it on with a callback that
 * reports the result and disposes of the view. The work is asynchronous, so the calls return
 * before the outcome is known.
 */
#include "controls/web/QBWebHTMLPrinter.h"

#include "controls/web/QBWebView.h"

#include <QPrinter>

#include <algorithm>
#include <cmath>

QBWebHTMLPrinter& QBWebHTMLPrinter::shared()
{
    static QBWebHTMLPrinter printer;
    return printer;
}

void QBWebHTMLPrinter::render(const QString& html, qreal width, Completion completion, LoadedView then)
{
    auto* view = new QBWebView;
    view->setAttribute(Qt::WA_DontShowOnScreen);
    // A width of 595.7 becomes 595 and 0.4 becomes 1; the height of 1 is provisional until
    // sizeToFit.
    view->resize(std::max(1, int(std::floor(width))), 1);
    // Called once: the view goes on the next turn, after whatever it was printing.
    auto done = [view, completion = std::move(completion)](const QBError& error) {
        view->deleteLater();
        if (completion)
            completion(error);
    };
    view->loadContent(html, QString(), [view, done, then = std::move(then)](const QBError& error) {
        if (!error.isNull()) {
            done(error);
            return;
        }
        view->sizeToFit();
        then(view, done);
    });
}

void QBWebHTMLPrinter::print(const QString& html, qreal width, QPrinter* printer, Completion completion)
{
    render(html, width, std::move(completion), [printer](QBWebView* view, Completion done) {
        // Connected before print starts, so that the result cannot be missed.
        QObject::connect(view, &QWebEngineView::printFinished, view, [done](bool printed) {
            done(printed ? QBError()
                         : QBError(QBWebViewErrorDomain, QBWebView::PrintFailed,
                                   QStringLiteral("The page could not be printed.")));
        });
        view->print(printer);
    });
}

void QBWebHTMLPrinter::exportPDF(const QString& html, qreal width, const QPageLayout& layout, const QString& path,
                                 Completion completion)
{
    render(html, width, std::move(completion),
           [layout, path](QBWebView* view, Completion done) { view->printToPdf(path, layout, done); });
}
