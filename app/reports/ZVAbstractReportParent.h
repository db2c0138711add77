#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "store/QBTreeParent.h"

class ZVAbstractReport;
class QBDatabaseObject;

// What every holder of report nodes offers: a report group, and the library
// for the top level. The holder keeps the ordered list; every node has the
// holder as parent and its position as index, removed nodes have none and -1.
// Each operation registers its inverse and announces its change of "reports".
// A holder derives from QBDatabaseObject and this class and answers
// reportParentObject() with itself.
class ZVAbstractReportParent : public QBTreeParent<ZVAbstractReport> {
public:
    virtual QBDatabaseObject* reportParentObject() = 0;

    const QList<ZVAbstractReport*>& reports() const { return treeChildren(); }
    // Nothing when the list is equal node by node; a node that would come under itself is left out.
    void setReports(const QList<ZVAbstractReport*>& reports) { setTreeChildren(reports); }
    // Indexes ascending, one per node: each lands at its index of the result.
    void insertReports(const QList<ZVAbstractReport*>& reports, const QList<qsizetype>& indexes)
    {
        insertTreeChildren(reports, indexes);
    }
    void removeReportsAtIndexes(const QList<qsizetype>& indexes) { removeTreeChildrenAtIndexes(indexes); }
    void addReports(const QList<ZVAbstractReport*>& reports) { addTreeChildren(reports); }
    // Those of the nodes that are children (by identity); others are ignored.
    void removeReports(const QList<ZVAbstractReport*>& reports) { removeTreeChildren(reports); }
    // Inserts the node where it keeps the order of the reference list of IDs.
    void insertReportKeepingOrder(ZVAbstractReport* report, const QStringList& referenceIDs)
    {
        insertTreeChildKeepingOrder(report, referenceIDs);
    }
    // Orders by name as a file browser does (digits by value) in one undoable
    // step, then every nested group, depth first.
    void sortReportsAlphabetically();

    // Reads the nodes whose "parent" is this holder in stored order, each with
    // its subtree. Rows that would loop back to an ancestor are skipped.
    void loadReports();

protected:
    // For loading and copying: the list without upkeep.
    QList<ZVAbstractReport*>& storedReports() { return storedTreeChildren(); }

private:
    QBDatabaseObject* treeHolderObject() final { return reportParentObject(); }
    const Upkeep& treeUpkeep() const final;
};
