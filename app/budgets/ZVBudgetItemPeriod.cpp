#include "budgets/ZVBudgetItemPeriod.h"

#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVBudgetItemPeriod, QBDatabaseObject, [](QBStoredClassBuilder<ZVBudgetItemPeriod>&) {})

ZVBudgetItemPeriod::ZVBudgetItemPeriod() = default;
ZVBudgetItemPeriod::~ZVBudgetItemPeriod() = default;
