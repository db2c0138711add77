/*
 * Supplies the tree base class with what is particular to report nodes: its instantiation, the key
 * and messages for its upkeep, sorting through nested groups and loading from the store.
 */
#include "reports/ZVAbstractReportParent.h"

#include "library/ZVModelSupport.h"
#include "reports/ZVAbstractReport.h"
#include "reports/ZVReportsGroup.h"
#include "reports/ZVReportsLogging.h"
#include "store/QBTreeParentDefinitions.h"

template class QBTreeParent<ZVAbstractReport>;

const ZVAbstractReportParent::Upkeep& ZVAbstractReportParent::treeUpkeep() const
{
    static const Upkeep upkeep{QStringLiteral("reports"), lcZVReports,
                               "Refusing to put a report node into its own subtree:",
                               "Refusing to insert a report node already in this tree:", CycleInList::DropNode};
    return upkeep;
}

void ZVAbstractReportParent::sortReportsAlphabetically()
{
    // The callback gets the children, and only groups recurse, which takes the sort down to any
    // depth.
    sortTreeChildrenByName([](ZVAbstractReport* report) {
        if (auto* group = dynamic_cast<ZVReportsGroup*>(report))
            group->sortReportsAlphabetically();
    });
}

void ZVAbstractReportParent::loadReports()
{
    // Without a holder or a manager there is nothing to read from, and the list stays as it is.
    QBDatabaseObject* holder = reportParentObject();
    if (!holder || !holder->databaseManager())
        return;
    ZVModelSupport::loadChildren(holder, QStringLiteral("ZVReport"), ZVAbstractReport::staticClass(), true,
                                 [this](QBDatabaseObject* child) {
                                     if (auto* node = dynamic_cast<ZVAbstractReport*>(child))
                                         storedReports().append(node);
                                 });
}
