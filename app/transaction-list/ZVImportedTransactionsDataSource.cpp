/*
 * Lists the transactions an import session created, and carries out the action the user chooses
 * for them. A selection change works out the window of account, total, dates and name that the
 * existing list should show. changeAction then reads both lists' selections, asks for confirmation
 * if a reconciliation's amounts differ, and leaves the writing to applyAction. The chosen actions
 * are kept in the session's records, not in the transactions, so badges and filters read them
 * through actionOf, and the list must be refiltered after a change.
 */
#include "transaction-list/ZVImportedTransactionsDataSource.h"

#include "accounts/ZVAbstractAccount.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "import/session/ZVTransactionsMatch.h"
#include "transaction-list/ZVExistingTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "library/ZVLibrary.h"
#include "window/QBFiltersBar.h"
#include "window/QBFiltersBarPopUpButton.h"

namespace {
const QString AccountFilterName = QStringLiteral("Account");

// Null without a bar or without the account filter; the destructor and installFiltersBar rely on
// that to skip the pop-up.
QWidget* accountFilterWidget(const QBFiltersBar* bar)
{
    const QBFilter* filter = bar ? bar->filterNamed(AccountFilterName) : nullptr;
    return filter ? filter->widget() : nullptr;
}
} // namespace

QB_DEFINE_RUNTIME_CLASS(ZVImportedTransactionsDataSource, ZVAbstractTransactionsDataSource,
                        [](QBClassBuilder<ZVImportedTransactionsDataSource>&) {})

ZVImportedTransactionsDataSource::ZVImportedTransactionsDataSource()
    : ZVAbstractTransactionsDataSource(QStringLiteral("ImportedTransactions"))
{
    setCanEdit(false);
    setCanSelectMultipleNodes(true);
    // A plain list of the created transactions, with the transaction list's updates and order.
    auto observer = std::make_unique<QBObserver>(QList<QBRuntimeObject*>{});
    observer->setUpdateKeyPaths({"date", "valueDate", "index", "name", "payee", "comment", "amount", "status", "type",
                                 "number", "category", "account"});
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("date")), QBSortDescriptor(QStringLiteral("index"))});
    // Rows of one day and index keep one order from launch to launch.
    observer->setTieBreakKeyPath(QStringLiteral("ID"));
    setObserver(std::move(observer));
    updateGrouper();
    // Walks the accounts as a tree for the filter's pop-up. It has nothing to observe until
    // setDatabaseManager gives it the library.
    accountsObserver_ = std::make_unique<QBObserver>(QStringLiteral("accounts"), QStringLiteral("accounts"),
                                                     QStringLiteral("isLeaf"));
}

ZVImportedTransactionsDataSource::~ZVImportedTransactionsDataSource()
{
    // The pop-up's menu observes through this observer: it lets go first.
    if (QBFiltersBar* bar = filtersBar())
        if (auto* popUp = qobject_cast<QBFiltersBarPopUpButton*>(accountFilterWidget(bar)))
            popUp->setObserver(nullptr);
}

void ZVImportedTransactionsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    ZVAbstractTransactionsDataSource::setDatabaseManager(manager);
    // A null manager detaches the account tree as well, so the pop-up does not hold on to a
    // library that is going away.
    accountsObserver_->setObservedObject(manager ? ZVLibrary::libraryOf(manager) : nullptr);
}

QList<ZVAbstractTransactionsDataSource::ColumnDeclaration>
ZVImportedTransactionsDataSource::columnsOfSet(const QString& setName) const
{
    QList<ColumnDeclaration> columns = ZVAbstractTransactionsDataSource::columnsOfSet(setName);
    const bool first = setName == u"Transactions" || setName == u"Transactions1";
    for (ColumnDeclaration& column : columns)
        if ((first && column.name == u"Links") || (setName == u"Transactions2" && column.name == u"Transfer"))
            column.hidden = true;
    if (first)
        columns.append({QStringLiteral("Choice")});
    return columns;
}

void ZVImportedTransactionsDataSource::setSession(ZVImportSession* session)
{
    // The test covers just the assignment: the rows below are rebuilt even for the same session,
    // so setting it again reloads the list.
    if (session != session_) {
        session_ = session;
        if (existing_)
            existing_->setSession(session);
    }
    QList<QBRuntimeObject*> children;
    if (session_)
        for (ZVTransaction* transaction : session_->transactions())
            children << transaction;
    // A null session leaves children empty, which clears the list.
    observer()->setChildren(children);
    // The partner drops the former selection and window, which may refer to transactions of the
    // session just replaced.
    if (existing_)
        existing_->setSelectedImportedTransactions({}, std::nullopt);
}

void ZVImportedTransactionsDataSource::installFiltersBar(QBFiltersBar* bar)
{
    ZVAbstractTransactionsDataSource::setFiltersBar(bar);
    if (!bar)
        return;
    // The actions live in the session, not in the transactions: the list tests them itself.
    QBFilterList filters;
    // The always true predicate makes these filters mere switches; updateFilterPredicate looks at
    // which one is active and does the test.
    for (const ZVImportedTransactionAction* action : choices())
        filters << std::make_shared<QBFilter>(action->name(), QBFilterTypeButton, QBPredicate::truePredicate(), 1);
    filters << std::make_shared<QBFilter>(AccountFilterName, QBFilterTypePopUp,
                                          *QBFilter::predicateTemplate(QStringLiteral("account"), QStringLiteral("=")), 2);
    bar->setFilters(filters);
    if (auto* popUp = qobject_cast<QBFiltersBarPopUpButton*>(accountFilterWidget(bar))) {
        popUp->setTitleKeyPath(QStringLiteral("name"));
        popUp->setImageKeyPath(QStringLiteral("roundedIcon"));
        popUp->setObserver(accountsObserver_.get());
    }
}

void ZVImportedTransactionsDataSource::updateFilterPredicate()
{
    if (!observer())
        return;
    const std::optional<QBPredicate> listPredicate = filterPredicate();
    const ZVImportedTransactionAction* wanted = nullptr;
    if (QBFiltersBar* bar = filtersBar())
        for (const ZVImportedTransactionAction* action : choices())
            if (QBFilter* filter = bar->filterNamed(action->name()); filter && bar->isActive(filter))
                wanted = action;
    if (!listPredicate && !wanted) {
        observer()->setFilterPredicate(QBObserverFilter());
        return;
    }
    // The predicate and the wanted action are fixed when the filter is built, but actionOf reads
    // the session at each test. A changed action therefore shows in the list after the filter has
    // been set again, as applyAction does.
    observer()->setFilterPredicate(QBObserverFilter([this, listPredicate, wanted](const QBRuntimeObject* object) {
        if (listPredicate && !listPredicate->evaluateWithObject(object))
            return false;
        const auto* transaction = dynamic_cast<const ZVTransaction*>(object);
        return !wanted || (transaction && actionOf(transaction) == wanted);
    }));
}

QList<const ZVImportedTransactionAction*> ZVImportedTransactionsDataSource::choices()
{
    // This order is also that of the pop-up's buttons and of the filters. noAction() is left out,
    // as it is a state and not a choice.
    return {ZVImportedTransactionAction::ignoreAction(), ZVImportedTransactionAction::importAction(),
            ZVImportedTransactionAction::reconcileAction()};
}

const ZVImportedTransactionAction* ZVImportedTransactionsDataSource::actionOf(const ZVTransaction* transaction) const
{
    const ZVImportedTransaction* imported = session_ ? session_->importedTransaction(transaction) : nullptr;
    // A missing session, an unknown transaction and a record without an action all give
    // noAction(), so callers need not tell them apart.
    return imported && imported->action() ? imported->action() : ZVImportedTransactionAction::noAction();
}

bool ZVImportedTransactionsDataSource::canChooseAction(const ZVImportedTransactionAction* action) const
{
    if (action != ZVImportedTransactionAction::reconcileAction())
        return true;
    return existing_ && !existing_->selectedTransactions().isEmpty();
}

void ZVImportedTransactionsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    // The base call must come first: updateExistingList reads the new selection through
    // selectedTransactions().
    ZVAbstractTransactionsDataSource::setSelectedNodes(nodes);
    updateExistingList();
}

// The existing list offers what the automatic matching would have looked at.
void ZVImportedTransactionsDataSource::updateExistingList()
{
    if (!existing_)
        return;
    const QList<ZVTransaction*> selected = selectedTransactions();
    ZVImportedAccount* common = nullptr;
    bool mixed = false;
    for (ZVTransaction* transaction : selected) {
        const ZVImportedTransaction* imported = session_ ? session_->importedTransaction(transaction) : nullptr;
        ZVImportedAccount* account = imported ? imported->account() : nullptr;
        if (!common)
            common = account;
        else if (account != common)
            mixed = true;
    }
    // With no selection, or with created transactions of different accounts, there is no common
    // account to search. The partner still receives the selection, but no window, and so shows no
    // row.
    if (mixed || !common || !common->account()) {
        existing_->setSelectedImportedTransactions(selected, std::nullopt);
        return;
    }
    ZVExistingTransactionsDataSource::Window window;
    window.account = common->account();
    QDateTime earliest;
    QDateTime latest;
    QString name;
    bool sameName = true;
    // Gathers the total, the date range and the shared name in one pass. Two transactions of -30
    // on 3 May and -20 on 5 May give a total of -50; with 4 days set, the window below runs from
    // 29 April to 9 May.
    for (ZVTransaction* transaction : selected) {
        window.amount += transaction->amount();
        if (!earliest.isValid() || transaction->date() < earliest)
            earliest = transaction->date();
        if (!latest.isValid() || transaction->date() > latest)
            latest = transaction->date();
        if (name.isNull())
            name = transaction->name();
        else if (name != transaction->name())
            sameName = false;
    }
    const auto* provider = dynamic_cast<const ZVImportDataProvider*>(common->dataProvider());
    // Without a provider or its plug-in, the window holds just the account and the amount, and
    // neither dates nor a name narrow it.
    if (const ZVImportPlugin* settings = provider ? provider->plugin() : nullptr) {
        // Both conditions are needed: the plug-in matches by name, and the selected transactions
        // share one. Otherwise the name stays empty.
        if (settings->reconcileUsingName() && sameName)
            window.name = name;
        if (settings->reconcileUsingDate()) {
            window.startDate = earliest.addDays(-settings->numberOfDays());
            window.endDate = latest.addDays(settings->numberOfDays());
        }
    }
    existing_->setSelectedImportedTransactions(selected, window);
}

// The created side comes first in the key: two created against one existing give
// ReconcileDifferentSumAndAmount. A sum is spoken of from two transactions on.
QString ZVImportedTransactionsDataSource::differenceMessageKey(qsizetype imported, qsizetype existing)
{
    if (imported <= 1)
        return existing <= 1 ? QStringLiteral("ReconcileDifferentAmounts") : QStringLiteral("ReconcileDifferentAmountAndSum");
    return existing <= 1 ? QStringLiteral("ReconcileDifferentSumAndAmount") : QStringLiteral("ReconcileDifferentSums");
}

// Returns true if the change was made before returning. False means that nothing was applied yet:
// there was no session, action or selection, no existing transaction to reconcile with, or a
// question still open or refused.
bool ZVImportedTransactionsDataSource::changeAction(const ZVImportedTransactionAction* action)
{
    const QList<ZVTransaction*> selected = selectedTransactions();
    if (!session_ || !action || selected.isEmpty())
        return false;
    std::shared_ptr<ZVTransactionsMatch> match;
    if (action == ZVImportedTransactionAction::reconcileAction()) {
        const QList<ZVTransaction*> existing = existing_ ? existing_->selectedTransactions() : QList<ZVTransaction*>{};
        if (existing.isEmpty())
            return false;
        match = std::make_shared<ZVTransactionsMatch>(selected, existing);
        if (!match->difference().isZero()) {
            // The alert may answer later: the change is made by its continuation alone.
            auto made = std::make_shared<bool>(false);
            if (confirmation_)
                confirmation_(differenceMessageKey(selected.size(), existing.size()), [this, action, selected, match, made] {
                    applyAction(action, selected, match);
                    *made = true;
                });
            return *made;
        }
    }
    applyAction(action, selected, match);
    return true;
}

void ZVImportedTransactionsDataSource::applyAction(const ZVImportedTransactionAction* action,
                                                   const QList<ZVTransaction*>& imported,
                                                   const std::shared_ptr<ZVTransactionsMatch>& match)
{
    // Tested again here because a confirmation may be answered after the session was set to null.
    if (!session_)
        return;
    for (ZVTransaction* transaction : imported) {
        ZVImportedTransaction* record = session_->importedTransaction(transaction);
        if (!record)
            continue;
        // Leaving a match sends every line of it back to no action.
        if (const std::shared_ptr<ZVTransactionsMatch> old = record->match())
            session_->removeMatch(old);
        record->setAction(action);
        // For ignore and import the match is null, which clears the record's link; for a
        // reconciliation all the selected records share one match.
        record->setMatch(match);
    }
    if (match)
        session_->addMatch(match);
    // The existing list keeps its rows (matches change badges, not membership): only the
    // created list refilters, for its action filter.
    updateFilterPredicate();
    observer()->makeUpdates();
    if (choicesChanged_)
        choicesChanged_();
}
