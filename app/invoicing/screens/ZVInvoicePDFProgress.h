#pragma once

#include <QPointer>

#include <QProgressDialog>
class QWidget;

// The progress of invoice PDFs rendered one after another (a print to a PDF file,
// the attachments of a mail): a dialog over the list's window that shows only once
// the work has lasted a moment, steps with each finished PDF and closes with the
// last. Rendering goes on meanwhile: the dialog never waits for it.
class ZVInvoicePDFProgress {
public:
    static constexpr int ShowAfterMilliseconds = 500;

    ZVInvoicePDFProgress(QWidget* window, int total);
    ~ZVInvoicePDFProgress();
    ZVInvoicePDFProgress(const ZVInvoicePDFProgress&) = delete;
    ZVInvoicePDFProgress& operator=(const ZVInvoicePDFProgress&) = delete;

    // One PDF written or failed; after the last the dialog goes.
    void finishOne();
    int done() const { return done_; }
    int total() const { return total_; }
    bool isFinished() const { return done_ >= total_; }
    QProgressDialog* dialog() const { return dialog_; }

private:
    void updateLabel();

    int total_;
    int done_ = 0;
    QPointer<QProgressDialog> dialog_;
};
