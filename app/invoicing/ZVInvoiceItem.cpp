/*
 * Keeps one invoice line's values and derives its totals from unit amount, quantity and tax rate.
 * Setters that can alter money clear the cached amounts of the owning invoice, while title and
 * details announce a change of its "itemsData". The link to the invoice is a plain pointer that
 * the invoice's list operations maintain, so moves, imports and deletions go through the invoice.
 * Two shared collections must stay in step with the item: the manager's counted title completions
 * and the category's set of invoice items.
 */
#include "invoicing/ZVInvoiceItem.h"

#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLedgerDependents.h"
#include "foundation/QBCountedSet.h"
#include "foundation/QBPercentageFormatter.h"
#include "invoicing/ZVInvoice.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBStoredClassBuilder.h"

using I = ZVInvoiceItem;

QB_DEFINE_STORED_CLASS(ZVInvoiceItem, QBDatabaseObject, [](QBStoredClassBuilder<ZVInvoiceItem>& c) {
    c.table(QStringLiteral("ZVInvoiceItem"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.synchronizationPriority(71);
    // Set by the invoice's list operations; copies and imports find it by ID.
    c.field({QStringLiteral("invoice"), QBColumnEncoding::Reference}, &I::invoice, &I::setInvoice)
        .byClass(QBStoredAspect::Copy | QBStoredAspect::Compare | QBStoredAspect::Encode | QBStoredAspect::Decode);
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &I::index, &I::setIndex)
        .archivedAs(QStringLiteral("index"));
    c.field({QStringLiteral("title"), QBColumnEncoding::String}, &I::title, &I::setTitle)
        .synchronizedAs(QStringLiteral("InvoiceItem.title"))
        .archivedAs(QStringLiteral("title"));
    c.field({QStringLiteral("details"), QBColumnEncoding::String}, &I::details, &I::setDetails)
        .synchronizedAs(QStringLiteral("InvoiceItem.details"))
        .archivedAs(QStringLiteral("details"));
    c.field({QStringLiteral("amount"), QBColumnEncoding::Decimal}, &I::amount, &I::setAmount)
        .synchronizedAs(QStringLiteral("InvoiceItem.amount"))
        .archivedAs(QStringLiteral("amount"));
    c.field({QStringLiteral("amountIncludesTaxes"), QBColumnEncoding::Bool}, &I::amountIncludesTaxes,
            &I::setAmountIncludesTaxes)
        .synchronizedAs(QStringLiteral("InvoiceItem.amountIncludesTaxes"))
        .archivedAs(QStringLiteral("amountIncludesTaxes"));
    c.field({QStringLiteral("quantity"), QBColumnEncoding::Decimal}, &I::quantity, &I::setQuantity)
        .synchronizedAs(QStringLiteral("InvoiceItem.quantity"))
        .archivedAs(QStringLiteral("quantity"));
    c.field({QStringLiteral("taxesName"), QBColumnEncoding::String}, &I::taxesName, &I::setTaxesName)
        .synchronizedAs(QStringLiteral("InvoiceItem.taxesName"))
        .archivedAs(QStringLiteral("taxesName"));
    c.field({QStringLiteral("taxesRate"), QBColumnEncoding::Decimal}, &I::taxesRate, &I::setTaxesRate)
        .synchronizedAs(QStringLiteral("InvoiceItem.taxesRate"))
        .archivedAs(QStringLiteral("taxesRate"));
    c.field({QStringLiteral("taxesCategory"), QBColumnEncoding::String}, &I::taxesCategory, &I::setTaxesCategory)
        .synchronizedAs(QStringLiteral("InvoiceItem.taxesCategory"))
        .archivedAs(QStringLiteral("taxesCategory"));
    c.field({QStringLiteral("free"), QBColumnEncoding::Bool}, &I::isFree, &I::setFree)
        .synchronizedAs(QStringLiteral("InvoiceItem.free"))
        .archivedAs(QStringLiteral("free"));
    c.field({QStringLiteral("category"), QBColumnEncoding::Reference}, &I::category, &I::setCategory)
        .synchronizedAs(QStringLiteral("InvoiceItem.category"))
        .archivedAs(QStringLiteral("category"));
    // The free flag is absent because the item's own totals don't read it.
    const QStringList amountKeys{QStringLiteral("amount"), QStringLiteral("amountIncludesTaxes"),
                                 QStringLiteral("quantity"), QStringLiteral("taxesRate")};
    c.property(QStringLiteral("totalWithoutTaxes"), &I::totalWithoutTaxes).dependsOn(amountKeys);
    c.property(QStringLiteral("total"), &I::total).dependsOn(amountKeys);
    c.property(QStringLiteral("taxes"), &I::taxes).dependsOn(amountKeys);
    c.property(QStringLiteral("taxesTitle"), &I::taxesTitle)
        .dependsOn({QStringLiteral("taxesName"), QStringLiteral("taxesRate")});
    c.creatable();
})

ZVInvoiceItem::ZVInvoiceItem() = default;
ZVInvoiceItem::~ZVInvoiceItem() = default;

void ZVInvoiceItem::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // Outside loading, the empty title turns into the localised default, so a new item starts with
    // a visible name.
    setTitle(QString());
}

// Changes just this end of the link; the invoice's list is left alone, so calling it by itself
// would leave the two disagreeing.
void ZVInvoiceItem::setInvoice(ZVInvoice* invoice)
{
    if (invoice_ == invoice)
        return;
    invoice_ = invoice;
    didChangeValueForKey(u"invoice");
    // Values being loaded must not mark the item as modified.
    if (!isLoadingValues())
        addModification();
}

void ZVInvoiceItem::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    if (!isLoadingValues())
        addModification();
}

void ZVInvoiceItem::addTitleCompletion()
{
    QBDatabaseManager* manager = databaseManager();
    // An empty title is never counted, here or in the removal below, so additions and removals
    // stay balanced.
    QBCountedSet* titles = manager && !title_.isEmpty() ? manager->completionsSet(TitleCompletionsKey) : nullptr;
    if (titles)
        titles->addObject(title_, this);
}

void ZVInvoiceItem::removeTitleCompletion()
{
    QBDatabaseManager* manager = databaseManager();
    QBCountedSet* titles = manager && !title_.isEmpty() ? manager->completionsSet(TitleCompletionsKey) : nullptr;
    if (titles)
        titles->removeObject(title_, this);
}

// The titles and details are part of what observers of the invoice's "itemsData" see; a detached
// item has nobody to tell.
void ZVInvoiceItem::announceItemsData()
{
    if (invoice_)
        invoice_->didChangeValueForKey(u"itemsData");
}

void ZVInvoiceItem::setTitle(const QString& title)
{
    const bool loading = isLoadingValues();
    // While loading, an empty title is kept as it is, so reading an item doesn't change its data.
    const QString value = title.isEmpty() && !loading ? QBLocalizedString(QStringLiteral("NewInvoiceItem")) : title;
    if (value == title_)
        return;
    // Read, copied, imported and decoded titles enter the completions only from a row.
    if (!loading && !isDeleted())
        removeTitleCompletion();
    // The removal above reads the old title from the field and the addition below the new one, so
    // the assignment has to stay between them.
    setStoredValue<&I::setTitle>(title_, value);
    if (!loading && !isDeleted())
        addTitleCompletion();
    announceItemsData();
}

void ZVInvoiceItem::setDetails(const QString& details)
{
    if (setStoredValue<&I::setDetails>(details_, details))
        announceItemsData();
}

// Called by the setters after a real change, so setting an equal value keeps the invoice's cache.
void ZVInvoiceItem::amountsDidChange()
{
    if (invoice_)
        invoice_->invalidateAmounts();
}

void ZVInvoiceItem::setAmount(const QBDecimal& amount)
{
    if (setStoredValue<&I::setAmount>(amount_, amount))
        amountsDidChange();
}

void ZVInvoiceItem::setAmountIncludesTaxes(bool includes)
{
    if (setStoredValue<&I::setAmountIncludesTaxes>(amountIncludesTaxes_, includes))
        amountsDidChange();
}

void ZVInvoiceItem::setQuantity(const QBDecimal& quantity)
{
    if (setStoredValue<&I::setQuantity>(quantity_, quantity))
        amountsDidChange();
}

void ZVInvoiceItem::setTaxesName(const QString& name)
{
    // The name enters none of the item's totals, so the invoice's cached amounts stay valid.
    setStoredValue<&I::setTaxesName>(taxesName_, name);
}

void ZVInvoiceItem::setTaxesRate(const QBDecimal& rate)
{
    if (setStoredValue<&I::setTaxesRate>(taxesRate_, rate))
        amountsDidChange();
}

void ZVInvoiceItem::setTaxesCategory(const QString& text)
{
    setStoredValue<&I::setTaxesCategory>(taxesCategory_, text);
}

void ZVInvoiceItem::setFree(bool free)
{
    // The item's own totals are the same either way, but the invoice's cached amounts are still
    // dropped.
    if (setStoredValue<&I::setFree>(free_, free))
        amountsDidChange();
}

void ZVInvoiceItem::setCategory(ZVCategory* category)
{
    // Remembered before the field is overwritten, as the item must leave the old category's set as
    // well as join the new one's. An unchanged category returns early and touches neither set.
    ZVCategory* old = category_;
    if (!setStoredValue<&I::setCategory>(category_, category))
        return;
    if (old)
        old->invoiceItems().remove(this);
    if (category)
        category->invoiceItems().insert(this);
}

namespace {

// A detached item has no currency, and its totals then stay unrounded.
const QBCurrencyProtocol* currencyOf(const ZVInvoice* invoice)
{
    return invoice ? invoice->currency() : nullptr;
}

// Amount times quantity rounded, or the amount itself without quantity.
QBDecimal extended(const QBDecimal& amount, const QBDecimal& quantity, const QBCurrencyProtocol* currency)
{
    // Without a quantity the amount comes back untouched, not even rounded to the currency.
    if (quantity.isNaN())
        return amount;
    return amount.decimalNumberByMultiplyingBy(std::optional<QBDecimal>(quantity), currency);
}

} // namespace

QBDecimal ZVInvoiceItem::totalWithoutTaxes() const
{
    if (amount_.isNaN())
        return QBDecimal::notANumber();
    const QBCurrencyProtocol* currency = currencyOf(invoice_);
    if (!amountIncludesTaxes_)
        return extended(amount_, quantity_, currency);
    const QBDecimal withTaxes = extended(amount_, quantity_, currency);
    if (taxesRate_.isNaN())
        return withTaxes;
    // The rate is a fraction, 0.2 for 20 %. With a currency and a quantity this is the second
    // rounding, after the one of the product, so changing the order of the steps can change the
    // last digit.
    return withTaxes.decimalNumberByDividingBy(std::optional<QBDecimal>(QBDecimal::one() + taxesRate_), currency);
}

// The mirror of the method above: tax is multiplied in only when the amount lacks it. Amount 12,
// quantity 3 and rate 0.2 give 36 * 1.2 = 43.2, or 36 when the amount already includes taxes.
QBDecimal ZVInvoiceItem::total() const
{
    if (amount_.isNaN())
        return QBDecimal::notANumber();
    const QBCurrencyProtocol* currency = currencyOf(invoice_);
    if (amountIncludesTaxes_)
        return extended(amount_, quantity_, currency);
    const QBDecimal withoutTaxes = extended(amount_, quantity_, currency);
    if (taxesRate_.isNaN())
        return withoutTaxes;
    return withoutTaxes.decimalNumberByMultiplyingBy(std::optional<QBDecimal>(QBDecimal::one() + taxesRate_), currency);
}

QBDecimal ZVInvoiceItem::taxes() const
{
    // Taken as a difference of the two rounded totals instead of from the rate, so that net and
    // taxes add up to the total: 43.2 - 36 = 7.2.
    return total() - totalWithoutTaxes();
}

QString ZVInvoiceItem::taxesTitle() const
{
    if (taxesName_.isEmpty() || taxesRate_.isNaN())
        return QString();
    // Both arguments are replaced in one pass, so a tax name that itself contains "%1" or "%2" is
    // shown unchanged.
    return QStringLiteral("%1 (%2)").arg(taxesName_, QBPercentageFormatter::formatValue(taxesRate_, 2));
}

void ZVInvoiceItem::setDeleted(bool deleted)
{
    // A repeated call must not count the title twice or remove it twice.
    if (deleted == isDeleted())
        return;
    if (deleted)
        removeTitleCompletion();
    QBDatabaseObject::setDeleted(deleted);
    // Titles set while the item was deleted skipped the completions; restoring adds the current
    // one.
    if (!deleted)
        addTitleCompletion();
}

QString ZVInvoiceItem::synchronizationDescription() const
{
    return ZVModelSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("InvoiceItem")),
                                      {title_, invoice_ ? invoice_->synchronizationDescription() : QString()});
}

QString ZVInvoiceItem::synchronizationParentID() const
{
    return ZVModelSupport::IDOf(invoice_);
}

void ZVInvoiceItem::deleteOwnedObjects(bool recordTombstone)
{
    // The item leaves the invoice's list and the category's set before the base class goes on, so
    // neither keeps a pointer to a deleted item.
    if (invoice_)
        invoice_->removeItems({this});
    setCategory(nullptr);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void ZVInvoiceItem::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    // The title setter skips the completions while loading, so the title just read is counted
    // here, once.
    addTitleCompletion();
}

void ZVInvoiceItem::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(&source);
    if (!item)
        return;
    QBDatabaseManager* manager = databaseManager();
    const QString invoiceID = ZVModelSupport::IDOf(item->invoice_);
    if (!isBeingImported()) {
        // A plain copy looks the invoice up by ID in its own manager and sets the pointer
        // directly, with no list operation, notification or modification mark.
        invoice_ = invoiceID.isEmpty() ? nullptr : manager->objectWithID<ZVInvoice>(invoiceID);
        return;
    }
    // An invoice imported with its items appends them itself.
    auto* target = invoiceID.isEmpty() ? nullptr : manager->objectWithID<ZVInvoice>(invoiceID);
    if (target && target->isBeingImported())
        return;
    // The sibling order is copied now, so the callback needs nothing from the source.
    const QStringList order = item->invoice_ ? ZVModelSupport::IDsOf(item->invoice_->items()) : QStringList();
    index_ = 0;
    // The item may be gone by the time the invoice is found, so the callback must not hold a plain
    // pointer.
    QBWeakPointer<ZVInvoiceItem> self(this);
    manager->requestObjectWithID(invoiceID, [self, order](QBDatabaseObject* found) {
        ZVInvoiceItem* imported = self.get();
        if (!imported)
            return;
        auto* invoice = dynamic_cast<ZVInvoice*>(found);
        if (invoice && !invoice->isDeleted())
            invoice->insertItemKeepingOrder(imported, order);
        else
            imported->deleteObject(true);
    });
}

QBSynchronizationChangeList ZVInvoiceItem::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    const auto* item = dynamic_cast<const ZVInvoiceItem*>(other);
    if (!item)
        return changes;
    const auto siblingsOf = [](const ZVInvoiceItem* of) {
        return of->invoice_ ? ZVModelSupport::storedObjects(of->invoice_->items()) : QList<QBDatabaseObject*>();
    };
    // A differing invoice becomes a change of parent that carries the sibling IDs, so that
    // applying it restores the item's place as well as its owner.
    ZVModelSupport::addChange(
        changes, QBSynchronizationChange::compareParent(
                     invoice_, this, siblingsOf(this), item->invoice_, other, siblingsOf(item),
                     QStringLiteral("InvoiceItem.invoice"),
                     [](QBDatabaseObject* target, QBDatabaseObject* parent, const QStringList& siblingIDs) {
                         auto* moved = dynamic_cast<ZVInvoiceItem*>(target);
                         if (!moved)
                             return;
                         auto* invoice = dynamic_cast<ZVInvoice*>(parent);
                         if (!invoice || parent->isDeleted()) {
                             // With the new parent gone, the moved item goes as well.
                             moved->deleteObject(true);
                             return;
                         }
                         // Leaving the old list first keeps the item from standing in two
                         // invoices, and its position is then set by the new one.
                         if (moved->invoice_)
                             moved->invoice_->removeItems({moved});
                         invoice->insertItemKeepingOrder(moved, siblingIDs);
                     }));
    return changes;
}

void ZVInvoiceItem::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    // The field description leaves the invoice's archiving to the class, so it is written here and
    // read back under the same key in initWithCoder.
    coder.encodeConditionalObject(invoice_, QStringLiteral("invoice"));
}

void ZVInvoiceItem::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    // Assigned directly, so decoding neither notifies observers nor marks the item as modified.
    invoice_ = coder.decodeObjectOfClass<ZVInvoice>(QStringLiteral("invoice"));
}

namespace {

// The items of a merged or deleted category follow it.
const bool ledgerReactionsAdded = [] {
    ZVLedgerDependents::Reactions reactions;
    reactions.rank = 40;
    reactions.categoryWillBeReplaced = [](ZVCategory& category, ZVCategory* replacement) {
        // Iterates over a copy, because setCategory removes each item from the very set being
        // walked. A null replacement leaves the items without a category.
        for (ZVInvoiceItem* item : QSet<ZVInvoiceItem*>(category.invoiceItems()))
            item->setCategory(replacement);
    };
    ZVLedgerDependents::add(std::move(reactions));
    return true;
}();

} // namespace
