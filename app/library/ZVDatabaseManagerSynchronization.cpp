#include "library/ZVDatabaseManagerSynchronization.h"

#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "library/ZVLibrary.h"
#include "reports/ZVReport.h"
#include "rules/QBCompoundCondition.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManager.h"
#include "store/QBPluginsManager.h"

quint64 ZVDatabaseManagerSynchronization::maximumSynchronizationPriorityForStep(int step) const
{
    return step == 1 ? FirstStepPriorityBound : NoPriorityBound;
}

void ZVDatabaseManagerSynchronization::prepareSynchronization(int step, QBDatabaseManager& other)
{
    QBDatabaseManagerSynchronization::prepareSynchronization(step, other);
    if (step == 1)
        prepareFirstStep(other);
    else if (step == 2)
        prepareSecondStep(other);
    prepareEveryStep(other);
}

void ZVDatabaseManagerSynchronization::prepareFirstStep(QBDatabaseManager& other)
{
    // Quotes both copies downloaded for one day become one quote.
    if (ZVLibrary* own = library(&databaseManager())) {
        for (ZVSecurity* security : own->securities()) {
            if (auto* counterpart = other.objectWithID<ZVSecurity>(security->ID()))
                security->matchQuotesWithSecurity(counterpart);
        }
    }
    // For every import plug-in class of the plug-in registry, this side's
    // list (made when missing) takes the ID of the other side's list of the
    // same class, so that configurations find their list on both sides; the
    // same for the export plug-in lists.
    alignImportPluginsLists(other);
    alignExportPluginsLists(other);
}

void ZVDatabaseManagerSynchronization::alignExportPluginsLists(QBDatabaseManager& other)
{
    ZVLibrary* own = library(&databaseManager());
    ZVLibrary* theirs = library(&other);
    const std::optional<QList<const QBClass*>> classes
        = QBPluginsManager::sharedManager().pluginsOfType(ZVExportPlugin::staticClass());
    if (!own || !theirs || !classes)
        return;
    for (const QBClass* cls : *classes) {
        for (QBDatabaseObject* object : theirs->exportPluginsLists()) {
            auto* list = dynamic_cast<ZVExportPluginsList*>(object);
            if (!list || list->isDeleted() || list->pluginsClass() != cls)
                continue;
            if (ZVExportPluginsList* ownList = own->exportPluginsList(*cls))
                ownList->setID(list->ID());
            break;
        }
    }
}

void ZVDatabaseManagerSynchronization::alignImportPluginsLists(QBDatabaseManager& other)
{
    ZVLibrary* own = library(&databaseManager());
    ZVLibrary* theirs = library(&other);
    const std::optional<QList<const QBClass*>> classes
        = QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass());
    if (!own || !theirs || !classes)
        return;
    for (const QBClass* cls : *classes) {
        for (QBDatabaseObject* object : theirs->importPluginsLists()) {
            auto* list = dynamic_cast<ZVImportPluginsList*>(object);
            if (!list || list->pluginsClass() != cls)
                continue;
            if (ZVImportPluginsList* ownList = own->importPluginsList(*cls))
                ownList->setID(list->ID());
            break;
        }
    }
}

namespace {

// The children's rows name their compound by ID: they are written again.
void takeConditionID(QBCompoundCondition* own, const QBCompoundCondition* theirs)
{
    if (!own || !theirs || own->ID() == theirs->ID())
        return;
    own->setID(theirs->ID());
    for (QBCondition* child : own->conditions())
        child->addModification();
}

} // namespace

void ZVDatabaseManagerSynchronization::prepareSecondStep(QBDatabaseManager& other)
{
    ZVLibrary* own = library(&databaseManager());
    ZVLibrary* theirs = library(&other);
    if (!own || !theirs)
        return;
    // Both documents made their inline report and its conditions on their own.
    if (ZVReport* ownReport = own->inlineReport(); ownReport && theirs->inlineReport()) {
        ZVReport* theirReport = theirs->inlineReport();
        ownReport->setID(theirReport->ID());
        takeConditionID(ownReport->transactionsCondition(), theirReport->transactionsCondition());
        takeConditionID(ownReport->splitsCondition(), theirReport->splitsCondition());
    }
    // Both copies hold the same periods under the same IDs before they are compared.
    for (ZVAbstractBudget* node : own->flatBudgets(false)) {
        for (ZVBudgetItem* item : node->items()) {
            if (auto* counterpart = other.objectWithID<ZVBudgetItem>(item->ID()))
                item->synchronizePeriodsWithItems({counterpart});
        }
    }
}

void ZVDatabaseManagerSynchronization::prepareEveryStep(QBDatabaseManager& other)
{
    // Here, once schedules and account infos exist: the credit card, savings
    // and loan schedules of every account with a counterpart, and every free
    // schedule, generate the same occurrences on both sides; a schedule the
    // other side deleted takes over the statuses of the occurrences there and
    // is deleted once finished and empty.
    if (ZVLibrary* theirs = library(&other))
        theirs->updatePlannedTransactionsStatusIfNeeded();
}
