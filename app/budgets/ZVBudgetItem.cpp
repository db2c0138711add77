#include "budgets/ZVBudgetItem.h"

#include "accounts/ZVCategory.h"
#include "library/ZVLibrary.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVBudgetItem, QBDatabaseObject, [](QBStoredClassBuilder<ZVBudgetItem>& c) {
    c.creatable();
    c.property(QStringLiteral("category"), &ZVBudgetItem::category, &ZVBudgetItem::setCategory);
})

ZVBudgetItem::ZVBudgetItem() = default;
ZVBudgetItem::~ZVBudgetItem() = default;

void ZVBudgetItem::setCategory(ZVCategory* category)
{
    ZVCategory* old = category_;
    if (!setStoredValue<&ZVBudgetItem::setCategory>(category_, category))
        return;
    if (old)
        old->budgetItems().remove(this);
    if (category)
        category->budgetItems().insert(this);
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeBudgets();
}
