#pragma once

#include "window/QBTreeNodesDataSource.h"

// The categories screen's list: the library's category tree, with commands to clear
// icons, merge categories into the first selected one and sort them by name.
class ZVCategoriesDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVCategoriesDataSource)
public:
    ZVCategoriesDataSource();
    ~ZVCategoriesDataSource() override;

    void setDatabaseManager(QBDatabaseManager* manager) override;

    // Every selected category loses its icon (its colour swatch shows again).
    void clearIcon();
    // More than one category selected; follows the selection ("selectedNodes").
    bool canMerge() const { return selectedNodes().size() > 1; }
    // The first selected category absorbs the other selected ones.
    void merge();
    // Every level of the library's tree in name order.
    void sortAlphabetically();

    bool respondsToAction(const QString& action) const override;
    void performAction(const QString& action) override;
    bool validateMenuItem(const QString& action) const override;
};
