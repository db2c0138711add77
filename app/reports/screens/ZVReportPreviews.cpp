/*
 * Keeps one factory for the whole process and builds preview lists with it, giving each the
 * requested width.
 */
#include "ZVReportPreviews.h"

#include "window/QBViewController.h"

namespace {

ZVReportPreviews::Factory& factory()
{
    // Created on first use, so setFactory also works from a static initialiser in another source
    // file, whatever order those run in.
    static ZVReportPreviews::Factory instance;
    return instance;
}

} // namespace

int ZVReportPreviews::setFactory(Factory made)
{
    factory() = std::move(made);
    return 0;
}

std::unique_ptr<QBViewController> ZVReportPreviews::previewForTransactions(const QSet<ZVTransaction*>& transactions,
                                                                           QBDatabaseManager* manager, int width)
{
    if (transactions.isEmpty() || !factory())
        return nullptr;
    std::unique_ptr<QBViewController> preview = factory()(manager, transactions);
    // The popover sizes itself to its content: a minimum width keeps it as wide as asked.
    if (QWidget* view = preview ? preview->view() : nullptr; view && width > 0) {
        view->setMinimumWidth(width);
        // The height is kept; only the width follows the request.
        view->resize(width, view->height());
    }
    return preview;
}
