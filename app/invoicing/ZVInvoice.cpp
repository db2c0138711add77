/*
 * Keeps an invoice's fields, ordered items and payment splits, and derives its amounts, taxes,
 * progress and lateness from them. Setters store a value through setStoredValue and then update
 * what hangs on it: the company's and client's sets of invoices, or the cached totals. Those
 * totals are filled lazily by computeAmounts() and dropped by invalidateAmounts(), which passes
 * the news on to the company and the client. Items reach the list either through the editing
 * methods, which keep back pointers, positions and totals in step, or directly while loading,
 * copying and decoding, where the code sets these links itself. The invoice can also be turned
 * into a planned transaction whose splits point back to it, and a set of ledger reactions
 * refreshes invoices when currencies or rates change.
 */
#include "invoicing/ZVInvoice.h"

#include <QCollator>

#include <algorithm>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLedgerDependents.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVAbstractClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceType.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBOrderedChildren.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

QB_DEFINE_STORED_CLASS(ZVInvoice, QBDatabaseObject, [](QBStoredClassBuilder<ZVInvoice>& c) {
    c.table(QStringLiteral("ZVInvoice"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(70);
    c.field({QStringLiteral("company"), QBColumnEncoding::Reference}, &ZVInvoice::company, &ZVInvoice::setCompany)
        .synchronizedAs(QStringLiteral("Invoice.company"))
        .archivedAs(QStringLiteral("company"));
    // The column goes through the QVariant pair typeValue and setTypeValue, but the value is
    // actually stored under setType, so that setter has to be named here as well.
    c.field({QStringLiteral("type"), QBColumnEncoding::Constant}, &ZVInvoice::typeValue, &ZVInvoice::setTypeValue)
        .alsoSetBy(&ZVInvoice::setType)
        .synchronizedAs(QStringLiteral("Invoice.type"))
        .archivedAs(QStringLiteral("type"));
    c.field({QStringLiteral("number"), QBColumnEncoding::String}, &ZVInvoice::number, &ZVInvoice::setNumber)
        .synchronizedAs(QStringLiteral("Invoice.number"))
        .archivedAs(QStringLiteral("number"));
    c.field({QStringLiteral("date"), QBColumnEncoding::Date}, &ZVInvoice::date, &ZVInvoice::setDate)
        .synchronizedAs(QStringLiteral("Invoice.date"))
        .archivedAs(QStringLiteral("date"));
    c.field({QStringLiteral("dueDate"), QBColumnEncoding::Date}, &ZVInvoice::dueDate, &ZVInvoice::setDueDate)
        .synchronizedAs(QStringLiteral("Invoice.dueDate"))
        .archivedAs(QStringLiteral("dueDate"));
    c.field({QStringLiteral("title"), QBColumnEncoding::String}, &ZVInvoice::title, &ZVInvoice::setTitle)
        .synchronizedAs(QStringLiteral("Invoice.title"))
        .archivedAs(QStringLiteral("title"));
    c.field({QStringLiteral("comment"), QBColumnEncoding::String}, &ZVInvoice::comment, &ZVInvoice::setComment)
        .synchronizedAs(QStringLiteral("Invoice.comment"))
        .archivedAs(QStringLiteral("comment"));
    c.field({QStringLiteral("client"), QBColumnEncoding::Reference}, &ZVInvoice::client, &ZVInvoice::setClient)
        .synchronizedAs(QStringLiteral("Invoice.client"))
        .archivedAs(QStringLiteral("client"));
    c.field({QStringLiteral("currency"), QBColumnEncoding::Reference}, &ZVInvoice::currency, &ZVInvoice::setCurrency)
        .synchronizedAs(QStringLiteral("Invoice.currency"))
        .archivedAs(QStringLiteral("currency"));
    c.field({QStringLiteral("discount"), QBColumnEncoding::Decimal}, &ZVInvoice::discount, &ZVInvoice::setDiscount)
        .synchronizedAs(QStringLiteral("Invoice.discount"))
        .archivedAs(QStringLiteral("discount"));
    c.list(QStringLiteral("items"), &ZVInvoice::items);
    // Announced by an item whose title changes, so that lists searching item titles filter again.
    c.property(QStringLiteral("itemsData"), &ZVInvoice::items);
    c.set(QStringLiteral("splits"), &ZVInvoice::splits);
    // The six amounts come from the cached totals and list no dependencies here; the derived
    // properties further down name them as theirs, so a change of "amount" also concerns "taxes",
    // "remainingAmount" and "progress".
    c.property(QStringLiteral("amountWithoutTaxes"), &ZVInvoice::amountWithoutTaxes);
    c.property(QStringLiteral("amount"), &ZVInvoice::amount);
    c.property(QStringLiteral("paidAmountWithoutTaxes"), &ZVInvoice::paidAmountWithoutTaxes);
    c.property(QStringLiteral("paidAmount"), &ZVInvoice::paidAmount);
    c.property(QStringLiteral("plannedPaidAmountWithoutTaxes"), &ZVInvoice::plannedPaidAmountWithoutTaxes);
    c.property(QStringLiteral("plannedPaidAmount"), &ZVInvoice::plannedPaidAmount);
    c.property(QStringLiteral("fullTitle"), &ZVInvoice::fullTitle)
        .dependsOn({QStringLiteral("title"), QStringLiteral("number")});
    c.property(QStringLiteral("taxes"), &ZVInvoice::taxes)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("amountWithoutTaxes")});
    c.property(QStringLiteral("remainingAmountWithoutTaxes"), &ZVInvoice::remainingAmountWithoutTaxes)
        .dependsOn({QStringLiteral("amountWithoutTaxes"), QStringLiteral("paidAmountWithoutTaxes")});
    c.property(QStringLiteral("remainingAmount"), &ZVInvoice::remainingAmount)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("paidAmount")});
    c.property(QStringLiteral("progress"), &ZVInvoice::progress)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("paidAmount")});
    c.property(QStringLiteral("plannedProgress"), &ZVInvoice::plannedProgress)
        .dependsOn({QStringLiteral("amount"), QStringLiteral("plannedPaidAmount")});
    // Depends on "remainingAmount", itself a derived property, so a change of "paidAmount" reaches
    // "late" through two steps.
    c.property(QStringLiteral("late"), &ZVInvoice::isLate)
        .dependsOn({QStringLiteral("type"), QStringLiteral("remainingAmount"), QStringLiteral("dueDate")});
    c.creatable();
})

namespace {

// Wraps the given list by reference, so operations on the temporary change the invoice's own
// items_. The callback is what keeps each item's back pointer and stored index in line with the
// list; changing items_ without it means calling attachItems() or setting both by hand.
QBOrderedChildren<ZVInvoiceItem> itemsOf(ZVInvoice* invoice, QList<ZVInvoiceItem*>& list)
{
    return QBOrderedChildren<ZVInvoiceItem>(invoice, list, QStringLiteral("items"),
                                            [invoice](ZVInvoiceItem* item, bool attached, qint64 index) {
                                                item->setInvoice(attached ? invoice : nullptr);
                                                item->setIndex(index);
                                            });
}

// Two missing rates count as equal, which a plain comparison of NaN would not give; items without
// a tax rate can thus share one split.
bool sameRate(const QBDecimal& a, const QBDecimal& b)
{
    return (a.isNaN() && b.isNaN()) || (!a.isNaN() && !b.isNaN() && a.compare(b) == 0);
}

QBDecimal orZero(const QBDecimal& value)
{
    return value.isNaN() ? QBDecimal::zero() : value;
}

// Where a payment counts: 0 paid, 1 planned, -1 nowhere.
int bucketOf(const ZVTransactionStatus* status)
{
    if (status == ZVTransactionStatus::plannedStatus())
        return 1;
    if (status == ZVTransactionStatus::createdStatus() || status == ZVTransactionStatus::importedStatus()
        || status == ZVTransactionStatus::clearedStatus() || status == ZVTransactionStatus::lockedStatus())
        return 0;
    // A null status and any status not named above land here, and the payment is left out of both
    // sums.
    return -1;
}

} // namespace

ZVInvoice::ZVInvoice() = default;
ZVInvoice::~ZVInvoice() = default;

// Empty values are passed on purpose: outside loading the setters replace them with "0000001",
// today's date, the localised "NewInvoice" and the library's first currency. The company is the
// library's first, or none when there is no library or no company. The number is not drawn from
// the company's counter here; generateNumber() does that.
void ZVInvoice::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    setCompany(library && !ZVLibraryInvoicing::of(library).companies().isEmpty() ? ZVLibraryInvoicing::of(library).companies().first() : nullptr);
    setType(ZVInvoiceType::invoice());
    setNumber(QString());
    setDate(QDateTime());
    setTitle(QString());
    setCurrency(nullptr);
}

void ZVInvoice::setCompany(ZVCompany* company)
{
    // The previous company must be read before setStoredValue overwrites company_, or the invoice
    // could not be taken out of its set.
    ZVCompany* old = company_;
    if (!setStoredValue<&ZVInvoice::setCompany>(company_, company))
        return;
    if (old)
        old->removeInvoice(this);
    if (company_)
        company_->addInvoice(this);
}

QVariant ZVInvoice::typeValue() const
{
    // The cast to the base pointer matters: QVariant looks a pointer up by its exact type, and
    // setTypeValue reads a const QBConstant*.
    return QVariant::fromValue(static_cast<const QBConstant*>(type_));
}

void ZVInvoice::setTypeValue(const QVariant& type)
{
    // A constant of another class, or a variant without one, becomes null in the cast, and setType
    // then falls back to the invoice type.
    setType(dynamic_cast<const ZVInvoiceType*>(type.value<const QBConstant*>()));
}

void ZVInvoice::setType(const ZVInvoiceType* type)
{
    if (!type)
        type = ZVInvoiceType::invoice();
    if (!setStoredValue<&ZVInvoice::setType>(type_, type))
        return;
    // The invoice's own totals do not look at the type and stay valid. The company and the client
    // are told directly because their sums can depend on it: the company's totals skip estimates.
    if (company_)
        company_->invalidateAmounts();
    if (client_)
        client_->invalidateAmounts();
}

void ZVInvoice::setNumber(const QString& number)
{
    // While values are being loaded an empty number is kept as it was stored; the default applies
    // to edits and new invoices.
    const QString value = number.isEmpty() && !isLoadingValues() ? QStringLiteral("0000001") : number;
    setStoredValue<&ZVInvoice::setNumber>(number_, value);
}

void ZVInvoice::setDate(const QDateTime& date)
{
    // An invalid date means today, except during loading, where it is kept as read.
    const QDateTime value = !date.isValid() && !isLoadingValues() ? QB::today() : date;
    setStoredValue<&ZVInvoice::setDate>(date_, value);
}

void ZVInvoice::setDueDate(const QDateTime& date)
{
    // Unlike the date, an invalid due date has no default: it stands for "no due date", and
    // isLate() then answers false.
    setStoredValue<&ZVInvoice::setDueDate>(dueDate_, date);
}

void ZVInvoice::setTitle(const QString& title)
{
    const QString value = title.isEmpty() && !isLoadingValues() ? QBLocalizedString(QStringLiteral("NewInvoice")) : title;
    setStoredValue<&ZVInvoice::setTitle>(title_, value);
}

void ZVInvoice::setComment(const QString& comment)
{
    setStoredValue<&ZVInvoice::setComment>(comment_, comment);
}

void ZVInvoice::setClient(QBZVClient* client)
{
    // Same order as in setCompany: remember the old client, store the new one, then move the
    // invoice from one set to the other.
    QBZVClient* old = client_;
    if (!setStoredValue<&ZVInvoice::setClient>(client_, client))
        return;
    if (old)
        old->removeInvoice(this);
    if (client_)
        client_->addInvoice(this);
}

void ZVInvoice::setCurrency(ZVCurrency* currency)
{
    // During ordinary loading a null currency is kept. An import also falls back to the first
    // currency, which takeValuesFrom relies on when the source's currency has no counterpart here.
    // Without a library the currency stays null.
    if (!currency && (!isLoadingValues() || isBeingImported())) {
        if (const ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            currency = library->firstCurrency();
    }
    // Sums are computed in this currency and payments converted to it, so the cached totals are
    // void after a change.
    if (setStoredValue<&ZVInvoice::setCurrency>(currency_, currency))
        invalidateAmounts();
}

void ZVInvoice::setDiscount(const QBDecimal& discount)
{
    QBDecimal value = discount;
    // A discount is a fraction above 0 and up to 1: 0.1 takes a tenth off and 1 makes the invoice
    // free. Anything else, such as 0, -0.2 or 10, becomes NaN, which means "no discount"
    // throughout the code.
    if (value.isNaN() || value.sign() <= 0 || value.compare(QBDecimal::one()) > 0)
        value = QBDecimal::notANumber();
    if (setStoredValue<&ZVInvoice::setDiscount>(discount_, value))
        invalidateAmounts();
}

void ZVInvoice::insertItems(const QList<ZVInvoiceItem*>& items, const QList<qsizetype>& indexes)
{
    if (items.size() != indexes.size())
        return;
    QList<ZVInvoiceItem*> kept;
    QList<qsizetype> keptIndexes;
    // Nulls, items already in the list and repeats are dropped together with their index, so the
    // two lists stay parallel. For new items {A, A, null, B} at {0, 1, 2, 3}, A and B are kept at
    // {0, 3}; the remaining indexes are not renumbered.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i] && !items_.contains(items[i]) && !kept.contains(items[i])) {
            kept.append(items[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    if (kept.isEmpty())
        return;
    // The callback is the inverse operation, given the positions actually used. It goes through
    // removeItemsAtIndexes, so reverting invalidates the totals too.
    itemsOf(this, items_).insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeItemsAtIndexes(placed); });
    invalidateAmounts();
}

void ZVInvoice::removeItemsAtIndexes(const QList<qsizetype>& indexes)
{
    // Mirror of insertItems: the inverse gets the removed items and their former positions and
    // puts them back.
    itemsOf(this, items_).removeAt(indexes, [this](const QList<ZVInvoiceItem*>& removed, const QList<qsizetype>& at) {
        insertItems(removed, at);
    });
    invalidateAmounts();
}

void ZVInvoice::addItems(const QList<ZVInvoiceItem*>& items)
{
    insertItems(items, itemsOf(this, items_).appendIndexes(items.size()));
}

void ZVInvoice::removeItems(const QList<ZVInvoiceItem*>& items)
{
    // Items that are not in the list yield no index; if none is found, nothing is removed and the
    // totals stay cached.
    const QList<qsizetype> indexes = itemsOf(this, items_).indexesOf(items);
    if (!indexes.isEmpty())
        removeItemsAtIndexes(indexes);
}

void ZVInvoice::setItems(const QList<ZVInvoiceItem*>& items)
{
    // Nulls and repeats are filtered out first, keeping the first occurrence, since an item can
    // hold just one index. The inverse passes the old list back through this method.
    QList<ZVInvoiceItem*> kept;
    for (ZVInvoiceItem* item : items) {
        if (item && !kept.contains(item))
            kept.append(item);
    }
    if (itemsOf(this, items_).set(kept, [this](const QList<ZVInvoiceItem*>& old) { setItems(old); }))
        invalidateAmounts();
}

void ZVInvoice::sortItemsAlphabetically()
{
    QCollator collator;
    // Numeric mode compares runs of digits by value, so "Item 2" comes before "Item 10". The
    // stable sort leaves items with equal titles in their present order.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<ZVInvoiceItem*> sorted = items_;
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const ZVInvoiceItem* a, const ZVInvoiceItem* b) {
        return collator.compare(a->title(), b->title()) < 0;
    });
    // Going through setItems renumbers the items and gives the sort the same inverse step as any
    // other change of the list.
    setItems(sorted);
}

void ZVInvoice::insertItemKeepingOrder(ZVInvoiceItem* item, const QStringList& referenceIDs)
{
    if (!item)
        return;
    // The position is worked out from the order of IDs in referenceIDs and the items already
    // present, not from the end of the list.
    const qsizetype at = QB::indexToInsertObject<ZVInvoiceItem*>(items_, item, referenceIDs,
                                                                 [](ZVInvoiceItem* const& each) { return each->ID(); });
    insertItems({item}, {at});
}

void ZVInvoice::addSplit(ZVAbstractTransactionSplit* split)
{
    // splits_ is a set kept in memory beside the stored fields, so the change is announced by hand
    // here instead of through setStoredValue. The early return avoids announcing and invalidating
    // when nothing changed.
    if (!split || splits_.contains(split))
        return;
    splits_.insert(split);
    didChangeValueForKey(u"splits");
    invalidateAmounts();
}

void ZVInvoice::removeSplit(ZVAbstractTransactionSplit* split)
{
    if (!splits_.remove(split))
        return;
    didChangeValueForKey(u"splits");
    invalidateAmounts();
}

const ZVInvoicingTotals::Values& ZVInvoice::totals() const
{
    // Totals are computed on first use after an invalidation, so a run of edits costs a single
    // computation when an amount is next read.
    if (!totals_.isComputed())
        computeAmounts();
    return totals_.values();
}

void ZVInvoice::computeAmounts() const
{
    using T = ZVInvoicingTotals;
    const QBCurrencyProtocol* currency = currency_;
    // Works in three steps: add up the items, apply the discount to the sums, then add the
    // payments. Items of 100 without and 120 with taxes and a discount of 0.1 give 90 and 108; a
    // cleared split of 54 then makes the paid amount 54, leaving 54 and a progress of one half.
    T::Values sums{};
    for (const ZVInvoiceItem* item : std::as_const(items_)) {
        // An item without amount counts as zero; a total that is not a number passes through.
        if (item->isFree() || item->amount().isNaN())
            continue;
        sums[T::AmountWithoutTaxes] = sums[T::AmountWithoutTaxes].decimalNumberByAdding(item->totalWithoutTaxes(), currency);
        sums[T::Amount] = sums[T::Amount].decimalNumberByAdding(item->total(), currency);
    }
    // The discount is applied before the payments are added, because payments are real sums that
    // must not be reduced. Multiplying the sum once, not item by item, rounds once.
    if (!discount_.isNaN()) {
        const QBDecimal factor = QBDecimal::one() - discount_;
        sums[T::AmountWithoutTaxes] = sums[T::AmountWithoutTaxes].decimalNumberByMultiplyingBy(factor, currency);
        sums[T::Amount] = sums[T::Amount].decimalNumberByMultiplyingBy(factor, currency);
    }
    for (const ZVAbstractTransactionSplit* split : std::as_const(splits_)) {
        // Splits whose transaction is missing or is not a ZVTransaction do not count as payments.
        const auto* transaction = dynamic_cast<const ZVTransaction*>(split->transaction());
        if (!transaction)
            continue;
        const int bucket = bucketOf(transaction->status());
        if (bucket < 0)
            continue;
        const QBDecimal amount = orZero(split->amount());
        // A split without its own amount before taxes counts with its full amount, as if it
        // carried no tax.
        const QBDecimal withoutTaxes = split->amountWithoutTaxes().isNaN() ? amount : split->amountWithoutTaxes();
        const ZVCurrency* accountCurrency = transaction->account() ? transaction->account()->currency() : nullptr;
        // Relies on the order of the kinds: each amount with taxes directly follows its
        // counterpart without taxes, so first + 1 is the matching one. Reordering the enum would
        // put payments in the wrong sums.
        const int first = bucket == 0 ? T::PaidAmountWithoutTaxes : T::PlannedPaidAmountWithoutTaxes;
        // Split amounts are in the currency of the transaction's account and are converted to the
        // invoice's before being added.
        sums[first] = sums[first].decimalNumberByAdding(T::converted(withoutTaxes, accountCurrency, currency), currency);
        sums[first + 1] = sums[first + 1].decimalNumberByAdding(T::converted(amount, accountCurrency, currency), currency);
    }
    totals_.store(sums);
}

void ZVInvoice::invalidateAmounts()
{
    // The news travels up only when clear() returns true; otherwise the company and the client are
    // left alone, which keeps repeated invalidations cheap.
    if (!totals_.clear(this))
        return;
    if (company_)
        company_->invalidateAmounts();
    if (client_)
        client_->invalidateAmounts();
}

QBDecimal ZVInvoice::taxes() const
{
    // Taken from the two totals, so the discount is already included: 108 minus 90 gives 18.
    return amount().decimalNumberBySubtracting(amountWithoutTaxes(), currency_);
}

QBDecimal ZVInvoice::remainingAmountWithoutTaxes() const
{
    return amountWithoutTaxes().decimalNumberBySubtracting(paidAmountWithoutTaxes(), currency_);
}

QBDecimal ZVInvoice::remainingAmount() const
{
    return amount().decimalNumberBySubtracting(paidAmount(), currency_);
}

double ZVInvoice::progress() const
{
    return ZVInvoicingTotals::ratio(paidAmount(), amount());
}

double ZVInvoice::plannedProgress() const
{
    return ZVInvoicingTotals::ratio(plannedPaidAmount(), amount());
}

QString ZVInvoice::fullTitle() const
{
    if (number_.isEmpty() || title_.isEmpty())
        return QString();
    // The two-argument form of arg() replaces both places in one pass, so a "%2" inside the number
    // is not mistaken for a place marker. Number 0000012 and title Website give "0000012
    // (Website)".
    return QStringLiteral("%1 (%2)").arg(number_, title_);
}

// Only the invoice type can be late, so an estimate is not, whatever its due date. The remaining
// amount deducts paid amounts but not planned ones: a planned payment does not stop an invoice
// from being late. The answer is taken against the clock at each call and is not cached.
bool ZVInvoice::isLate() const
{
    if (type_ != ZVInvoiceType::invoice() || !dueDate_.isValid())
        return false;
    const QBDecimal remaining = remainingAmount();
    return !remaining.isNaN() && remaining.sign() > 0 && dueDate_ < QBClock::now();
}

QList<ZVInvoiceTaxLine> ZVInvoice::taxesDetails() const
{
    QList<ZVInvoiceTaxLine> lines;
    for (const ZVInvoiceItem* item : items_) {
        if (item->taxesRate().isNaN())
            continue;
        // Lines are grouped by name and rate. QString's == treats a null and an empty name as
        // equal, so the isNull() test is what keeps them on separate lines.
        auto line = std::find_if(lines.begin(), lines.end(), [item](const ZVInvoiceTaxLine& each) {
            return each.name.isNull() == item->taxesName().isNull() && each.name == item->taxesName()
                   && each.rate.compare(item->taxesRate()) == 0;
        });
        if (line == lines.end()) {
            lines.append({item->taxesName(), item->taxesRate(), QBDecimal::zero()});
            // Appending can move the list's storage, so the iterator from the search has to be
            // fetched again.
            line = lines.end() - 1;
        }
        // The discount is applied to each item's taxes: 20 and 10 under the same name and rate,
        // with a discount of 0.1, give 18 + 9 = 27. Since each step may round, the lines can add
        // up to slightly more or less than taxes().
        QBDecimal taxes = orZero(item->taxes());
        if (!discount_.isNaN())
            taxes = taxes.decimalNumberByMultiplyingBy(QBDecimal::one() - discount_, currency_);
        line->amount = line->amount.decimalNumberByAdding(taxes, currency_);
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Orders by name, then by rate for equal names. Items without a rate were skipped above, so
    // NaN does not reach the comparison.
    std::stable_sort(lines.begin(), lines.end(), [&collator](const ZVInvoiceTaxLine& a, const ZVInvoiceTaxLine& b) {
        const int byName = collator.compare(a.name, b.name);
        return byName != 0 ? byName < 0 : a.rate.compare(b.rate) < 0;
    });
    return lines;
}

void ZVInvoice::generateNumber()
{
    // Each call advances the company's counter, so calling twice uses up two numbers. Without a
    // company the null text makes setNumber fall back to "0000001".
    setNumber(company_ ? company_->generateInvoiceNumber() : QString());
}

// Builds a planned transaction dated like the invoice, with one split for each combination of
// category, tax rate and tax category. Amounts are gathered in parts first, in the account's
// currency, and written to the splits at the end. Returns null without an account or when the
// transaction cannot be created.
ZVTransaction* ZVInvoice::createTransactionInAccount(ZVAccount* account)
{
    if (!account)
        return nullptr;
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(databaseManager());
    if (!transaction)
        return nullptr;
    // As planned, its splits count in the planned paid amounts; they move to the paid ones once
    // the status is, for example, cleared.
    transaction->setStatus(ZVTransactionStatus::plannedStatus());
    transaction->setDate(date_);
    transaction->setName(QStringLiteral("%1 %2").arg(type_ ? type_->description() : QString(), number_));

    // Both amounts of each split come from the items' totals, so that the
    // transaction pays exactly the invoice (a split's amount computed from its
    // amount without taxes would round differently).
    struct Part {
        ZVAbstractTransactionSplit* split;
        QBDecimal withoutTaxes;
        QBDecimal withTaxes;
    };
    QList<Part> parts;
    const ZVCurrency* accountCurrency = account->currency();
    for (const ZVInvoiceItem* item : std::as_const(items_)) {
        const QBDecimal withoutTaxes = item->totalWithoutTaxes();
        // Free items and those with a zero or unknown total before taxes add nothing to pay, so no
        // split is made for them.
        if (item->isFree() || withoutTaxes.isNaN() || withoutTaxes.isZero())
            continue;
        auto part = std::find_if(parts.begin(), parts.end(), [item](const Part& each) {
            return each.split->category() == item->category() && sameRate(each.split->rawTaxesRate(), item->taxesRate())
                   && each.split->taxesCategory() == item->taxesCategory();
        });
        if (part == parts.end()) {
            ZVAbstractTransactionSplit* split = transaction->addSplit();
            split->setCategory(item->category());
            split->setRawTaxesRate(item->taxesRate());
            split->setTaxesCategory(item->taxesCategory());
            // Links the split back to the invoice, which is how the payment is recognised as its
            // own.
            split->setInvoice(this);
            parts.append({split, QBDecimal::zero(), QBDecimal::zero()});
            part = parts.end() - 1;
        }
        // Conversion takes place before the addition, so the running sums of a part are in the
        // account's currency throughout.
        const auto inAccount = [&](const QBDecimal& value) {
            return ZVInvoicingTotals::converted(value, currency_, accountCurrency);
        };
        part->withoutTaxes = part->withoutTaxes.decimalNumberByAdding(inAccount(withoutTaxes), accountCurrency);
        part->withTaxes = part->withTaxes.decimalNumberByAdding(inAccount(orZero(item->total())), accountCurrency);
    }
    if (!discount_.isNaN() && !parts.isEmpty()) {
        // Each split is discounted; the rounding remainder of the discounted
        // sum goes to the last one.
        const QBDecimal factor = QBDecimal::one() - discount_;
        // The undiscounted and the discounted parts are summed side by side so that their
        // difference can be settled after the loop.
        QBDecimal sumWithout, sumWith, discountedWithout, discountedWith;
        for (Part& part : parts) {
            sumWithout = sumWithout + part.withoutTaxes;
            sumWith = sumWith + part.withTaxes;
            part.withoutTaxes = part.withoutTaxes.decimalNumberByMultiplyingBy(factor, accountCurrency);
            part.withTaxes = part.withTaxes.decimalNumberByMultiplyingBy(factor, accountCurrency);
            discountedWithout = discountedWithout + part.withoutTaxes;
            discountedWith = discountedWith + part.withTaxes;
        }
        Part& last = parts.last();
        // With two decimals, three parts of 0.33 and a factor of 0.9 become 0.30 each, 0.90 in
        // all, while 0.99 times 0.9 is 0.89. The remainder of -0.01 goes to the last part, which
        // becomes 0.29, and the splits then add up to 0.89.
        last.withoutTaxes = last.withoutTaxes + (sumWithout.decimalNumberByMultiplyingBy(factor, accountCurrency) - discountedWithout);
        last.withTaxes = last.withTaxes + (sumWith.decimalNumberByMultiplyingBy(factor, accountCurrency) - discountedWith);
    }
    for (const Part& part : std::as_const(parts)) {
        part.split->setRawAmountWithoutTaxes(part.withoutTaxes);
        part.split->setRawAmount(part.withTaxes);
    }
    // Reached even when no item qualified; the transaction is then added without any split made
    // here.
    account->addTransactions({transaction});
    return transaction;
}

QString ZVInvoice::synchronizationDescription() const
{
    return ZVModelSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Invoice")), {fullTitle()});
}

void ZVInvoice::deleteOwnedObjects(bool recordTombstone)
{
    // Unless the invoice is already marked as deleted, it first leaves the library's list.
    // Clearing the company and the client afterwards takes it out of their sets, so neither keeps
    // a pointer to it.
    if (!isDeleted()) {
        if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
            ZVLibraryInvoicing::of(library).removeInvoices({this});
    }
    setCompany(nullptr);
    setClient(nullptr);
    // A copy is walked because deleting a child may change items_ during the loop; the same goes
    // for the splits below.
    const QList<ZVInvoiceItem*> items = items_;
    for (ZVInvoiceItem* item : items)
        deleteChild(item, QStringLiteral("invoice"));
    const QSet<ZVAbstractTransactionSplit*> splits = splits_;
    // Items belong to the invoice and are deleted with it, whereas splits belong to their
    // transactions and merely lose the link.
    for (ZVAbstractTransactionSplit* split : splits)
        split->setInvoice(nullptr);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void ZVInvoice::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    loadItems();
}

void ZVInvoice::loadItems()
{
    QBDatabaseManager* manager = databaseManager();
    ZVModelSupport::forEachRow(manager, QStringLiteral("SELECT * FROM ZVInvoiceItem WHERE \"invoice\" = :invoice ORDER BY \"index\""),
                               QStringLiteral("invoice"), ID(), [&](QBDatabaseResultSet& row) {
                                   // A row whose object is already registered under its ID is
                                   // skipped, so no second object is made for it.
                                   if (manager->objectWithID(row.stringForColumn(QStringLiteral("ID"))))
                                       return;
                                   if (auto* item = QBDatabaseObject::createFromRow<ZVInvoiceItem>(manager, row)) {
                                       item->setInvoice(this);
                                       // Appended directly, since the rows arrive ordered by
                                       // "index" and loading is not an edit that should go through
                                       // insertItems.
                                       items_.append(item);
                                   }
                               });
}

void ZVInvoice::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* invoice = dynamic_cast<const ZVInvoice*>(&source);
    if (!invoice)
        return;
    QBDatabaseManager* manager = databaseManager();
    for (ZVInvoiceItem* item : invoice->items_) {
        // An item that already exists here under the same ID is reused; otherwise it is imported
        // or copied, depending on what the invoice itself is going through.
        QBDatabaseObject* counterpart = manager->objectWithID(item->ID());
        if (!counterpart)
            counterpart = isBeingImported() ? item->importInDatabaseManager(manager) : item->copyInDatabaseManager(manager);
        auto* made = dynamic_cast<ZVInvoiceItem*>(counterpart);
        if (made && !items_.contains(made)) {
            made->setInvoice(this);
            items_.append(made);
        }
    }
    // A plain copy ends here. An import also needs its items renumbered, its currency resolved and
    // a place in the library's list.
    if (!isBeingImported())
        return;
    attachItems();
    // The source's currency object belongs to the source, so it is looked up by ID in this
    // manager. If it is not found, the null makes setCurrency take the first currency.
    setCurrency(invoice->currency_ ? manager->objectWithID<ZVCurrency>(invoice->currency_->ID()) : nullptr);
    if (ZVLibrary* library = ZVLibrary::libraryOf(manager))
        ZVLibraryInvoicing::of(library).addInvoices({this});
}

// Restores what the list callback would have set, for items appended directly to items_: the back
// pointer, and an index equal to the position, so three items get 0, 1 and 2.
void ZVInvoice::attachItems()
{
    for (qsizetype i = 0; i < items_.size(); ++i) {
        items_[i]->setInvoice(this);
        items_[i]->setIndex(i);
    }
}

QBSynchronizationChangeList ZVInvoice::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    const auto* invoice = dynamic_cast<const ZVInvoice*>(other);
    if (!invoice)
        return changes;
    // The base comparison covers the fields; the order of the items is compared separately, over
    // stored objects. When such a change is applied, the lambda runs on the target invoice and
    // reorders its current items by the IDs, through setItems so that indexes follow.
    ZVModelSupport::addChange(
        changes, QBSynchronizationChange::compareOrderBetweenArray(
                     ZVModelSupport::storedObjects(items_), this, ZVModelSupport::storedObjects(invoice->items_), other,
                     QStringLiteral("Invoice.items"), [](QBDatabaseObject* target, const QStringList& IDs) {
                         auto* reordered = dynamic_cast<ZVInvoice*>(target);
                         if (!reordered)
                             return;
                         reordered->setItems(QB::reorderedArrayWithIDs<ZVInvoiceItem*>(
                             reordered->items(), IDs, [](ZVInvoiceItem* const& item) { return item->ID(); }));
                     }));
    return changes;
}

void ZVInvoice::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    // Items are a list and not one of the archived fields, so they are written here; initWithCoder
    // must read them under the same key.
    coder.encodeObject(QVariant(qbWrapList(items_)), QStringLiteral("items"));
}

void ZVInvoice::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    for (ZVInvoiceItem* item : coder.decodeArrayOfObjects<ZVInvoiceItem>(QStringLiteral("items"))) {
        // Repeats in the archive are ignored, which keeps the rule that an item appears once.
        // attachItems() then gives the decoded items their invoice and positions.
        if (!items_.contains(item))
            items_.append(item);
    }
    attachItems();
}

namespace {

// Invoices' amounts are converted with the rates and the accounts' currencies;
// a deleted currency's companies, clients and invoices take the library's first.
const bool ledgerReactionsAdded = [] {
    // The lambda runs while the program's static objects are initialised, which registers the
    // reactions without an explicit call.
    ZVLedgerDependents::Reactions reactions;
    reactions.rank = 40;
    reactions.currencyWillBeDeleted = [](ZVLibrary& library, const ZVCurrency& deleted) {
        ZVCurrency::fallBackToFirstCurrency(ZVLibraryInvoicing::of(library).companies(), &deleted);
        ZVCurrency::fallBackToFirstCurrency(ZVLibraryInvoicing::of(library).flatClients(), &deleted);
        ZVCurrency::fallBackToFirstCurrency(ZVLibraryInvoicing::of(library).invoices(), &deleted);
    };
    const auto invalidateAmounts = [](ZVLibrary& library) {
        // Clearing the invoices is enough: each one passes the invalidation on to its company and
        // client.
        for (ZVInvoice* invoice : ZVLibraryInvoicing::of(library).invoices())
            invoice->invalidateAmounts();
    };
    reactions.changeRatesDidChange = invalidateAmounts;
    // The account is ignored and every invoice of the library is invalidated, which avoids
    // searching for those paid from it.
    reactions.accountCurrencyDidChange = [invalidateAmounts](ZVLibrary& library, ZVAbstractAccount&) {
        invalidateAmounts(library);
    };
    ZVLedgerDependents::add(std::move(reactions));
    return true;
}();

} // namespace
