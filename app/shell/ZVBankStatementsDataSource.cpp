/*
 * Lists an account's statements by observing its "statements" key, sorted by date, and turns a
 * double click into a filter on the transaction list. setAccount points the observer at another
 * account, and the rows follow from there. The filter goes through the filters bar of the list
 * given by setTransactionsDataSource; without either of them a double click has no effect. Cells
 * are made when a column is first shown and reused.
 */
#include "ZVBankStatementsDataSource.h"

#include "ZVBankStatementBalanceCell.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVBankStatement.h"
#include "platform/QBExpression.h"
#include "platform/QBPredicate.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"
#include "window/QBFiltersBar.h"
#include "window/QBTreeNode.h"

QB_DEFINE_RUNTIME_CLASS(ZVBankStatementsDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVBankStatementsDataSource>&) {})

ZVBankStatementsDataSource::ZVBankStatementsDataSource()
    : QBStandardTreeNodesDataSource(QStringLiteral("BankStatements"))
    , cellsOwner_(std::make_unique<QWidget>())
{
    // New objects are made from this class; the controller casts the result of newObject() to it.
    setObjectsClass(&ZVBankStatement::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setCallDoubleClickHandlerOnAddNewObject(false);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("statements"), QString(), QString());
    // The date is watched as well as sorted by, so an edited date can move its row.
    observer->setUpdateKeyPaths({QStringLiteral("date")});
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("date"), false)});
    setObserver(std::move(observer));
    setDoubleClickHandler([](QBTreeNodesDataSource* dataSource, QBTreeNode*, QBRuntimeObject*) {
        // The handler gets the data source each time: nothing to hold.
        auto* self = static_cast<ZVBankStatementsDataSource*>(dataSource);
        QList<ZVBankStatement*> selected;
        // Objects of another class are left out, since the filter takes statements.
        for (QBRuntimeObject* object : self->selectedObjects())
            if (auto* statement = dynamic_cast<ZVBankStatement*>(object))
                selected << statement;
        self->filterTransactionsByStatements(selected);
    });
}

ZVBankStatementsDataSource::~ZVBankStatementsDataSource() = default;

void ZVBankStatementsDataSource::setAccount(ZVAccount* account)
{
    if (account && account->isDeleted())
        account = nullptr;
    account_ = account;
    // Observing null is what empties the list when there is no account.
    observer()->setObservedObject(account);
}

QList<ZVBankStatement*> ZVBankStatementsDataSource::statements() const
{
    QList<ZVBankStatement*> list;
    // Keeps the observer's order and leaves out statements already deleted that it may still hold.
    for (QBRuntimeObject* object : observer()->objects())
        if (auto* statement = dynamic_cast<ZVBankStatement*>(object); statement && !statement->isDeleted())
            list << statement;
    return list;
}

void ZVBankStatementsDataSource::filterTransactionsByStatements(const QList<ZVBankStatement*>& statements)
{
    QBFiltersBar* bar = transactions_ ? transactions_->filtersBar() : nullptr;
    if (!bar)
        return;
    // An empty selection still sets a predicate; as nothing is IN an empty list, no transaction
    // matches it.
    QVariantList values;
    for (ZVBankStatement* statement : statements)
        values << qbWrap(statement);
    // The statements are constants of the tree.
    bar->setCustomPredicate(QBPredicate::comparisonPredicate(
        QBExpression::expressionForKeyPath(QStringLiteral("statement")), QBExpression::expressionForConstantValue(values),
        QBPredicate::DirectPredicateModifier, QBPredicate::InPredicateOperatorType));
}

QWidget* ZVBankStatementsDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (!node)
        return nullptr;
    // One widget serves a whole column and is shared by its nodes, so it must not be kept as the
    // view of one row. The hash is mutable because this method is const.
    QWidget* cell = cells_.value(columnIdentifier, nullptr);
    if (!cell) {
        if (columnIdentifier == BalanceColumn) {
            // cellsOwner_ is the parent and deletes the cells; the hash merely points to them.
            cell = new ZVBankStatementBalanceCell(cellsOwner_.get());
        } else {
            auto* plain = new QBStandardTableCellView(cellsOwner_.get());
            // The node column, or an empty identifier, shows the name; another identifier is
            // itself the key path, so a column "date" would show the statement's date.
            const bool nodeColumn = columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode";
            plain->setValueKeyPath(nodeColumn ? QStringLiteral("name") : columnIdentifier);
            cell = plain;
        }
        cells_.insert(columnIdentifier, cell);
    }
    return cell;
}
