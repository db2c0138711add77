/*
 * Shows a given set of transactions as a list that cannot be edited. The constructor hands its
 * base a data source whose observer starts empty; setTransactions drops null and deleted entries,
 * keeps the rest in transactions_ and passes them to that observer as its children. loadView puts
 * an outline view over the same data source.
 */
#include "ZVTransactionsPreviewController.h"

#include "ZVAbstractTransactionsDataSource.h"
#include "ZVTransactionCell.h"
#include "transactions/ZVTransaction.h"
#include "window/QBOutlineView.h"

namespace {

std::unique_ptr<ZVAbstractTransactionsDataSource> makePreviewList()
{
    auto list = std::make_unique<ZVAbstractTransactionsDataSource>(QStringLiteral("TransactionsPreview"));
    list->setCanEdit(false);
    list->setObserver(std::make_unique<QBObserver>(QList<QBRuntimeObject*>()));
    list->observer()->setUpdateKeyPaths({"date", "name", "amount", "status", "category"});
    list->observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("date"))});
    list->updateGrouper();
    return list;
}

} // namespace

ZVTransactionsPreviewController::ZVTransactionsPreviewController(QObject* parent)
    : QBGroupsController(makePreviewList(), parent)
{
}

ZVTransactionsPreviewController::~ZVTransactionsPreviewController() = default;

ZVAbstractTransactionsDataSource* ZVTransactionsPreviewController::masterDataSource() const
{
    // The cast is unchecked; it holds because the constructor gives the base the object that
    // makePreviewList built.
    return static_cast<ZVAbstractTransactionsDataSource*>(QBGroupsController::masterDataSource());
}

void ZVTransactionsPreviewController::setTransactions(const QList<ZVTransaction*>& transactions)
{
    setTransactions(QSet<ZVTransaction*>(transactions.begin(), transactions.end()));
}

void ZVTransactionsPreviewController::setTransactions(const QSet<ZVTransaction*>& transactions)
{
    QSet<ZVTransaction*> live;
    for (ZVTransaction* transaction : transactions)
        if (transaction && !transaction->isDeleted())
            live.insert(transaction);
    // Compares after filtering, so the same input counts as a change once one of its transactions
    // has been deleted. A first call with nothing live returns here too, and the observer already
    // has its empty list.
    if (live == transactions_)
        return;
    transactions_ = live;
    masterDataSource()->observer()->setChildren(QList<QBRuntimeObject*>(live.begin(), live.end()));
}

void ZVTransactionsPreviewController::loadView()
{
    auto* outline = new QBOutlineView;
    ZVAbstractTransactionsDataSource* list = masterDataSource();
    for (const bool small : {false, true})
        outline->registerCellView(small ? ZVAbstractTransactionsDataSource::SmallTransactionCellIdentifier
                                        : ZVAbstractTransactionsDataSource::TransactionCellIdentifier,
                                  [list, small] { return std::make_unique<ZVTransactionCell>(list, small); });
    setTreeView(outline);
    loadSections();
    list->updateTableHeader();
}
