/*
 * Finds or makes, sorts and loads the categories under one holder. Edits go through the inherited
 * tree operations under the rules that treeUpkeep supplies, while loading fills the stored list
 * directly. Sorting and path lookup settle one level here, then call the same method on the
 * categories below for the remaining levels.
 */
#include "accounts/ZVCategoryParent.h"

#include "accounts/ZVCategory.h"
#include "foundation/QBStringExtensions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBSortDescriptor.h"
#include "store/QBTreeParentDefinitions.h"

// The template's members are defined in QBTreeParentDefinitions.h, so this instantiation supplies
// the code that other sources link against.
template class QBTreeParent<ZVCategory>;

const ZVCategoryParent::Upkeep& ZVCategoryParent::treeUpkeep() const
{
    static const Upkeep upkeep{QStringLiteral("categories"), lcZVModel,
                               "Refusing to place a category under itself:", nullptr, CycleInList::RefuseList};
    return upkeep;
}

void ZVCategoryParent::sortCategoriesAlphabetically()
{
    setCategories(qbSortedArrayUsingDescriptors(
        categories(), {QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))}));
    // Runs even when this level was already in order, since a deeper one may not be.
    for (ZVCategory* category : categories())
        category->sortCategoriesAlphabetically();
}

ZVCategory* ZVCategoryParent::createCategoryForObjectPath(const QString& objectPath)
{
    const QString first = QB::firstObjectPathComponent(objectPath).value_or(QString()).trimmed();
    if (first.isEmpty())
        return nullptr;
    ZVCategory* found = nullptr;
    for (ZVCategory* category : categories()) {
        if (category->name() == first) {
            found = category;
            break;
        }
    }
    if (!found) {
        QBDatabaseObject* holder = categoryParentObject();
        found = QBDatabaseObject::create<ZVCategory>(holder->databaseManager());
        if (!found)
            return nullptr;
        // Named before it joins the list, so that the announced change already shows a category
        // with its name.
        found->setName(first);
        addCategories({found});
    }
    // For "Transport : Car" this level settles "Transport", and that category then looks for
    // "Car"; the deepest category is the result.
    const QString rest = QB::stringByDeletingFirstObjectPathComponent(objectPath).value_or(QString());
    return rest.isEmpty() ? found : found->createCategoryForObjectPath(rest);
}

void ZVCategoryParent::loadCategories()
{
    QBDatabaseObject* holder = categoryParentObject();
    ZVModelSupport::loadChildren(holder, QStringLiteral("ZVCategory"), ZVCategory::staticClass(), false,
                                 [this, holder](QBDatabaseObject* object) {
                                     auto* category = static_cast<ZVCategory*>(object);
                                     // The parent link is set and the list filled without upkeep,
                                     // so that merely reading rows registers no undo.
                                     category->adoptLoadedParent(holder);
                                     storedCategories().append(category);
                                 });
}
