#pragma once

#include "controls/QBPrintInfo.h"

#include <QString>

class QBError;
class QBPrintView;
class QPagedPaintDevice;
class QPainter;

// Prints a print view page by page onto a paged device (a QPrinter or a QPdfWriter):
// the device's paper becomes the view's print info, each page shows its part of the
// view inside the margins, and our own header (job title and date, then the view's
// extra line) and footer ("Page n of N") sit inside the top and bottom margins.
class QBPrintOperation {
public:
    QBPrintOperation(QBPrintView* view, QPagedPaintDevice* device);

    QBPrintInfo& printInfo() { return printInfo_; }
    void setJobTitle(const QString& title) { printInfo_.setJobTitle(title); }

    // False, with an error, when the device cannot be painted on.
    bool run(QBError* error = nullptr);

    // The view as a PDF file, written to a temporary file and renamed over the path, so
    // a failure leaves an older file intact.
    static bool exportViewToPDF(QBPrintView* view, const QString& path, const QString& title, QBError* error = nullptr);

    // Our page header (job title and date, then the view's extra line) in the top
    // margin and "Page n of N" in the bottom one, in paper points.
    void drawHeaderAndFooter(QPainter* painter, qsizetype page, qsizetype pageCount) const;

private:

    QBPrintView* view_;
    QPagedPaintDevice* device_;
    QBPrintInfo printInfo_;
};

inline const QString QBPrintOperationErrorDomain = QStringLiteral("QBPrintOperationErrorDomain");
