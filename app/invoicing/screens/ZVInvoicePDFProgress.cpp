/*
 * Counts finished PDFs and mirrors the count in a window-modal dialog. finishOne() moves the count
 * on, and the last call or the destructor closes the dialog, which then deletes itself; dialog_ is
 * a QPointer that turns null at that point, so later uses test it first.
 */
#include "ZVInvoicePDFProgress.h"

#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"

#include <QProgressDialog>

// A total of zero or less counts as one, so isFinished() is false until the first finishOne().
ZVInvoicePDFProgress::ZVInvoicePDFProgress(QWidget* window, int total) : total_(std::max(total, 1))
{
    // A single PDF has no steps to count: the bar only shows it is busy.
    dialog_ = new QProgressDialog(QString(), QString(), 0, total_ > 1 ? total_ : 0, window);
    dialog_->setObjectName(QStringLiteral("ZVInvoicePDFProgress"));
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(ShowAfterMilliseconds);
    updateLabel();
    dialog_->setValue(0);
}

ZVInvoicePDFProgress::~ZVInvoicePDFProgress()
{
    if (dialog_)
        dialog_->close();
}

void ZVInvoicePDFProgress::finishOne()
{
    if (isFinished())
        return;
    ++done_;
    if (isFinished()) {
        if (dialog_)
            dialog_->close();
        return;
    }
    updateLabel();
    if (dialog_ && total_ > 1)
        dialog_->setValue(done_);
}

void ZVInvoicePDFProgress::updateLabel()
{
    if (!dialog_)
        return;
    // The label names the PDF under way: with two of five done it gets 3 and 5.
    dialog_->setLabelText(ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("InvoicePDFProgress")),
                                                     {QString::number(done_ + 1), QString::number(total_)}));
}
