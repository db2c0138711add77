/*
 * Makes transaction previews through a single replaceable factory, either as a bare controller or
 * as a widget that owns its controller.
 */
#include "library/screens/ZVTransactionsPreviews.h"

#include "window/QBViewController.h"

#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

ZVTransactionsPreviews::Factory& factory()
{
    // A function-local static exists from the first call on, even when that comes from another
    // static initialiser.
    static ZVTransactionsPreviews::Factory instance;
    return instance;
}

} // namespace

int ZVTransactionsPreviews::setFactory(Factory made)
{
    factory() = std::move(made);
    return 0;
}

ZVTransactionsPreviews::Factory ZVTransactionsPreviews::currentFactory()
{
    return factory();
}

std::unique_ptr<QBViewController> ZVTransactionsPreviews::previewForTransactions(const QSet<ZVTransaction*>& transactions,
                                                                           QBDatabaseManager* manager, int width)
{
    // Nothing to show or no factory set gives null, which callers must expect; the factory itself
    // may also return none.
    if (transactions.isEmpty() || !factory())
        return nullptr;
    std::unique_ptr<QBViewController> preview = factory()(manager, transactions);
    // The popover sizes itself to its content: a minimum width keeps it as wide as asked.
    if (QWidget* view = preview ? preview->view() : nullptr; view && width > 0) {
        view->setMinimumWidth(width);
        view->resize(width, view->height());
    }
    return preview;
}

QWidget* ZVTransactionsPreviews::previewViewForTransactions(const QSet<ZVTransaction*>& transactions,
                                                            QBDatabaseManager* manager, int width)
{
    std::unique_ptr<QBViewController> preview = previewForTransactions(transactions, manager, width);
    QWidget* list = preview ? preview->view() : nullptr;
    // Without a view the controller is of no use here and is deleted on return.
    if (!list)
        return nullptr;
    // A box that owns both: the controller goes first, taking its view with it.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("ZVTransactionsPreview"));
    // Ownership moves from the unique_ptr to the box, so deleting the box is enough to free the
    // controller.
    preview.release()->setParent(box);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);
    // The box is at least 240 high to start with: a list of 180 gives 240, one of 300 keeps 300.
    box->resize(list->width(), std::max(list->height(), 240));
    return box;
}
