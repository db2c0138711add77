/*
 * Keeps a ledger transaction consistent with what depends on it: its account, bank statement,
 * schedule, budget period, splits and linked transactions. The setters for status, account and
 * dates store a value plainly while the row is loading. Otherwise they compare old and new, store
 * first, and only then tell the dependents and ask the library to compute schedules or budgets
 * anew. Leaving the planned status detaches the row from its schedule or from a period's remaining
 * set. The other methods read, compare and copy rows between documents, turn a row into a
 * schedule, and build one summary row from several.
 */
#include "transactions/ZVTransaction.h"

#include <algorithm>
#include <array>
#include <vector>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLedgerDependents.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBDynamicCast.h"
#include "foundation/QBObjectSlab.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "library/ZVTransactionStatusActionTemplate.h"
#include "library/ZVTransactionStatusConditionTemplate.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "rules/QBBooleanConditionTemplate.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVConditionTemplateSlots.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVSplitBudgetPeriod.h"
#include "transactions/ZVSplitInvoice.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

using Row = ZVTransaction;

// Ties each stored column to its getter and setter. An aspect named in byClass is handled by hand
// further down: Read in readColumns, Compare in compareWithObject, Copy in takeValuesFrom. A field
// whose handling moves must change in both places.
QB_DEFINE_STORED_CLASS(ZVTransaction, ZVAbstractTransaction, [](QBStoredClassBuilder<ZVTransaction>& c) {
    c.table(QStringLiteral("ZVTransaction"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(3000);
    // None of the row's own fields is archived: a decoded transaction is a plain Created one.
    c.field({QStringLiteral("scheduledTransaction"), QBColumnEncoding::Reference}, &Row::scheduledTransaction,
            &Row::setScheduledTransaction)
        .byClass(QBStoredAspect::Copy);
    c.field({QStringLiteral("occurrence"), QBColumnEncoding::Int64}, &Row::occurrence, &Row::setOccurrence);
    // Read by name so that older names and unknown ones (Created) are kept apart from damage.
    c.field(
         {QStringLiteral("status"), QBColumnEncoding::Constant},
         [](const Row& row) -> const QBConstant* { return row.status(); },
         [](Row& row, const QBConstant* status) {
             row.setStatus(QB::dynamicCastExpecting<const ZVTransactionStatus>(status));
         })
        .alsoSetBy(static_cast<void (Row::*)(const ZVTransactionStatus*, bool)>(&Row::setStatus))
        .byClass(QBStoredAspect::Read | QBStoredAspect::Compare);
    // Looked up at once: periods are loaded before the transactions they plan.
    c.field({QStringLiteral("budgetItemPeriod"), QBColumnEncoding::Reference}, &Row::budgetItemPeriod,
            &Row::setBudgetItemPeriod)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy);
    c.field({QStringLiteral("statement"), QBColumnEncoding::Reference}, &Row::statement, &Row::setStatement)
        .byClass(QBStoredAspect::Compare);
    c.field({QStringLiteral("externalID"), QBColumnEncoding::String}, &Row::externalID, &Row::setExternalID)
        .byClass(QBStoredAspect::Compare);
    // Computed, not stored. The two key paths are the inputs isReadOnly reads, so a new condition
    // there needs its path here as well.
    c.property(QStringLiteral("readOnly"), &Row::isReadOnly)
        .dependsOn({QStringLiteral("scheduledTransaction.accountInfo"), QStringLiteral("budgetItemPeriod")});
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

ZVTransaction* asRow(QBDatabaseObject* object)
{
    return QB::dynamicCastExpecting<ZVTransaction>(object);
}

// Expects the status class name, a dot, then the constant's name. Text without that prefix gives
// nullptr, and so does a null or empty one.
const ZVTransactionStatus* statusNamedBy(const QString& text)
{
    static const QString prefix = ZVTransactionStatus::staticClassName() + u'.';
    return text.startsWith(prefix) ? ZVTransactionStatus::constantWithName(text.mid(prefix.size())) : nullptr;
}

// Returns nullptr for text that names no status; setStatus turns that into Created. Empty text
// does so silently, while an unknown text is logged for each row that carries it, even when the
// text itself is already in the cache.
const ZVTransactionStatus* statusFromText(QUtf8StringView text, const QString& ID)
{
    // A document holds a few status texts: each is parsed once per thread.
    struct Parsed {
        QByteArray text;
        const ZVTransactionStatus* status;
    };
    // One list per thread needs no lock. Unknown texts are kept too, with a null status, so that a
    // repeated one is not parsed again. With at most 16 entries a linear search is enough; once
    // the list is full, further new texts are parsed on each call.
    thread_local std::vector<Parsed> parsed;
    const ZVTransactionStatus* status = nullptr;
    const auto known = std::find_if(parsed.cbegin(), parsed.cend(),
                                    [text](const Parsed& entry) { return QUtf8StringView(entry.text) == text; });
    if (known != parsed.cend()) {
        status = known->status;
    } else {
        status = statusNamedBy(text.toString());
        constexpr size_t kept = 16; // unknown texts are not worth more
        if (parsed.size() < kept)
            parsed.push_back({QByteArray(text.data(), text.size()), status});
    }
    if (!status && !text.isEmpty())
        qCWarning(lcZVModel) << "A transaction with an unknown status reads as Created:" << ID << text.toString();
    return status;
}

// Builds a template that lives until the program ends and returns a plain pointer to it. The
// vector owns the templates through unique_ptr, so its growth moves only the pointers and the
// addresses already handed out stay valid. Each combination of template and argument types has its
// own vector, and nothing here locks it.
template <class Template, class... Arguments>
QBTemplate* made(Arguments&&... arguments)
{
    static std::vector<std::unique_ptr<QBTemplate>> storage;
    storage.push_back(std::make_unique<Template>(std::forward<Arguments>(arguments)...));
    return storage.back().get();
}

// The map with the template inserted right after the one named after; a slot
// no feature fills (nullptr) leaves the map as it is.
ZVAbstractTransaction::TemplatesMap inserted(ZVAbstractTransaction::TemplatesMap map, QBTemplate* item,
                                             const QString& after)
{
    // The position is looked up by name: with the template named after at index 4, the new one
    // goes in at index 5 and the later ones move down.
    if (item)
        map.insertObject(item, map.keys().indexOf(after) + 1, item->name());
    return map;
}

} // namespace

// A loaded document's transactions take slots of exactly this size (QBObjectSlab).
static_assert(sizeof(ZVTransaction) <= 304);

ZVTransaction::ZVTransaction() : statusCode_(codeOfStatus(ZVTransactionStatus::createdStatus())) {}
ZVTransaction::~ZVTransaction() = default;

// Storage taken here must go back through the matching operator delete below, which names the same
// slab type and passes the byte count on.
void* ZVTransaction::operator new(std::size_t bytes)
{
    return QBObjectSlab::usingSlabNew<ZVTransaction>(bytes);
}

void ZVTransaction::operator delete(void* storage, std::size_t bytes)
{
    QBObjectSlab::usingSlabDelete<ZVTransaction>(storage, bytes);
}

namespace {

// Every status a transaction can hold, by its code; none first.
const std::array<const ZVTransactionStatus*, 7>& statusesByCode()
{
    // A status's position is its code: 0 for none, 1 for planned, 2 for created, up to 6 for
    // canceled. Both conversions below use this one table, so they agree whatever its order. A new
    // status needs an entry here and a larger array size.
    static const std::array<const ZVTransactionStatus*, 7> statuses{
        nullptr,
        ZVTransactionStatus::plannedStatus(),
        ZVTransactionStatus::createdStatus(),
        ZVTransactionStatus::importedStatus(),
        ZVTransactionStatus::clearedStatus(),
        ZVTransactionStatus::lockedStatus(),
        ZVTransactionStatus::canceledStatus(),
    };
    return statuses;
}

} // namespace

const ZVTransactionStatus* ZVTransaction::statusOfCode(quint8 code)
{
    // The code is used as an index without a check, so it must come from codeOfStatus, which
    // yields 0 to 6.
    return statusesByCode()[code];
}

quint8 ZVTransaction::codeOfStatus(const ZVTransactionStatus* status)
{
    const auto& statuses = statusesByCode();
    const auto found = std::find(statuses.begin(), statuses.end(), status);
    // The six constants are the only statuses there are.
    Q_ASSERT(found != statuses.end());
    // With assertions compiled out, a status missing from the table gets code 0, the same as no
    // status.
    return found == statuses.end() ? 0 : quint8(found - statuses.begin());
}

const ZVTransaction::Connections ZVTransaction::noConnections_;

// Makes the block on the first write. A row without schedule, occurrence, period, statement or
// external ID can do without one, which is why the setters compare with connections() first and
// call this only when a value really changes.
ZVTransaction::Connections& ZVTransaction::connectionsForWriting()
{
    if (!connections_)
        connections_ = std::make_unique<Connections>();
    return *connections_;
}

void ZVTransaction::awakeFromCreation()
{
    ZVAbstractTransaction::awakeFromCreation();
    // What the setter does from no status: a new row has no account, split, statement,
    // schedule or linked row for the status to reach, so only its undo, its notice, the
    // schedules' request and its modification remain (a statement's lines each make one).
    Q_ASSERT(!account() && splits().isEmpty() && !connections_ && investmentTransactionInfoID().isEmpty());
    // The undo is registered while the row has no status and Created is stored afterwards, the
    // same order setStatus keeps. The later undo passes null, which setStatus reads as Created, so
    // on a row that is still Created it returns at once.
    statusCode_ = codeOfStatus(nullptr);
    registerUndo([this] { setStatus(nullptr, false); });
    statusCode_ = codeOfStatus(ZVTransactionStatus::createdStatus());
    didChangeValueForKey(u"status");
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeScheduledTransactions();
    addModification();
}

const QBClass& ZVTransaction::splitsClass() const
{
    return ZVTransactionSplit::staticClass();
}

// Stores the reference only: it registers no undo and does not touch the schedule's own set. A
// caller that needs undo registers it first, as realisePlannedOccurrence does.
void ZVTransaction::setScheduledTransaction(QBDatabaseObject* schedule)
{
    if (connections().scheduledTransaction == schedule)
        return;
    connectionsForWriting().scheduledTransaction = schedule;
    didChangeValueForKey(u"scheduledTransaction");
    if (!isLoadingValues())
        addModification();
}

// The previous number is copied before the write because the schedule is told both the row and the
// number it had. The comparison comes first, so an unchanged occurrence creates no connections
// block, and a refused store tells the schedule nothing.
void ZVTransaction::setOccurrence(qint64 occurrence)
{
    const qint64 previous = connections().occurrence;
    if (occurrence == previous || !setStoredValue<&Row::setOccurrence>(connectionsForWriting().occurrence, occurrence))
        return;
    if (auto* schedule = dynamic_cast<ZVScheduledTransaction*>(connections().scheduledTransaction))
        schedule->occurrenceDidChange(this, previous);
}

// Null means Created. The new status is stored before anything is told, because the calls that
// follow look at it. While loading, only the notice and the budget figures follow: no undo, no
// linked rows, no number drawn and no modification.
void ZVTransaction::setStatus(const ZVTransactionStatus* status, bool updateLinkedTransactions)
{
    const ZVTransactionStatus* value = status ? status : ZVTransactionStatus::createdStatus();
    if (value == this->status())
        return;
    if (isLoadingValues()) {
        statusCode_ = codeOfStatus(value);
        didChangeValueForKey(u"status");
        splitFiguresDidChange();
        return;
    }
    const ZVTransactionStatus* old = this->status();
    // The undo leaves linked transactions alone, since each of them registers its own undo when
    // the loop below changes it.
    registerUndo([this, old] { setStatus(old, false); });
    statusCode_ = codeOfStatus(value);
    didChangeValueForKey(u"status");
    if (updateLinkedTransactions) {
        // Linked rows pass the status on in turn. This ends by itself because the status is
        // already stored here: when row A sets row B, B calls back to A, which finds the value
        // equal and returns.
        for (ZVAbstractTransaction* linked : linkedTransactions()) {
            if (auto* row = dynamic_cast<ZVTransaction*>(linked))
                row->setStatus(value, true);
        }
    }
    // A planned row draws no checkbook number, so one that has just become real may draw it now.
    // This has to come after the new status is stored, since the method checks it.
    updateNumberIfNeeded();
    invalidateStatementSum();
    // Which transactions count in the balances depends on the status.
    if (ZVAbstractAccount* owner = account())
        owner->invalidateBalances();
    invalidateSplitTotals();
    invalidateSecurityInfosIfNeeded();
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeScheduledTransactions();
    addModification();
    // A row that becomes planned keeps its schedule and period. Any other status means that the
    // plan has come true or was dropped: going from planned to cleared, for instance, detaches the
    // row below.
    if (value == ZVTransactionStatus::plannedStatus())
        return;
    if (connections().scheduledTransaction)
        realisePlannedOccurrence(value);
    if (connections().budgetItemPeriod)
        realiseRemainingTransaction();
}

// Turns a planned occurrence into an ordinary transaction: it leaves the schedule, gives up its
// occurrence number, its splits leave the templates that generated them, and its linked rows that
// are still planned follow. It runs after the new status is stored.
void ZVTransaction::realisePlannedOccurrence(const ZVTransactionStatus* status)
{
    // The schedule's and templates' own operations carry the undo.
    if (auto* schedule = dynamic_cast<ZVScheduledTransaction*>(connections().scheduledTransaction)) {
        schedule->removeTransactions({this});
    } else {
        // Reached when the reference is not a schedule of the expected class. No schedule
        // operation registers an undo in this case, so it is done here, before the reference is
        // cleared.
        QBDatabaseObject* former = connections().scheduledTransaction;
        registerUndo([this, former] { setScheduledTransaction(former); });
        setScheduledTransaction(nullptr);
    }
    // -1 stands for no occurrence.
    setOccurrence(-1);
    for (ZVAbstractTransactionSplit* split : splits()) {
        auto* generated = dynamic_cast<ZVTransactionSplit*>(split);
        if (!generated)
            continue;
        // A split whose template can be found is removed through that template. Otherwise only the
        // stored ID is cleared, so that it no longer names a template.
        if (ZVScheduledTransactionSplit* generatedBy = generated->scheduledSplit())
            generatedBy->removeSplits({generated});
        else
            generated->setScheduledSplitID(QString());
    }
    // The other side of a transfer does not take over every status: if this row goes from planned
    // to cleared, its linked row becomes created. Only canceled is passed on as it is.
    const ZVTransactionStatus* linkedStatus = status == ZVTransactionStatus::canceledStatus()
                                                  ? ZVTransactionStatus::canceledStatus()
                                                  : ZVTransactionStatus::createdStatus();
    // Rows that setStatus has already updated are no longer planned and are skipped here. Each
    // remaining one realises its own occurrence through setStatus, and its look back at this row
    // ends there, since this row has left the planned status too.
    for (ZVAbstractTransaction* linked : linkedTransactions()) {
        auto* row = dynamic_cast<ZVTransaction*>(linked);
        if (row && row->connections().scheduledTransaction && row->status() == ZVTransactionStatus::plannedStatus())
            row->setStatus(linkedStatus, false);
    }
}

// A remaining transaction that gets a real status stops standing for what is left of the budget
// and counts in it instead: its splits are assigned to the period, then the row leaves the
// period's remaining set. The period is held in a local so that the splits, the undo and the
// removal all use the same one.
void ZVTransaction::realiseRemainingTransaction()
{
    ZVSplitBudgetPeriod* period = connections().budgetItemPeriod;
    for (ZVAbstractTransactionSplit* split : splits()) {
        if (auto* counted = dynamic_cast<ZVTransactionSplit*>(split))
            counted->setBudgetItemPeriod(period);
    }
    registerUndo([this, period] { period->addRemainingTransaction(this); });
    period->removeRemainingTransaction(this);
}

// Tells both the budget periods and the invoices of the splits. Loading calls
// splitFiguresDidChange directly, so that invoices are not invalidated for each row read.
void ZVTransaction::invalidateSplitTotals() const
{
    splitFiguresDidChange();
    for (const ZVAbstractTransactionSplit* split : splits()) {
        if (ZVSplitInvoice* invoice = split->invoice())
            invoice->invalidateAmounts();
    }
}

void ZVTransaction::splitFiguresDidChange() const
{
    for (const ZVAbstractTransactionSplit* split : splits()) {
        if (const auto* counted = QB::dynamicCastExpecting<const ZVTransactionSplit>(split);
            counted && counted->budgetItemPeriod())
            counted->budgetItemPeriod()->splitDidChange(counted);
    }
}

// A row without investment details has no effect on the account's securities, so the account is
// asked to compute them anew only when there is an info ID.
void ZVTransaction::invalidateSecurityInfosIfNeeded() const
{
    if (!investmentTransactionInfoID().isEmpty())
        if (ZVAbstractAccount* owner = account())
            owner->invalidateSecurityInfos();
}

// Moves the row between accounts and brings everything that depends on the account up to date. The
// order matters: the old owners' situation is invalidated while the row still names the old
// account, and the new owners' once it is in its new place. Null is accepted and leaves the row
// without an account.
void ZVTransaction::setAccount(ZVAbstractAccount* account)
{
    ZVAbstractAccount* old = this->account();
    if (account == old)
        return;
    // Debts between persons follow the owners of both accounts.
    if (old && !isLoadingValues())
        old->invalidateOwnersSituations();
    ZVAbstractTransaction::setAccount(account);
    if (isLoadingValues()) {
        splitFiguresDidChange();
        return;
    }
    // The accounts' sets follow, each with its undo: a transaction moved by its setter is
    // listed (and balanced) in the account it names. The sets' own operations call this
    // setter back only for a different account, so nothing loops.
    if (old && old->transactions().contains(this))
        old->removeTransactions({this});
    if (account && !account->transactions().contains(this))
        account->addTransactions({this});
    invalidateStatementSum();
    if (account)
        account->invalidateOwnersSituations();
    invalidateSplitTotals();
    // A statement reconciles the transactions of its own account only: a row
    // placed for the first time (copy, import) keeps it.
    if (connections().statement && old)
        setStatement(nullptr);
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager())) {
        library->setNeedsComputeScheduledTransactions();
        // A remaining transaction's splits are never assigned (see amountDidChange).
        if (!connections().budgetItemPeriod) {
            ZVLedgerDependents::transactionDidChange(this);
            library->setNeedsComputeBudgets();
        }
    }
    // Comes last so that the status change reaches the new account, its balances and its
    // checkbooks. Only a created row is cleared automatically; an imported or planned one keeps
    // its status.
    if (account && status() == ZVTransactionStatus::createdStatus() && account->validatesTransactionsAutomatically())
        setStatus(ZVTransactionStatus::clearedStatus());
}

void ZVTransaction::setUseSumOfSplits(bool useSumOfSplits)
{
    if (useSumOfSplits == this->useSumOfSplits())
        return;
    // Stored first, so that the periods told next read the splits' figures under the new setting.
    ZVAbstractTransaction::setUseSumOfSplits(useSumOfSplits);
    splitFiguresDidChange();
}

void ZVTransaction::setDate(const QDateTime& date, bool updateLinkedTransactions)
{
    // What follows a new date is no part of loading: no old date to keep.
    if (isLoadingValues()) {
        ZVAbstractTransaction::setDate(date, updateLinkedTransactions);
        return;
    }
    // The old date is copied and compared with what the row holds after the base setter, not with
    // the argument. If the base class leaves the date as it was, nothing below runs.
    const QDateTime old = this->date();
    ZVAbstractTransaction::setDate(date, updateLinkedTransactions);
    if (old == this->date())
        return;
    invalidateSecurityInfosIfNeeded();
    leaveBudgetPeriodsOutsideDate();
    // Splits without a period find other candidates at the new date (no request: as before).
    ZVLedgerDependents::transactionDidChange(this);
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeScheduledTransactions();
}

// Takes splits out of a period that no longer covers the row's date. Only days are compared, both
// ends included: for a period from 1 to 31 March, a row dated 31 March at 23:00 stays and one
// dated 1 April leaves.
void ZVTransaction::leaveBudgetPeriodsOutsideDate()
{
    // The period ends on its last day itself; the next budget computation assigns another.
    const QDate day = date().date();
    for (ZVAbstractTransactionSplit* split : splits()) {
        auto* counted = dynamic_cast<ZVTransactionSplit*>(split);
        const ZVSplitBudgetPeriod* period = counted ? counted->budgetItemPeriod() : nullptr;
        if (period && (day < period->startDate().date() || day > period->endDate().date()))
            counted->setBudgetItemPeriod(nullptr);
    }
}

// Follows the same pattern as setDate, but leaves the budget periods alone, because they go by
// date() and not by the value date.
void ZVTransaction::setValueDate(const QDateTime& date, bool updateLinkedTransactions)
{
    if (isLoadingValues()) {
        ZVAbstractTransaction::setValueDate(date, updateLinkedTransactions);
        return;
    }
    const QDateTime old = rawValueDate();
    ZVAbstractTransaction::setValueDate(date, updateLinkedTransactions);
    if (old == rawValueDate())
        return;
    invalidateSecurityInfosIfNeeded();
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeScheduledTransactions();
}

void ZVTransaction::amountDidChange()
{
    invalidateStatementSum();
    if (ZVAbstractAccount* owner = account())
        owner->invalidateBalances();
    // With a fixed amount, the splits are told because their figures follow from the row's total.
    // When the total is the sum of the splits, they are its source, and the change is not sent
    // back to them.
    if (!useSumOfSplits()) {
        for (ZVAbstractTransactionSplit* split : splits()) {
            if (auto* counted = dynamic_cast<ZVTransactionSplit*>(split))
                counted->amountDidChange();
        }
    }
    invalidateSecurityInfosIfNeeded();
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager())) {
        library->setNeedsComputeScheduledTransactions();
        // The splits of a remaining transaction are never assigned: its
        // updates do not start the budgets again.
        if (!connections().budgetItemPeriod)
            library->setNeedsComputeBudgets();
    }
}

// Gives the linked row this row's status before it joins the account, so the account never lists
// it with the status it was created with. Returns nullptr when the base class makes none or makes
// one of another class.
ZVAbstractTransaction* ZVTransaction::makeLinkedTransaction(ZVAbstractAccount* account) const
{
    auto* made = dynamic_cast<ZVTransaction*>(ZVAbstractTransaction::makeLinkedTransaction(account));
    if (!made)
        return nullptr;
    made->setStatus(status());
    if (account)
        account->addTransactions({made});
    return made;
}


void ZVTransaction::setBudgetItemPeriod(ZVSplitBudgetPeriod* period)
{
    if (connections().budgetItemPeriod == period)
        return;
    ZVSplitBudgetPeriod* old = connections().budgetItemPeriod;
    // The new period is stored before either set is told, so a period that looks at the row sees
    // the new one, and a call back to this setter with the same period returns at once. No undo is
    // registered here; the callers that need one do it themselves.
    connectionsForWriting().budgetItemPeriod = period;
    // A remaining transaction set from outside (read, synchronized) joins its
    // period's set, so that the period sees every one it holds.
    if (old)
        old->removeRemainingTransaction(this);
    if (period)
        period->addRemainingTransaction(this);
    didChangeValueForKey(u"budgetItemPeriod");
    if (!isLoadingValues())
        addModification();
}

void ZVTransaction::setStatement(QBDatabaseObject* statement)
{
    // The old statement is fetched before the write replaces it, because both the one left and the
    // one joined must update their links and sums. An unchanged reference ends in the next line
    // before a connections block is made.
    auto* old = dynamic_cast<ZVBankStatement*>(connections().statement);
    if (statement == connections().statement || !setStoredValue<&Row::setStatement>(connectionsForWriting().statement, statement))
        return;
    if (old) {
        old->transactionDidUnlink(this);
        old->invalidateTransactionsSum();
    }
    if (ZVBankStatement* now = bankStatement()) {
        now->transactionDidLink(this);
        now->invalidateTransactionsSum();
    }
}

ZVBankStatement* ZVTransaction::bankStatement() const
{
    return dynamic_cast<ZVBankStatement*>(connections().statement);
}

void ZVTransaction::invalidateStatementSum() const
{
    if (ZVBankStatement* statement = bankStatement())
        statement->invalidateTransactionsSum();
}

void ZVTransaction::setDeleted(bool deleted)
{
    // Compared before the base setter runs, since afterwards both values would be equal. The
    // statement's sum is invalidated only when the flag really flips.
    const bool changed = deleted != isDeleted();
    ZVAbstractTransaction::setDeleted(deleted);
    if (changed)
        invalidateStatementSum();
}

// Qt's comparison treats a null string and an empty one as equal, while canCompareExternalID
// treats null as having no ID. The second test therefore makes a change from null to empty count.
void ZVTransaction::setExternalID(const QString& externalID)
{
    const QString& current = connections().externalID;
    if (externalID == current && externalID.isNull() == current.isNull())
        return;
    setStoredValue<&Row::setExternalID>(connectionsForWriting().externalID, externalID);
}

void ZVTransaction::setNumber(const QString& number)
{
    // Loading draws no checkbook number: no old number to keep.
    if (isLoadingValues()) {
        ZVAbstractTransaction::setNumber(number);
        return;
    }
    const QString old = this->number();
    ZVAbstractTransaction::setNumber(number);
    // Compared after the base setter, so only a number that really changed is looked up among the
    // checkbooks.
    if (this->number() != old)
        updateNumberIfNeeded();
}

// Lets the user type a checkbook's name as the number: if the account has a checkbook with that
// name, its next check number takes the place of the name. For example, "Main" becomes "1042" when
// the checkbook called Main hands out 1042. Planned and locked rows draw nothing, nor do rows
// whose account has no checking details or whose number is empty.
void ZVTransaction::updateNumberIfNeeded()
{
    if (status() == ZVTransactionStatus::plannedStatus() || status() == ZVTransactionStatus::lockedStatus())
        return;
    auto* bank = dynamic_cast<ZVAccount*>(account());
    ZVCheckingAccountInfo* info = bank ? bank->checkingAccountInfo() : nullptr;
    const QString typed = number();
    ZVCheckbook* checkbook = info && !typed.isEmpty() ? info->checkbookNamed(typed) : nullptr;
    if (!checkbook)
        return;
    // A checkbook without a next number hands out none and the typed name
    // stays; a drawn number that names a checkbook again draws no further.
    static bool drawing = false;
    // setNumber below leads back here when the number changes. The test stands before
    // generateCheckNumber, so the inner call uses up no check number. The flag is shared by all
    // rows, not kept for each one.
    if (drawing)
        return;
    const QString drawn = checkbook->generateCheckNumber();
    if (drawn.isNull())
        return;
    drawing = true;
    setNumber(drawn);
    drawing = false;
}

// True for the remaining transaction of a budget period and for an occurrence whose schedule
// belongs to an account info. The row's values then come from elsewhere.
bool ZVTransaction::isReadOnly() const
{
    const auto* schedule = dynamic_cast<const ZVScheduledTransaction*>(connections().scheduledTransaction);
    return connections().budgetItemPeriod != nullptr || (schedule && schedule->accountInfo());
}

// Two IDs can be compared when the part before the first underscore is the same: "a_1" and "a_2"
// can, "a_1" and "b_1" cannot. IDs without an underscore have an empty source, so "12" and "34"
// can be compared with each other but not with "a_1". A null ID matches nothing.
bool ZVTransaction::canCompareExternalID(QStringView ID, QStringView otherID)
{
    if (ID.isNull() || otherID.isNull())
        return false;
    const auto source = [](QStringView text) {
        const qsizetype cut = text.indexOf(u'_');
        return cut < 0 ? QStringView() : text.left(cut);
    };
    return source(ID) == source(otherID);
}

// Built once, on the first call. The slot for the budget condition is read at that moment, so a
// feature has to fill it earlier or its template stays out of the map.
const ZVAbstractTransaction::TemplatesMap& ZVTransaction::conditionTemplates()
{
    static const TemplatesMap templates = inserted(
        inserted(ZVAbstractTransaction::conditionTemplates(),
                 made<ZVTransactionStatusConditionTemplate>(QStringLiteral("status")), QStringLiteral("taxesRate")),
        ZVConditionTemplateSlots::templateFor(QStringLiteral("ANY splits.budgetItemPeriod.item.budget")),
        QStringLiteral("ANY splits.ignoredInBudgets"));
    return templates;
}

const ZVAbstractTransaction::TemplatesMap& ZVTransaction::conditionTemplatesForRules()
{
    // The inner insertion must come first, because the outer one looks for the name newlyCreated
    // to place its template after it.
    static const TemplatesMap templates
        = inserted(inserted(conditionTemplates(), made<QBBooleanConditionTemplate>(QStringLiteral("newlyCreated")),
                            QStringLiteral("hasLinks")),
                   made<QBBooleanConditionTemplate>(QStringLiteral("$import")), QStringLiteral("newlyCreated"));
    return templates;
}

const ZVAbstractTransaction::TemplatesMap& ZVTransaction::actionTemplates()
{
    static const TemplatesMap templates
        = inserted(ZVAbstractTransaction::actionTemplates(),
                   made<ZVTransactionStatusActionTemplate>(QStringLiteral("status"), QStringLiteral("status")),
                   QStringLiteral("taxesCategory"));
    return templates;
}

QStringList ZVTransaction::externalKeyPaths()
{
    return QStringList{QStringLiteral("externalID"), QStringLiteral("status")} + ZVAbstractTransaction::externalKeyPaths();
}

// The values fill the localized text in this order: name, amount, date, account. Without an
// account, the last is empty and the amount is formatted without a currency.
QString ZVTransaction::synchronizationDescription() const
{
    const ZVAbstractAccount* owner = account();
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Transaction")),
                      {name(), QBCurrencyFormatter::formatValue(amount(), owner ? owner->currency() : nullptr),
                       QBDateFormatter::formatDate(date(), QBDateFormatter::ShortStyle),
                       owner ? owner->synchronizationDescription() : QString()});
}

QString ZVTransaction::synchronizationParentID() const
{
    return IDOf(connections().scheduledTransaction);
}

// A remaining transaction is derived from its budget period, so synchronization does not create
// one that is absent on the other side.
bool ZVTransaction::shouldCreateIfMissing() const
{
    return connections().budgetItemPeriod == nullptr;
}

// Adds the account, status, statement and external ID to the differences the base class finds. The
// functions that apply a chosen value capture nothing and work on the target they are handed, so
// they do not depend on which of the two rows is to change.
QBSynchronizationChangeList ZVTransaction::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = ZVAbstractTransaction::compareWithObject(other);
    ZVTransaction* row = asRow(other);
    if (!row)
        return changes;
    addChange(changes, QBSynchronizationChange::compareReference(
                           account(), this, row->account(), other, QStringLiteral("AbstractTransaction.account"),
                           [](QBDatabaseObject* target, QBDatabaseObject* value) {
                               ZVTransaction* item = asRow(target);
                               if (!item)
                                   return;
                               auto* chosen = dynamic_cast<ZVAbstractAccount*>(value);
                               // A transaction does not stay without an account: if the chosen
                               // side has none or a deleted one, the row is deleted instead.
                               if (!chosen || chosen->isDeleted()) {
                                   item->deleteObject(true);
                                   return;
                               }
                               // Left first, so that the row is not listed in two accounts while
                               // it moves.
                               if (ZVAbstractAccount* current = item->account())
                                   current->removeTransactions({item});
                               chosen->addTransactions({item});
                           }));
    // The pointer is stored as the base constant type because the two functions below read it back
    // as exactly that type; QVariant does not convert between such pointer types by itself.
    const auto constant = [](const ZVTransactionStatus* status) {
        return QVariant::fromValue(static_cast<const QBConstant*>(status));
    };
    addChange(changes, QBSynchronizationChange::compareValue(
                           constant(status()), this, constant(row->status()), other, QStringLiteral("Transaction.status"),
                           [](QBDatabaseObject* target, const QVariant& value) {
                               if (ZVTransaction* item = asRow(target))
                                   item->setStatus(dynamic_cast<const ZVTransactionStatus*>(value.value<const QBConstant*>()));
                           },
                           [](QBDatabaseObject*, const QVariant& value) {
                               const QBConstant* status = value.value<const QBConstant*>();
                               return status ? status->description() : QString();
                           }));
    addChange(changes, QBSynchronizationChange::compareReference(
                           connections().statement, this, row->connections().statement, other, QStringLiteral("Transaction.statement"),
                           [](QBDatabaseObject* target, QBDatabaseObject* value) {
                               if (ZVTransaction* item = asRow(target))
                                   item->setStatement(value);
                           }));
    // Null and empty IDs both become an invalid variant, so this difference alone is not reported
    // as a change, although setExternalID tells them apart.
    const auto text = [](const QString& value) { return value.isEmpty() ? QVariant() : QVariant(value); };
    addChange(changes, QBSynchronizationChange::compareValue(
                           text(connections().externalID), this, text(row->connections().externalID), other, QStringLiteral("Transaction.externalID"),
                           [](QBDatabaseObject* target, const QVariant& value) {
                               if (ZVTransaction* item = asRow(target))
                                   item->setExternalID(value.toString());
                           }));
    return changes;
}

void ZVTransaction::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractTransaction::readColumns(row);
    // Only the address matters: it is the key under which the result set finds this class's column
    // positions, so they need not be looked up by name for each row.
    static const char ownColumns = 0;
    const std::vector<int>& columns = row.indexesForColumns(&ownColumns, [] {
        return QStringList {QStringLiteral("status"), QStringLiteral("budgetItemPeriod")};
    });
    // A negative position means that the column was not found by index, and the status is then
    // read by name. The bytes are kept in a local because the view passed on in the next line
    // points into them.
    const QByteArray byName = columns[0] >= 0 ? QByteArray() : row.stringForColumn(QStringLiteral("status")).toUtf8();
    setStatus(statusFromText(columns[0] >= 0 ? row.textViewAt(columns[0]) : QUtf8StringView(byName), ID()));
    const QUtf8StringView periodID = columns[1] >= 0 ? row.textViewAt(columns[1]) : QUtf8StringView();
    if (!periodID.isEmpty()) {
        // An unknown ID gives nullptr: the row is logged and loaded without a period.
        auto* period = databaseManager()->objectWithUtf8ID<ZVSplitBudgetPeriod>(periodID);
        if (!period)
            qCWarning(lcZVModel) << "A transaction names a budget period the document does not hold:" << ID();
        setBudgetItemPeriod(period);
    }
}

// These three columns are the ones takeOwnColumnsFrom sets. A column added to one of the two must
// be added to the other, or it would be copied twice or not at all.
const QStringList& ZVTransaction::columnsTakenByClass() const
{
    static const QStringList columns = ZVAbstractTransaction::columnsTakenByClass()
                                       + QStringList{QStringLiteral("occurrence"), QStringLiteral("status"),
                                                     QStringLiteral("externalID")};
    return columns;
}

void ZVTransaction::takeOwnColumnsFrom(const ZVAbstractTransaction& source)
{
    // Called for a source of this very class only.
    const auto& row = static_cast<const ZVTransaction&>(source);
    setOccurrence(row.occurrence());
    setStatus(row.status());
    setExternalID(row.externalID());
}

// Copies the references to other objects, in two ways. An ordinary copy takes its schedule and
// period and is not added to an account here. An imported row takes its schedule and then joins
// its account, or is deleted when no usable account is found.
void ZVTransaction::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractTransaction::takeValuesFrom(source);
    const ZVTransaction* row = asRow(const_cast<QBDatabaseObject*>(&source));
    if (!row)
        return;
    QBDatabaseManager* manager = databaseManager();
    // The source may belong to another manager, so its references are never taken over directly:
    // the object with the same ID is looked up in this row's own manager.
    const auto lookUp = [manager](const QBDatabaseObject* object) {
        return object ? manager->objectWithID(object->ID()) : nullptr;
    };
    if (!isBeingImported()) {
        if (row->connections().scheduledTransaction) {
            // The schedule may be delivered later, when the copy may be gone, so the block holds
            // only a weak pointer. The loading scope keeps the late reference from counting as a
            // modification of the copy.
            QBWeakPointer<ZVTransaction> self(this);
            manager->requestObjectWithID(row->connections().scheduledTransaction->ID(), [self](QBDatabaseObject* found) {
                if (ZVTransaction* copy = self.get()) {
                    LoadingScope loading(copy);
                    copy->setScheduledTransaction(found);
                }
            });
        }
        setBudgetItemPeriod(dynamic_cast<ZVSplitBudgetPeriod*>(lookUp(row->connections().budgetItemPeriod)));
        return;
    }
    setScheduledTransaction(lookUp(row->connections().scheduledTransaction));
    // The account found is the original of the source's, of its class.
    const ZVAbstractAccount* sourceAccount = row->account();
    // The exact class of the source's account is taken, so that the cast in join can check the
    // object found against it. Without a source account, the abstract class stands in.
    const std::type_info* accountClass = sourceAccount ? &typeid(*sourceAccount) : &typeid(ZVAbstractAccount);
    const auto join = [accountClass](ZVTransaction* imported, QBDatabaseObject* found) {
        auto* account = QB::dynamicCastExpecting<ZVAbstractAccount>(found, *accountClass);
        if (account && !account->isDeleted())
            account->addTransaction(imported);
        else
            imported->deleteObject(true);
    };
    // A commit's accounts are the original's already: each of its transactions joins its
    // account at once, as the request would, without a watch and a queued block.
    const QString accountID = IDOf(row->account());
    // The empty ID is tested first: it is what a source without an account has, and sourceAccount
    // must not be dereferenced then. In that case, as when no object is found, the request below
    // decides.
    if (QBDatabaseObject* found = accountID.isEmpty() ? nullptr : sourceAccount->objectWithSameIDIn(*manager)) {
        // A copy's account holds what its original will once the commit is in: the
        // original's set grows once for them all.
        if (found == sourceAccount->originalObject())
            if (auto* account = QB::dynamicCastExpecting<ZVAbstractAccount>(found, *accountClass))
                account->reserveTransactions(sourceAccount->rawTransactions().size());
        join(this, found);
        return;
    }
    QBWeakPointer<ZVTransaction> self(this);
    manager->requestObjectWithID(accountID, [self, join](QBDatabaseObject* found) {
        if (ZVTransaction* imported = self.get())
            join(imported, found);
    });
}

// The row leaves the sets of its account, schedule and period while it still has its references
// and splits; the base class deletes what the row owns only after that.
void ZVTransaction::deleteOwnedObjects(bool recordTombstone)
{
    if (ZVAbstractAccount* owner = account())
        owner->removeTransactions({this});
    if (auto* schedule = dynamic_cast<ZVScheduledTransaction*>(connections().scheduledTransaction))
        schedule->removeTransactions({this});
    // A remaining transaction leaves its period's set; undo brings it back.
    if (ZVSplitBudgetPeriod* period = connections().budgetItemPeriod) {
        registerUndo([this, period] { period->addRemainingTransaction(this); });
        period->removeRemainingTransaction(this);
    }
    ZVAbstractTransaction::deleteOwnedObjects(recordTombstone);
}

// Makes a monthly schedule with this row's values and with templates made from its splits, and
// leaves the row itself as it is. Returns nullptr when the row has no manager or the schedule
// cannot be created.
ZVScheduledTransaction* ZVTransaction::moveToScheduler() const
{
    QBDatabaseManager* manager = databaseManager();
    auto* schedule = manager ? QBDatabaseObject::create<ZVScheduledTransaction>(manager) : nullptr;
    if (!schedule)
        return nullptr;
    schedule->setAccount(account());
    schedule->setDate(date(), false);
    schedule->setValueDate(rawValueDate(), false);
    schedule->setName(name());
    schedule->setComment(comment());
    schedule->setUseSumOfSplits(useSumOfSplits());
    // Raw values are copied here and for the splits below, so that the schedule receives what was
    // stored and not a figure derived from other fields.
    schedule->setRawAmount(rawAmount());
    schedule->setRawAmountWithoutTaxes(rawAmountWithoutTaxes());
    schedule->setRawTaxesRate(rawTaxesRate());
    schedule->setPayee(payee());
    schedule->setType(type());
    schedule->setNumber(number());
    schedule->setHighlightColor(highlightColor());
    schedule->setLatitude(latitude());
    schedule->setLongitude(longitude());
    schedule->setFrequency(QBDuration::durationWithMonths(1));
    // The occurrence on this transaction's own date counts as done.
    schedule->setNextOccurrence(schedule->nextOccurrence() + 1);
    QList<ZVAbstractTransactionSplit*> templates;
    for (const ZVAbstractTransactionSplit* split : splits()) {
        auto* made = QBDatabaseObject::create<ZVScheduledTransactionSplit>(manager);
        made->setRawAmount(split->rawAmount());
        made->setRawAmountWithoutTaxes(split->rawAmountWithoutTaxes());
        made->setRawTaxesRate(split->rawTaxesRate());
        made->setTaxesCategory(split->taxesCategory());
        made->setRawRatio(split->rawRatio());
        made->setComment(split->comment());
        made->setProject(split->project());
        made->copyOwnersFromObject(const_cast<ZVAbstractTransactionSplit*>(split));
        made->setCategory(split->category());
        // Transfers to the same account once this pass of the event loop ends.
        made->setLinkedSplitRequest(split->linkedSplitRequest());
        made->setIgnoredInBudgets(split->isIgnoredInBudgets());
        made->setInvoice(split->invoice());
        made->setIgnoredInReports(split->isIgnoredInReports());
        made->setIgnoredInAverageBalance(split->isIgnoredInAverageBalance());
        made->setRefund(split->isRefund());
        templates.append(made);
    }
    schedule->setSplits(templates);
    ZVInvestmentTransactionInfo* from = investmentTransactionInfo();
    // The investment details are copied only when both sides have them; an ordinary transaction
    // skips this.
    if (ZVInvestmentTransactionInfo* to = schedule->investmentTransactionInfo(); from && to) {
        to->setType(from->type());
        to->setSecurity(from->security());
        to->setShares(from->shares());
        to->setCommission(from->commission());
    }
    // The schedule is handed to the library last, when its splits and details are complete. If the
    // manager belongs to no library, the schedule is still returned but is not added to one.
    if (ZVLibrary* library = ZVLibrary::libraryOf(manager))
        library->addScheduledTransactions({schedule});
    return schedule;
}

// Builds a summary of several transactions: the latest date among them, and one split for each
// category with the amounts added up. Null entries are skipped. Canceled rows add no amounts,
// though their date is considered. An empty list changes nothing.
void ZVTransaction::initializeFromTransactions(const QList<ZVTransaction*>& transactions)
{
    if (transactions.isEmpty())
        return;
    QDateTime latest;
    for (const ZVTransaction* row : transactions) {
        if (row && (!latest.isValid() || row->date() > latest))
            latest = row->date();
    }
    setDate(latest, false);
    using A = ZVAmountArithmetic;
    for (const ZVTransaction* row : transactions) {
        if (!row || row->status() == ZVTransactionStatus::canceledStatus())
            continue;
        const QBCurrencyProtocol* currency = row->amountCurrency();
        for (const ZVAbstractTransactionSplit* split : row->splits())
            mergeIntoSummary(split->category(), split->linkedSplit(), split->amount(), split->amountWithoutTaxes(),
                             currency);
        if (row->useSumOfSplits())
            continue;
        // The part of a fixed amount that no split covers goes to the split without a category.
        // With an amount of 100 and ratios of 0.6 and 0.3, the rest is 0.1 and 10 is merged there.
        // A row without splits has a rest of 1, so its whole amount goes there.
        QBDecimal covered = QBDecimal::zero();
        for (const ZVAbstractTransactionSplit* split : row->splits())
            covered = covered + A::orZero(split->ratio());
        const QBDecimal rest = QBDecimal::one() - covered;
        if (!rest.isZero())
            mergeIntoSummary(nullptr, nullptr, A::multiply(row->amount(), rest, currency),
                             A::multiply(row->amountWithoutTaxes(), rest, currency), currency);
    }
    sortSplits();
}

// Adds one amount to the summary split of its category, or to a new split when there is none yet.
// An amount with a linked split always gets a split of its own, because a split holds one link and
// merging would lose the other.
void ZVTransaction::mergeIntoSummary(ZVCategory* category, ZVAbstractTransactionSplit* linkedSplit,
                                     const QBDecimal& amount, const QBDecimal& amountWithoutTaxes,
                                     const QBCurrencyProtocol* currency)
{
    using A = ZVAmountArithmetic;
    ZVAbstractTransactionSplit* target = nullptr;
    if (!linkedSplit) {
        for (ZVAbstractTransactionSplit* split : splits()) {
            if (split->category() == category && !split->linkedSplit()) {
                target = split;
                break;
            }
        }
    }
    if (!target) {
        target = addSplit();
        if (!target)
            return;
        target->setCategory(category);
        target->setLinkedSplit(linkedSplit);
    }
    // Once either side has an amount without taxes, the sum needs one for both, and the full
    // amount stands in where it is missing. If the split holds 100 with no such figure and 120
    // with 100 before taxes is merged, it ends with 200 before taxes and 220 in all.
    if (!A::isMissing(amountWithoutTaxes)) {
        if (A::isMissing(target->rawAmountWithoutTaxes()))
            target->setRawAmountWithoutTaxes(target->amount());
        target->setRawAmountWithoutTaxes(A::add(target->rawAmountWithoutTaxes(), amountWithoutTaxes, currency));
    } else if (!A::isMissing(target->rawAmountWithoutTaxes())) {
        target->setRawAmountWithoutTaxes(A::add(target->rawAmountWithoutTaxes(), amount, currency));
    }
    // Must come last: the branch above may read the split's amount as it was before this addition,
    // and would otherwise count the new amount twice.
    target->setRawAmount(A::add(target->rawAmount(), amount, currency));
}
