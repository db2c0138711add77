#pragma once

#include "window/QBTreeNodesDataSource.h"

#include <QHash>

#include <memory>

class QBUserDefaults;
class ZVBudgetCell;
class ZVBudgetPeriodsController;

// The "Budgets" section of the sidebar: the document's budgets and budget
// groups as one tree over the library's "budgets". The selection feeds the
// periods screen; a double click (or a node just added) opens its editor
// sheet. Main thread only.
class ZVBudgetsDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVBudgetsDataSource)
public:
    static inline const QString ShowsHiddenItemsKey = QStringLiteral("QBShowsHiddenItems");

    explicit ZVBudgetsDataSource(QBUserDefaults* defaults = nullptr);
    ~ZVBudgetsDataSource() override;

    ZVBudgetPeriodsController* budgetPeriodsController() const { return budgetPeriodsController_.get(); }

    void setDatabaseManager(QBDatabaseManager* manager) override;
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    // "name" contains the search text (case and accents ignored), and "hidden"
    // is off unless hidden items show.
    void updateFilterPredicate() override;
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    ZVBudgetCell* existingCellForNode(const QBTreeNode* node) const { return cells_.value(node->ID(), nullptr); }
    // Cells of rows that left the tree go with them.
    void observerDidEndUpdates(QBObserver* observer) override;
    // The window the sheets attach to: the sidebar's.
    QWidget* window() const;

private:
    QBUserDefaults* defaults_;
    std::unique_ptr<ZVBudgetPeriodsController> budgetPeriodsController_;
    int showsHiddenItemsToken_ = 0;
    std::unique_ptr<QWidget> cellsOwner_;
    mutable QHash<QString, ZVBudgetCell*> cells_;
};
