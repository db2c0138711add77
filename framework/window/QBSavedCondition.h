#pragma once

#include "store/QBDatabaseObject.h"

#include <QImage>
#include <QString>

class QBCompoundCondition;
class QBFiltersBarData;

// A named condition tree the user saved from a filters bar, listed in the
// bar's saved-conditions pop-up and manager. Attached while it is in its
// owner's list (owner set, index = position), detached otherwise (none, -1).
// Owns its condition.
class QBSavedCondition : public QBDatabaseObject {
    QB_RUNTIME_CLASS(QBSavedCondition)
public:
    QBSavedCondition();
    ~QBSavedCondition() override;

    // Count a modification; no undo (the owner's list operations register it).
    QBFiltersBarData* filtersBarData() const { return filtersBarData_; }
    void setFiltersBarData(QBFiltersBarData* data);
    qint64 index() const { return index_; }
    void setIndex(qint64 index);

    // Never empty: an empty name becomes the localised "NewSavedCondition". With undo.
    const QString& name() const { return name_; }
    void setName(const QString& name);

    // Replacing it deletes the old one; with undo.
    QBCompoundCondition* condition() const { return condition_; }
    void setCondition(QBCompoundCondition* condition);

    // The smart-folder image shown in the saved-conditions pop-up.
    QImage icon() const;

    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;
    QBDatabaseBinder prepareBlock() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    static QString defaultName();

protected:
    void awakeFromCreation() override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QBFiltersBarData* filtersBarData_ = nullptr;
    qint64 index_ = -1;
    QString name_;
    QBCompoundCondition* condition_ = nullptr;
};
