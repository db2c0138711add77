#pragma once

#include <QList>

#include "library/ZVLibraryFeature.h"
#include "reports/ZVAbstractReportParent.h"

class ZVLibrary;
class ZVReport;

// The reports' part of a library: the top level of the report tree (its
// nodes' parent is the library) and the inline report, which a new
// document's library comes with. Read after the free schedules, compared
// after the accounts.
class ZVLibraryReports : public ZVLibraryFeature, public ZVAbstractReportParent {
public:
    explicit ZVLibraryReports(ZVLibrary& library);

    // The part of that library.
    static ZVLibraryReports& of(const ZVLibrary& library);
    static ZVLibraryReports& of(const ZVLibrary* library) { return of(*library); }
    // The holder of report nodes that a node's parent stands for: a group, or
    // the library's part; nullptr for anything else.
    static ZVAbstractReportParent* holderOf(QBDatabaseObject* parent);

    QBDatabaseObject* reportParentObject() override;

    // The reports of the tree, groups left out.
    QList<ZVReport*> flatReports() const;
    ZVReport* inlineReport() const { return inlineReport_; }
    void setInlineReport(ZVReport* report) { inlineReport_ = report; }

    void loadCollectionsAfter(ZVLibraryCollection collection) override;
    void takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source) override;
    void prepareSynchronizationStep(int step, ZVLibraryFeature* theirs) override;
    void compareCollectionsAfter(ZVLibraryCollection collection, ZVLibraryFeature& other,
                                 QBSynchronizationChangeList& changes) override;
    void libraryIDDidChange() override;
    void libraryDidAwakeFromCreation() override;

private:
    void loadInlineReport();

    ZVReport* inlineReport_ = nullptr;
};
