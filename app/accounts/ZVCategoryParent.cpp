#include "accounts/ZVCategoryParent.h"

#include "accounts/ZVCategory.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBStringExtensions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBSortDescriptor.h"
#include "store/QBOrderedChildren.h"

namespace {

QBOrderedChildren<ZVCategory> childrenOf(QBDatabaseObject* holder, QList<ZVCategory*>& list)
{
    return QBOrderedChildren<ZVCategory>(holder, list, QStringLiteral("categories"),
                                         [holder](ZVCategory* child, bool attached, qint64 index) {
                                             child->setParent(attached ? holder : nullptr);
                                             child->setIndex(index);
                                         });
}

bool mayHold(const ZVCategory* category, const QBDatabaseObject* holder)
{
    const bool cycle = ZVModelSupport::isSelfOrAncestor<ZVCategory>(
        category, holder, [](const ZVCategory* node) -> const QBDatabaseObject* { return node->parent(); });
    if (cycle)
        qCWarning(lcZVModel) << "Refusing to place a category under itself:" << category->ID();
    return !cycle;
}

} // namespace

ZVCategoryParent::~ZVCategoryParent() = default;

void ZVCategoryParent::setCategories(const QList<ZVCategory*>& categories)
{
    QBDatabaseObject* holder = categoryParentObject();
    QList<ZVCategory*> kept;
    for (ZVCategory* category : categories) {
        if (!category || kept.contains(category))
            continue;
        // A list holding an ancestor is refused whole: a partial list would drop members.
        if (!mayHold(category, holder))
            return;
        kept.append(category);
    }
    childrenOf(holder, categories_).set(kept, [this](const QList<ZVCategory*>& old) { setCategories(old); });
}

bool ZVCategoryParent::canHoldCategory(const ZVCategory* category)
{
    return category && mayHold(category, categoryParentObject());
}

void ZVCategoryParent::insertCategories(const QList<ZVCategory*>& categories, const QList<qsizetype>& indexes)
{
    if (categories.size() != indexes.size())
        return;
    QBDatabaseObject* holder = categoryParentObject();
    QList<ZVCategory*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < categories.size(); ++i) {
        ZVCategory* category = categories[i];
        if (category && !categories_.contains(category) && !kept.contains(category) && mayHold(category, holder)) {
            kept.append(category);
            keptIndexes.append(indexes[i]);
        }
    }
    childrenOf(holder, categories_)
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeCategoriesAtIndexes(placed); });
}

void ZVCategoryParent::removeCategoriesAtIndexes(const QList<qsizetype>& indexes)
{
    childrenOf(categoryParentObject(), categories_)
        .removeAt(indexes, [this](const QList<ZVCategory*>& removed, const QList<qsizetype>& at) {
            insertCategories(removed, at);
        });
}

void ZVCategoryParent::addCategories(const QList<ZVCategory*>& categories)
{
    insertCategories(categories, childrenOf(categoryParentObject(), categories_).appendIndexes(categories.size()));
}

void ZVCategoryParent::removeCategories(const QList<ZVCategory*>& categories)
{
    const QList<qsizetype> indexes = childrenOf(categoryParentObject(), categories_).indexesOf(categories);
    if (!indexes.isEmpty())
        removeCategoriesAtIndexes(indexes);
}

void ZVCategoryParent::insertCategoryKeepingOrder(ZVCategory* category, const QStringList& referenceIDs)
{
    if (!category)
        return;
    const qsizetype at = QB::indexToInsertObject<ZVCategory*>(categories_, category, referenceIDs,
                                                          [](ZVCategory* const& item) { return item->ID(); });
    insertCategories({category}, {at});
}

void ZVCategoryParent::sortCategoriesAlphabetically()
{
    setCategories(qbSortedArrayUsingDescriptors(
        categories_, {QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))}));
    for (ZVCategory* category : std::as_const(categories_))
        category->sortCategoriesAlphabetically();
}

ZVCategory* ZVCategoryParent::createCategoryForObjectPath(const QString& objectPath)
{
    const QString first = QB::firstObjectPathComponent(objectPath).value_or(QString()).trimmed();
    if (first.isEmpty())
        return nullptr;
    ZVCategory* found = nullptr;
    for (ZVCategory* category : std::as_const(categories_)) {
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
        found->setName(first);
        addCategories({found});
    }
    const QString rest = QB::stringByDeletingFirstObjectPathComponent(objectPath).value_or(QString());
    return rest.isEmpty() ? found : found->createCategoryForObjectPath(rest);
}

void ZVCategoryParent::loadCategories()
{
    QBDatabaseObject* holder = categoryParentObject();
    ZVModelSupport::loadChildren(holder, QStringLiteral("ZVCategory"), ZVCategory::staticClass(), false,
                                 [this, holder](QBDatabaseObject* object) {
                                     auto* category = static_cast<ZVCategory*>(object);
                                     category->adoptLoadedParent(holder);
                                     categories_.append(category);
                                 });
}
