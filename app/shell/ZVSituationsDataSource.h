#pragma once

#include "transaction-list/ZVTransactionsScreenProtocols.h"
#include "window/QBTreeNodesDataSource.h"

#include <QList>
#include <memory>

class ZVPerson;
class ZVSituationCell;

// Who owes whom: the persons, other than the selected ones, that have a debt
// relation with at least one selected person. The list is rebuilt on each
// update; clearing books, per chosen person and selected person, one pair of
// linked transfers that cancels what they owe each other.
class ZVSituationsDataSource : public QBTreeNodesDataSource, public ZVSituationsControllerProtocol {
    QB_RUNTIME_CLASS(ZVSituationsDataSource)
public:
    ZVSituationsDataSource();
    ~ZVSituationsDataSource() override;

    void setDatabaseManager(QBDatabaseManager* manager) override;
    const QList<ZVPerson*>& selectedPeople() const { return selectedPeople_; }
    // An equal list changes nothing; another one rebuilds the list at once.
    void setSelectedPeople(const QList<ZVPerson*>& people) override;

    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    // At least one row selected, every one a person.
    bool canClearDebts() const;
    // One undo step for every transfer of the clearing.
    void clearDebts();

    // How many times the list was rebuilt (each update rebuilds it whole).
    int rebuildCount() const { return rebuildCount_; }
    void observerDidEndUpdates(QBObserver* observer) override;

private:
    bool isListed(const QBRuntimeObject* object) const;
    void clearDebt(ZVPerson* person, ZVPerson* other, const QBDecimal& situation);

    QList<ZVPerson*> selectedPeople_;
    std::unique_ptr<QWidget> cellsOwner_;
    ZVSituationCell* cell_ = nullptr;
    int rebuildCount_ = 0;
};
