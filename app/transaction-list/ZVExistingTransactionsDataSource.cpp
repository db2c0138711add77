/*
 * Lists the stored transactions of one account that may correspond to the selected imported ones.
 * setSelectedImportedTransactions sets the window; updateFilterPredicate then gives the observer
 * an exact filter, and updateCandidates feeds it a list already cut down by date. That list comes
 * from an index sorted by date, which holds for one account at one change count and is rebuilt
 * when either differs. The cut may let through too much but must not lose a row the filter would
 * accept. The match queries at the end depend on the import session alone.
 */
#include "transaction-list/ZVExistingTransactionsDataSource.h"

#include "accounts/ZVAbstractAccount.h"
#include "import/session/ZVImportSession.h"
#include "import/session/ZVTransactionsMatch.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "window/QBFiltersBar.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include <algorithm>
#include <limits>

namespace {

// The bounds a filter sets on the date: its top-level conjunction's comparisons of the
// date with a constant. Anything else leaves the bounds as they are (a superset).
struct DateBounds {
    // The extreme values mean that no bound is set. candidates() tests for them before it adds or
    // subtracts the slack, which would overflow here.
    qint64 lower = std::numeric_limits<qint64>::min();
    qint64 upper = std::numeric_limits<qint64>::max();

    void narrow(const std::optional<QDateTime>& start, const std::optional<QDateTime>& end)
    {
        // Bounds can only tighten: of two lower bounds the later stays, of two upper ones the
        // earlier. A missing or invalid date changes nothing.
        if (start && start->isValid())
            lower = std::max(lower, start->toMSecsSinceEpoch());
        if (end && end->isValid())
            upper = std::min(upper, end->toMSecsSinceEpoch());
    }
    void narrow(const QBPredicate& predicate)
    {
        if (predicate.isCompound()) {
            // Each part of a conjunction must hold, so the bounds of its parts add up. Other
            // compounds are passed over: taking a bound from one side of an OR would drop rows
            // that the other side admits.
            if (predicate.compoundPredicateType() == QBPredicate::AndPredicateType)
                for (const QBPredicate& part : predicate.subpredicates())
                    narrow(part);
            return;
        }
        // Only a plain comparison with the date on the left and a constant on the right is read. A
        // comparison written the other way round gives no bound, which costs speed but no rows.
        if (!predicate.isComparison() || predicate.comparisonPredicateModifier() != QBPredicate::DirectPredicateModifier
            || predicate.leftExpression().expressionType() != QBExpression::KeyPathExpressionType
            || predicate.leftExpression().keyPath() != u"date"
            || predicate.rightExpression().expressionType() != QBExpression::ConstantValueExpressionType)
            return;
        const QVariant& value = predicate.rightExpression().constantValue();
        // Strict and inclusive comparisons are treated alike, since the bounds need not be exact.
        // Operators not listed, such as an inequality, set none.
        switch (predicate.predicateOperatorType()) {
        case QBPredicate::GreaterThanPredicateOperatorType:
        case QBPredicate::GreaterThanOrEqualToPredicateOperatorType:
            narrow(dateOf(value), std::nullopt);
            break;
        case QBPredicate::LessThanPredicateOperatorType:
        case QBPredicate::LessThanOrEqualToPredicateOperatorType:
            narrow(std::nullopt, dateOf(value));
            break;
        case QBPredicate::EqualToPredicateOperatorType:
            narrow(dateOf(value), dateOf(value));
            break;
        case QBPredicate::BetweenPredicateOperatorType:
            if (const QVariantList ends = value.toList(); ends.size() == 2)
                narrow(dateOf(ends.at(0)), dateOf(ends.at(1)));
            break;
        default:
            break;
        }
    }
    static std::optional<QDateTime> dateOf(const QVariant& value)
    {
        if (value.metaType().id() == QMetaType::QDateTime)
            return value.toDateTime();
        // A plain day stands for its first moment. An upper bound of 5 March thus becomes 5 March
        // 00:00, and the slack added in candidates() brings the rest of that day back in.
        if (value.metaType().id() == QMetaType::QDate)
            return value.toDate().startOfDay();
        return std::nullopt;
    }
};

// Wider than any time zone or day-boundary reading of a bound: the filter decides exactly.
constexpr qint64 boundsSlack = 2 * 24 * 3600 * qint64(1000);

} // namespace

QB_DEFINE_RUNTIME_CLASS(ZVExistingTransactionsDataSource, ZVAbstractTransactionsDataSource,
                        [](QBClassBuilder<ZVExistingTransactionsDataSource>&) {})

ZVExistingTransactionsDataSource::ZVExistingTransactionsDataSource(QBUserDefaults* defaults)
    : ZVAbstractTransactionsDataSource(QStringLiteral("ExistingTransactions"))
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
{
    setCanEdit(false);
    setCanSelectMultipleNodes(true);
    // Fed its top-level list (candidates()), not the account's whole set.
    setObserver(std::make_unique<QBObserver>(QString(), QString(), QString()));
    // The filter built in updateFilterPredicate reads date, name, amount and status, so these
    // belong in the list whatever columns are shown.
    observer()->setUpdateKeyPaths({"date", "valueDate", "index", "name", "payee", "comment", "amount", "status", "type",
                                   "number", "category", "account"});
    observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("date")), QBSortDescriptor(QStringLiteral("index"))});
    // Rows of one day and index keep one order from launch to launch.
    observer()->setTieBreakKeyPath(QStringLiteral("ID"));
    updateGrouper();
    // The filter copies both defaults when it is built, so a change of either has to build a new
    // one.
    for (const QString& key : {ZVShowPlannedTransactions, ZVPlannedTransactionsMaxDate})
        defaultsTokens_ << defaults_->addObserver(key, [this](const QVariant&) { updateFilterPredicate(); });
    updateFilterPredicate();
}

ZVExistingTransactionsDataSource::~ZVExistingTransactionsDataSource()
{
    // The observers' blocks capture a bare this and must not outlive it.
    for (int token : std::as_const(defaultsTokens_))
        defaults_->removeObserver(token);
}

QList<ZVAbstractTransactionsDataSource::ColumnDeclaration>
ZVExistingTransactionsDataSource::columnsOfSet(const QString& setName) const
{
    QList<ColumnDeclaration> columns = ZVAbstractTransactionsDataSource::columnsOfSet(setName);
    // Just these two column sets are adapted; any other keeps the columns of the base class. Links
    // stays declared but hidden, and Choice goes to the end.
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
    // Comes after setFilters, because the values are matched to the filters by name.
    showWindowInFiltersBar();
}

// The bar shows the window as values the user may widen; without a common account it is off.
void ZVExistingTransactionsDataSource::showWindowInFiltersBar()
{
    QBFiltersBar* bar = filtersBar();
    if (!bar)
        return;
    // Without a window the map stays empty, so the bar is given no values from an earlier
    // selection. An empty name or a missing date is likewise left out rather than entered as a
    // blank value.
    QVariantMap values;
    if (window_) {
        if (!window_->name.isEmpty())
            values.insert(QStringLiteral("Name"), window_->name);
        // One amount fills both limits: a window of 25.00 asks for 25.00 to 25.00, an exact match
        // until the user moves one of them.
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
    // The pointers are kept as given and later compared by address in isMatchedWithSelection.
    selectedImported_ = transactions;
    window_ = window;
    setSelectedNodes({});
    if (filtersBar())
        showWindowInFiltersBar();
    // Runs last, since the filter is built from the window and the list's own predicate, and both
    // must already reflect the new selection.
    updateFilterPredicate();
}

std::optional<QBPredicate> ZVExistingTransactionsDataSource::filterPredicate() const
{
    return ZVAbstractTransactionsDataSource::filterPredicate();
}

void ZVExistingTransactionsDataSource::updateFilterPredicate()
{
    if (!observer())
        return;
    // Everything the filter needs is copied into it, so a later change of the window or the
    // defaults has no effect until this method runs again.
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
        // A planned row needs the flag, a valid horizon and a date strictly before it. With a
        // horizon of 1 June 00:00, a planned row of 31 May is listed and one dated exactly at the
        // horizon is not.
        if (transaction->status() == ZVTransactionStatus::plannedStatus()
            && !(showPlanned && horizon.isValid() && transaction->date() < horizon))
            return false;
        if (listPredicate && !listPredicate->evaluateWithObject(object))
            return false;
        // No window means an empty list, even if the other filters would accept the row.
        if (!window)
            return false;
        if (windowInBar)
            return true;
        // Without a bar the window is applied here: the amount must be equal, both end dates are
        // included, and an empty name accepts any name.
        if (transaction->amount() != window->amount)
            return false;
        if (window->startDate && transaction->date() < *window->startDate)
            return false;
        if (window->endDate && transaction->date() > *window->endDate)
            return false;
        return window->name.isEmpty() || transaction->name().contains(window->name, Qt::CaseInsensitive);
    }));
    updateCandidates(listPredicate);
}

void ZVExistingTransactionsDataSource::updateCandidates(const std::optional<QBPredicate>& listPredicate)
{
    ZVAbstractAccount* account = window_ ? window_->account : nullptr;
    // The order counts: candidates() reads the index, so indexAccount must have brought it up to
    // date for this account first.
    observeChanges(account);
    indexAccount(account);
    observer()->setChildren(candidates(listPredicate));
}

QList<QBRuntimeObject*> ZVExistingTransactionsDataSource::candidates(const std::optional<QBPredicate>& filter)
{
    if (!window_ || !indexedAccount_)
        return {};
    DateBounds bounds;
    if (filter)
        bounds.narrow(*filter);
    // With a bar the window's own dates must not narrow the list, because the user may have
    // widened them; the bar's dates arrive through the filter instead.
    if (!filtersBar())
        bounds.narrow(window_->startDate, window_->endDate);
    const auto byMsecs = [](const DatedTransaction& entry, qint64 msecs) { return entry.msecs < msecs; };
    // A lower bound of 10 March 00:00 starts the list at 8 March 00:00, and an upper one of 12
    // March 00:00 ends it before 14 March 00:00. The filter then removes the surplus.
    const auto first = bounds.lower == std::numeric_limits<qint64>::min()
        ? byDate_.cbegin()
        : std::lower_bound(byDate_.cbegin(), byDate_.cend(), bounds.lower - boundsSlack, byMsecs);
    // The search begins at first, so the range cannot turn negative. Bounds that cross, say from
    // 20 March to 10 March, give an empty range.
    const auto last = bounds.upper == std::numeric_limits<qint64>::max()
        ? byDate_.cend()
        : std::lower_bound(first, byDate_.cend(), bounds.upper + boundsSlack, byMsecs);
    QList<QBRuntimeObject*> found;
    found.reserve(qsizetype(last - first) + undated_.size());
    for (auto entry = first; entry != last; ++entry)
        found.append(entry->transaction);
    // Undated rows have no place in the sorted index, so they are added in full and left to the
    // filter.
    for (ZVTransaction* transaction : std::as_const(undated_))
        found.append(transaction);
    return found;
}

// Any stored change may add or remove the account's transactions or move one's date.
void ZVExistingTransactionsDataSource::indexAccount(ZVAbstractAccount* account)
{
    const QBDatabaseManager* manager = account ? account->databaseManager() : nullptr;
    const quint64 changes = manager ? manager->contentChangeCount() : 0;
    // While neither the account nor the change count differs, the index is reused, so a new filter
    // value costs two binary searches instead of a new sort.
    if (account == indexedAccount_ && changes == indexedChangeCount_)
        return;
    // Recorded before the early return, so that with no account indexedAccount_ becomes null and
    // candidates() returns nothing.
    indexedAccount_ = account;
    indexedChangeCount_ = changes;
    byDate_.clear();
    undated_.clear();
    if (!account)
        return;
    const QSet<ZVTransaction*> transactions = account->transactions();
    byDate_.reserve(size_t(transactions.size()));
    for (ZVTransaction* transaction : transactions) {
        const QDateTime date = transaction->date();
        if (date.isValid())
            byDate_.push_back({date.toMSecsSinceEpoch(), transaction});
        else
            undated_.append(transaction);
    }
    // The binary searches in candidates() rely on this order. Entries of equal time may come in
    // any order here, as the observer has its own sort and tie-break.
    std::sort(byDate_.begin(), byDate_.end(),
              [](const DatedTransaction& a, const DatedTransaction& b) { return a.msecs < b.msecs; });
}

// A change while the window stays may bring a transaction into it (a new one, a moved date).
void ZVExistingTransactionsDataSource::observeChanges(ZVAbstractAccount* account)
{
    const QBDatabaseManager* manager = account ? account->databaseManager() : nullptr;
    // Accounts of the same manager share one subscription. This return also matters while a
    // notification is handled: the block calls updateCandidates, which comes back here, and the
    // token must not be reset while its own block runs.
    if (manager == observedManager_)
        return;
    observedManager_ = manager;
    changesToken_.reset();
    if (manager)
        changesToken_ = QBNotificationCenter::defaultCenter().addObserver(
            QBDatabaseManagerObjectsDidChangeNotification, manager, [this](const QBNotification&) {
                // The manager is looked up anew because the window may have changed since the
                // subscription. An unchanged count means the index already includes this change,
                // so the work is not done twice.
                const QBDatabaseManager* current = window_ && window_->account ? window_->account->databaseManager() : nullptr;
                if (current && current == observedManager_ && current->contentChangeCount() != indexedChangeCount_)
                    updateCandidates(filterPredicate());
            });
}

bool ZVExistingTransactionsDataSource::isMatched(const ZVTransaction* transaction) const
{
    // Without a session nothing is matched. A row also counts as matched when an ignored import
    // line stands for it, although match() then has nothing to return.
    return session_ && (session_->match(transaction) != nullptr || session_->isStoodForByIgnoredLine(transaction));
}

bool ZVExistingTransactionsDataSource::isMatchedWithSelection(const ZVTransaction* transaction) const
{
    const std::shared_ptr<ZVTransactionsMatch> match = session_ ? session_->match(transaction) : nullptr;
    if (!match)
        return false;
    // One shared transaction is enough: if the match holds imported A and B and just B is
    // selected, the answer is true. With an empty selection it is false.
    return std::any_of(selectedImported_.cbegin(), selectedImported_.cend(),
                       [&match](ZVTransaction* imported) { return match->importedTransactions().contains(imported); });
}
