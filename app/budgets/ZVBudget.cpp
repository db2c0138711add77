#include "budgets/ZVBudget.h"

#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVBudget, ZVAbstractBudget, [](QBStoredClassBuilder<ZVBudget>&) {})

ZVBudget::ZVBudget() = default;
ZVBudget::~ZVBudget() = default;

void ZVBudget::removeAccounts(const QSet<ZVAbstractAccount*>& accounts)
{
    if (!accounts_.intersects(accounts))
        return;
    const QSet<ZVAbstractAccount*> old = accounts_;
    registerUndo([this, old] {
        accounts_ = old;
        didChangeValueForKey(u"accounts");
    });
    accounts_.subtract(accounts);
    didChangeValueForKey(u"accounts");
    addModification();
}

void ZVBudget::invalidatePeriodsBalances()
{
    for (ZVBudgetItem* item : items_) {
        for (ZVBudgetItemPeriod* period : QList<ZVBudgetItemPeriod*>(item->periods()))
            period->invalidateBalances();
    }
}
