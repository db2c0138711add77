/*
 * Renames objects of a v5 context so that their IDs follow from their owner's: account information
 * from the account, its schedules from the information, splits from the schedule, and investment
 * records from their transaction. Each level reads the ID just given to the level above, so the
 * renaming has to go from owner to owned. For interest schedules without splits it also inserts
 * the missing ones before naming them.
 */
#include "legacy/ZV5DerivedIdentifiers.h"

#include "legacy/ZV5DerivedValues.h"
#include "legacy/ZV5ManagedObjectContext.h"
#include "legacy/ZV5OccurrenceIdentifiers.h"

namespace {

// For example, "A1-LoanAccount" and "-Transfer" give "A1-LoanAccount-Transfer".
QString derived(const QString& ID, const char* suffix) { return ID + QString::fromLatin1(suffix); }

} // namespace

// Names a card's schedule, its last split and the splits of its occurrences. A card without this
// schedule passes nullptr, which is ignored.
void ZV5DerivedIdentifiers::rewriteCreditCardSchedule(ZV5ManagedObject* schedule, const QString& ID)
{
    if (!schedule)
        return;
    ZV5OccurrenceIdentifiers::setScheduledTransactionID(*schedule, ID);
    const QList<ZV5ManagedObject*>& splits = schedule->objects(QStringLiteral("splits"));
    if (!splits.isEmpty())
        ZV5OccurrenceIdentifiers::setScheduledSplitID(*splits.last(), ID + QStringLiteral("/-"));
    const QString configuration = ZV5OccurrenceIdentifiers::configurationID(*schedule);
    for (ZV5ManagedObject* occurrence : schedule->objects(QStringLiteral("transactions"))) {
        const QString number = QString::number(occurrence->integer(QStringLiteral("occurrence")));
        for (ZV5ManagedObject* split : occurrence->objects(QStringLiteral("splits"))) {
            const ZV5ManagedObject* category = split->object(QStringLiteral("category"));
            // With ID "S", configuration "C", category "K" and occurrence 3 the split becomes
            // "S.C/K#3", or "S.C/-#3" without a category. The arguments go in through a single
            // arg() call, so a percent sign inside an ID is not taken for a placeholder.
            split->setID(QStringLiteral("%1.%2/%3#%4").arg(ID, configuration, category ? category->ID() : QStringLiteral("-"), number));
        }
    }
}

void ZV5DerivedIdentifiers::rewrite(ZV5ManagedObjectContext& context)
{
    // The branches exclude one another: the first kind of information found on the account is the
    // one handled.
    for (ZV5ManagedObject* account : context.fetch(QStringLiteral("Account"))) {
        const QString accountID = account->ID();
        if (ZV5ManagedObject* info = account->object(QStringLiteral("checkingAccountInfo"))) {
            info->setID(accountID + QStringLiteral("-CheckingAccount"));
        } else if (ZV5ManagedObject* info = account->object(QStringLiteral("creditCardAccountInfo"))) {
            info->setID(accountID + QStringLiteral("-CreditCardAccount"));
            rewriteCreditCardSchedule(info->object(QStringLiteral("transfer")), derived(info->ID(), "-Transfer"));
            rewriteCreditCardSchedule(info->object(QStringLiteral("linkedTransaction")), derived(info->ID(), "-LinkedTransaction"));
        } else if (ZV5ManagedObject* info = account->object(QStringLiteral("savingsAccountInfo"))) {
            info->setID(accountID + QStringLiteral("-SavingsAccount"));
            ZV5ManagedObject* interest = info->object(QStringLiteral("interest"));
            if (!interest)
                continue;
            ZV5OccurrenceIdentifiers::setScheduledTransactionID(*interest, derived(info->ID(), "-Interest"));
            // A schedule that already has splits keeps them as they are; inserting another would
            // split the interest twice.
            if (!interest->objects(QStringLiteral("splits")).isEmpty())
                continue;
            // The current model gives an interest schedule one split; make it, and one per occurrence.
            ZV5ManagedObject* split = context.insert(QStringLiteral("ScheduledTransactionSplit"));
            split->setObject(QStringLiteral("transaction"), interest);
            // Every occurrence gets a split tied both to it and to the schedule's new split,
            // carrying the occurrence's full amount, or zero when no amount is stored.
            for (ZV5ManagedObject* occurrence : interest->objects(QStringLiteral("transactions"))) {
                ZV5ManagedObject* generated = context.insert(QStringLiteral("TransactionSplit"));
                generated->setObject(QStringLiteral("transaction"), occurrence);
                generated->setObject(QStringLiteral("scheduledSplit"), split);
                generated->setDecimal(QStringLiteral("amount"), ZV5DerivedValues::amount(*occurrence));
            }
            ZV5OccurrenceIdentifiers::setScheduledSplitID(*split, interest->ID() + QStringLiteral("/-"));
        } else if (ZV5ManagedObject* info = account->object(QStringLiteral("loanAccountInfo"))) {
            info->setID(accountID + QStringLiteral("-LoanAccount"));
            ZV5ManagedObject* transfer = info->object(QStringLiteral("transfer"));
            // The capital split is the first of the linked transaction's three; any other number
            // of splits gives nullptr, and the transfer's split is then not renamed.
            ZV5ManagedObject* capital = ZV5DerivedValues::loanSplit(*info, 0);
            if (transfer) {
                ZV5OccurrenceIdentifiers::setScheduledTransactionID(*transfer, derived(info->ID(), "-Transfer"));
                if (ZV5ManagedObject* linked = capital ? capital->object(QStringLiteral("linkedSplit")) : nullptr) {
                    // The linked split may be of another entity than a scheduled one, in which
                    // case it simply takes the ID.
                    if (linked->isKindOf(QStringLiteral("ScheduledTransactionSplit")))
                        ZV5OccurrenceIdentifiers::setScheduledSplitID(*linked, transfer->ID() + QStringLiteral("/Capital"));
                    else
                        linked->setID(transfer->ID() + QStringLiteral("/Capital"));
                }
            }
            if (ZV5ManagedObject* linkedTransaction = info->object(QStringLiteral("linkedTransaction"))) {
                ZV5OccurrenceIdentifiers::setScheduledTransactionID(*linkedTransaction, derived(info->ID(), "-LinkedTransaction"));
                // The order matches the positions loanSplit() takes: 0 is capital, 1 interest, 2
                // insurance.
                const char* suffixes[] = {"/Capital", "/Interest", "/Insurance"};
                for (int position = 0; position < 3; ++position)
                    if (ZV5ManagedObject* split = ZV5DerivedValues::loanSplit(*info, position))
                        ZV5OccurrenceIdentifiers::setScheduledSplitID(*split, derived(linkedTransaction->ID(), suffixes[position]));
            }
        }
    }
    // Comes after the account loop, so a transaction ID changed there is the one used here. A
    // record without a transaction keeps its ID.
    for (ZV5ManagedObject* info : context.fetch(QStringLiteral("InvestmentTransactionInfo")))
        if (const ZV5ManagedObject* transaction = info->object(QStringLiteral("transaction")))
            info->setID(transaction->ID() + QStringLiteral("-Investment"));
}
