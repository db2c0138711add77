/*
 * Holds one part of a transaction: its stored amounts, texts, flags, category, invoice, owner rows
 * and the link to a counterpart split in another transaction. Its amounts are read from its own
 * stored values or, when the transaction does not sum its splits, worked out as a ratio of the
 * transaction's totals. The public amount setters apply the rules between the stored values, store
 * through the raw setters, which record undo and tell the transaction, and then bring the linked
 * split in line. Rows, copies, imports and archives come in by paths of their own, which store in
 * loading state where no undo or modification may be recorded and wait by request for objects not
 * there yet. While a RowsBatch is current, the category memberships of loaded splits gather in it
 * and are filled in when it ends.
 */
#include "transactions/ZVAbstractTransactionSplit.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLedgerDependents.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVTransactionSplitOwner.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDynamicCast.h"
#include "library/ZVAccountConditionTemplate.h"
#include "library/ZVCategoryConditionTemplate.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "rules/QBBooleanConditionTemplate.h"
#include "rules/QBNumberConditionTemplate.h"
#include "rules/QBPercentageConditionTemplate.h"
#include "rules/QBStringConditionTemplate.h"
#include "store/QBCopiedHolderScope.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBBufferedCaller.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVAmountSign.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVSplitInvoice.h"

using S = ZVAbstractTransactionSplit;

// Columns such as "amount" hold the raw values under keys such as rawAmount, while the properties
// of the same names further down are the worked-out ones; observers of "amount" therefore hang on
// the raw keys. The aspects given to byClass are those the methods of this class carry out
// themselves, in readColumns, takeValuesFrom, encodeWithCoder, initWithCoder and
// compareWithObject, so an aspect added or dropped here needs its counterpart there.
QB_DEFINE_STORED_CLASS(ZVAbstractTransactionSplit, QBDatabaseObject,
                       [](QBStoredClassBuilder<ZVAbstractTransactionSplit>& c) {
    c.table(QStringLiteral("ZVTransactionSplit"));
    // Set by the transaction's list operations; copies and imports request it.
    c.field({QStringLiteral("transaction"), QBColumnEncoding::Reference}, &S::transaction, &S::setTransaction)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &S::index, &S::setIndex)
        .archivedAs(QStringLiteral("index"));
    // Amounts are shown in the account's currency.
    c.field({QStringLiteral("amount"), QBColumnEncoding::Decimal, QStringLiteral("rawAmount")}, &S::rawAmount,
            &S::setRawAmount)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.amount"))
        .archivedAs(QStringLiteral("amount"))
        .byClass(QBStoredAspect::Compare);
    // The amount, the amount without taxes and the rate describe one relation, so two of them
    // settle the third. The public setters, started from at most two stored values, leave at most
    // two stored, and clear the one that the new value would contradict.
    c.field({QStringLiteral("amountWithoutTaxes"), QBColumnEncoding::Decimal, QStringLiteral("rawAmountWithoutTaxes")},
            &S::rawAmountWithoutTaxes, &S::setRawAmountWithoutTaxes)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.amountWithoutTaxes"))
        .archivedAs(QStringLiteral("amountWithoutTaxes"))
        .byClass(QBStoredAspect::Compare);
    c.field({QStringLiteral("taxesRate"), QBColumnEncoding::Decimal, QStringLiteral("rawTaxesRate")}, &S::rawTaxesRate,
            &S::setRawTaxesRate)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.taxesRate"))
        .archivedAs(QStringLiteral("taxesRate"))
        .byClass(QBStoredAspect::Compare);
    c.field({QStringLiteral("taxesCategory"), QBColumnEncoding::String}, &S::taxesCategory, &S::setTaxesCategory)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.taxesCategory"))
        .archivedAs(QStringLiteral("taxesCategory"))
        .byClass(QBStoredAspect::Compare);
    // Read as stored where the transaction shares out its total; in a transaction that sums its
    // splits, ratio() is worked out from the amounts instead and setRatio refuses to store.
    c.field({QStringLiteral("ratio"), QBColumnEncoding::Decimal, QStringLiteral("rawRatio")}, &S::rawRatio,
            &S::setRawRatio)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.ratio"))
        .archivedAs(QStringLiteral("ratio"))
        .byClass(QBStoredAspect::Compare);
    c.field({QStringLiteral("comment"), QBColumnEncoding::String}, &S::comment, &S::setComment)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.comment"))
        .archivedAs(QStringLiteral("comment"));
    c.field({QStringLiteral("project"), QBColumnEncoding::String}, &S::project, &S::setProject)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.project"))
        .archivedAs(QStringLiteral("project"));
    // Resolved at once when read, copied or decoded: the category is loaded before the transactions.
    c.field({QStringLiteral("category"), QBColumnEncoding::Reference}, &S::category, &S::setCategory)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.category"))
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    // Loaded and copied alone on each side, from each side's own row; imported as a pair.
    c.field({QStringLiteral("linkedSplit"), QBColumnEncoding::Reference}, &S::linkedSplit, &S::setLinkedSplit)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.linkedSplit"))
        .byClass(QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("ignoredInBudgets"), QBColumnEncoding::Bool}, &S::isIgnoredInBudgets,
            &S::setIgnoredInBudgets)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.ignoredInBudgets"))
        .archivedAs(QStringLiteral("ignoredInBudgets"));
    c.field({QStringLiteral("invoice"), QBColumnEncoding::Reference}, &S::invoice, &S::setInvoice)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.invoice"))
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("ignoredInReports"), QBColumnEncoding::Bool}, &S::isIgnoredInReports,
            &S::setIgnoredInReports)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.ignoredInReports"))
        .archivedAs(QStringLiteral("ignoredInReports"));
    c.field({QStringLiteral("ignoredInAverageBalance"), QBColumnEncoding::Bool}, &S::isIgnoredInAverageBalance,
            &S::setIgnoredInAverageBalance)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.ignoredInAverageBalance"))
        .archivedAs(QStringLiteral("ignoredInAverageBalance"));
    c.field({QStringLiteral("refund"), QBColumnEncoding::Bool}, &S::isRefund, &S::setRefund)
        .synchronizedAs(QStringLiteral("AbstractTransactionSplit.refund"))
        .archivedAs(QStringLiteral("refund"));
    c.field({QStringLiteral("usesAccountOwners"), QBColumnEncoding::Bool}, &S::usesAccountOwners,
            &S::setUsesAccountOwners)
        .archivedAs(QStringLiteral("usesAccountOwners"));
    // With the switch on, the list read is the account's, so its observers must hear both of the
    // switch turning and of the account's owners changing.
    c.list(QStringLiteral("owners"), &S::owners)
        .dependsOn({QStringLiteral("usesAccountOwners"), QStringLiteral("transaction.account.owners")});
    // Derived amounts: the transaction announces its own changes on every split.
    const QStringList amountSources{QStringLiteral("rawAmount"), QStringLiteral("rawAmountWithoutTaxes"),
                                    QStringLiteral("rawTaxesRate"), QStringLiteral("rawRatio"),
                                    QStringLiteral("transaction")};
    // The setter exists in two forms, one with the updateLinkedSplit flag; the cast picks the form
    // with the value alone, as a property can pass nothing else.
    c.property(QStringLiteral("amount"), &S::amount, static_cast<void (S::*)(const QBDecimal&)>(&S::setAmount))
        .dependsOn(amountSources);
    c.property(QStringLiteral("amountWithoutTaxes"), &S::amountWithoutTaxes,
               static_cast<void (S::*)(const QBDecimal&)>(&S::setAmountWithoutTaxes))
        .dependsOn(amountSources);
    c.property(QStringLiteral("taxes"), &S::taxes, static_cast<void (S::*)(const QBDecimal&)>(&S::setTaxes))
        .dependsOn({QStringLiteral("amount"), QStringLiteral("amountWithoutTaxes")});
    c.property(QStringLiteral("taxesRate"), &S::taxesRate,
               static_cast<void (S::*)(const QBDecimal&)>(&S::setTaxesRate))
        .dependsOn(amountSources);
    // Both sources are needed: the ratio comes from the raw ratio in one mode and from the amount
    // in the other.
    c.property(QStringLiteral("ratio"), &S::ratio, static_cast<void (S::*)(const QBDecimal&)>(&S::setRatio))
        .dependsOn({QStringLiteral("rawRatio"), QStringLiteral("amount")});
    c.property(QStringLiteral("debit"), &S::debit, static_cast<void (S::*)(const QBDecimal&)>(&S::setDebit))
        .dependsOn({QStringLiteral("amount")});
    c.property(QStringLiteral("credit"), &S::credit, static_cast<void (S::*)(const QBDecimal&)>(&S::setCredit))
        .dependsOn({QStringLiteral("amount")});
    // A constant that is no ZVAmountSign becomes null in the cast, and setAmountSign leaves the
    // amount alone for null.
    c.property(
         QStringLiteral("amountSign"),
         [](const S& split) -> const QBConstant* { return split.amountSign(); },
         [](S& split, const QBConstant* sign) { split.setAmountSign(dynamic_cast<const ZVAmountSign*>(sign)); })
        .dependsOn({QStringLiteral("amount")});
    c.property(QStringLiteral("linkedAccount"), &S::linkedAccount).dependsOn({QStringLiteral("linkedSplit")});
    c.property(QStringLiteral("newlyCreated"), &S::isNewlyCreated, &S::setNewlyCreated);
    c.property(QStringLiteral("title"), &S::title)
        .dependsOn({QStringLiteral("category"), QStringLiteral("linkedAccount"), QStringLiteral("amount")});
})

using namespace ZVModelSupport;

namespace {

// Null for a null object or one of another class, so the callers test the result before they use
// it.
ZVAbstractTransactionSplit* asSplit(QBDatabaseObject* object)
{
    return dynamic_cast<ZVAbstractTransactionSplit*>(object);
}

// Makes a condition template that lives until the program ends. Storage is one vector per Template
// type; it holds pointers, so the template handed out stays at its address when the vector grows.
template <class Template>
QBTemplate* made(const QString& name)
{
    static std::vector<std::unique_ptr<QBTemplate>> storage;
    storage.push_back(std::make_unique<Template>(name));
    return storage.back().get();
}

// Wraps an amount setter for a synchronization change, which knows its target as a plain database
// object. A target that is no split is passed over. The setter type has the value alone as its
// argument, so the form without the updateLinkedSplit flag is the one called.
QBSynchronizationChange::DecimalSetter decimalSetter(void (ZVAbstractTransactionSplit::*setter)(const QBDecimal&))
{
    return [setter](QBDatabaseObject* target, const QBDecimal& value) {
        if (ZVAbstractTransactionSplit* split = asSplit(target))
            (split->*setter)(value);
    };
}

} // namespace

const ZVAbstractTransactionSplit::Rare ZVAbstractTransactionSplit::noRare_;

ZVAbstractTransactionSplit::ZVAbstractTransactionSplit() = default;
ZVAbstractTransactionSplit::~ZVAbstractTransactionSplit() = default;

// The less common values sit in a block of their own, made at the first write, so that a plain
// split does without it. Callers that may be handed the default compare with the getter first:
// reaching this with an empty text would make the block for nothing, and
// takeColumnsOfUnobservedShadow takes its short way only for splits without one.
ZVAbstractTransactionSplit::Rare& ZVAbstractTransactionSplit::rareForWriting()
{
    if (!rare_)
        rare_ = std::make_unique<Rare>();
    return *rare_;
}

QBRuntimeObject* ZVAbstractTransactionSplit::duplicate()
{
    return duplicateSplit();
}

// Copies by a round trip through an archive, so whatever encodeWithCoder writes and initWithCoder
// takes back is what the copy holds, including the request that renews a transfer. Answers null
// without a manager, when archiving yields nothing, or when the decoded object is no split.
ZVAbstractTransactionSplit* ZVAbstractTransactionSplit::duplicateSplit(QBError* error)
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return nullptr;
    const QByteArray archive = manager->archivedDataWithRootObject(this, error);
    if (archive.isEmpty())
        return nullptr;
    // The split's own owner rows travel with it.
    auto* copy = dynamic_cast<ZVAbstractTransactionSplit*>(manager->unarchiveObjectWithData(
        archive, {&objectClass(), &ZVTransactionSplitOwner::staticClass()}, error));
    // The flag is a property without an archive key, so the round trip loses it. It matters later:
    // setLinkedAccount removes a former counterpart only for a newly created split.
    if (copy)
        copy->setNewlyCreated(isNewlyCreated());
    return copy;
}

// A changed split is also a change of the transaction's splitsData, so whoever watches the
// transaction learns of it here without watching the splits. The setters call this after storing,
// and skip it while values are loading.
void ZVAbstractTransactionSplit::addModification()
{
    QBDatabaseObject::addModification();
    if (transaction_)
        transaction_->didChangeValueForKey(u"splitsData");
}

// Sets the back pointer alone: the transaction's list is not touched and no undo entry is made
// here, both being matters of the caller. While loading, the pointer and its own key are the whole
// effect.
void ZVAbstractTransactionSplit::setTransaction(ZVAbstractTransaction* transaction)
{
    if (transaction_ == transaction)
        return;
    // The transaction being left is told while the pointer still leads to it; addModification
    // below reaches the new one.
    if (transaction_ && !isLoadingValues())
        transaction_->didChangeValueForKey(u"splitsData");
    transaction_ = transaction;
    didChangeValueForKey(u"transaction");
    if (!isLoadingValues()) {
        addModification();
        // A new split or one moved to another transaction: the budgets look again.
        ZVLedgerDependents::splitDidChange(this);
    }
}

// The position is kept in 16 bits, with WideIndex as the mark for "look in the rare block". The
// getter is compared first, so an unchanged position neither writes nor marks the split as
// modified.
void ZVAbstractTransactionSplit::setIndex(qint64 index)
{
    if (this->index() == index)
        return;
    // The lower bound is exclusive, so the mark itself can't be mistaken for a position. For
    // example 7 is kept in index_, while 40000 exceeds 32767 and goes to wideIndex with index_ set
    // to the mark.
    if (index > WideIndex && index <= std::numeric_limits<qint16>::max()) {
        index_ = qint16(index);
        // A split that had a wide position keeps its rare block; the old value in it is cleared so
        // that nothing stale stays behind.
        if (rare_)
            rare_->wideIndex = 0;
    } else {
        rareForWriting().wideIndex = index;
        index_ = WideIndex;
    }
    didChangeValueForKey(u"index");
    if (!isLoadingValues())
        addModification();
}

// Amounts -------------------------------------------------------------------

using A = ZVAmountArithmetic;

// Null outside a transaction; the arithmetic below is handed that null as it is.
const QBCurrencyProtocol* ZVAbstractTransactionSplit::amountCurrency() const
{
    return transaction_ ? transaction_->amountCurrency() : nullptr;
}

// Tells the two modes apart. A split without a transaction counts as summed, so its own stored
// values are used and its amount setters are open.
bool ZVAbstractTransactionSplit::isInProportionalTransaction() const
{
    return transaction_ && !transaction_->useSumOfSplits();
}

// First half of a pair around a raw store: this one before the value changes,
// rawAmountValueDidChange after. The raw setters return on an equal value before calling it, so
// that a first half is not left without its second.
void ZVAbstractTransactionSplit::rawAmountValueWillChange()
{
    if (transaction_)
        transaction_->splitAmountsWillChange();
}

// The transaction announces the key of the same name, and is then told that the amounts of its
// splits have changed. It must follow the store, since whoever reads an amount in answer has to
// find the new value.
void ZVAbstractTransactionSplit::rawAmountValueDidChange(QAnyStringView key)
{
    if (transaction_)
        transaction_->didChangeValueForKey(key);
    storedAmountDidChange(false);
}

// Common store of the decimals kept outside the object's plain fields. Setter is the raw setter
// that calls it: its identity gives the key to announce, and the undo entry calls it with the old
// value, so that undoing runs through the same announcements to the transaction and records its
// own redo.
template <auto Setter>
void ZVAbstractTransactionSplit::setSparseDecimal(SparseDecimal which, QBDecimal Rare::*member,
                                                  const QBDecimal& value)
{
    // Static in a template, so there is one key for each Setter, looked up at its first call.
    static const QString key = keyOfSetter(staticClass(), qbSetterIdentity(Setter));
    if (isLoadingValues()) {
        storeSparseDecimal(which, member, value);
        didChangeValueForKey(key);
        return;
    }
    // A copy rather than a reference: the store below overwrites the value, and the undo entry
    // must keep the old one.
    const QBDecimal old = sparseDecimal(which, member);
    registerUndo([this, old] { std::invoke(Setter, this, old); });
    storeSparseDecimal(which, member, value);
    didChangeValueForKey(key);
    addModification();
}

void ZVAbstractTransactionSplit::storedAmountDidChange(bool)
{
    if (transaction_)
        transaction_->splitAmountsDidChange();
}

// Stores the value as given and applies no rule between the three amounts; setAmount does that.
// Calling it directly may leave stored values that contradict each other, which is what loading
// and copying need in order to keep what was stored.
void ZVAbstractTransactionSplit::setRawAmount(const QBDecimal& amount)
{
    if (amount == rawAmount_)
        return;
    rawAmountValueWillChange();
    setStoredValue<&S::setRawAmount>(rawAmount_, amount);
    rawAmountValueDidChange(u"amount");
}

void ZVAbstractTransactionSplit::setRawAmountWithoutTaxes(const QBDecimal& amount)
{
    if (amount == rawAmountWithoutTaxes())
        return;
    rawAmountValueWillChange();
    setSparseDecimal<&S::setRawAmountWithoutTaxes>(RawAmountWithoutTaxes, &Rare::rawAmountWithoutTaxes, amount);
    rawAmountValueDidChange(u"amountWithoutTaxes");
}

void ZVAbstractTransactionSplit::setRawTaxesRate(const QBDecimal& rate)
{
    if (rate == rawTaxesRate())
        return;
    rawAmountValueWillChange();
    setSparseDecimal<&S::setRawTaxesRate>(RawTaxesRate, &Rare::rawTaxesRate, rate);
    rawAmountValueDidChange(u"taxesRate");
}

// Differs from setSparseDecimal in its undo entry, which calls setRatio rather than this raw
// setter. Changing the ratio changes the amounts read from it, so the transaction is told after
// the store.
void ZVAbstractTransactionSplit::setRawRatio(const QBDecimal& ratio)
{
    if (rawRatio() == ratio)
        return;
    if (isLoadingValues()) {
        storeSparseDecimal(RawRatio, &Rare::rawRatio, ratio);
        didChangeValueForKey(u"rawRatio");
        return;
    }
    const QBDecimal old = rawRatio();
    registerUndo([this, old] { setRatio(old); });
    storeSparseDecimal(RawRatio, &Rare::rawRatio, ratio);
    didChangeValueForKey(u"rawRatio");
    addModification();
    storedAmountDidChange(true);
}

// The amount from the split's own values, in order of precedence: the stored amount, else the
// amount without taxes raised by the rate, else the amount without taxes alone. With 100 without
// taxes and a rate of 0.2 it is 100 x 1.2 = 120. With nothing stored it is zero, not missing, so
// sums over splits stay numbers.
QBDecimal ZVAbstractTransactionSplit::ownAmount() const
{
    if (!A::isMissing(rawAmount_))
        return rawAmount_;
    if (A::isMissing(rawAmountWithoutTaxes()))
        return QBDecimal::zero();
    if (A::isMissing(rawTaxesRate()))
        return rawAmountWithoutTaxes();
    return A::multiply(rawAmountWithoutTaxes(), A::onePlus(rawTaxesRate()), amountCurrency());
}

// Needs a transaction; its callers have checked that with isInProportionalTransaction. In that
// mode ratio() answers the stored ratio, so asking for it does not come back to the amount. A
// missing total gives a missing share.
QBDecimal ZVAbstractTransactionSplit::shareOf(const QBDecimal& total) const
{
    if (A::isMissing(total))
        return QBDecimal::notANumber();
    const QBCurrencyProtocol* currency = amountCurrency();
    const QBDecimal share = A::multiply(total, ratio(), currency);
    const QList<ZVAbstractTransactionSplit*>& splits = transaction_->splits();
    // Only the last split looks at its siblings, so reading every split stays linear.
    if (splits.isEmpty() || splits.last() != this)
        return share;
    // The last split takes what rounding left over, so that the shares add up to the total. With a
    // total of 1.00, two decimals rounded to the nearest and ratios 0.333, 0.333 and 0.334, the
    // shares are 0.33 three times and add up to 0.99; the last split gets 0.33 + 0.01 = 0.34.
    QBDecimal ratios = QBDecimal::zero();
    QBDecimal shares = QBDecimal::zero();
    for (const ZVAbstractTransactionSplit* split : splits) {
        const QBDecimal ratio = split->ratio();
        ratios = ratios + ratio;
        shares = shares + A::multiply(total, ratio, currency);
    }
    // Ratios that do not add up to exactly 1 leave part of the total unassigned on purpose of the
    // data, not by rounding: with 0.5 and 0.3 the last split must not take the other fifth.
    if (ratios.isNaN() || ratios.compare(QBDecimal::one()) != 0)
        return share;
    return A::add(share, total - shares, currency);
}

// In a proportional transaction the split's own stored amounts are passed over, though they stay
// stored and count again if the transaction returns to summing.
QBDecimal ZVAbstractTransactionSplit::amount() const
{
    if (isInProportionalTransaction())
        return shareOf(transaction_->amount());
    return ownAmount();
}

// A stored value comes first; otherwise the rate is taken out of the amount, so 120 at a rate of
// 0.2 gives 120 / 1.2 = 100. With neither stored the answer is missing rather than equal to the
// amount, which taxes() passes on as "no taxes known".
QBDecimal ZVAbstractTransactionSplit::amountWithoutTaxes() const
{
    if (isInProportionalTransaction())
        return shareOf(transaction_->amountWithoutTaxes());
    // Each stored value looked up once.
    const QBDecimal& stored = rawAmountWithoutTaxes();
    if (!A::isMissing(stored))
        return stored;
    const QBDecimal& rate = rawTaxesRate();
    if (A::isMissing(rate))
        return QBDecimal::notANumber();
    return A::divide(amount(), A::onePlus(rate), amountCurrency());
}

// Taken as the difference of the two amounts rather than amount times rate, so that both parts add
// up to the amount after rounding: 120 and 100 give 20.
QBDecimal ZVAbstractTransactionSplit::taxes() const
{
    const QBDecimal withoutTaxes = amountWithoutTaxes();
    if (A::isMissing(withoutTaxes))
        return QBDecimal::notANumber();
    return A::subtract(amount(), withoutTaxes, amountCurrency());
}

// A proportional split has the rate of its transaction, whatever it stores itself. Otherwise a
// stored rate wins over one worked out between the two amounts, and that needs a stored amount
// without taxes.
QBDecimal ZVAbstractTransactionSplit::taxesRate() const
{
    if (isInProportionalTransaction())
        return transaction_->taxesRate();
    const QBDecimal& rate = rawTaxesRate();
    if (!A::isMissing(rate))
        return rate;
    // Without an amount without taxes there is no rate: the amount is not worked out for it.
    const QBDecimal& withoutTaxes = rawAmountWithoutTaxes();
    if (A::isMissing(withoutTaxes))
        return QBDecimal::notANumber();
    return A::rateBetween(amount(), withoutTaxes);
}

// Zero stands for a ratio that is not set or can't be worked out, so callers may multiply and add
// without a test. In a summed transaction it is the unrounded part of the total: 30 out of 120
// gives 0.25.
QBDecimal ZVAbstractTransactionSplit::ratio() const
{
    if (!transaction_ || !transaction_->useSumOfSplits())
        return A::orZero(rawRatio());
    const QBDecimal ratio = A::plainQuotient(amount(), transaction_->amount());
    return A::isMissing(ratio) ? QBDecimal::zero() : ratio;
}

const ZVAmountSign* ZVAbstractTransactionSplit::amountSign() const
{
    return ZVAmountSign::signOfAmount(amount());
}

// The value keeps its sign: an amount of -50 is a debit of -50 and a missing credit. Zero is not
// negative, so it shows as a credit.
QBDecimal ZVAbstractTransactionSplit::debit() const
{
    const QBDecimal value = amount();
    return value.isNegative() ? value : QBDecimal::notANumber();
}

QBDecimal ZVAbstractTransactionSplit::credit() const
{
    const QBDecimal value = amount();
    return value.isNegative() ? QBDecimal::notANumber() : value;
}

// True means refused, and the caller must return without storing. In a proportional transaction
// the amounts come from the ratio, so a value stored here would not be seen in what the split
// reads back.
bool ZVAbstractTransactionSplit::refusedUnlessSummed(const char* setterName) const
{
    if (!isInProportionalTransaction())
        return false;
    qCWarning(lcZVModel).noquote() << QStringLiteral("Invalid use of %1").arg(QLatin1String(setterName));
    return true;
}

// Stores the amount and settles what becomes of the amount without taxes. With 120 and 100 stored
// and no rate, an amount of 240 leaves 100 in place, 80 clears it since the part without taxes
// can't exceed the whole, and -120 turns it into -100.
void ZVAbstractTransactionSplit::setAmount(const QBDecimal& amount, bool updateLinkedSplit)
{
    if (refusedUnlessSummed("setAmount"))
        return;
    QBDecimal value = amount;
    // The sole split carries the whole transaction, so the sign that the investment type asks for
    // applies to it. With several splits the value is taken as given.
    if (transaction_ && transaction_->splits().size() == 1)
        value = ZVInvestmentTransactionType::signedAmount(value, transaction_->investmentTransactionType());
    // Compared with the stored amount, not with amount(): a value equal to one worked out from the
    // other two is still stored.
    if (A::same(value, rawAmount_))
        return;
    setRawAmount(value);
    if (!A::isMissing(rawAmount_) && !A::isMissing(rawAmountWithoutTaxes())) {
        // With a rate stored, the amount without taxes can be worked out again and would
        // contradict the new amount. With 100 and 0.2 stored, setting 240 leaves 240 and 0.2, from
        // which the amount without taxes reads 200.
        if (!A::isMissing(rawTaxesRate()))
            setRawAmountWithoutTaxes(QBDecimal::notANumber());
        else if (A::isAbsolutelyBelow(rawAmount_, rawAmountWithoutTaxes()))
            setRawAmountWithoutTaxes(QBDecimal::notANumber());
        else if (A::haveOppositeSigns(rawAmount_, rawAmountWithoutTaxes()))
            setRawAmountWithoutTaxes(-rawAmountWithoutTaxes());
    }
    if (updateLinkedSplit)
        updateLinkedSplitAmount();
}

// The mirror of setAmount, with the new value winning over the stored amount. A missing value also
// clears the rate, for otherwise amountWithoutTaxes() would work the cleared value out again from
// amount and rate.
void ZVAbstractTransactionSplit::setAmountWithoutTaxes(const QBDecimal& amount, bool updateLinkedSplit)
{
    if (refusedUnlessSummed("setAmountWithoutTaxes") || A::same(amount, amountWithoutTaxes()))
        return;
    setRawAmountWithoutTaxes(amount);
    if (A::isMissing(rawAmountWithoutTaxes())) {
        setRawTaxesRate(QBDecimal::notANumber());
    } else if (!A::isMissing(rawTaxesRate())) {
        // The amount is dropped and read from the other two: with 120 and a rate of 0.2 stored,
        // setting 200 makes the amount read 200 x 1.2 = 240.
        setRawAmount(QBDecimal::notANumber());
    } else if (!A::isMissing(rawAmount_)) {
        // A stored amount smaller than its part without taxes makes no sense, so it is dropped:
        // 120 with a new 150 then reads 150, with taxes of zero. Where the signs alone disagree,
        // the amount turns over and keeps its size.
        if (A::isAbsolutelyBelow(rawAmount_, rawAmountWithoutTaxes()))
            setRawAmount(QBDecimal::notANumber());
        else if (A::haveOppositeSigns(rawAmount_, rawAmountWithoutTaxes()))
            setRawAmount(-rawAmount_);
    }
    if (updateLinkedSplit)
        updateLinkedSplitAmount();
}

// Given taxes end as a stored pair of amounts without a rate. The amount without taxes is the
// fixed side where it is stored: 100 with taxes of 15 gives an amount of 115. Otherwise the amount
// is the fixed side: 120 with taxes of 20 gives 100 without taxes.
void ZVAbstractTransactionSplit::setTaxes(const QBDecimal& taxes, bool updateLinkedSplit)
{
    if (refusedUnlessSummed("setTaxes") || A::same(taxes, this->taxes()))
        return;
    const QBCurrencyProtocol* currency = amountCurrency();
    // Cleared before the amounts are set, since a stored rate would win in taxesRate() over the
    // one that follows from the new pair.
    setRawTaxesRate(QBDecimal::notANumber());
    if (A::isMissing(taxes)) {
        setRawAmountWithoutTaxes(QBDecimal::notANumber());
    } else if (!A::isMissing(rawAmountWithoutTaxes())) {
        if (A::haveOppositeSigns(taxes, rawAmountWithoutTaxes()))
            setRawAmountWithoutTaxes(-rawAmountWithoutTaxes());
        setRawAmount(A::add(rawAmountWithoutTaxes(), taxes, currency));
    } else {
        // The taxes give the sign: -20 on an amount of 120 turns it into -120, and the line below
        // then stores -100.
        if (A::haveOppositeSigns(taxes, rawAmount_))
            setRawAmount(-rawAmount_);
        setRawAmountWithoutTaxes(A::subtract(amount(), taxes, currency));
    }
    if (updateLinkedSplit)
        updateLinkedSplitAmount();
}

// A rate changes one of the two amounts and keeps the other. With 120 and 100 both stored, a rate
// of 0.1 drops the amount, which then reads 110; with the amount alone stored, it stays and the
// amount without taxes follows from it. Clearing the rate clears the amount without taxes too, or
// a rate would still be read between the two amounts.
void ZVAbstractTransactionSplit::setTaxesRate(const QBDecimal& rate, bool updateLinkedSplit)
{
    if (refusedUnlessSummed("setTaxesRate") || A::same(rate, taxesRate()))
        return;
    setRawTaxesRate(rate);
    if (!A::isMissing(rawTaxesRate())) {
        if (!A::isMissing(rawAmount_) && !A::isMissing(rawAmountWithoutTaxes()))
            setRawAmount(QBDecimal::notANumber());
    } else {
        setRawAmountWithoutTaxes(QBDecimal::notANumber());
    }
    if (!updateLinkedSplit)
        return;
    // The rate goes over first and unconverted, so that the amount set next is split by the new
    // rate. False keeps the counterpart from sending its own update back.
    if (linkedSplit_)
        linkedSplit_->setTaxesRate(rate, false);
    updateLinkedSplitAmount();
}

// Changes the amount and holds on to the rate, where setAmount may give up the amount without
// taxes or let the rate shift. It serves a counterpart that must follow its linked split's amount
// without losing its own tax details.
void ZVAbstractTransactionSplit::setAmountPreservingRawKeys(const QBDecimal& amount, bool updateLinkedSplit)
{
    if (refusedUnlessSummed("setAmountPreservingRawKeys"))
        return;
    if (A::isMissing(rawAmountWithoutTaxes())) {
        setRawAmount(amount);
    } else if (!A::isMissing(rawAmount_)) {
        // Read before anything is stored, as it may be worked out from the two amounts about to
        // change. With 120 and 100 stored the rate is 0.2; setting 240 leaves 240 and 0.2, and the
        // amount without taxes reads 200.
        const QBDecimal rate = taxesRate();
        setRawTaxesRate(rate);
        setRawAmount(amount);
        setRawAmountWithoutTaxes(QBDecimal::notANumber());
    } else if (!A::isMissing(rawTaxesRate())) {
        // The amount is not stored here, so the new value is put into its source: 240 at a rate of
        // 0.2 stores 200, and ownAmount() multiplies it back to 240.
        setRawAmountWithoutTaxes(A::divide(amount, A::onePlus(rawTaxesRate()), amountCurrency()));
    } else {
        // Only an amount without taxes is stored, and the amount reads it: it takes the value.
        setRawAmountWithoutTaxes(amount);
    }
    if (updateLinkedSplit)
        updateLinkedSplitAmount();
}

// Refused in a summed transaction, where the ratio follows from the amounts. A missing ratio is
// stored as zero, so that clearing a ratio and setting zero are the same change.
void ZVAbstractTransactionSplit::setRatio(const QBDecimal& ratio, bool updateLinkedSplit)
{
    if (transaction_ && transaction_->useSumOfSplits()) {
        qCWarning(lcZVModel).noquote() << QStringLiteral("Invalid use of setRatio");
        return;
    }
    const QBDecimal value = A::orZero(ratio);
    if (A::same(value, rawRatio()))
        return;
    setRawRatio(value);
    if (updateLinkedSplit)
        updateLinkedSplitAmount();
}

// The sign of the input does not matter: 50 and -50 both store -50.
void ZVAbstractTransactionSplit::setDebit(const QBDecimal& amount, bool updateLinkedSplit)
{
    setAmount(A::negated(A::absolute(amount)), updateLinkedSplit);
}

void ZVAbstractTransactionSplit::setCredit(const QBDecimal& amount, bool updateLinkedSplit)
{
    setAmount(amount, updateLinkedSplit);
}

// Keeps the size and replaces the sign: with a sign whose value is 1, -30 becomes 30. The result
// goes through setAmount, so the rules for the amount without taxes apply.
void ZVAbstractTransactionSplit::setAmountSign(const ZVAmountSign* sign)
{
    // An unknown sign (an import column that did not parse) must not wipe the amount.
    if (!sign)
        return;
    setAmount(A::absolute(amount()) * QBDecimal(sign->value()));
}

// The sets count their texts, because several splits may share one: a text stays on offer until
// the last split using it gives it up. Additions and removals must therefore balance. A deleted
// split changes nothing here, which setDeleted relies on in the order of its steps.
void ZVAbstractTransactionSplit::updateCompletion(const QString& key, const QString& oldText, const QString& newText)
{
    // Most optional texts are empty: no set to look up for them.
    if (isDeleted() || (oldText.isEmpty() && newText.isEmpty()))
        return;
    QBDatabaseManager* manager = databaseManager();
    RowsBatch* batch = manager ? RowsBatch::current() : nullptr;
    QBCountedSet* completions = batch ? batch->completionsSets_.setFor(manager, key)
                                      : ZVAbstractTransaction::SplitsLoadingBatch::completionsSet(manager, key);
    if (!completions)
        return;
    if (!oldText.isEmpty())
        completions->removeObject(oldText);
    if (!newText.isEmpty())
        completions->addObject(newText);
}

// To be called with true once when a split's texts begin to count and with false once when they
// cease to; a second call in the same direction would leave the counts off by one.
void ZVAbstractTransactionSplit::changeCompletions(bool add)
{
    const auto change = [this, add](const QString& key, const QString& text) {
        add ? updateCompletion(key, QString(), text) : updateCompletion(key, text, QString());
    };
    change(TaxesCategoryCompletionsKey, taxesCategory());
    change(CommentCompletionsKey, comment_);
    change(ProjectCompletionsKey, project());
}

// While a batch of rows is read, the texts are put aside per manager and set rather than counted
// one row at a time. Without a batch, and for a deleted split, the call falls back to
// changeCompletions, which passes over deleted ones.
void ZVAbstractTransactionSplit::addLoadedCompletions()
{
    QBDatabaseManager* manager = databaseManager();
    RowsBatch* batch = manager && !isDeleted() ? RowsBatch::current() : nullptr;
    if (!batch) {
        changeCompletions(true);
        return;
    }
    ZVAbstractTransaction::CompletionsSets& sets = batch->completionsSets_;
    sets.defer(manager, TaxesCategoryCompletionsKey, taxesCategory());
    sets.defer(manager, CommentCompletionsKey, comment_);
    sets.defer(manager, ProjectCompletionsKey, project());
}

// The comparison comes before rareForWriting, so that an empty text set on a split that has none
// makes no rare block. The completions are left alone while loading, since the loading paths count
// the texts once they have read them; counting here too would count them twice.
void ZVAbstractTransactionSplit::setTaxesCategory(const QString& text)
{
    if (text == taxesCategory())
        return;
    QString& field = rareForWriting().taxesCategory;
    // A copy, as the store writes into the field that the reference leads to.
    const QString old = field;
    if (setStoredValue<&S::setTaxesCategory>(field, text) && !isLoadingValues())
        updateCompletion(TaxesCategoryCompletionsKey, old, field);
}

void ZVAbstractTransactionSplit::setComment(const QString& text)
{
    const QString old = comment_;
    if (setStoredValue<&S::setComment>(comment_, text) && !isLoadingValues())
        updateCompletion(CommentCompletionsKey, old, comment_);
}

void ZVAbstractTransactionSplit::setProject(const QString& text)
{
    if (text == project())
        return;
    QString& field = rareForWriting().project;
    const QString old = field;
    if (setStoredValue<&S::setProject>(field, text) && !isLoadingValues())
        updateCompletion(ProjectCompletionsKey, old, field);
}

// Keeps both sides in step: the category's set of splits and the pointer here. The undo entry
// calls this same setter, so undoing also moves the split back into the former category's set.
// While loading, joining the new set may be put off to the end of the batch, but leaving the old
// one is not.
void ZVAbstractTransactionSplit::setCategory(ZVCategory* category)
{
    if (category_ == category)
        return;
    ZVCategory* old = category_;
    if (!isLoadingValues())
        registerUndo([this, old] { setCategory(old); });
    if (old)
        old->splits().remove(this);
    category_ = category;
    if (category_)
        joinCategorySplits();
    didChangeValueForKey(u"category");
    if (!isLoadingValues())
        addModification();
}

// Needs a category. During a batch the category's set does not hold the split yet, so code running
// then can't count on it. The batch keeps plain pointers, so splits and categories put aside must
// outlive it.
void ZVAbstractTransactionSplit::joinCategorySplits()
{
    RowsBatch* batch = isLoadingValues() ? RowsBatch::current() : nullptr;
    if (batch)
        batch->pending_.emplace_back(category_, this);
    else
        category_->splits().insert(this);
}

// One current batch per thread, null when none is open. The reference lets the constructor and
// destructor replace the value.
ZVAbstractTransactionSplit::RowsBatch*& ZVAbstractTransactionSplit::RowsBatch::current()
{
    static thread_local RowsBatch* batch = nullptr;
    return batch;
}

// Batches may nest: the inner one remembers the outer and hands back to it. They must end in the
// reverse order of their making, on the thread that made them.
ZVAbstractTransactionSplit::RowsBatch::RowsBatch() : previous_(current())
{
    current() = this;
}

ZVAbstractTransactionSplit::RowsBatch::~RowsBatch()
{
    // Taken down first, so that from here on a split finds the outer batch or none, and not one
    // whose list is being emptied.
    current() = previous_;
    // Grouped by category (counting sort, categories in first-seen order):
    // each set is grown once and filled while it is in the cache.
    std::unordered_map<ZVCategory*, size_t> groupOf;
    std::vector<ZVCategory*> categories;
    std::vector<size_t> ends;
    std::vector<size_t> groups(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i) {
        // The first split of a category adds a group; later ones find its number. Until the next
        // loop, ends holds the size of each group.
        const auto [found, added] = groupOf.try_emplace(pending_[i].first, categories.size());
        if (added) {
            categories.push_back(pending_[i].first);
            ends.push_back(0);
        }
        groups[i] = found->second;
        ++ends[found->second];
    }
    // Turns sizes into places, after which ends serves as the write position of each group. For
    // splits of food, rent, food the groups are 0, 1, 0 and the sizes 2 and 1; starts becomes 0
    // and 2, and after the next loop ends is 2 and 3, which bounds both runs in ordered.
    std::vector<size_t> starts(ends.size());
    for (size_t group = 0, total = 0; group < ends.size(); ++group) {
        starts[group] = total;
        total += ends[group];
        ends[group] = starts[group];
    }
    std::vector<ZVAbstractTransactionSplit*> ordered(pending_.size());
    for (size_t i = 0; i < pending_.size(); ++i)
        ordered[ends[groups[i]]++] = pending_[i].second;
    // Given back before the sets grow: a whole split table passes through here.
    std::vector<size_t>().swap(groups);
    std::vector<std::pair<ZVCategory*, ZVAbstractTransactionSplit*>>().swap(pending_);
    for (size_t group = 0; group < categories.size(); ++group) {
        ZVCategory* category = categories[group];
        QSet<QBDatabaseObject*>& splits = category->splits();
        splits.reserve(splits.size() + qsizetype(ends[group] - starts[group]));
        // A split moved on before the batch ended is where its setter put it.
        for (size_t i = starts[group]; i < ends[group]; ++i) {
            // A split put aside twice for the same category does no harm either, as the set takes
            // it once.
            if (ordered[i]->category_ == category)
                splits.insert(ordered[i]);
        }
    }
}

// Keeps the pair mutual. This side is stored before the others are called, which ends the
// recursion. If the first split moves from the second to the third, the second is told to let go
// and finds the first no longer pointing at it; the third is told to link back and finds the first
// already pointing at it. Each side records its own undo entry.
void ZVAbstractTransactionSplit::setLinkedSplit(ZVAbstractTransactionSplit* split)
{
    if (linkedSplit_ == split)
        return;
    // Each side is read from its own row: a damaged pair stays as stored.
    if (isLoadingValues()) {
        linkedSplit_ = split;
        didChangeValueForKey(u"linkedSplit");
        return;
    }
    ZVAbstractTransactionSplit* old = linkedSplit_;
    registerUndo([this, old] { setLinkedSplit(old); });
    linkedSplit_ = split;
    didChangeValueForKey(u"linkedSplit");
    if (transaction_)
        transaction_->didChangeValueForKey(u"linkedTransactions");
    if (old && old->linkedSplit_ == this)
        old->setLinkedSplit(nullptr);
    if (split && split->linkedSplit_ != this)
        split->setLinkedSplit(this);
    // Covers the account on this side; the other sides see to theirs when their own setter runs.
    if (const ZVAbstractAccount* account = transaction_ ? transaction_->account() : nullptr)
        account->invalidateOwnersSituations();
    addModification();
}

ZVAbstractAccount* ZVAbstractTransactionSplit::linkedAccount() const
{
    const ZVAbstractTransaction* other = linkedSplit_ ? linkedSplit_->transaction() : nullptr;
    return other ? other->account() : nullptr;
}

namespace {

// From one currency into another by the quotient of their rates, rounded in
// the target; unchanged for the same currency or a missing or zero rate.
QBDecimal converted(const QBDecimal& value, const QBCurrencyProtocol* from, const QBCurrencyProtocol* to)
{
    if (from == to || !from || !to || value.isNaN())
        return value;
    const QBDecimal quotient = ZVAmountArithmetic::rateQuotient(from->changeRate(), to->changeRate());
    if (quotient.isNaN())
        return value;
    return ZVAmountArithmetic::multiply(value, quotient, to);
}

} // namespace

// The value is taken to be in this split's currency. Without another account it comes back
// unchanged.
QBDecimal ZVAbstractTransactionSplit::convertedForAccount(const QBDecimal& value, const ZVAbstractAccount* other) const
{
    return converted(value, amountCurrency(), other ? other->currency() : nullptr);
}

// Asked before steps that make or delete other objects. Those objects have undo entries of their
// own, so repeating the steps during an undo or redo would make or delete them a second time.
bool ZVAbstractTransactionSplit::isUndoingOrRedoing() const
{
    const QBDatabaseManager* manager = databaseManager();
    const QBUndoManager* undo = manager ? manager->undoManager() : nullptr;
    return undo && (undo->isUndoing() || undo->isRedoing());
}

// Choosing an account turns the split into a transfer: a counterpart is made in the other account,
// filled and linked. No account, the split's own account, a split outside a transaction, or an
// undo or redo under way merely unlinks. If no counterpart can be made, the present link stays.
void ZVAbstractTransactionSplit::setLinkedAccount(ZVAbstractAccount* account)
{
    if (account == linkedAccount())
        return;
    ZVAbstractTransactionSplit* former = linkedSplit_;
    if (!account || !transaction_ || account == transaction_->account() || isUndoingOrRedoing()) {
        setLinkedSplit(nullptr);
    } else if (ZVAbstractTransactionSplit* counterpart = makeCounterpart(account)) {
        // Filled before it is linked, so that the link announces a finished counterpart.
        copyAmountsToCounterpart(counterpart, account);
        setLinkedSplit(counterpart);
    }
    // A split still being entered takes back the counterpart it made for the earlier choice. For
    // an established split the former counterpart stays in its account as an unlinked entry. The
    // comparison with linkedSplit_ spares it when no new counterpart could be made.
    if (isNewlyCreated() && former && former != linkedSplit_ && !isUndoingOrRedoing())
        deleteFormerCounterpart(former);
}

// Finds or makes the transaction that receives the counterpart. The caller has made sure of an
// account and a transaction. The category, comment and project are carried over; the amounts
// follow in copyAmountsToCounterpart. Null when no transaction or no split could be had.
ZVAbstractTransactionSplit* ZVAbstractTransactionSplit::makeCounterpart(ZVAbstractAccount* account)
{
    ZVAbstractTransaction* receiver = nullptr;
    for (const ZVAbstractTransactionSplit* sibling : transaction_->splits()) {
        // Two splits of one transaction that go to the same account share one linked transaction
        // there, with a split for each. An equal linkedAccount() already means that the sibling
        // has a linked split, so following it is sound.
        if (sibling != this && sibling->linkedAccount() == account && sibling->linkedSplit_->transaction()) {
            receiver = sibling->linkedSplit_->transaction();
            break;
        }
    }
    if (!receiver)
        receiver = transaction_->makeLinkedTransaction(account);
    ZVAbstractTransactionSplit* counterpart = receiver ? receiver->addSplit() : nullptr;
    if (!counterpart)
        return nullptr;
    counterpart->setCategory(category_);
    counterpart->setComment(comment_);
    counterpart->setProject(project());
    return counterpart;
}

// Hands over the kinds of values stored here, not those worked out, so the counterpart works out
// the rest in the same way. With 120 and a rate of 0.2 stored, it gets -120 and 0.2 and reads -100
// without taxes itself. False is passed throughout, as the counterpart is not to answer with
// updates.
void ZVAbstractTransactionSplit::copyAmountsToCounterpart(ZVAbstractTransactionSplit* counterpart,
                                                          const ZVAbstractAccount* account) const
{
    const bool proportional = isInProportionalTransaction();
    // In a proportional transaction the stored kinds may be those of the transaction; the value
    // handed over is still this split's share, read through the getters.
    const auto stores = [proportional](const QBDecimal& own, const QBDecimal& transactions) {
        return !A::isMissing(own) || (proportional && !A::isMissing(transactions));
    };
    if (stores(rawAmount_, transaction_->rawAmount()))
        counterpart->setAmount(convertedForAccount(A::negated(amount()), account), false);
    if (stores(rawAmountWithoutTaxes(), transaction_->rawAmountWithoutTaxes()))
        counterpart->setAmountWithoutTaxes(convertedForAccount(A::negated(amountWithoutTaxes()), account), false);
    // A rate is the same on both sides.
    if (stores(rawTaxesRate(), transaction_->rawTaxesRate()))
        counterpart->setTaxesRate(taxesRate(), false);
}

void ZVAbstractTransactionSplit::deleteFormerCounterpart(ZVAbstractTransactionSplit* former) const
{
    // Read first, because deleting a split takes it out of its transaction. The transaction goes
    // too when it has no splits left, but not when other splits still need it.
    ZVAbstractTransaction* formerTransaction = former->transaction();
    if (!former->isDeleted())
        former->deleteObject();
    if (formerTransaction && !formerTransaction->isDeleted() && formerTransaction->splits().isEmpty())
        formerTransaction->deleteObject();
}

// Gives the counterpart the negated amount, converted into the currency of its account. A
// counterpart that already reads the target is left alone, so an amount that has arrived sets off
// nothing further. The calls pass false, for otherwise both sides would keep updating each other.
void ZVAbstractTransactionSplit::updateLinkedSplitAmount()
{
    if (!linkedSplit_)
        return;
    ZVAbstractTransaction* other = linkedSplit_->transaction();
    const QBDecimal target = convertedForAccount(A::negated(amount()), linkedAccount());
    if (!other || A::same(linkedSplit_->amount(), target))
        return;
    if (other->useSumOfSplits()) {
        linkedSplit_->setAmountPreservingRawKeys(target, false);
        return;
    }
    // No ratio of a zero total gives an amount, so the total takes the target first. A target of
    // 40 then makes the total 40 and the ratio 1; with a total of 200 it stays and the ratio
    // becomes 0.2.
    if (other->amount().isZero())
        other->setAmountPreservingRawKeys(target, false);
    // Read again, since the step above may have changed it or left it at zero, where the ratio
    // falls back to zero rather than dividing.
    const QBDecimal total = other->amount();
    // Unrounded, so that the counterpart's share reads exactly the target.
    linkedSplit_->setRatio(total.isZero() ? QBDecimal::zero() : A::plainQuotient(target, total), false);
}

// What an archive keeps of a transfer: the IDs of both sides and the ID of the counterpart's
// account as a third entry. The IDs are sorted before the account is appended, so both sides make
// the same key from the first two, whichever is archived, and the account stays in third place.
QStringList ZVAbstractTransactionSplit::linkedSplitRequest() const
{
    if (!linkedSplit_)
        return {};
    QStringList IDs{ID(), linkedSplit_->ID()};
    IDs.sort();
    const ZVAbstractAccount* account = linkedAccount();
    IDs.append(account ? account->ID() : QString());
    return IDs;
}

QString ZVAbstractTransactionSplit::linkedSplitRequestKey(const QStringList& request)
{
    return request.size() >= 2 ? request.at(0) + QLatin1Char('+') + request.at(1) : QString();
}

// Renews the transfer of a pasted split. When both sides are pasted, the first to arrive leaves a
// request under their common key and the second answers it with itself, which links the two copies
// to each other and not to the splits they were copied from.
void ZVAbstractTransactionSplit::setLinkedSplitRequest(const QStringList& request)
{
    if (request.isEmpty())
        return;
    // An empty account ID is allowed, as linkedSplitRequest writes one for a counterpart without
    // an account; the two split IDs are needed for the key.
    if (request.size() != 3 || request.at(0).isEmpty() || request.at(1).isEmpty()) {
        qCWarning(lcZVModel) << "A transfer request of a pasted split is malformed:" << ID();
        return;
    }
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    if (!library)
        return;
    const QString key = linkedSplitRequestKey(request);
    QBRequestsMap<QBDatabaseObject>& requests = library->linkedSplitRequests();
    if (requests.hasRequestsForKey(key)) {
        requests.setObject(this, key);
        return;
    }
    // The answer may come after this call has returned, and the split may be gone by then, so the
    // callback holds it weakly and tests it.
    QBWeakPointer<ZVAbstractTransactionSplit> self(this);
    const QString accountID = request.at(2);
    requests.requestObjectForKey(key, [self, accountID](QBDatabaseObject* found) {
        ZVAbstractTransactionSplit* split = self.get();
        if (!split || split->isDeleted())
            return;
        if (auto* counterpart = dynamic_cast<ZVAbstractTransactionSplit*>(found); counterpart && counterpart != split) {
            split->setLinkedSplit(counterpart);
            return;
        }
        // No counterpart came: the split transfers to the account named in the request, which
        // makes a new counterpart there. An account that is not in this document, or is deleted,
        // leaves the split without a transfer.
        QBDatabaseManager* manager = split->databaseManager();
        QBDatabaseObject* object = manager && !accountID.isEmpty() ? manager->objectWithID(accountID) : nullptr;
        auto* account = dynamic_cast<ZVAbstractAccount*>(object);
        split->setLinkedAccount(account && !account->isDeleted() ? account : nullptr);
    });
    // The leftovers of this pass transfer anew once every pasted split has arrived.
    QBBufferedCaller::forTarget(library).send(QStringLiteral("removeAllLinkedSplitRequests"), [library] {
        library->linkedSplitRequests().removeAllObjects();
        library->linkedSplitRequests().removeAllRequests();
    });
}

// Keeps the invoice's list of splits in step with the pointer, and undoes through itself so that
// both sides go back. The rare block is reached after the comparison, so clearing an invoice that
// was not set makes none.
void ZVAbstractTransactionSplit::setInvoice(ZVSplitInvoice* invoice)
{
    ZVSplitInvoice* old = this->invoice();
    if (old == invoice)
        return;
    if (!isLoadingValues())
        registerUndo([this, old] { setInvoice(old); });
    if (old)
        old->removeSplit(this);
    rareForWriting().invoice = invoice;
    if (invoice)
        invoice->addSplit(this);
    didChangeValueForKey(u"invoice");
    if (!isLoadingValues())
        addModification();
}

// Common store of the flags that share one byte. Answers whether the flag changed, so that a
// caller can tie further steps to a real change. As a flag has two states, the undo entry needs no
// old value: it calls Setter with the opposite, and whatever the setter does besides runs then as
// well.
template <auto Setter>
bool ZVAbstractTransactionSplit::setStoredFlag(Flag flag, bool value)
{
    static const QString key = keyOfSetter(staticClass(), qbSetterIdentity(Setter));
    if (hasFlag(flag) == value)
        return false;
    const bool loading = isLoadingValues();
    if (!loading)
        registerUndo([this, value]() { std::invoke(Setter, this, !value); });
    flags_ = value ? quint8(flags_ | flag) : quint8(flags_ & ~flag);
    didChangeValueForKey(key);
    if (!loading)
        addModification();
    return true;
}

void ZVAbstractTransactionSplit::setIgnoredInBudgets(bool ignored)
{
    setStoredFlag<&S::setIgnoredInBudgets>(IgnoredInBudgets, ignored);
}

void ZVAbstractTransactionSplit::setIgnoredInReports(bool ignored)
{
    setStoredFlag<&S::setIgnoredInReports>(IgnoredInReports, ignored);
}

void ZVAbstractTransactionSplit::setIgnoredInAverageBalance(bool ignored)
{
    setStoredFlag<&S::setIgnoredInAverageBalance>(IgnoredInAverageBalance, ignored);
}

void ZVAbstractTransactionSplit::setRefund(bool refund)
{
    setStoredFlag<&S::setRefund>(Refund, refund);
}

// Turning the switch on deletes the split's own owner rows, as the account's apply from then on.
// Turning it off gives the split rows of its own with the same persons and ratios, so the shares
// do not jump at the moment of the change. While loading, the flag is stored and the rows are left
// to the loading code.
void ZVAbstractTransactionSplit::setUsesAccountOwners(bool uses)
{
    if (!setStoredFlag<&S::setUsesAccountOwners>(UsesAccountOwners, uses) || isLoadingValues()
        || isUndoingOrRedoing())
        return;
    // The rows' own undo entries restore them when the switch is undone.
    if (uses) {
        deleteOwners(rawOwners());
        return;
    }
    const ZVAbstractAccount* account = transaction_ ? transaction_->account() : nullptr;
    QList<ZVOwner*> own;
    // New rows are made, since a row belongs to a single parent and the account keeps its own.
    // Without an account the list is empty and the split ends with no owners.
    for (const ZVOwner* owner : account ? account->owners() : QList<ZVOwner*>()) {
        auto* row = QBDatabaseObject::create<ZVTransactionSplitOwner>(databaseManager());
        row->setPerson(owner->person());
        row->setRatio(owner->ratio());
        own.append(row);
    }
    setOwners(own);
}

// A part without a value drops out together with its separator, so a split with neither category
// nor linked account is titled by its amount alone.
QString ZVAbstractTransactionSplit::title() const
{
    QString title;
    if (category_)
        title += category_->fullName() + QStringLiteral(" | ");
    if (const ZVAbstractAccount* account = linkedAccount())
        title += account->name() + QStringLiteral(" | ");
    const ZVAbstractAccount* account = transaction_ ? transaction_->account() : nullptr;
    return title + QBCurrencyFormatter::formatValue(amount(), account ? account->currency() : nullptr);
}

// Built at the first call and shared from then on; the templates themselves are kept alive by
// made(). The map is keyed by the template's name, which is also the key path the condition tests,
// so a name has to match a property declared above.
const ZVAbstractTransactionSplit::TemplatesMap& ZVAbstractTransactionSplit::conditionTemplates()
{
    static const TemplatesMap templates = TemplatesMap::orderedMapWithArray<QBTemplate*>(
        {
            made<ZVCategoryConditionTemplate>(QStringLiteral("category")),
            made<ZVAccountConditionTemplate>(QStringLiteral("linkedAccount")),
            made<QBNumberConditionTemplate>(QStringLiteral("amount")),
            made<QBNumberConditionTemplate>(QStringLiteral("amountWithoutTaxes")),
            made<QBNumberConditionTemplate>(QStringLiteral("taxes")),
            made<QBPercentageConditionTemplate>(QStringLiteral("taxesRate")),
            made<QBStringConditionTemplate>(QStringLiteral("taxesCategory")),
            made<QBStringConditionTemplate>(QStringLiteral("comment")),
            made<QBStringConditionTemplate>(QStringLiteral("project")),
            made<QBBooleanConditionTemplate>(QStringLiteral("ignoredInBudgets")),
            made<QBBooleanConditionTemplate>(QStringLiteral("ignoredInReports")),
            made<QBBooleanConditionTemplate>(QStringLiteral("ignoredInAverageBalance")),
            made<QBBooleanConditionTemplate>(QStringLiteral("refund")),
        },
        [](QBTemplate* const& item) { return item->name(); });
    return templates;
}

QStringList ZVAbstractTransactionSplit::externalKeyPaths()
{
    return {QStringLiteral("amount"),
            QStringLiteral("amountSign"),
            QStringLiteral("debit"),
            QStringLiteral("credit"),
            QStringLiteral("amountWithoutTaxes"),
            QStringLiteral("taxes"),
            QStringLiteral("taxesRate"),
            QStringLiteral("taxesCategory"),
            QStringLiteral("ratio"),
            QStringLiteral("comment"),
            QStringLiteral("project"),
            QStringLiteral("category"),
            QStringLiteral("ignoredInBudgets"),
            QStringLiteral("invoice"),
            QStringLiteral("ignoredInReports"),
            QStringLiteral("ignoredInAverageBalance"),
            QStringLiteral("refund")};
}

// The texts are taken out before the split is marked as deleted, and put back after the mark is
// gone, because updateCompletion passes over deleted splits. The early return keeps a repeated
// call from counting them twice.
void ZVAbstractTransactionSplit::setDeleted(bool deleted)
{
    if (deleted == isDeleted())
        return;
    if (deleted)
        changeCompletions(false);
    QBDatabaseObject::setDeleted(deleted);
    if (!deleted)
        changeCompletions(true);
}

// The position counts from 1 for the reader; a split outside a transaction gets -1 + 1 = 0.
QString ZVAbstractTransactionSplit::synchronizationDescription() const
{
    const qsizetype position = transaction_ ? transaction_->splits().indexOf(const_cast<S*>(this)) : -1;
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("AbstractTransactionSplit")),
                      {QString::number(position + 1),
                       transaction_ ? transaction_->synchronizationDescription() : QString()});
}

QString ZVAbstractTransactionSplit::synchronizationParentID() const
{
    return IDOf(transaction_);
}

bool ZVAbstractTransactionSplit::shouldSynchronizeProperties() const
{
    return transaction_ ? transaction_->shouldSynchronizeProperties() : true;
}

// Reports differences in what is stored, not in what is worked out from it, so one changed rate
// does not also appear as changed taxes. The base class adds the fields not marked above as
// compared by this class, such as the comment and the flags. An object that is no split is left to
// the base class entirely.
QBSynchronizationChangeList ZVAbstractTransactionSplit::compareWithObject(QBDatabaseObject* other)
{
    ZVAbstractTransactionSplit* split = asSplit(other);
    if (!split)
        return QBDatabaseObject::compareWithObject(other);
    // The stored amounts are compared, and applied through the amount rules.
    const QString currencyKeyPath = QStringLiteral("transaction.account.currency");
    QBSynchronizationChangeList changes;
    addChange(changes, QBSynchronizationChange::compareAmount(rawAmount_, this, split->rawAmount_, other,
                                                              QStringLiteral("AbstractTransactionSplit.amount"),
                                                              decimalSetter(&S::setAmount), currencyKeyPath));
    addChange(changes, QBSynchronizationChange::compareAmount(
                           rawAmountWithoutTaxes(), this, split->rawAmountWithoutTaxes(), other,
                           QStringLiteral("AbstractTransactionSplit.amountWithoutTaxes"),
                           decimalSetter(&S::setAmountWithoutTaxes), currencyKeyPath));
    addChange(changes, QBSynchronizationChange::comparePercentage(rawTaxesRate(), this, split->rawTaxesRate(), other,
                                                                  QStringLiteral("AbstractTransactionSplit.taxesRate"),
                                                                  decimalSetter(&S::setTaxesRate)));
    // A null text and an empty one both become an invalid variant, so the two do not count as a
    // difference.
    const auto text = [](const QString& value) { return value.isEmpty() ? QVariant() : QVariant(value); };
    addChange(changes, QBSynchronizationChange::compareValue(
                           text(taxesCategory()), this, text(split->taxesCategory()), other,
                           QStringLiteral("AbstractTransactionSplit.taxesCategory"),
                           [](QBDatabaseObject* target, const QVariant& value) {
                               if (ZVAbstractTransactionSplit* item = asSplit(target))
                                   item->setTaxesCategory(value.toString());
                           }));
    addChange(changes, QBSynchronizationChange::comparePercentage(rawRatio(), this, split->rawRatio(), other,
                                                                  QStringLiteral("AbstractTransactionSplit.ratio"),
                                                                  decimalSetter(&S::setRatio)));
    changes.append(QBDatabaseObject::compareWithObject(other));
    addChange(changes, compareOwnersOfObject(this, split, QStringLiteral("AbstractTransactionSplit.owners")));
    return changes;
}

// Links a read row to its transaction by the cheapest way open: the transaction handed over by the
// batch, else one already registered under the ID, else a request answered when it arrives. The
// address of ownColumns is what names this set of columns to the row; its value is not read.
void ZVAbstractTransactionSplit::readTransaction(QBDatabaseResultSet& row)
{
    static const char ownColumns = 0;
    const int index = row.indexesForColumns(&ownColumns, [] { return QStringList {QStringLiteral("transaction")}; })[0];
    RowsBatch* batch = RowsBatch::current();
    // Taken out of the batch at once, before the early return, so that a transaction meant for
    // this row is not applied to the next one. It is not checked against the row's ID: whoever
    // sets it must give the one that the row names.
    ZVAbstractTransaction* given = batch ? std::exchange(batch->rowTransaction_, nullptr) : nullptr;
    const QUtf8StringView bytes = index >= 0 ? row.textViewAt(index) : QUtf8StringView();
    QBDatabaseManager* manager = databaseManager();
    if (bytes.isEmpty() || !manager)
        return;
    if (given) {
        setTransaction(given);
        return;
    }
    if (QBDatabaseObject* found = manager->objects().objectForKey(bytes)) {
        setTransaction(dynamic_cast<ZVAbstractTransaction*>(found));
        return;
    }
    // Read before its transaction: linked when that arrives, as read.
    manager->requestObjectWithID(row.stringAt(index), [this](QBDatabaseObject* found) {
        // The answer may come when the loading of this split is over. Without the scope, the late
        // link would mark the split as modified.
        LoadingScope loading(this);
        setTransaction(dynamic_cast<ZVAbstractTransaction*>(found));
    });
}

// The order matters: the transaction first, then the plain columns, then what builds on them. The
// completions need the texts, and whether owner rows are read depends on the flag that the base
// class has just loaded.
void ZVAbstractTransactionSplit::readColumns(QBDatabaseResultSet& row)
{
    // First, as the columns are declared: the amounts read next tell it.
    readTransaction(row);
    QBDatabaseObject::readColumns(row);
    addLoadedCompletions();
    QBDatabaseManager* manager = databaseManager();
    static const char ownColumns = 0;
    const std::vector<int>& columns = row.indexesForColumns(&ownColumns, [] {
        return QStringList {QStringLiteral("category"), QStringLiteral("invoice")};
    });
    // References read from SQLite's bytes: no text made per row.
    const auto reference = [&row, &columns](int which) {
        const int index = columns[size_t(which)];
        return index >= 0 ? row.textViewAt(index) : QUtf8StringView();
    };
    const QUtf8StringView categoryID = reference(0);
    if (!categoryID.isEmpty()) {
        // The category must have been loaded already, as a missing one is not waited for. It is
        // logged and the split stays without a category; a missing invoice is passed over in
        // silence.
        auto* category = manager->objectWithUtf8ID<ZVCategory>(categoryID);
        if (!category || category->isDeleted())
            qCWarning(lcZVModel) << "A split names a category the document does not hold:" << ID();
        else
            setCategory(category);
    }
    const QUtf8StringView invoiceID = reference(1);
    if (!invoiceID.isEmpty()) {
        auto* invoice = manager->objectWithUtf8ID<ZVSplitInvoice>(invoiceID);
        if (invoice && !invoice->isDeleted())
            setInvoice(invoice);
    }
    // Rows kept under a split that takes its account's owners are not read.
    if (!usesAccountOwners())
        loadOwners();
}

// Names the thirteen columns that takeColumnsFrom sets. The two must stay in step: a column added
// to one has to be added to the other.
const QStringList& ZVAbstractTransactionSplit::columnsTakenByClass() const
{
    static const QStringList columns{
        QStringLiteral("index"),          QStringLiteral("amount"),           QStringLiteral("amountWithoutTaxes"),
        QStringLiteral("taxesRate"),      QStringLiteral("taxesCategory"),    QStringLiteral("ratio"),
        QStringLiteral("comment"),        QStringLiteral("project"),          QStringLiteral("ignoredInBudgets"),
        QStringLiteral("ignoredInReports"), QStringLiteral("ignoredInAverageBalance"), QStringLiteral("refund"),
        QStringLiteral("usesAccountOwners")};
    return columns;
}

// Uses the raw setters for the amounts, so the values arrive exactly as the source stores them: no
// rule clears a third value, no sign is changed and no linked split is updated.
void ZVAbstractTransactionSplit::takeColumnsFrom(const ZVAbstractTransactionSplit& source)
{
    setIndex(source.index());
    setRawAmount(source.rawAmount());
    setRawAmountWithoutTaxes(source.rawAmountWithoutTaxes());
    setRawTaxesRate(source.rawTaxesRate());
    setTaxesCategory(source.taxesCategory());
    setRawRatio(source.rawRatio());
    setComment(source.comment());
    setProject(source.project());
    setIgnoredInBudgets(source.isIgnoredInBudgets());
    setIgnoredInReports(source.isIgnoredInReports());
    setIgnoredInAverageBalance(source.isIgnoredInAverageBalance());
    setRefund(source.isRefund());
    setUsesAccountOwners(source.usesAccountOwners());
}

// A short way for fresh copies: it writes the fields directly, with no key announced and no undo,
// and is therefore barred when someone might notice. False means that nothing was changed and the
// caller has to take the ordinary way. The loading test comes with it, as outside loading a store
// must be recorded.
bool ZVAbstractTransactionSplit::takeColumnsOfUnobservedShadow(const ZVAbstractTransactionSplit& source)
{
    // Without rare fields on either side the rare columns are their defaults on both, and
    // every sparse decimal is a usual one its tag alone tells. In no transaction, a new
    // amount tells no one.
    if (!storesPlainColumnsWhileLoading() || !isLoadingValues() || isObserved() || transaction_ || rare_
        || source.rare_ || index_ == WideIndex || source.index_ == WideIndex)
        return false;
    constexpr quint8 storedFlags = IgnoredInBudgets | IgnoredInReports | IgnoredInAverageBalance | Refund
                                   | UsesAccountOwners;
    index_ = source.index_;
    rawAmount_ = source.rawAmount_;
    for (const SparseDecimal which : {RawAmountWithoutTaxes, RawTaxesRate, RawRatio})
        decimals_.keep(which, *source.decimals_.usual(which));
    comment_ = source.comment_;
    // Takes over the stored flags and leaves the other bits of this object as they are, since
    // those describe the object itself and not its row.
    flags_ = quint8((flags_ & ~storedFlags) | (source.flags_ & storedFlags));
    return true;
}

// Shared by copies into another manager and by imports; isBeingImported() tells them apart. Plain
// values come first, then the references, looked up by ID among the objects of this manager
// because the source's pointers lead into another one, then the owner rows, and last the
// transaction, which may have to be waited for.
void ZVAbstractTransactionSplit::takeValuesFrom(const QBDatabaseObject& source)
{
    // Copies and imports take from a source of this very class. Its plain columns come first,
    // ahead of the generic copy's (a subclass's), as they are declared.
    const auto* split = QB::dynamicCastExpecting<const ZVAbstractTransactionSplit>(&source, typeid(*this));
    if (split && &source.objectClass() == &objectClass() && !takeColumnsOfUnobservedShadow(*split))
        takeColumnsFrom(*split);
    QBDatabaseObject::takeValuesFrom(source);
    if (!split)
        return;
    QBDatabaseManager* manager = databaseManager();
    // A scratch copy keeps no completion sets: its texts are not looked at one by one.
    if (RowsBatch::current() || ZVAbstractTransaction::SplitsLoadingBatch::keepsCompletionsSets(manager))
        changeCompletions(true);
    // An object that is absent or deleted here becomes null, so the split does without that
    // reference rather than point into the source's document.
    const auto lookUp = [manager](const QBDatabaseObject* object) {
        QBDatabaseObject* found = object ? object->objectWithSameIDIn(*manager) : nullptr;
        return found && !found->isDeleted() ? found : nullptr;
    };
    setCategory(dynamic_cast<ZVCategory*>(lookUp(split->category_)));
    setInvoice(dynamic_cast<ZVSplitInvoice*>(lookUp(split->invoice())));
    takeLinkedSplitFrom(*split);
    QList<ZVOwner*> owners;
    for (ZVOwner* original : split->rawOwners()) {
        QBDatabaseObject* made = nullptr;
        // An import goes through the row's own import. A copy first looks for a row already made
        // under the same ID and copies one if there is none, so the same row is not made twice.
        if (isBeingImported())
            made = original->importInDatabaseManager(manager);
        else if (!(made = manager->objectWithID(original->ID())))
            made = original->copyInDatabaseManager(manager);
        // An imported row whose person is missing has deleted itself already.
        if (auto* owner = dynamic_cast<ZVOwner*>(made); owner && !owner->isDeleted())
            owners.append(owner);
    }
    adoptOwners(owners);
    if (!isBeingImported()) {
        // Copies are attached by their transaction's copy.
        if (split->transaction_ && !transaction_) {
            // Made by its transaction's copy: the transaction is there already.
            // Its transaction's copy names its shadow: no lookup.
            if (QBDatabaseObject* found = QBCopiedHolderScope::shadowOrObjectWithIDOf(*split->transaction_, *manager)) {
                // The transaction's shadow is of its original's class.
                adoptLoadedTransaction(QB::dynamicCastExpecting<ZVAbstractTransaction>(found, typeid(*split->transaction_)));
                return;
            }
            // The transaction's copy is not there yet. The link is made when it arrives, unless
            // the split is gone or another path has attached it by then.
            QBWeakPointer<ZVAbstractTransactionSplit> self(this);
            manager->requestObjectWithID(split->transaction_->ID(), [self](QBDatabaseObject* found) {
                if (ZVAbstractTransactionSplit* copy = self.get(); copy && !copy->transaction_)
                    copy->adoptLoadedTransaction(dynamic_cast<ZVAbstractTransaction*>(found));
            });
        }
        return;
    }
    const ZVAbstractTransaction* sourceTransaction = split->transaction_;
    // An imported split whose source has no transaction can't stand by itself and is deleted; one
    // that already has its transaction needs nothing more.
    if (!sourceTransaction || transaction_) {
        if (!sourceTransaction)
            deleteObject(true);
        return;
    }
    // Imported with its transaction, which attaches it: nothing to wait for.
    if (ImportedWithTransaction::attaches(sourceTransaction, manager))
        return;
    if (const auto* found = QB::dynamicCastExpecting<const ZVAbstractTransaction>(
            manager->objects().objectForKey(QStringView(sourceTransaction->ID())), typeid(*sourceTransaction));
        found && found->isBeingImported())
        return;
    // Gathered now and kept by value, so that the callback does not depend on the source still
    // being there.
    const QStringList siblingIDs = IDsOf(sourceTransaction->splits());
    QBWeakPointer<ZVAbstractTransactionSplit> self(this);
    manager->requestObjectWithID(sourceTransaction->ID(), [self, siblingIDs](QBDatabaseObject* found) {
        ZVAbstractTransactionSplit* imported = self.get();
        auto* transaction = dynamic_cast<ZVAbstractTransaction*>(found);
        // A transaction imported in the same pass attaches its splits itself.
        if (!imported || imported->transaction_ || (transaction && transaction->isBeingImported()))
            return;
        // The answer was no usable transaction, so the imported split would belong nowhere and is
        // deleted.
        if (!transaction || transaction->isDeleted()) {
            imported->deleteObject(true);
            return;
        }
        // The place is worked out from the order of the source's splits, compared by ID with those
        // already here, rather than taken from the stored index.
        const qsizetype at = QB::indexToInsertObject<ZVAbstractTransactionSplit*>(
            transaction->splits(), imported, siblingIDs,
            [](ZVAbstractTransactionSplit* const& item) { return item->ID(); });
        transaction->insertSplits({imported}, {at});
    });
}

// Marks, for as long as it lives, that a transaction is being imported and will attach its splits
// itself. Scopes form a chain through previous_, so they must end in the reverse order of their
// making, on the same thread.
ZVAbstractTransactionSplit::ImportedWithTransaction::ImportedWithTransaction(const ZVAbstractTransaction* source,
                                                                          const ZVAbstractTransaction* imported)
    : source_(source)
    , imported_(imported)
    , previous_(current())
{
    current() = this;
}

ZVAbstractTransactionSplit::ImportedWithTransaction::~ImportedWithTransaction()
{
    current() = previous_;
}

ZVAbstractTransactionSplit::ImportedWithTransaction*& ZVAbstractTransactionSplit::ImportedWithTransaction::current()
{
    static thread_local ImportedWithTransaction* scope = nullptr;
    return scope;
}

bool ZVAbstractTransactionSplit::ImportedWithTransaction::attaches(const ZVAbstractTransaction* source,
                                                                   const QBDatabaseManager* manager)
{
    // The imported transaction was registered under its source's ID as it was made, and
    // keeps it while it takes its values: the object a lookup of that ID would find.
    for (const ImportedWithTransaction* scope = current(); scope; scope = scope->previous_) {
        if (scope->source_ == source && scope->imported_->databaseManager() == manager
            && scope->imported_->isBeingImported() && scope->imported_->ID() == source->ID())
            return true;
    }
    return false;
}

// The counterpart may not have been copied or imported yet, so the link is made by request and is
// tested again when the answer comes. A counterpart that was deleted meanwhile leaves this split
// unlinked.
void ZVAbstractTransactionSplit::takeLinkedSplitFrom(const ZVAbstractTransactionSplit& source)
{
    if (!source.linkedSplit_)
        return;
    // A copy stores its side alone (the counterpart's copy stores its own); an
    // import links both sides, so a counterpart already in the document links back.
    const bool pair = isBeingImported();
    QBWeakPointer<ZVAbstractTransactionSplit> self(this);
    databaseManager()->requestObjectWithID(source.linkedSplit_->ID(), [self, pair](QBDatabaseObject* found) {
        ZVAbstractTransactionSplit* split = self.get();
        auto* counterpart = dynamic_cast<ZVAbstractTransactionSplit*>(found);
        if (!split || !counterpart || counterpart->isDeleted())
            return;
        if (pair) {
            split->setLinkedSplit(counterpart);
            // The import stores its own side as read; the counterpart links back itself.
            if (counterpart->linkedSplit_ != split)
                counterpart->setLinkedSplit(split);
            return;
        }
        // In loading state setLinkedSplit stores this side alone, without undo and without calling
        // the counterpart.
        LoadingScope loading(split);
        split->setLinkedSplit(counterpart);
    });
}

// Leaves the transaction first, then lets go of the references through their setters, so that the
// category and the invoice drop the split from their own lists. Going through setLinkedAccount
// rather than setLinkedSplit makes a newly created split take its counterpart along.
void ZVAbstractTransactionSplit::deleteOwnedObjects(bool recordTombstone)
{
    if (transaction_)
        transaction_->removeSplits({this});
    setCategory(nullptr);
    setLinkedAccount(nullptr);
    setInvoice(nullptr);
    deleteOwners(rawOwners(), recordTombstone);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

// The category and the invoice travel as IDs, to be looked up in the document that receives the
// split, while the owner rows travel as whole objects. These are the split's own rows and not
// owners(), which could answer the account's.
void ZVAbstractTransactionSplit::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(transaction_, QStringLiteral("transaction"));
    coder.encodeObject(QVariant(IDOf(category_)), QStringLiteral("category"));
    coder.encodeObject(QVariant(IDOf(invoice())), QStringLiteral("invoice"));
    if (const QStringList request = linkedSplitRequest(); !request.isEmpty())
        coder.encodeObject(QVariant(QVariantList(request.cbegin(), request.cend())), QStringLiteral("linkedSplit"));
    QVariantList owners;
    for (const ZVOwner* owner : rawOwners())
        owners.append(qbWrap(static_cast<const QBRuntimeObject*>(owner)));
    coder.encodeObject(QVariant(owners), QStringLiteral("owners"));
}

// Takes back what encodeWithCoder wrote. The transaction alone is adopted in the loading scope
// opened here. The completions are counted once, near the end, when the texts are in place. A
// category or invoice that this document lacks is left out.
void ZVAbstractTransactionSplit::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    {
        LoadingScope loading(this);
        if (auto* transaction = coder.decodeObjectOfClass<ZVAbstractTransaction>(QStringLiteral("transaction")))
            adoptLoadedTransaction(transaction);
    }
    QBDatabaseManager* manager = coder.databaseManager();
    const auto lookUp = [manager, &coder](const QString& key) -> QBDatabaseObject* {
        const QString ID = coder.decodeString(key);
        QBDatabaseObject* found = manager && !ID.isEmpty() ? manager->objectWithID(ID) : nullptr;
        return found && !found->isDeleted() ? found : nullptr;
    };
    // A pasted split is a new one: setters record the references with undo.
    setCategory(dynamic_cast<ZVCategory*>(lookUp(QStringLiteral("category"))));
    setInvoice(dynamic_cast<ZVSplitInvoice*>(lookUp(QStringLiteral("invoice"))));
    QStringList request;
    for (const QVariant& part : coder.decodeArray(QStringLiteral("linkedSplit")))
        request.append(part.toString());
    setLinkedSplitRequest(request);
    changeCompletions(true);
    // Rows whose person is not in this document deleted themselves.
    adoptOwners(coder.decodeArrayOfObjects<ZVOwner>(QStringLiteral("owners")));
}

// Owners ----------------------------------------------------------------------

const QBClass& ZVAbstractTransactionSplit::ownersClass()
{
    return ZVTransactionSplitOwner::staticClass();
}

// The split's own rows, or those of its account when the switch is on; the latter are not the
// split's to change or delete. Code that handles the split's own rows uses rawOwners() for that
// reason.
QList<ZVOwner*> ZVAbstractTransactionSplit::owners() const
{
    if (!usesAccountOwners())
        return rawOwners();
    const ZVAbstractAccount* account = transaction_ ? transaction_->account() : nullptr;
    return account ? account->owners() : QList<ZVOwner*>();
}

void ZVAbstractTransactionSplit::setOwners(const QList<ZVOwner*>& owners)
{
    setOwnersIn(ownRows(), owners, {});
}

void ZVAbstractTransactionSplit::insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes)
{
    insertOwnersIn(ownRows(), owners, indexes, {});
}

void ZVAbstractTransactionSplit::removeOwnersAtIndexes(const QList<qsizetype>& indexes)
{
    removeOwnersAtIndexesIn(ownRows(), indexes, {});
}

void ZVAbstractTransactionSplit::addOwners(const QList<ZVOwner*>& owners)
{
    insertOwners(owners, ownerList(this, ownRows()).appendIndexes(owners.size()));
}

// Without a rare block there are no own rows, so the return spares making one just to find nothing
// in it.
void ZVAbstractTransactionSplit::removeOwners(const QList<ZVOwner*>& owners)
{
    if (!rare_)
        return;
    const QList<qsizetype> indexes = ownerList(this, ownRows()).indexesOf(owners);
    if (!indexes.isEmpty())
        removeOwnersAtIndexes(indexes);
}

void ZVAbstractTransactionSplit::updateOwners()
{
    giveEqualShares(rawOwners());
}

// Starts with 1 or 0 for the switch, so that a split following its account differs from one with
// the same rows of its own.
QVariantList ZVAbstractTransactionSplit::ownersHash() const
{
    QVariantList hash{QVariant(int(usesAccountOwners()))};
    hash.append(hashOfOwners(rawOwners()));
    return hash;
}

// From another split both the switch and its own rows are taken; from any other owner parent, its
// owners become rows of this split and the switch is off. Copying from itself is refused up front,
// as the rows to copy would be deleted on the way.
void ZVAbstractTransactionSplit::copyOwnersFromObject(ZVOwnerParent* source)
{
    if (!source || source == this)
        return;
    const auto* split = dynamic_cast<const ZVAbstractTransactionSplit*>(source);
    // Set before the rows are replaced: turning the switch off fills in the account's owners, and
    // these are deleted again below to make room for the copies.
    setUsesAccountOwners(split ? split->usesAccountOwners() : false);
    const QList<ZVOwner*> from = split ? split->rawOwners() : source->owners();
    deleteOwners(rawOwners());
    setOwners(copiesOfOwners(from, ownersClass(), databaseManager()));
}

void ZVAbstractTransactionSplit::setID(const QString& ID)
{
    if (ID == this->ID())
        return;
    // The owner rows name their parent by ID, and loadOwners finds them by it, so they have to be
    // saved again once the ID changes.
    QBDatabaseObject::setID(ID);
    for (ZVOwner* owner : std::as_const(rawOwners()))
        owner->addModification();
}

// Attaches rows that already exist, as loading, copying and decoding do, without undo or a
// modification mark on them. Null rows, deleted rows and rows already held are skipped, so it may
// be called again with the same list.
void ZVAbstractTransactionSplit::adoptOwners(const QList<ZVOwner*>& owners)
{
    for (ZVOwner* owner : owners) {
        if (!owner || owner->isDeleted() || rawOwners().contains(owner))
            continue;
        QList<ZVOwner*>& rows = ownRows();
        LoadingScope loading(owner);
        owner->setParent(this);
        // The position is the count before appending, so the rows are numbered without gaps even
        // when some were skipped: three rows with the second one deleted get 0 and 1.
        owner->setIndex(rows.size());
        rows.append(owner);
    }
}

// Reads the rows that name this split as their parent, in their stored order, which adoptOwners
// then turns into their positions. A row whose object is already registered is not made a second
// time.
void ZVAbstractTransactionSplit::loadOwners()
{
    QBDatabaseManager* manager = databaseManager();
    QList<ZVOwner*> loaded;
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVOwner WHERE \"parent\" = :parent ORDER BY \"index\""),
               QStringLiteral("parent"), ID(), [&](QBDatabaseResultSet& row) {
                   auto* owner = manager->objectWithID<ZVOwner>(row.stringForColumn(QStringLiteral("ID")));
                   if (!owner)
                       owner = QBDatabaseObject::createFromRow<ZVTransactionSplitOwner>(manager, row);
                   if (owner)
                       loaded.append(owner);
               });
    adoptOwners(loaded);
}
