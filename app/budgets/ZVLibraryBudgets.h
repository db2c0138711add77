#pragma once

#include <QDateTime>
#include <QList>

#include <memory>

#include "budgets/ZVAbstractBudgetParent.h"
#include "library/ZVLibraryFeature.h"

class QBDatabaseManager;
class QBDecimal;
class ZVAbstractAccount;
class ZVBudgetChanges;
class ZVBudgetItemPeriod;
class ZVBudgetItemPeriodAllocation;
class ZVCategory;
class ZVCurrency;
class ZVLibrary;

// The budgets' part of a library: the top level of the budget tree (its
// nodes' parent is the library), what changed for the budget computations,
// and the computations' bodies, installed as the library's defaults.
// Read after the taxes, compared after the accounts.
class ZVLibraryBudgets : public ZVLibraryFeature, public ZVAbstractBudgetParent {
public:
    explicit ZVLibraryBudgets(ZVLibrary& library);
    ~ZVLibraryBudgets() override;

    // The part of that library.
    static ZVLibraryBudgets& of(const ZVLibrary& library);
    static ZVLibraryBudgets& of(const ZVLibrary* library) { return of(*library); }
    // The holder of budget nodes that a node's parent stands for: a group, or
    // the library's part; nullptr for anything else.
    static ZVAbstractBudgetParent* holderOf(QBDatabaseObject* parent);

    QBDatabaseObject* budgetParentObject() override;

    const QList<ZVAbstractBudget*>& budgets() const { return budgetNodes(); }
    QList<ZVAbstractBudget*> flatBudgets(bool includingGroups) const;

    // What changed for the two budget computations since their last runs.
    ZVBudgetChanges& budgetChanges() { return *budgetChanges_; }
    // The periods the transaction editor offers (see ZVBudgetsComputation).
    QList<ZVBudgetItemPeriod*> possibleBudgetItemPeriodsForAccount(const ZVAbstractAccount* account,
                                                                   const ZVCategory* category,
                                                                   const QList<QDateTime>& dates);
    // Moves budget money between periods (see ZVBudgetAmountSending); one undo step.
    QList<ZVBudgetItemPeriodAllocation*> sendAmount(const QBDecimal& amount, const ZVCurrency* currency,
                                                    const QList<ZVBudgetItemPeriod*>& senders,
                                                    const QList<ZVBudgetItemPeriod*>& receivers);

    void loadCollectionsAfter(ZVLibraryCollection collection) override;
    void takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source) override;
    void prepareSynchronizationStep(int step, ZVLibraryFeature* theirs) override;
    void compareCollectionsAfter(ZVLibraryCollection collection, ZVLibraryFeature& other,
                                 QBSynchronizationChangeList& changes) override;
    void libraryIDDidChange() override;
    // "budgets": the top level of the tree, which the sidebar edits.
    std::optional<QList<QBDatabaseObject*>> collectionForKey(const QString& key) const override;
    bool insertIntoCollection(const QString& key, QBDatabaseObject* member, qsizetype index) override;
    bool removeFromCollection(const QString& key, qsizetype index) override;

private:
    std::unique_ptr<ZVBudgetChanges> budgetChanges_;
};
