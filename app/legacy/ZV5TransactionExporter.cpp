/*
 * Writes transactions, both actual and scheduled, together with their splits, owner shares and
 * investment details as v5 objects. insertTransaction creates the entity with the keys special to
 * its type, and exportTransaction adds the common ones and goes down into the splits. Objects are
 * tied together in two ways: exporter_.lookup gives a result to store at once, while
 * exporter_.request takes a callback that stores the object it is given. Splits and transactions
 * are registered under their source ID once they are filled in, a split before its transaction.
 */
#include "legacy/ZV5TransactionExporter.h"

#include "legacy/ZV5DocumentExporter.h"

#include "accounts/ZVCategory.h"
#include "accounts/ZVOwner.h"
#include "accounts/ZVPerson.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "invoicing/ZVInvoice.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBColorExtensions.h"
#include "foundation/QBDuration.h"

// Returns nullptr for null or an unsupported class, with nothing inserted. Dates are taken raw, as
// stored on the transaction.
ZV5ManagedObject* ZV5TransactionExporter::exportTransaction(ZVAbstractTransaction* transaction)
{
    ZV5ManagedObject* v5 = insertTransaction(transaction);
    if (!v5)
        return nullptr;
    ZV5DocumentExporter::setIdentity(v5, transaction);
    v5->setValue(QStringLiteral("date"), ZV5DocumentExporter::date(transaction->rawDate()));
    v5->setValue(QStringLiteral("valueDate"), ZV5DocumentExporter::date(transaction->rawValueDate()));
    v5->setValue(QStringLiteral("timeZoneName"), exporter_.timeZoneName());
    v5->setValue(QStringLiteral("order"), transaction->index());
    v5->setValue(QStringLiteral("name"), transaction->name());
    v5->setValue(QStringLiteral("comment"), transaction->comment());
    writeAmounts(v5, *transaction);
    v5->setValue(QStringLiteral("payee"), transaction->payee());
    v5->setValue(QStringLiteral("type"), transaction->type());
    v5->setValue(QStringLiteral("number"), transaction->number());
    // The key is left out when there are no links, instead of being written with empty data.
    if (!transaction->linksData().isEmpty())
        v5->setValue(QStringLiteral("links"), transaction->linksData());
    v5->setValue(QStringLiteral("highlightColorData"), ZV5DocumentExporter::colorText(transaction->highlightColor()));
    v5->setValue(QStringLiteral("latitude"), transaction->latitude());
    v5->setValue(QStringLiteral("longitude"), transaction->longitude());
    if (ZVInvestmentTransactionInfo* info = transaction->investmentTransactionInfo())
        v5->setObject(QStringLiteral("investmentTransactionInfo"), exportInvestmentTransactionInfo(info));
    for (ZVAbstractTransactionSplit* split : transaction->splits())
        ZV5DocumentExporter::addNew(v5, QStringLiteral("splits"), exportTransactionSplit(split));
    // Comes after the loop because each split registers itself at the end of its own export.
    // Moving it up would register the parent before its children.
    exporter_.registerObject(v5, transaction->ID());
    return v5;
}

// Inserts the object and writes what differs between the two kinds of transaction. Identity and
// shared keys are left to the caller, so the result is not complete on its own.
ZV5ManagedObject* ZV5TransactionExporter::insertTransaction(ZVAbstractTransaction* transaction)
{
    if (auto* occurrence = dynamic_cast<ZVTransaction*>(transaction)) {
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("Transaction"));
        // The link is stored from the schedule's side: the callback adds this transaction to the
        // schedule's "transactions". If no schedule is found, the transaction is kept without the
        // link.
        if (QBDatabaseObject* schedule = occurrence->scheduledTransaction())
            exporter_.request(schedule, [v5](ZV5ManagedObject* found) {
                if (found)
                    found->addObject(QStringLiteral("transactions"), v5);
            });
        // -1 stands for no occurrence number and leaves the key out. An occurrence of 0 is a real
        // value and is written.
        if (occurrence->occurrence() != -1)
            v5->setValue(QStringLiteral("occurrence"), occurrence->occurrence());
        v5->setValue(QStringLiteral("status"), ZV5DocumentExporter::constant(occurrence->status()));
        // Unlike the schedule's callback, this one does not test what it is given, so a statement
        // that is not found sets the key to null.
        exporter_.request(occurrence->statement(), [v5](ZV5ManagedObject* found) {
            v5->setObject(QStringLiteral("statement"), found);
        });
        v5->setValue(QStringLiteral("externalID"), occurrence->externalID());
        return v5;
    }
    if (auto* schedule = dynamic_cast<ZVScheduledTransaction*>(transaction)) {
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("ScheduledTransaction"));
        exporter_.request(schedule->account(), [v5](ZV5ManagedObject* found) {
            if (found)
                v5->setObject(QStringLiteral("account"), found);
        });
        // The status is a fixed value, the created status, and is not read from the schedule.
        v5->setValue(QStringLiteral("status"), ZV5DocumentExporter::constant(ZVTransactionStatus::createdStatus()));
        // Frequency and number of occurrences are optional and held by pointer. A missing one
        // leaves its key out, so it can be told apart from a value of zero.
        if (schedule->frequency())
            v5->setValue(QStringLiteral("frequency"), QVariant::fromValue(*schedule->frequency()));
        if (schedule->numberOfOccurrences())
            v5->setValue(QStringLiteral("numberOfOccurrences"), *schedule->numberOfOccurrences());
        v5->setValue(QStringLiteral("nextOccurrence"), schedule->nextOccurrence());
        return v5;
    }
    if (transaction)
        exporter_.skip(transaction->objectClass().name());
    return nullptr;
}

// Decides, together with the overload for splits, which side holds the entered values. A
// transaction that sums its splits gets the computed totals and no tax rate, and any other gets
// its raw amounts and raw rate. Both overloads test useSumOfSplits() and must stay opposite, so
// that "taxesRate" appears on the transaction or on its splits but not on both.
void ZV5TransactionExporter::writeAmounts(ZV5ManagedObject* v5, const ZVAbstractTransaction& transaction) const
{
    if (transaction.useSumOfSplits()) {
        v5->setValue(QStringLiteral("amount"), ZV5DocumentExporter::decimal(transaction.amount()));
        v5->setValue(QStringLiteral("amountWithoutTaxes"), ZV5DocumentExporter::decimal(transaction.amountWithoutTaxes()));
    } else {
        v5->setValue(QStringLiteral("amount"), ZV5DocumentExporter::decimal(transaction.rawAmount()));
        v5->setValue(QStringLiteral("amountWithoutTaxes"), ZV5DocumentExporter::decimal(transaction.rawAmountWithoutTaxes()));
        v5->setValue(QStringLiteral("taxesRate"), ZV5DocumentExporter::decimal(transaction.rawTaxesRate()));
    }
}

// The mirror image of the overload above. When the transaction sums its splits, each split holds
// the raw amounts and rate. Otherwise the split gets its computed amounts and no rate, since the
// transaction carries it.
void ZV5TransactionExporter::writeAmounts(ZV5ManagedObject* v5, const ZVAbstractTransactionSplit& split) const
{
    const ZVAbstractTransaction* transaction = split.transaction();
    // A split without a transaction has nothing to derive its amounts from, so it is written with
    // its own raw values.
    if (!transaction || transaction->useSumOfSplits()) {
        v5->setValue(QStringLiteral("amount"), ZV5DocumentExporter::decimal(split.rawAmount()));
        v5->setValue(QStringLiteral("amountWithoutTaxes"), ZV5DocumentExporter::decimal(split.rawAmountWithoutTaxes()));
        v5->setValue(QStringLiteral("taxesRate"), ZV5DocumentExporter::decimal(split.rawTaxesRate()));
    } else {
        v5->setValue(QStringLiteral("amount"), ZV5DocumentExporter::decimal(split.amount()));
        v5->setValue(QStringLiteral("amountWithoutTaxes"), ZV5DocumentExporter::decimal(split.amountWithoutTaxes()));
    }
}

// Handles both kinds of split. A generated split is also tied to its scheduled split and its
// budget period, and everything after the type test is shared. An unsupported class is reported
// and gives nullptr, while a null split gives nullptr without a report.
ZV5ManagedObject* ZV5TransactionExporter::exportTransactionSplit(ZVAbstractTransactionSplit* split)
{
    ZV5ManagedObject* v5 = nullptr;
    if (auto* generated = dynamic_cast<ZVTransactionSplit*>(split)) {
        v5 = exporter_.insert(QStringLiteral("TransactionSplit"));
        // As with schedules and transactions, the link is kept on the scheduled split, whose
        // "splits" gains this one once it is found.
        if (ZVScheduledTransactionSplit* scheduled = generated->scheduledSplit())
            exporter_.request(scheduled, [v5](ZV5ManagedObject* found) {
                if (found)
                    found->addObject(QStringLiteral("splits"), v5);
            });
        ZV5DocumentExporter::setNew(v5, QStringLiteral("budgetItemPeriod"), exporter_.lookup(generated->budgetItemPeriod()));
    } else if (dynamic_cast<ZVScheduledTransactionSplit*>(split)) {
        v5 = exporter_.insert(QStringLiteral("ScheduledTransactionSplit"));
    } else {
        if (split)
            exporter_.skip(split->objectClass().name());
        return nullptr;
    }
    ZV5DocumentExporter::setIdentity(v5, split);
    writeAmounts(v5, *split);
    v5->setValue(QStringLiteral("taxesCategory"), split->taxesCategory());
    v5->setValue(QStringLiteral("comment"), split->comment());
    v5->setValue(QStringLiteral("project"), split->project());
    ZV5DocumentExporter::setNew(v5, QStringLiteral("category"), exporter_.lookup(split->category()));
    // When two splits point at each other, the first one written cannot find its partner among the
    // finished objects. A callback lets the link be set when the partner is available, and a
    // partner that is not found leaves the key out.
    if (ZVAbstractTransactionSplit* linked = split->linkedSplit())
        exporter_.request(linked, [v5](ZV5ManagedObject* found) {
            if (found)
                v5->setObject(QStringLiteral("linkedSplit"), found);
        });
    v5->setValue(QStringLiteral("ignoredInBudgets"), split->isIgnoredInBudgets());
    ZV5DocumentExporter::setNew(v5, QStringLiteral("invoice"), exporter_.lookup(split->invoice()));
    v5->setValue(QStringLiteral("ignoredInReports"), split->isIgnoredInReports());
    v5->setValue(QStringLiteral("ignoredInAverageBalance"), split->isIgnoredInAverageBalance());
    v5->setValue(QStringLiteral("refund"), split->isRefund());
    v5->setValue(QStringLiteral("usesAccountOwners"), split->usesAccountOwners());
    writeOwners(v5, *split);
    // Done after the owners are written, so the split is complete when it becomes known under its
    // ID.
    exporter_.registerObject(v5, split->ID());
    return v5;
}

// Each share becomes an object of its own that carries the ratio and points to the person. The
// entity is TransactionSplitOwner, not the Owner entity used for the shares of a rule's parameter.
// A split with no raw owners gets no "owners" entries, even when usesAccountOwners is written as
// true.
void ZV5TransactionExporter::writeOwners(ZV5ManagedObject* v5, const ZVAbstractTransactionSplit& split)
{
    // The split's own shares only: those it takes from its account stay there.
    for (ZVOwner* owner : split.rawOwners()) {
        ZV5ManagedObject* share = exporter_.insert(QStringLiteral("TransactionSplitOwner"));
        ZV5DocumentExporter::setIdentity(share, owner);
        // The pointer is copied into the callback, so each person reaches the share made in the
        // same round of the loop.
        exporter_.request(owner->person(), [share](ZV5ManagedObject* found) {
            share->setObject(QStringLiteral("person"), found);
        });
        share->setValue(QStringLiteral("ratio"), ZV5DocumentExporter::decimal(owner->ratio()));
        ZV5DocumentExporter::addNew(v5, QStringLiteral("owners"), share);
    }
}

// Expects an info that is not null, which exportTransaction checks before calling. The object is
// not registered under its ID as splits are, and is tied to the document through the transaction's
// "investmentTransactionInfo" key.
ZV5ManagedObject* ZV5TransactionExporter::exportInvestmentTransactionInfo(ZVInvestmentTransactionInfo* info)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("InvestmentTransactionInfo"));
    ZV5DocumentExporter::setIdentity(v5, info);
    v5->setValue(QStringLiteral("type"), ZV5DocumentExporter::constant(info->type()));
    ZV5DocumentExporter::setNew(v5, QStringLiteral("security"), exporter_.lookup(info->security()));
    v5->setValue(QStringLiteral("shares"), ZV5DocumentExporter::decimal(info->shares()));
    v5->setValue(QStringLiteral("commission"), ZV5DocumentExporter::decimal(info->commission()));
    return v5;
}
