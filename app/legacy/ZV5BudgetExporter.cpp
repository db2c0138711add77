/*
 * Turns the budget tree into v5 objects, going from groups to budgets, their items, the items'
 * periods and the allocations sent between periods. Accounts and receiving periods are linked
 * through callbacks given to the exporter's request, while an item's category is looked up on the
 * spot. Budgets, groups, items and periods are registered under their IDs once their own contents
 * are written.
 */
#include "legacy/ZV5BudgetExporter.h"

#include "legacy/ZV5DocumentExporter.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodAllocation.h"
#include "budgets/ZVBudgetsGroup.h"

#include "foundation/QBDuration.h"

// Null for a null node or an unknown class, the latter being reported as skipped. A group leaves
// out such children and keeps the others.
ZV5ManagedObject* ZV5BudgetExporter::exportBudget(ZVAbstractBudget* node)
{
    ZV5ManagedObject* v5 = nullptr;
    if (auto* budget = dynamic_cast<ZVBudget*>(node)) {
        v5 = exporter_.insert(QStringLiteral("Budget"));
        for (ZVAbstractAccount* account : ZV5DocumentExporter::inIDOrder(budget->accounts()))
            exporter_.request(account, [v5](ZV5ManagedObject* found) {
                if (found)
                    v5->addObject(QStringLiteral("accounts"), found);
            });
        // Only whether there are such accounts is written: an empty list gives false, one or more
        // give true.
        v5->setValue(QStringLiteral("createsRemainingTransactions"), !budget->remainingTransactionsAccounts().isEmpty());
        for (ZVBudgetItem* item : budget->itemList())
            v5->addObject(QStringLiteral("items"), exportBudgetItem(item));
    } else if (auto* group = dynamic_cast<ZVBudgetsGroup*>(node)) {
        v5 = exporter_.insert(QStringLiteral("BudgetsGroup"));
        for (ZVAbstractBudget* child : group->budgets())
            if (ZV5ManagedObject* written = exportBudget(child))
                v5->addObject(QStringLiteral("budgets"), written);
    } else {
        if (node)
            exporter_.skip(node->objectClass().name());
        return nullptr;
    }
    exporter_.setNodeFields(v5, node);
    exporter_.registerObject(v5, node->ID());
    return v5;
}

ZV5ManagedObject* ZV5BudgetExporter::exportBudgetItem(ZVBudgetItem* item)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("BudgetItem"));
    v5->setValue(QStringLiteral("lastModificationDate"), ZV5DocumentExporter::date(item->lastModificationDate()));
    // Taken at once, without a callback, so the category has to be known to the exporter before
    // the budgets are written.
    v5->setObject(QStringLiteral("category"), exporter_.lookup(item->category()));
    v5->setValue(QStringLiteral("amount"), ZV5DocumentExporter::decimal(item->amount()));
    v5->setValue(QStringLiteral("startDate"), ZV5DocumentExporter::date(item->startDate()));
    v5->setValue(QStringLiteral("endDate"), ZV5DocumentExporter::date(item->endDate()));
    v5->setValue(QStringLiteral("timeZoneName"), exporter_.timeZoneName());
    // An item without a duration leaves the key unset.
    if (item->duration())
        v5->setValue(QStringLiteral("duration"), QVariant::fromValue(*item->duration()));
    v5->setID(item->ID());
    for (ZVBudgetItemPeriod* period : item->periods())
        v5->addObject(QStringLiteral("periods"), exportPeriod(period));
    exporter_.registerObject(v5, item->ID());
    return v5;
}

ZV5ManagedObject* ZV5BudgetExporter::exportPeriod(ZVBudgetItemPeriod* period)
{
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("BudgetItemPeriod"));
    ZV5DocumentExporter::setIdentity(v5, period);
    v5->setValue(QStringLiteral("startDate"), ZV5DocumentExporter::date(period->startDate()));
    v5->setValue(QStringLiteral("endDate"), ZV5DocumentExporter::date(period->endDate()));
    v5->setValue(QStringLiteral("timeZoneName"), exporter_.timeZoneName());
    // Only sent allocations are written, so each appears once, under its sender, and not again
    // under its receiver.
    for (ZVBudgetItemPeriodAllocation* allocation : ZV5DocumentExporter::inIDOrder(period->sentAllocations())) {
        ZV5ManagedObject* sent = exporter_.insert(QStringLiteral("BudgetItemPeriodAllocation"));
        ZV5DocumentExporter::setIdentity(sent, allocation);
        sent->setObject(QStringLiteral("sender"), v5);
        // The receiver may not be written yet: when the first period of an item sends to the
        // second, the second is exported and registered only after the first is finished.
        exporter_.request(allocation->receiver(), [sent](ZV5ManagedObject* found) {
            sent->setObject(QStringLiteral("receiver"), found);
        });
        sent->setValue(QStringLiteral("amount"), ZV5DocumentExporter::decimal(allocation->amount()));
    }
    exporter_.registerObject(v5, period->ID());
    return v5;
}
