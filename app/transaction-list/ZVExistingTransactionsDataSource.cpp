#include "transaction-list/ZVExistingTransactionsDataSource.h"

#include "accounts/ZVAbstractAccount.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVTransactionsMatch.h"
#include "platform/QBUserDefaults.h"
#include "window/QBFiltersBar.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

QB_DEFINE_RUNTIME_CLASS(ZVExistingTransactionsDataSource, ZVAbstractTransactionsDataSource,
                        [](QBClassBuilder<ZVExistingTransactionsDataSource>&) {})

ZVExistingTransactionsDataSource::ZVExistingTransactionsDataSource(QBUserDefaults* defaults)
    : ZVAbstractTransactionsDataSource(QStringLiteral("ExistingTransactions"))
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
{
    setCanEdit(false);
    setCanSelectMultipleNodes(true);
    setObserver(std::make_unique<QBObserver>(QStringLiteral("transactions"), QString(), QString()));
    observer()->setUpdateKeyPaths({"date", "valueDate", "index", "name", "payee", "comment", "amount", "status", "type",
                                   "number", "category", "account"});
    observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("date")), QBSortDescriptor(QStringLiteral("index"))});
    // Rows of one day and index keep one order from launch to launch.
    observer()->setTieBreakKeyPath(QStringLiteral("ID"));
    updateGrouper();
    for (const QString& key : {ZVShowPlannedTransactions, ZVPlannedTransactionsMaxDate})
        defaultsTokens_ << defaults_->addObserver(key, [this](const QVariant&) { updateFilterPredicate(); });
    updateFilterPredicate();
}

ZVExistingTransactionsDataSource::~ZVExistingTransactionsDataSource()
{
    for (int token : std::as_const(defaultsTokens_))
        defaults_->removeObserver(token);
}

QList<ZVAbstractTransactionsDataSource::ColumnDeclaration>
ZVExistingTransactionsDataSource::columnsOfSet(const QString& setName) const
{
    QList<ColumnDeclaration> columns = ZVAbstractTransactionsDataSource::columnsOfSet(setName);
    if (setName != u"Transactions" && setName != u"Transactions1")
        return columns;
    for (ColumnDeclaration& column : columns)
        if (column.name == u"Links")
            column.hidden = true;
    columns.append({QStringLiteral("Choice")});
    return columns;
}

void ZVExistingTransactionsDataSource::installFiltersBar(QBFiltersBar* bar)
{
    ZVAbstractTransactionsDataSource::setFiltersBar(bar);
    if (!bar)
        return;
    bar->setFilters({standardFilterNamed(QStringLiteral("Pending")),
                     std::make_shared<QBFilter>(QStringLiteral("Name"), QBFilterTypeText,
                                                *QBFilter::predicateTemplate(QStringLiteral("name"), QStringLiteral("CONTAINS[cd]"))),
                     standardFilterNamed(QStringLiteral("MinAmount")), standardFilterNamed(QStringLiteral("MaxAmount")),
                     standardFilterNamed(QStringLiteral("StartDate")), standardFilterNamed(QStringLiteral("EndDate"))});
    showWindowInFiltersBar();
}

// The bar shows the window as values the user may widen; without a common account it is off.
void ZVExistingTransactionsDataSource::showWindowInFiltersBar()
{
    QBFiltersBar* bar = filtersBar();
    if (!bar)
        return;
    QVariantMap values;
    if (window_) {
        if (!window_->name.isEmpty())
            values.insert(QStringLiteral("Name"), window_->name);
        values.insert(QStringLiteral("MinAmount"), QVariant::fromValue(window_->amount));
        values.insert(QStringLiteral("MaxAmount"), QVariant::fromValue(window_->amount));
        if (window_->startDate)
            values.insert(QStringLiteral("StartDate"), *window_->startDate);
        if (window_->endDate)
            values.insert(QStringLiteral("EndDate"), *window_->endDate);
    }
    bar->setEnabled(window_.has_value());
    bar->setValues(values);
}

void ZVExistingTransactionsDataSource::setSelectedImportedTransactions(const QList<ZVTransaction*>& transactions,
                                                                       const std::optional<Window>& window)
{
    selectedImported_ = transactions;
    window_ = window;
    setSelectedNodes({});
    if (filtersBar())
        showWindowInFiltersBar();
    updateFilterPredicate();
    ZVAbstractAccount* account = window ? window->account : nullptr;
    observer()->setObservedObjects(account ? QList<QBRuntimeObject*>{account} : QList<QBRuntimeObject*>{});
}

std::optional<QBPredicate> ZVExistingTransactionsDataSource::filterPredicate() const
{
    return ZVAbstractTransactionsDataSource::filterPredicate();
}

void ZVExistingTransactionsDataSource::updateFilterPredicate()
{
    if (!observer())
        return;
    const std::optional<QBPredicate> listPredicate = filterPredicate();
    const bool showPlanned = defaults_->boolForKey(ZVShowPlannedTransactions);
    const QDateTime horizon = defaults_->dateForKey(ZVPlannedTransactionsMaxDate);
    const std::optional<Window> window = window_;
    // With a bar the window is in its values, which the user may change.
    const bool windowInBar = filtersBar() != nullptr;
    observer()->setFilterPredicate(QBObserverFilter([listPredicate, showPlanned, horizon, window,
                                                     windowInBar](const QBRuntimeObject* object) {
        const auto* transaction = dynamic_cast<const ZVTransaction*>(object);
        if (!transaction || !transaction->originalObject())
            return false; // created by this import: no counterpart in the document
        if (transaction->status() == ZVTransactionStatus::plannedStatus()
            && !(showPlanned && horizon.isValid() && transaction->date() < horizon))
            return false;
        if (listPredicate && !listPredicate->evaluateWithObject(object))
            return false;
        if (!window)
            return false;
        if (windowInBar)
            return true;
        if (transaction->amount() != window->amount)
            return false;
        if (window->startDate && transaction->date() < *window->startDate)
            return false;
        if (window->endDate && transaction->date() > *window->endDate)
            return false;
        return window->name.isEmpty() || transaction->name().contains(window->name, Qt::CaseInsensitive);
    }));
}

bool ZVExistingTransactionsDataSource::isMatched(const ZVTransaction* transaction) const
{
    return session_ && (session_->match(transaction) != nullptr || session_->isStoodForByIgnoredLine(transaction));
}

bool ZVExistingTransactionsDataSource::isMatchedWithSelection(const ZVTransaction* transaction) const
{
    const std::shared_ptr<ZVTransactionsMatch> match = session_ ? session_->match(transaction) : nullptr;
    if (!match)
        return false;
    return std::any_of(selectedImported_.cbegin(), selectedImported_.cend(),
                       [&match](ZVTransaction* imported) { return match->importedTransactions().contains(imported); });
}
