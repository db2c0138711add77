#pragma once

#include "store/QBLibraryObject.h"

class ZVAbstractReportParent;

// A node of the report tree, stored in table "ZVReport" with reports, groups
// and the inline report (told apart by "class"). It sits in the list of a
// holder (a group, or the library for the top level) under a name unique among
// its siblings; the inline report has no holder.
class ZVAbstractReport : public QBLibraryObject {
    QB_RUNTIME_CLASS(ZVAbstractReport)
public:
    ZVAbstractReport();
    ~ZVAbstractReport() override;

    // The holder (a ZVReportsGroup or the library); none for the inline report
    // and outside the tree.
    QBDatabaseObject* parent() const { return parent_; }
    ZVAbstractReportParent* reportParent() const;
    // No undo of its own (the holders' list operations carry it). Outside undo
    // and redo, makes the name unique among the new siblings.
    void setParent(QBDatabaseObject* parent);
    qint64 index() const { return index_; }
    void setIndex(qint64 index);

    // ":" becomes "/"; the result is made unique among the siblings ("Food 2").
    void setName(const QString& name) override;
    // The name after the group's fullName and " : " when the holder is a group.
    QString fullName() const;
    // The children of a group; none for a report.
    virtual QList<ZVAbstractReport*> childReports() const { return {}; }

    QString synchronizationDescription() const override;
    QBDatabaseBinder prepareBlock() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    // The localised name of a new node ("NewReport", "NewGroup").
    virtual QString defaultName() const { return QString(); }
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QBDatabaseObject* parent_ = nullptr;
    qint64 index_ = 0;
};
