/*
 * Stores a report's settings and finds the transactions and splits it covers. The class table ties
 * columns to accessors, and the plain setters run through setStoredValue; the two conditions are
 * owned children and are read, copied, archived and deleted by hand in the overrides. Setting a
 * new type also resets the layout settings that belong to it. For evaluation, matchingTransactions
 * picks the transactions by status, dates and the first condition, then
 * enumerateSplitsOfTransactions hands their splits, and a part that no split covers, to a
 * callback. At the end a static initialiser hooks reports into the deletion of currencies.
 */
#include "reports/ZVReport.h"

#include <QJsonArray>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLedgerDependents.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReportType.h"
#include "reports/ZVReportsLogging.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "reports/ZVStatisticsItem.h"
#include "rules/QBCompoundCondition.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransactionAdditions.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

QString describeGroupingKeyPaths(const QVariant& names)
{
    QStringList descriptions;
    for (const ZVStatisticsGroupingKeyPath* keyPath : ZVReport::groupingKeyPathsFromNames(names))
        descriptions.append(keyPath->description());
    return descriptions.join(QStringLiteral(", "));
}

// Apart from binding the ID, this class handles its conditions itself: readColumns,
// takeValuesFrom, encodeWithCoder and initWithCoder each carry both of them. A further condition
// needs the same four places, and deleteOwnedObjects too.
const QBStoredAspects ConditionByClass = QBStoredAspect::All & ~QBStoredAspects(QBStoredAspect::Bind);

} // namespace

QB_DEFINE_STORED_CLASS(ZVReport, ZVAbstractReport, [](QBStoredClassBuilder<ZVReport>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // Archived as the currency's ID, resolved in the decoding manager.
    c.field({QStringLiteral("currency"), QBColumnEncoding::Reference}, &ZVReport::currency, &ZVReport::setCurrency)
        .synchronizedAs(QStringLiteral("Report.currency"))
        .archivedAs(QStringLiteral("currency"))
        .byClass(QBStoredAspect::Decode);
    // Owned children: only their IDs are bound generically.
    c.field({QStringLiteral("transactionsCondition"), QBColumnEncoding::Reference}, &ZVReport::transactionsCondition,
            &ZVReport::setTransactionsCondition)
        .byClass(ConditionByClass);
    c.field({QStringLiteral("splitsCondition"), QBColumnEncoding::Reference}, &ZVReport::splitsCondition,
            &ZVReport::setSplitsCondition)
        .byClass(ConditionByClass);
    c.field({QStringLiteral("usesValueDate"), QBColumnEncoding::Bool}, &ZVReport::usesValueDate,
            &ZVReport::setUsesValueDate)
        .synchronizedAs(QStringLiteral("Report.usesValueDate"))
        .archivedAs(QStringLiteral("usesValueDate"));
    // The column is registered with the QVariant accessors, while setType names itself in
    // setStoredValue; alsoSetBy joins that setter to the same column. The grouping key paths and
    // the period work the same way.
    c.field({QStringLiteral("type"), QBColumnEncoding::Constant}, &ZVReport::typeValue, &ZVReport::setTypeValue)
        .alsoSetBy(&ZVReport::setType)
        .synchronizedAs(QStringLiteral("Report.type"))
        .archivedAs(QStringLiteral("type"));
    c.field({QStringLiteral("groupingKeyPaths"), QBColumnEncoding::JSON}, &ZVReport::groupingKeyPathsValue,
            &ZVReport::setGroupingKeyPathsValue)
        .alsoSetBy(&ZVReport::setGroupingKeyPaths)
        .synchronizedAs(QStringLiteral("Report.groupingKeyPaths"), &describeGroupingKeyPaths)
        .archivedAs(QStringLiteral("groupingKeyPaths"));
    c.field({QStringLiteral("startDate"), QBColumnEncoding::Date}, &ZVReport::startDate, &ZVReport::setStartDate)
        .synchronizedAs(QStringLiteral("Report.startDate"))
        .archivedAs(QStringLiteral("startDate"));
    c.field({QStringLiteral("period"), QBColumnEncoding::Duration}, &ZVReport::periodValue, &ZVReport::setPeriodValue)
        .alsoSetBy(&ZVReport::setPeriod)
        .synchronizedAs(QStringLiteral("Report.period"))
        .archivedAs(QStringLiteral("period"));
    c.field({QStringLiteral("addTotalPeriod"), QBColumnEncoding::Bool}, &ZVReport::addTotalPeriod,
            &ZVReport::setAddTotalPeriod)
        .synchronizedAs(QStringLiteral("Report.addTotalPeriod"))
        .archivedAs(QStringLiteral("addTotalPeriod"));
    c.field({QStringLiteral("addAveragePeriod"), QBColumnEncoding::Bool}, &ZVReport::addAveragePeriod,
            &ZVReport::setAddAveragePeriod)
        .synchronizedAs(QStringLiteral("Report.addAveragePeriod"))
        .archivedAs(QStringLiteral("addAveragePeriod"));
    c.field({QStringLiteral("groupsByParent"), QBColumnEncoding::Bool}, &ZVReport::groupsByParent,
            &ZVReport::setGroupsByParent)
        .synchronizedAs(QStringLiteral("Report.groupsByParent"))
        .archivedAs(QStringLiteral("groupsByParent"));
    c.field({QStringLiteral("comparisonKeyPath"), QBColumnEncoding::String}, &ZVReport::comparisonKeyPath,
            &ZVReport::setComparisonKeyPath)
        .synchronizedAs(QStringLiteral("Report.comparisonKeyPath"))
        .archivedAs(QStringLiteral("comparisonKeyPath"));
    // Derived values without a column: a change of the named key counts as a change of these too.
    c.property(QStringLiteral("dateKeyPath"), &ZVReport::dateKeyPath).dependsOn({QStringLiteral("usesValueDate")});
    c.property(QStringLiteral("groupingKeyPath"), &ZVReport::groupingKeyPath)
        .dependsOn({QStringLiteral("groupingKeyPaths")});
    c.property(QStringLiteral("transactions"), &ZVReport::transactions);
    c.dependent(QStringLiteral("defaultIcon"), {QStringLiteral("type")});
    c.creatable();
})

// ZVReportSplit

QBDecimal ZVReportSplit::amount() const
{
    // The remainder's split is made up on the fly from a transaction and a ratio, so its amounts
    // come from the fields worked out by subtraction.
    return isRemainder ? remainderAmount : split->amount();
}

QBDecimal ZVReportSplit::amountWithoutTaxes() const
{
    return isRemainder ? remainderAmountWithoutTaxes : split->amountWithoutTaxes();
}

ZVReportPlannedTransactions ZVReportPlannedTransactions::fromDefaults(const QBUserDefaults* defaults)
{
    ZVReportPlannedTransactions planned;
    if (!defaults)
        return planned;
    // Registered on by the shell.
    const QVariant show = defaults->objectForKey(ZVReport::ShowPlannedTransactionsDefaultsKey);
    // A missing entry counts as on. Planned transactions still need a latest date as well:
    // passesDateAndStatusRules rejects them without one.
    planned.show = show.isValid() ? show.toBool() : true;
    const QDateTime maxDate = defaults->dateForKey(ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    if (maxDate.isValid())
        planned.maxDate = maxDate;
    return planned;
}

// ZVReport

ZVReport::ZVReport() = default;
ZVReport::~ZVReport() = default;

ZVReport* ZVReport::createDefaultReport(const ZVReportType* type, QBDatabaseManager* manager)
{
    auto* report = QBDatabaseObject::create<ZVReport>(manager);
    if (!report)
        return nullptr;
    if (type) {
        report->setName(type->description());
        report->setType(type);
    }
    return report;
}

QString ZVReport::defaultName() const
{
    return QBLocalizedString(QStringLiteral("NewReport"));
}

void ZVReport::awakeFromCreation()
{
    ZVAbstractReport::awakeFromCreation();
    // Null asks setCurrency for the library's first currency. A library that has none yet leaves
    // the field null.
    setCurrency(nullptr);
    setTransactionsCondition(QBDatabaseObject::create<QBCompoundCondition>(databaseManager()));
    setSplitsCondition(QBDatabaseObject::create<QBCompoundCondition>(databaseManager()));
    // Also fills in the layout settings through applyTypeDefaults: period then category, with
    // totals, averages and grouping by parent.
    setType(ZVReportType::splitsReport());
    period_ = QBDuration::durationWithMonths(1);
}

void ZVReport::setCurrency(ZVCurrency* currency)
{
    // Loading and copying keep what they find; everything else falls back.
    if (!currency && (!isLoadingValues() || isBeingImported())) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    setStoredValue<&ZVReport::setCurrency>(currency_, currency);
}

void ZVReport::setTransactions(const std::optional<QList<ZVTransaction*>>& transactions)
{
    // No value means the whole library; a list, even an empty one, confines the report to it. The
    // list has no column, so a change is announced but marks no modification.
    transactions_ = transactions;
    didChangeValueForKey(u"transactions");
}

// Shared by both condition setters; splits tells which key to announce and which setter the undo
// calls. The undo goes through that public setter instead of keeping the reference to the field,
// and so registers its own inverse for redo. While values load, the old condition is neither
// deleted nor put under undo, and the report is not marked as modified.
void ZVReport::setCondition(QBCompoundCondition*& field, QBCompoundCondition* condition, bool splits)
{
    QBCompoundCondition* old = field;
    if (old == condition)
        return;
    if (!isLoadingValues()) {
        registerUndo([this, old, splits] {
            if (splits)
                setSplitsCondition(old);
            else
                setTransactionsCondition(old);
        });
        if (old) {
            // The report was the owner, so a replaced condition is deleted and not just let go; it
            // is detached from the report first.
            old->setOwner(nullptr);
            old->deleteObject(true);
        }
    }
    field = condition;
    if (field)
        field->setOwner(this);
    didChangeValueForKey(splits ? u"splitsCondition" : u"transactionsCondition");
    if (!isLoadingValues())
        addModification();
}

void ZVReport::setTransactionsCondition(QBCompoundCondition* condition)
{
    setCondition(transactionsCondition_, condition, false);
}

void ZVReport::setSplitsCondition(QBCompoundCondition* condition)
{
    setCondition(splitsCondition_, condition, true);
}

void ZVReport::setUsesValueDate(bool uses)
{
    setStoredValue<&ZVReport::setUsesValueDate>(usesValueDate_, uses);
}

QString ZVReport::dateKeyPath() const
{
    return usesValueDate_ ? QStringLiteral("valueDate") : QStringLiteral("date");
}

QVariant ZVReport::typeValue() const
{
    // The variant has to hold a pointer to QBConstant, because setTypeValue asks for exactly that
    // pointer type before it narrows it to a report type.
    return QVariant::fromValue(static_cast<const QBConstant*>(type_));
}

void ZVReport::setTypeValue(const QVariant& type)
{
    setType(dynamic_cast<const ZVReportType*>(type.value<const QBConstant*>()));
}

void ZVReport::setType(const ZVReportType* type)
{
    // A real change brings the defaults of the new type, except while loading, where the stored
    // settings must survive. Setting the same type again keeps adjusted settings and is only
    // announced.
    if (setStoredValue<&ZVReport::setType>(type_, type)) {
        if (!isLoadingValues())
            applyTypeDefaults();
        return;
    }
    // The screens showing the report rebuild on every call.
    didChangeValueForKey(u"type");
}

void ZVReport::applyTypeDefaults()
{
    using K = ZVStatisticsGroupingKeyPath;
    // The values below give, per type, the grouping levels in order, total period, average period,
    // grouping by parent and the value to compare. Choosing the bar chart, for example, groups by
    // period and category, turns the three switches off and clears the comparison.
    struct Defaults {
        GroupingKeyPaths keyPaths;
        bool total;
        bool average;
        bool byParent;
        QString comparison;
    };
    Defaults defaults;
    if (type_ == ZVReportType::splitsReport())
        defaults = {{K::periodKeyPath(), K::categoryKeyPath()}, true, true, true, {}};
    else if (type_ == ZVReportType::comparativeReport())
        defaults = {{K::categoryKeyPath(), K::periodKeyPath()}, true, true, true, QStringLiteral("expense")};
    else if (type_ == ZVReportType::taxesReport())
        defaults = {{K::periodKeyPath(), K::taxesCategoryKeyPath(), K::taxesRateKeyPath()}, false, false, true, {}};
    else if (type_ == ZVReportType::pieChart())
        defaults = {{K::periodKeyPath(), K::categoryKeyPath()}, true, true, false, {}};
    else if (type_ == ZVReportType::barChart())
        defaults = {{K::periodKeyPath(), K::categoryKeyPath()}, false, false, false, {}};
    else
        return;
    // Going through the setters makes each setting an ordinary change of its own. A type not
    // listed above, or none, has already returned and leaves the settings alone.
    setGroupingKeyPaths(defaults.keyPaths);
    setAddTotalPeriod(defaults.total);
    setAddAveragePeriod(defaults.average);
    setGroupsByParent(defaults.byParent);
    setComparisonKeyPath(defaults.comparison);
}

QVariantList ZVReport::groupingKeyPathNames(const GroupingKeyPaths& keyPaths)
{
    QVariantList names;
    for (const ZVStatisticsGroupingKeyPath* keyPath : keyPaths)
        names.append(keyPath->name());
    return names;
}

ZVReport::GroupingKeyPaths ZVReport::groupingKeyPathsFromNames(const QVariant& names)
{
    GroupingKeyPaths keyPaths;
    if (!names.isValid() || names.isNull())
        return keyPaths;
    if (names.typeId() != QMetaType::QVariantList && names.typeId() != QMetaType::QStringList) {
        qCWarning(lcZVReports) << "Grouping key paths that are not a list are dropped";
        return keyPaths;
    }
    for (const QVariant& name : names.toList()) {
        // One unreadable entry costs only itself: of three names with an unknown second, the first
        // and third remain in order.
        const ZVStatisticsGroupingKeyPath* keyPath
            = name.typeId() == QMetaType::QString ? ZVStatisticsGroupingKeyPath::constantWithName(name.toString()) : nullptr;
        if (keyPath)
            keyPaths.append(keyPath);
        else
            qCWarning(lcZVReports) << "Dropping a grouping key path that names no grouping level";
    }
    return keyPaths;
}

QVariant ZVReport::groupingKeyPathsValue() const
{
    return groupingKeyPathNames(groupingKeyPaths_);
}

void ZVReport::setGroupingKeyPathsValue(const QVariant& names)
{
    setGroupingKeyPaths(groupingKeyPathsFromNames(names));
}

void ZVReport::setGroupingKeyPaths(const GroupingKeyPaths& keyPaths)
{
    // Null entries are dropped because the list is later read without checks, as in
    // groupingKeyPathNames.
    GroupingKeyPaths kept;
    for (const ZVStatisticsGroupingKeyPath* keyPath : keyPaths) {
        if (keyPath)
            kept.append(keyPath);
    }
    setStoredValue<&ZVReport::setGroupingKeyPaths>(groupingKeyPaths_, kept);
}

const ZVStatisticsGroupingKeyPath* ZVReport::groupingKeyPath() const
{
    // Meaningful with exactly two levels: period and category answer category, while a single
    // level or the three of the taxes report answer nullptr.
    return groupingKeyPaths_.size() == 2 ? groupingKeyPaths_[1] : nullptr;
}

void ZVReport::setGroupingKeyPath(const ZVStatisticsGroupingKeyPath* keyPath)
{
    // Period comes first, so the getter finds the given level second. A null level leaves period
    // alone, which the getter reports as nullptr.
    GroupingKeyPaths keyPaths{ZVStatisticsGroupingKeyPath::periodKeyPath()};
    if (keyPath)
        keyPaths.append(keyPath);
    setGroupingKeyPaths(keyPaths);
}

void ZVReport::setStartDate(const QDateTime& date)
{
    setStoredValue<&ZVReport::setStartDate>(startDate_, date);
}

QVariant ZVReport::periodValue() const
{
    return period_ ? QVariant::fromValue(*period_) : QVariant();
}

void ZVReport::setPeriodValue(const QVariant& period)
{
    setPeriod(period.canConvert<QBDuration>() ? std::optional<QBDuration>(period.value<QBDuration>()) : std::nullopt);
}

void ZVReport::setPeriod(const std::optional<QBDuration>& period)
{
    // Compared by unit and count, so 1 month set over 1 month does nothing, while the same span in
    // another unit is a change.
    const bool same = period_.has_value() == period.has_value()
        && (!period_ || (period_->unit() == period->unit() && period_->numberOfUnits() == period->numberOfUnits()));
    if (same)
        return;
    setStoredValue<&ZVReport::setPeriod>(period_, period);
}

void ZVReport::setAddTotalPeriod(bool add)
{
    setStoredValue<&ZVReport::setAddTotalPeriod>(addTotalPeriod_, add);
}

void ZVReport::setAddAveragePeriod(bool add)
{
    setStoredValue<&ZVReport::setAddAveragePeriod>(addAveragePeriod_, add);
}

void ZVReport::setGroupsByParent(bool groups)
{
    setStoredValue<&ZVReport::setGroupsByParent>(groupsByParent_, groups);
}

void ZVReport::setComparisonKeyPath(const QString& keyPath)
{
    if (keyPath == comparisonKeyPath_ || (keyPath.isEmpty() && comparisonKeyPath_.isEmpty()))
        return;
    setStoredValue<&ZVReport::setComparisonKeyPath>(comparisonKeyPath_, keyPath);
}

QString ZVReport::comparisonValueKeyPath() const
{
    // A stored path that is empty or names no known value falls back here without being
    // overwritten, so callers get a path they can evaluate.
    if (ZVStatisticsItem::valueKeyPaths().contains(comparisonKeyPath_))
        return comparisonKeyPath_;
    return QStringLiteral("expense");
}

QImage ZVReport::defaultIcon() const
{
    return type_ ? type_->icon() : QImage();
}

// Loading, copying, archiving

QBCompoundCondition* ZVReport::readCondition(QBDatabaseResultSet& row, const QString& column)
{
    if (row.isNullForColumn(column))
        return nullptr;
    const QString conditionID = row.stringForColumn(column);
    QBDatabaseManager* manager = databaseManager();
    if (manager->objectWithID(conditionID)) {
        // Two reports never share a condition: the later one gets its own.
        qCWarning(lcZVReports) << "A report names a condition that another object holds; it gets a new one";
        return QBDatabaseObject::create<QBCompoundCondition>(manager);
    }
    // If no row has the ID, this stays null and the report has no condition, which restricts
    // nothing.
    QBCompoundCondition* condition = nullptr;
    ZVModelSupport::forEachRow(manager, QStringLiteral("SELECT * FROM QBCondition WHERE \"ID\" = :ID LIMIT 1"),
                               QStringLiteral("ID"), conditionID, [&](QBDatabaseResultSet& conditionRow) {
                                   if (!condition)
                                       condition = QBDatabaseObject::createFromRow<QBCompoundCondition>(manager,
                                                                                                       conditionRow);
                               });
    return condition;
}

void ZVReport::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractReport::readColumns(row);
    // The fields are set directly, since setCondition would announce a change; the owner is
    // therefore set by hand.
    transactionsCondition_ = readCondition(row, QStringLiteral("transactionsCondition"));
    if (transactionsCondition_)
        transactionsCondition_->setOwner(this);
    splitsCondition_ = readCondition(row, QStringLiteral("splitsCondition"));
    if (splitsCondition_)
        splitsCondition_->setOwner(this);
}

void ZVReport::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractReport::takeValuesFrom(source);
    const auto* report = dynamic_cast<const ZVReport*>(&source);
    if (!report)
        return;
    QBDatabaseManager* manager = databaseManager();
    // An import and a copy make different calls on the condition, but either way the report
    // becomes the owner of the object made in its own manager.
    auto carried = [&](QBCompoundCondition* condition) -> QBCompoundCondition* {
        if (!condition)
            return nullptr;
        QBDatabaseObject* made = isBeingImported() ? condition->importInDatabaseManager(manager)
                                                   : condition->copyInDatabaseManager(manager);
        auto* copy = dynamic_cast<QBCompoundCondition*>(made);
        if (copy)
            copy->setOwner(this);
        return copy;
    };
    transactionsCondition_ = carried(report->transactionsCondition_);
    splitsCondition_ = carried(report->splitsCondition_);
    // The confining list is looked up by ID in this manager, so the copy refers to its own
    // manager's transactions; IDs that lead to no transaction drop out. If all do, the list is
    // empty, not absent, and the copy matches nothing instead of the whole library. An import
    // takes no list.
    if (!isBeingImported() && report->transactions_) {
        QList<ZVTransaction*> copies;
        for (QBDatabaseObject* object : manager->objectsWithIDs(ZVModelSupport::IDsOf(*report->transactions_))) {
            if (auto* transaction = dynamic_cast<ZVTransaction*>(object))
                copies.append(transaction);
        }
        transactions_ = copies;
    }
}

void ZVReport::deleteOwnedObjects(bool recordTombstone)
{
    if (transactionsCondition_)
        transactionsCondition_->deleteObject(recordTombstone);
    if (splitsCondition_)
        splitsCondition_->deleteObject(recordTombstone);
    ZVAbstractReport::deleteOwnedObjects(recordTombstone);
}

void ZVReport::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractReport::encodeWithCoder(coder);
    coder.encodeObject(transactionsCondition_, QStringLiteral("transactionsCondition"));
    coder.encodeObject(splitsCondition_, QStringLiteral("splitsCondition"));
}

void ZVReport::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAbstractReport::initWithCoder(coder);
    const QString currencyID = coder.decodeObject(QStringLiteral("currency")).toString();
    // A currency this manager does not know, for example from another document's archive, falls
    // back to the library's first one.
    ZVCurrency* currency = databaseManager()->objectWithID<ZVCurrency>(currencyID);
    if (!currency) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    currency_ = currency;
    transactionsCondition_ = coder.decodeObjectOfClass<QBCompoundCondition>(QStringLiteral("transactionsCondition"));
    if (transactionsCondition_)
        transactionsCondition_->setOwner(this);
    splitsCondition_ = coder.decodeObjectOfClass<QBCompoundCondition>(QStringLiteral("splitsCondition"));
    if (splitsCondition_)
        splitsCondition_->setOwner(this);
}

// Matching splits

namespace {

QDateTime dayStart(const QDateTime& date)
{
    // Counts the day in local time: 5 March 14:30 becomes 5 March 00:00. An invalid date stays
    // invalid and later means no lower limit.
    return date.isValid() ? date.toLocalTime().date().startOfDay() : QDateTime();
}

// The fixed part of the transaction rule: status, planned transactions, start date.
bool passesDateAndStatusRules(const ZVTransaction* transaction, const ZVReportPlannedTransactions& planned,
                              const QDateTime& start, bool usesValueDate)
{
    const ZVTransactionStatus* status = transaction->status();
    if (status == ZVTransactionStatus::canceledStatus())
        return false;
    // A planned transaction needs all of these: being shown, a latest date, a date of its own, and
    // that date strictly before the latest. One dated exactly at the limit is out.
    if (status == ZVTransactionStatus::plannedStatus()) {
        if (!planned.show || !planned.maxDate || !transaction->date().isValid()
            || !(transaction->date() < *planned.maxDate))
            return false;
    }
    if (!start.isValid())
        return true;
    // The value date is used only when the transaction has one, else its date. With a start of 1
    // March, a transaction of 28 February with value date 2 March passes by value date and fails
    // by date; one exactly at the start passes.
    const QDateTime& raw = usesValueDate && transaction->rawValueDate().isValid() ? transaction->rawValueDate()
                                                                                   : transaction->date();
    return raw.isValid() && raw >= start;
}

// No condition, and a condition without a predicate, both mean no restriction. Otherwise the
// predicate is adapted to the kind of object it will be evaluated on, since one condition is
// tested on transactions and the other on splits.
std::optional<QBPredicate> rewritten(const QBCompoundCondition* condition, bool splits)
{
    if (!condition)
        return std::nullopt;
    const std::optional<QBPredicate> predicate = condition->predicate();
    if (!predicate)
        return std::nullopt;
    return splits ? ZVAbstractTransactionAdditions::predicateForSplits(*predicate)
                  : ZVAbstractTransactionAdditions::predicateForTransactions(*predicate);
}

// One amount that is not a number would make a whole sum so; here it counts as zero.
QBDecimal orZero(const QBDecimal& value)
{
    return value.isNaN() ? QBDecimal::zero() : value;
}

} // namespace

// Collects candidates from the confining list if there is one, else account by account from the
// library. When cancelled answers true, the transactions found so far are returned, so a caller
// that passes it has to check for itself whether the result is complete.
QList<ZVTransaction*> ZVReport::matchingTransactions(const ZVReportPlannedTransactions& planned,
                                                     const std::function<bool()>& cancelled) const
{
    const std::optional<QBPredicate> predicate = rewritten(transactionsCondition_, false);
    // The start date compares as the start of its day, as stored.
    const QDateTime start = dayStart(startDate_);
    QList<ZVTransaction*> candidates;
    auto consider = [&](ZVTransaction* transaction) {
        if (transaction && passesDateAndStatusRules(transaction, planned, start, usesValueDate_)
            && (!predicate || predicate->evaluateWithObject(transaction)))
            candidates.append(transaction);
    };
    if (transactions_) {
        for (ZVTransaction* transaction : *transactions_) {
            if (cancelled && cancelled())
                return candidates;
            consider(transaction);
        }
        return candidates;
    }
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return candidates;
    for (ZVAbstractAccount* account : library->flatAccounts(false)) {
        for (ZVTransaction* transaction : account->transactions()) {
            if (cancelled && cancelled())
                return candidates;
            consider(transaction);
        }
    }
    return candidates;
}

void ZVReport::enumerateMatchingSplits(const SplitBlock& block, const ZVReportPlannedTransactions& planned) const
{
    // Matching is finished before the first split is handed out, so the block does not run while
    // the accounts are being walked.
    enumerateSplitsOfTransactions(matchingTransactions(planned), block);
}

// Hands out the splits that are not ignored in reports and meet the split condition, then the
// uncovered rest of the transaction, judged by the same test.
void ZVReport::enumerateSplitsOfTransactions(const QList<ZVTransaction*>& candidates, const SplitBlock& block) const
{
    const std::optional<QBPredicate> predicate = rewritten(splitsCondition_, true);
    auto passes = [&predicate](const ZVAbstractTransactionSplit* split) {
        return !split->isIgnoredInReports() && (!predicate || predicate->evaluateWithObject(split));
    };
    bool stop = false;
    for (ZVTransaction* transaction : candidates) {
        const QList<ZVAbstractTransactionSplit*>& splits = transaction->splits();
        for (ZVAbstractTransactionSplit* split : splits) {
            if (!passes(split))
                continue;
            if (block)
                block(ZVReportSplit{split, transaction, false, {}, {}}, stop);
            if (stop)
                break;
        }
        if (!transaction->useSumOfSplits()) {
            // The sums include splits that failed the test, so an excluded split does not turn up
            // again in the remainder. For an amount of 100 with ratios 0.5 and 0.3 and amounts 50
            // and 30, the remainder has ratio 0.2 and amount 20. Without splits it is the whole
            // transaction with ratio 1; ratios above 1 in total give a negative ratio.
            QBDecimal remainder = QBDecimal::one();
            QBDecimal amounts = QBDecimal::zero();
            QBDecimal amountsWithoutTaxes = QBDecimal::zero();
            for (const ZVAbstractTransactionSplit* split : splits) {
                remainder = remainder - orZero(split->ratio());
                amounts = amounts + orZero(split->amount());
                amountsWithoutTaxes = amountsWithoutTaxes + orZero(split->amountWithoutTaxes());
            }
            if (!remainder.isNaN() && !remainder.isZero()) {
                // Transient: no manager registers it, so no copy keeps a tombstone.
                ZVTransactionSplit rest;
                {
                    QBDatabaseObject::LoadingScope loading(&rest);
                    rest.adoptLoadedTransaction(transaction);
                    rest.setRawRatio(remainder);
                }
                const QBDecimal withoutTaxes = transaction->amountWithoutTaxes();
                // The amounts are what the splits leave over, not amount times ratio, so splits
                // and remainder add up to the transaction's amount whatever the rounding: 100 less
                // 33.33 and 33.33 gives 33.34. An amount without taxes that is not a number stays
                // so and is not turned into zero.
                ZVReportSplit handed{&rest, transaction, true, orZero(transaction->amount()) - amounts,
                                     withoutTaxes.isNaN() ? QBDecimal::notANumber() : withoutTaxes - amountsWithoutTaxes};
                // The split lives only until the end of this block of code, so the callback must
                // not keep its pointer.
                if (passes(&rest) && block)
                    block(handed, stop);
            }
        }
        if (stop)
            return;
    }
}

namespace {

// A deleted currency's reports, the inline one too, take the library's first.
const bool ledgerReactionsAdded = [] {
    ZVLedgerDependents::Reactions reactions;
    reactions.rank = 20;
    reactions.currencyWillBeDeleted = [](ZVLibrary& library, const ZVCurrency& deleted) {
        ZVCurrency::fallBackToFirstCurrency(ZVLibraryReports::of(library).flatReports(), &deleted);
        // The inline report is no node of the tree, so flatReports does not return it and it needs
        // a call of its own.
        ZVCurrency::fallBackToFirstCurrency(QList<ZVReport*>{ZVLibraryReports::of(library).inlineReport()}, &deleted);
    };
    ZVLedgerDependents::add(std::move(reactions));
    return true;
}();

} // namespace
