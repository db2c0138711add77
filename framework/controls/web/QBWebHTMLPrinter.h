#pragma once

#include "controls/QBHTMLPrinter.h"

class QBWebView;

// The document's HTML printer over an off-screen web view: the text is shown as
// generated content (no scripts, no remote or file requests) in a view as wide
// as the printable page, sized to its content once loaded, then printed or
// written as PDF. A failed load fails the job; nothing is printed.
class QBWebHTMLPrinter : public QBHTMLPrinter {
public:
    static QBWebHTMLPrinter& shared();

    void print(const QString& html, qreal width, QPrinter* printer, Completion completion) override;
    void exportPDF(const QString& html, qreal width, const QPageLayout& layout, const QString& path,
                   Completion completion) override;

private:
    // Hands the loaded view to `then`, or the load's error; the view goes after
    // `done` is called by whoever `then` handed it to.
    using LoadedView = std::function<void(QBWebView* view, Completion done)>;
    static void render(const QString& html, qreal width, Completion completion, LoadedView then);
};
