#pragma once

#include "reports/ZVAbstractReport.h"
#include "reports/ZVAbstractReportParent.h"

// A folder of reports and groups (mixed, ordered). Its row writes only the
// columns up to "index". Deleting it deletes its whole subtree.
class ZVReportsGroup : public ZVAbstractReport, public ZVAbstractReportParent {
    QB_RUNTIME_CLASS(ZVReportsGroup)
public:
    ZVReportsGroup();
    ~ZVReportsGroup() override;

    QBDatabaseObject* reportParentObject() override { return this; }
    QList<ZVAbstractReport*> childReports() const override { return reports(); }
    bool isLeaf() const override { return false; }
    QImage defaultIcon() const override;

    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    QString defaultName() const override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
};
