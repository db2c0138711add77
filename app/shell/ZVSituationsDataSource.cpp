/*
 * Lists the persons who have a situation entry with someone in the selected people, and books the
 * transfers that cancel those entries. The selected people drive everything: the observer's filter
 * reads them to decide which accounts become rows, the shared cell receives them for its display,
 * and clearing pairs them with the chosen rows. A database manager must be set before there is a
 * library to observe. Clearing first collects the debts, then books them one by one inside a
 * single undo group.
 */
#include "shell/ZVSituationsDataSource.h"

#include "shell/ZVSituationCell.h"

#include "accounts/ZVPerson.h"
#include "foundation/QBObserver.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "window/QBSectionsControllerProtocol.h"
#include "window/QBTreeNode.h"

#include <tuple>

QB_DEFINE_RUNTIME_CLASS(ZVSituationsDataSource, QBTreeNodesDataSource, [](QBClassBuilder<ZVSituationsDataSource>& c) {
    // The answer is computed from the selection alone, so a selection change is what makes
    // observers read it again.
    c.property("canClearDebts", &ZVSituationsDataSource::canClearDebts).dependsOn({"selectedNodes"});
})

ZVSituationsDataSource::ZVSituationsDataSource()
    : QBTreeNodesDataSource(QStringLiteral("Situations"))
    , cellsOwner_(std::make_unique<QWidget>())
{
    setCanSelectMultipleNodes(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("accounts"), QStringLiteral("accounts"), QStringLiteral("isLeaf"));
    // The sentence reads the name and currency too: rows refresh on those as well.
    observer->setUpdateKeyPaths({QStringLiteral("situations"), QStringLiteral("name"), QStringLiteral("currency.symbol"),
                                 QStringLiteral("currency.fractionDigits")});
    observer->setProvidesIncrementalUpdates(false);
    // The filter reads the current selected people at each run, so the observer keeps no copy that
    // could go stale.
    observer->setFilterPredicate(QBObserverFilter([this](const QBRuntimeObject* object) { return isListed(object); }));
    setObserver(std::move(observer));
    // One cell serves all rows; its parent widget, held by this object, deletes it.
    cell_ = new ZVSituationCell(cellsOwner_.get());
    cell_->setValueKeyPath(QStringLiteral("name"));
    cell_->setImageKeyPath(QStringLiteral("icon"));
}

ZVSituationsDataSource::~ZVSituationsDataSource() = default;

void ZVSituationsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
}

// A selected person is never listed, even with a debt to another selected one. With A and B
// selected, C is listed if its situations have a key for A or B; the amount is not looked at.
bool ZVSituationsDataSource::isListed(const QBRuntimeObject* object) const
{
    const auto* person = dynamic_cast<const ZVPerson*>(object);
    if (!person || selectedPeople_.contains(const_cast<ZVPerson*>(person)))
        return false;
    const ZVAbstractAccount::Situations situations = person->situations();
    for (ZVPerson* selected : selectedPeople_)
        if (situations.contains(selected))
            return true;
    return false;
}

void ZVSituationsDataSource::setSelectedPeople(const QList<ZVPerson*>& people)
{
    // List equality includes order, so the same persons in another order still cause a rebuild.
    if (people == selectedPeople_)
        return;
    selectedPeople_ = people;
    cell_->setSelectedPeople(people);
    // The observer does not watch the selected people, so the filter must be run again by hand,
    // after the new list is stored.
    observer()->makeUpdates();
    if (controller())
        controller()->restoreExpandedItems();
}

void ZVSituationsDataSource::observerDidEndUpdates(QBObserver* observer)
{
    ++rebuildCount_;
    QBTreeNodesDataSource::observerDidEndUpdates(observer);
}

QWidget* ZVSituationsDataSource::viewForItem(QBTreeNode*, const QString&) const
{
    cell_->setSelectedPeople(selectedPeople_);
    return cell_;
}

bool ZVSituationsDataSource::canClearDebts() const
{
    const QList<QBTreeNode*>& nodes = selectedNodes();
    if (nodes.isEmpty())
        return false;
    for (QBTreeNode* node : nodes)
        if (!dynamic_cast<ZVPerson*>(node->representedObject()))
            return false;
    return true;
}

void ZVSituationsDataSource::clearDebts()
{
    QList<std::tuple<ZVPerson*, ZVPerson*, QBDecimal>> debts;
    for (QBRuntimeObject* object : selectedObjects()) {
        auto* person = dynamic_cast<ZVPerson*>(object);
        if (!person)
            continue;
        // Read before any transfer: each one changes the situations.
        const ZVAbstractAccount::Situations situations = person->situations();
        // Two chosen rows and three selected persons give at most six debts; pairs without an
        // entry are skipped.
        for (ZVPerson* other : selectedPeople_)
            if (const auto entry = situations.constFind(other); entry != situations.constEnd())
                debts.append({person, other, entry.value()});
    }
    // Leaving here keeps an empty group off the undo stack.
    if (debts.isEmpty())
        return;
    QBUndoManager* undo = databaseManager() ? databaseManager()->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    for (const auto& [person, other, situation] : debts)
        clearDebt(person, other, situation);
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("ClearDebts")));
        undo->endUndoGrouping();
    }
}

void ZVSituationsDataSource::clearDebt(ZVPerson* person, ZVPerson* other, const QBDecimal& situation)
{
    const QString format = QBLocalizedString(QStringLiteral("ParticipationsReset"));
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(databaseManager());
    transaction->setName(ZVModelSupport::fillFormat(format, {other->name()}));
    ZVAbstractTransactionSplit* split = transaction->addSplit();
    person->addTransactions({transaction});
    // Linking comes before the amount is set, and the linked split is looked up only afterwards.
    // Each side's transaction is named after the other person.
    split->setLinkedAccount(other);
    if (ZVAbstractTransactionSplit* counterpart = split->linkedSplit(); counterpart && counterpart->transaction())
        counterpart->transaction()->setName(ZVModelSupport::fillFormat(format, {person->name()}));
    // The opposite amount cancels the debt: a situation of 25 books -25 on the person's split.
    split->setAmount(situation.oppositeDecimalNumber(), true);
}
