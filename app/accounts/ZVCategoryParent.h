#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "store/QBTreeParent.h"

class QBDatabaseObject;
class ZVCategory;

// What holds categories: a category, or the library for the roots. Every
// member has the holder as parent and its position as index; each list
// operation registers its inverse as undo and announces its change of
// "categories". A category is never placed under itself or a descendant.
class ZVCategoryParent : public QBTreeParent<ZVCategory> {
public:
    // The holder as a stored object (the category or the library).
    virtual QBDatabaseObject* categoryParentObject() = 0;

    const QList<ZVCategory*>& categories() const { return treeChildren(); }
    // Nothing when the list is equal item by item; a list holding an ancestor is refused whole.
    void setCategories(const QList<ZVCategory*>& categories) { setTreeChildren(categories); }
    // Indexes ascending, one per category: each lands at its index of the result.
    void insertCategories(const QList<ZVCategory*>& categories, const QList<qsizetype>& indexes)
    {
        insertTreeChildren(categories, indexes);
    }
    void removeCategoriesAtIndexes(const QList<qsizetype>& indexes) { removeTreeChildrenAtIndexes(indexes); }
    // The one-element forms, the list's mutators for key-value coding (the lists' screens).
    void insertCategory(ZVCategory* category, qsizetype index) { insertCategories({category}, {index}); }
    void removeCategoryAt(qsizetype index) { removeCategoriesAtIndexes({index}); }
    void addCategories(const QList<ZVCategory*>& categories) { addTreeChildren(categories); }
    // Those of the categories that are members (by identity); nothing when none is.
    void removeCategories(const QList<ZVCategory*>& categories) { removeTreeChildren(categories); }
    // Inserts the category where it keeps the order of the reference list of IDs.
    void insertCategoryKeepingOrder(ZVCategory* category, const QStringList& referenceIDs)
    {
        insertTreeChildKeepingOrder(category, referenceIDs);
    }

    // Orders the members by name as a file browser does ("Item 2" before
    // "Item 10"), in one undoable step, then every member's own members, down
    // the subtree.
    void sortCategoriesAlphabetically();
    // The category of an object path ("Transport : Car") below this holder:
    // each level found by exact name among the members, or made and appended.
    // nullptr for an empty path.
    ZVCategory* createCategoryForObjectPath(const QString& objectPath);

    // False (logged) when the category is this holder or one of its ancestors.
    bool canHoldCategory(const ZVCategory* category) { return category && mayHoldTreeChild(category); }

    // Reads the rows of "ZVCategory" whose "parent" is this holder, in stored
    // order, each with its subtree.
    void loadCategories();

protected:
    // For loading and copying: the list without upkeep.
    QList<ZVCategory*>& storedCategories() { return storedTreeChildren(); }

private:
    QBDatabaseObject* treeHolderObject() final { return categoryParentObject(); }
    const Upkeep& treeUpkeep() const final;
};
