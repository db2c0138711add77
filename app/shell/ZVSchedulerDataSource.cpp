/*
 * Supplies the schedule list: it observes the library's scheduled transactions and adapts the
 * general transaction list to them. Column key paths and filter predicates written for
 * transactions are renamed to the schedule's own properties before values are read or compared.
 * The first sort key decides the grouping, and the selected schedules are passed on to the planned
 * occurrences list. Adding, deleting and pasting run inside undo steps, and pasted ordinary
 * transactions are turned into schedules.
 */
#include "ZVSchedulerDataSource.h"

#include "ZVLibraryController.h"
#include "ZVPlannedTransactionsDataSource.h"
#include "ZVScheduledTransactionCell.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBDuration.h"
#include "foundation/QBNumberFormatter.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBExpression.h"
#include "platform/QBLocalizedString.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "window/QBColumn.h"
#include "window/QBFiltersBar.h"
#include "window/QBSingleDataSourceSectionsController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QB_DEFINE_RUNTIME_CLASS(ZVSchedulerDataSource, ZVAbstractTransactionsDataSource,
                        [](QBClassBuilder<ZVSchedulerDataSource>&) {})

namespace {

// Maps a transaction's key path to the one a schedule uses: "date" becomes "currentDate", while a
// path such as "amount" comes back unchanged.
QString renamedKeyPath(const QString& keyPath)
{
    if (keyPath == u"date")
        return QStringLiteral("currentDate");
    if (keyPath == u"valueDate")
        return QStringLiteral("currentValueDate");
    if (keyPath == u"numberOfOccurrences")
        return QStringLiteral("numberOfOccurrencesRemaining");
    return keyPath;
}

QBColumnsSet::ColumnPtr schedulerColumn(const QString& name, qint64 tag, qint64 alignment, double minWidth,
                                         double maxWidth, bool hidden)
{
    return std::make_shared<QBColumn>(name, tag, alignment, 0, minWidth, maxWidth, true, hidden);
}

void enableColumn(QBColumnsSet* set, const QString& name, bool enabled)
{
    // A missing set or column is ignored, so callers need not know which columns the current
    // layout contains.
    if (QBColumn* column = set ? set->columnNamed(name) : nullptr)
        column->setEnabled(enabled);
}

} // namespace

ZVSchedulerDataSource::ZVSchedulerDataSource()
    : ZVAbstractTransactionsDataSource(QStringLiteral("ScheduledTransactions"))
    , plannedController_(std::make_unique<QBSingleDataSourceSectionsController>())
{
    setObjectsClass(&ZVScheduledTransaction::staticClass());
    plannedController_->setDataSource(std::make_unique<ZVPlannedTransactionsDataSource>());
    auto observer = std::make_unique<QBObserver>(QStringLiteral("scheduledTransactions"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("modificationsCount"), QStringLiteral("splitsData")});
    // The first descriptor also decides the initial grouping, here by account. The later ones
    // order the schedules within an account, by date first and by name last.
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("account.name")),
                                  QBSortDescriptor(QStringLiteral("currentDate")),
                                  QBSortDescriptor(QStringLiteral("currentValueDate")),
                                  QBSortDescriptor(QStringLiteral("index")),
                                  QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    setObserver(std::move(observer));
    // Has to follow setObserver, because updateGrouper reads the sort descriptors from the
    // observer.
    updateGrouper();
}

ZVSchedulerDataSource::~ZVSchedulerDataSource()
{
    // The cells are created without a parent, so they are deleted here. A cell that was destroyed
    // elsewhere has a null QPointer, and deleting null does nothing.
    for (const QPointer<ZVScheduledTransactionCell>& cell : std::as_const(cells_))
        delete cell.data();
}

ZVScheduledTransactionCell* ZVSchedulerDataSource::scheduledCellWithIdentifier(const QString& identifier) const
{
    const bool small = identifier == SmallTransactionCellIdentifier;
    // Unknown identifiers leave before cells_[identifier] runs, since that lookup would insert an
    // empty entry.
    if (!small && identifier != TransactionCellIdentifier)
        return nullptr;
    QPointer<ZVScheduledTransactionCell>& cell = cells_[identifier];
    // One cell is kept per identifier and made again if the earlier widget was destroyed. The
    // const_cast is needed because the cell takes a non-const data source while this lookup is
    // const.
    if (!cell)
        cell = new ZVScheduledTransactionCell(const_cast<ZVSchedulerDataSource*>(this), small);
    return cell;
}

QWidget* ZVSchedulerDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    // An empty identifier or "QBTreeNode" asks for the cell of the whole row. Rows with the same
    // view identifier receive the same widget, so its content is valid for just the schedule last
    // set on it. Other nodes, such as those with a different view identifier, go to the base
    // class.
    if (node && (columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode"))
        if (ZVScheduledTransactionCell* cell = scheduledCellWithIdentifier(node->viewIdentifier()))
            return cell;
    return ZVAbstractTransactionsDataSource::viewForItem(node, columnIdentifier);
}

ZVPlannedTransactionsDataSource* ZVSchedulerDataSource::plannedTransactionsDataSource() const
{
    // The cast relies on the constructor having installed a ZVPlannedTransactionsDataSource in
    // this controller.
    return static_cast<ZVPlannedTransactionsDataSource*>(plannedController_->dataSource());
}

void ZVSchedulerDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    ZVAbstractTransactionsDataSource::setDatabaseManager(manager);
    // The observer follows the library of the new manager, and the planned list is then moved to
    // the same manager so that both halves of the screen show one database.
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
    plannedController_->setDatabaseManager(manager);
}

void ZVSchedulerDataSource::setController(QBSectionsControllerProtocol* controller)
{
    ZVAbstractTransactionsDataSource::setController(controller);
    // Called for its side effect: the scheduler's extra columns are inserted as soon as a
    // controller is attached, and the returned list is dropped.
    schedulerColumnsSets();
}

void ZVSchedulerDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    // The base class stores the selection first, because selectedObjects() below has to report the
    // new one.
    ZVAbstractTransactionsDataSource::setSelectedNodes(nodes);
    QList<QBRuntimeObject*> schedules;
    // Objects that are not schedules are skipped. With no schedule selected, the planned list
    // receives an empty list and so drops the previous schedules.
    for (QBRuntimeObject* object : selectedObjects())
        if (dynamic_cast<ZVScheduledTransaction*>(object))
            schedules << object;
    plannedTransactionsDataSource()->setSchedules(schedules);
}

// Columns ----------------------------------------------------------------------------------------------

const QList<ZVAbstractTransactionsDataSource::ColumnsSetPtr>& ZVSchedulerDataSource::schedulerColumnsSets() const
{
    // Returns the inherited sets after adding the scheduler's columns to them in place. The
    // presence of "Frequency" marks a set as already done, so repeated calls do not insert the
    // columns twice, and a newly built list of sets is extended on its first use.
    const QList<ColumnsSetPtr>& sets = columnsSets();
    if (sets.isEmpty() || sets.first()->columnNamed(QStringLiteral("Frequency")))
        return sets;
    const bool singleLine = isSingleLineMode();
    QBColumnsSet* first = sets.first().get();
    // Single-line mode extends the first set. Otherwise the second set takes the columns, or the
    // first when there is no second. The check at the top looks at the first set alone, so the
    // target needs its own check.
    QBColumnsSet* target = singleLine ? first : (sets.size() > 1 ? sets.at(1).get() : first);
    if (target->columnNamed(QStringLiteral("Frequency")))
        return sets;
    // The three columns go in side by side: in two-line mode Frequency lands at index 3,
    // NumberOfOccurrences at 4 and EndDate at 5; in single-line mode at 4, 5 and 6. EndDate starts
    // hidden.
    const qsizetype at = singleLine ? 4 : 3;
    target->insertColumn(schedulerColumn(QStringLiteral("Frequency"), FrequencyTag, Qt::AlignLeft, 50, 200, false), at);
    target->insertColumn(schedulerColumn(QStringLiteral("NumberOfOccurrences"), NumberOfOccurrencesTag, Qt::AlignRight,
                                         40, 80, false),
                         at + 1);
    target->insertColumn(schedulerColumn(QStringLiteral("EndDate"), EndDateTag, Qt::AlignLeft, 60, 200, true), at + 2);
    // The list spans several accounts, so the Account column is made visible.
    if (QBColumn* account = first->columnNamed(QStringLiteral("Account")))
        account->setHidden(false);
    enableColumn(singleLine ? first : target, QStringLiteral("Status"), false);
    enableColumn(first, QStringLiteral("Preview"), false);
    return sets;
}

std::optional<QStringList> ZVSchedulerDataSource::sortKeyPaths() const
{
    QStringList keys = ZVAbstractTransactionsDataSource::sortKeyPaths().value_or(QStringList());
    // The first two inherited keys are dropped and five are put in front, written in reverse
    // because each prepend goes to the head. Inherited keys a, b, c give account.name,
    // currentDate, currentValueDate, frequency, endDate, c. With fewer than two inherited keys,
    // mid(2) yields an empty list and just the five remain.
    keys = keys.mid(2);
    keys.prepend(QStringLiteral("endDate"));
    keys.prepend(QStringLiteral("frequency"));
    keys.prepend(QStringLiteral("currentValueDate"));
    keys.prepend(QStringLiteral("currentDate"));
    keys.prepend(QStringLiteral("account.name"));
    return keys;
}

QString ZVSchedulerDataSource::keyPathForColumn(const QBColumn* column) const
{
    // The inherited lookup runs first and its result is renamed, so the cell and textForObject
    // read the schedule's current dates and remaining occurrences through the ordinary date and
    // occurrence columns.
    return renamedKeyPath(ZVAbstractTransactionsDataSource::keyPathForColumn(column));
}

QString ZVSchedulerDataSource::textForValue(const QVariant& value, ZVTransaction* transaction,
                                            const QBColumn* column) const
{
    const QString& name = column->name();
    if (name == u"Frequency") {
        // A schedule without a frequency arrives here as a null or non-duration value and shows an
        // empty text.
        if (value.canConvert<QBDuration>() && !value.isNull())
            return value.value<QBDuration>().description();
        return {};
    }
    if (name == u"NumberOfOccurrences")
        return value.isNull() || !value.isValid() ? QString() : QBNumberFormatter::formatValue(value);
    // isNull() is also true for an invalid variant, so a schedule without an end date shows
    // nothing.
    if (name == u"EndDate")
        return value.isNull() ? QString() : QBDateFormatter::formatDate(value.toDateTime(), QBDateFormatter::ShortStyle);
    return ZVAbstractTransactionsDataSource::textForValue(value, transaction, column);
}

QString ZVSchedulerDataSource::textForObject(QBRuntimeObject* object, const QBColumn* column) const
{
    auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object);
    // Objects of other classes yield an empty text, so the rest of the method can use the
    // schedule's own accessors.
    if (!schedule)
        return {};
    const QString& name = column->name();
    // Read straight from the schedule instead of through a key path, so this column does not need
    // the variant conversion in textForValue.
    if (name == u"Frequency")
        return schedule->frequency() ? schedule->frequency()->description() : QString();
    if (name == u"Amount") {
        const QBDecimal amount = schedule->amount();
        // An amount that is not a number is shown as empty instead of being formatted.
        if (amount.isNaN())
            return {};
        // The amount is formatted in the currency of the schedule's account; without an account
        // the formatter receives a null currency.
        const ZVCurrency* currency = schedule->account() ? schedule->account()->currency() : nullptr;
        return QBCurrencyFormatter::formatValue(amount, currency);
    }
    const QString keyPath = keyPathForColumn(column);
    // The transaction argument is null because a schedule is passed here as its own class;
    // textForValue has to cope with that for the columns it handles and for those it leaves to the
    // base class.
    return textForValue(keyPath.isEmpty() ? QVariant() : schedule->valueForKeyPath(keyPath), nullptr, column);
}

// Grouping -------------------------------------------------------------------------------------------------

void ZVSchedulerDataSource::updateGrouper()
{
    // Without an observer or descriptors the key is empty, and the choice falls through to the
    // base class.
    const QList<QBSortDescriptor> descriptors = observer() ? observer()->sortDescriptors() : QList<QBSortDescriptor>();
    const QString key = descriptors.isEmpty() ? QString() : descriptors.first().key();
    if (key == u"account.name") {
        setGrouper(QBGrouper([key](QBRuntimeObject* object) { return object->valueForKeyPath(key); }, {}));
        return;
    }
    if (key == u"frequency") {
        // Groups by the text of the duration, so schedules whose durations read the same share a
        // group. Those without a frequency have a null value and are gathered under the localized
        // "SingleOccurrence" title.
        setGrouper(QBGrouper(
            [](QBRuntimeObject* object) {
                auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object);
                return schedule && schedule->frequency() ? QVariant(schedule->frequency()->description()) : QVariant();
            },
            [](QBRuntimeObject*, const QVariant& value) {
                return value.isNull() ? QBLocalizedString(QStringLiteral("SingleOccurrence")) : value.toString();
            }));
        return;
    }
    ZVAbstractTransactionsDataSource::updateGrouper();
}

// Filters ---------------------------------------------------------------------------------------------------

void ZVSchedulerDataSource::setFiltersBar(QBFiltersBar* bar)
{
    ZVAbstractTransactionsDataSource::setFiltersBar(bar);
    // The base class also receives a null bar; the adjustments below need a real one.
    if (!bar)
        return;
    bar->unloadSavedConditionsController();
    bar->unloadConditionsController();
    // The Pending, Cleared and Canceled filters are left out, in line with the disabled Status
    // column. The remaining filters keep their order.
    QBFilterList kept;
    for (const std::shared_ptr<QBFilter>& filter : bar->filters())
        if (filter->name() != u"Pending" && filter->name() != u"Cleared" && filter->name() != u"Canceled")
            kept << filter;
    bar->setFilters(kept);
}

std::optional<QBPredicate> ZVSchedulerDataSource::predicateForSchedules(const QBPredicate& predicate)
{
    // Visits the comparisons inside the predicate and leaves its overall structure to
    // transformUsingBlock. A comparison such as date >= D becomes currentDate >= D. Just the left
    // side is examined, and numberOfOccurrences is not renamed here, unlike in renamedKeyPath.
    return predicate.transformUsingBlock([](const QBPredicate& comparison) -> std::optional<QBPredicate> {
        const QBExpression& left = comparison.leftExpression();
        if (left.expressionType() != QBExpression::KeyPathExpressionType)
            return comparison;
        const QString renamed = left.keyPath() == u"date"        ? QStringLiteral("currentDate")
                                : left.keyPath() == u"valueDate" ? QStringLiteral("currentValueDate")
                                                                 : left.keyPath();
        if (renamed == left.keyPath())
            return comparison;
        // The comparison is rebuilt with its right side, modifier, operator and options carried
        // over, so that nothing but the key path changes.
        return QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath(renamed),
                                                comparison.rightExpression(), comparison.comparisonPredicateModifier(),
                                                comparison.predicateOperatorType(), comparison.options());
    });
}

std::optional<QBPredicate> ZVSchedulerDataSource::filterPredicate() const
{
    const std::optional<QBPredicate> predicate = ZVAbstractTransactionsDataSource::filterPredicate();
    // No predicate means no filtering, and that absence is passed on unchanged.
    return predicate ? predicateForSchedules(*predicate) : std::nullopt;
}

void ZVSchedulerDataSource::updateFilterPredicate()
{
    ZVAbstractTransactionsDataSource::updateFilterPredicate();
    // The sidebar moves just when the search text itself changes to something non-empty, so
    // changing another filter does not pull the user back. Typing "rent" switches, a further
    // update with "rent" does not, and clearing the text is remembered, so typing "rent" again
    // switches once more.
    if (searchString() != lastSearch_) {
        lastSearch_ = searchString();
        if (!lastSearch_.isEmpty())
            switchSidebarToScheduler();
    }
}

void ZVSchedulerDataSource::switchSidebarToScheduler()
{
    if (!libraryController_)
        return;
    QBTreeNodesDataSource* row = libraryController_->dataSourceNamed(QStringLiteral("Scheduler"));
    // Selecting the row is skipped when it is already the selected source, which avoids a needless
    // selection change while the user types.
    if (row && libraryController_->selectedDataSource() != row)
        row->selectAllNodes();
}

QString ZVSchedulerDataSource::printingHeader() const
{
    return ZVModelSupport::fillFormat(QStringLiteral("%@ : %@"), {QBLocalizedString(QStringLiteral("Scheduler")),
                                                                 ZVAbstractTransactionsDataSource::printingHeader()});
}

// Adding and pasting ------------------------------------------------------------------------------------------

ZVAbstractAccount* ZVSchedulerDataSource::firstAccount() const
{
    // Gives the account used when a new or pasted schedule has none: the first in the library's
    // flat list that is a ZVAccount and not deleted. Other kinds of account node are passed over.
    // The result is null without a library or a matching account, and callers pass that null on to
    // setAccount.
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return nullptr;
    for (ZVAbstractAccount* node : library->flatAccounts(false))
        if (dynamic_cast<ZVAccount*>(node) && !node->isDeleted())
            return node;
    return nullptr;
}

QBRuntimeObject* ZVSchedulerDataSource::newObject()
{
    auto* schedule = dynamic_cast<ZVScheduledTransaction*>(ZVAbstractTransactionsDataSource::newObject());
    if (schedule)
        schedule->setAccount(firstAccount());
    // Null when the base class did not produce a schedule.
    return schedule;
}

bool ZVSchedulerDataSource::validateMenuItem(const QString& action) const
{
    if (action == u"add:")
        return databaseManager() && canAdd();
    return ZVAbstractTransactionsDataSource::validateMenuItem(action);
}

void ZVSchedulerDataSource::performAction(const QString& action)
{
    if (action != u"add:") {
        ZVAbstractTransactionsDataSource::performAction(action);
        return;
    }
    // The condition is tested again at the moment of the action, so an "add:" sent without a prior
    // menu check does nothing when adding is not possible.
    if (validateMenuItem(action))
        undoStep(QStringLiteral("NewSchedule"), [this] { add(); });
}

namespace {

// Keeps live schedules and drops everything else. As a set it also removes duplicates: A, A and a
// deleted B give just A, so no schedule is added or deleted twice.
QSet<QBDatabaseObject*> schedulesIn(const QList<QBRuntimeObject*>& objects)
{
    QSet<QBDatabaseObject*> schedules;
    for (QBRuntimeObject* object : objects)
        if (auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object); schedule && !schedule->isDeleted())
            schedules.insert(schedule);
    return schedules;
}

} // namespace

// The target and the positions are unnamed because they have no effect on where a schedule goes.
// Without a library nothing is inserted.
void ZVSchedulerDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject*,
                                          const std::optional<QList<qint64>>&)
{
    // The schedules are an unordered set of the library.
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->addScheduledTransactions(schedulesIn(objects));
}

void ZVSchedulerDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    const QSet<QBDatabaseObject*> schedules = schedulesIn(objects);
    // A move leaves the library untouched, and an empty set returns before an undo step is opened
    // for nothing.
    if (!library || schedules.isEmpty() || forMoving)
        return;
    undoStep(QStringLiteral("Delete"), [&] {
        // The schedules leave the library's relationship before they are deleted, both within one
        // undo step. The block refers to local variables, so it depends on undoStep running it
        // before returning.
        library->removeScheduledTransactions(schedules);
        for (QBDatabaseObject* schedule : schedules)
            schedule->deleteObject();
    });
}

QList<const QBClass*> ZVSchedulerDataSource::archivedClasses() const
{
    // These classes are for this list's own copies. Ordinary transactions are absent because
    // schedulesFromTransactionsData decodes them through a ZVTransactionsDataSource.
    return {&ZVScheduledTransaction::staticClass(), &ZVScheduledTransactionSplit::staticClass(),
            &ZVTransactionSplitOwner::staticClass()};
}

QString ZVSchedulerDataSource::transactionsPasteboardType() const
{
    // The running transaction list is asked first. Without it a temporary data source supplies the
    // type.
    if (libraryController_)
        if (QBTreeNodesDataSource* list = libraryController_->transactionsMasterDataSource())
            return list->objectsPasteboardType();
    ZVTransactionsDataSource transactions;
    return transactions.objectsPasteboardType();
}

QStringList ZVSchedulerDataSource::pastePasteboardTypes() const
{
    QStringList types = ZVAbstractTransactionsDataSource::pastePasteboardTypes();
    const QString transactions = transactionsPasteboardType();
    // The transactions' type is appended after the inherited ones, once and just when it is not
    // empty.
    if (!transactions.isEmpty() && !types.contains(transactions))
        types << transactions;
    return types;
}

QList<ZVScheduledTransaction*> ZVSchedulerDataSource::schedulesFromTransactionsData(const QByteArray& data)
{
    QList<ZVScheduledTransaction*> schedules;
    if (!databaseManager())
        return schedules;
    // Decoded as the transaction list decodes its own copies: transaction, split and
    // owner classes only, bounded, always new objects.
    ZVTransactionsDataSource decoder;
    decoder.setDatabaseManager(databaseManager());
    const QList<QBRuntimeObject*> decoded = decoder.objectsFromArchivedData(data);
    // Looked up once before the loop, so every pasted transaction lacking a usable account gets
    // the same one.
    ZVAbstractAccount* fallback = firstAccount();
    for (QBRuntimeObject* object : decoded) {
        auto* transaction = dynamic_cast<ZVTransaction*>(object);
        // Decoding has already created the objects, so those that are not transactions are deleted
        // instead of being left in the database.
        if (!transaction) {
            if (auto* stray = dynamic_cast<QBDatabaseObject*>(object))
                stray->deleteObject(false);
            continue;
        }
        ZVScheduledTransaction* schedule = transaction->moveToScheduler();
        if (schedule) {
            // A pasted transaction is one occurrence on its own date.
            schedule->setFrequency(std::nullopt);
            schedule->setNextOccurrence(0);
            // The account may be missing or deleted by the time of pasting, and the schedule then
            // moves to the fallback, which can itself be null.
            if (!schedule->account() || schedule->account()->isDeleted())
                schedule->setAccount(fallback);
            schedules << schedule;
        }
        // The decoded transaction was a carrier for the schedule and is deleted even when
        // moveToScheduler returned null.
        transaction->deleteObject(false);
    }
    return schedules;
}

void ZVSchedulerDataSource::pasteObjectsFromPasteboard()
{
    if (!canEdit() || !databaseManager())
        return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return;
    QList<QBRuntimeObject*> pasted;
    // Both formats are pasted in one undo step, so a single undo takes back the whole paste. The
    // block fills pasted by reference, and the code after it relies on the block having finished.
    undoStep(QStringLiteral("Paste"), [&] {
        const QString own = objectsPasteboardType();
        if (data->hasFormat(own)) {
            const QList<QBRuntimeObject*> objects = objectsFromArchivedData(data->data(own));
            QList<QBRuntimeObject*> schedules;
            for (QBRuntimeObject* object : objects) {
                if (auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object)) {
                    // A schedule keeps its own account when it has one; the first account fills
                    // the gap otherwise.
                    if (!schedule->account())
                        schedule->setAccount(firstAccount());
                    schedules << schedule;
                } else if (auto* stray = dynamic_cast<QBDatabaseObject*>(object)) {
                    stray->deleteObject(false);
                }
            }
            addObjects(schedules);
            pasted << schedules;
        }
        const QString transactions = transactionsPasteboardType();
        // Tested independently of the first format, so a clipboard that carries both contributes
        // schedules from both.
        if (!transactions.isEmpty() && data->hasFormat(transactions))
            for (ZVScheduledTransaction* schedule : schedulesFromTransactionsData(data->data(transactions)))
                pasted << schedule;
    });
    // With nothing pasted, the current selection is left as it was.
    if (pasted.isEmpty())
        return;
    if (observer())
        observer()->makeUpdates();
    setSelectedObjects(pasted, true);
}
