#pragma once

#include "store/QBDatabaseObject.h"

#include <QList>
#include <QString>
#include <QVariant>

class QBCompoundCondition;
class QBSavedCondition;

// The state a filters bar keeps in its document, one row per bar name: the
// widget values by filter name, the advanced condition and the ordered saved
// conditions. Owns its condition and its saved conditions.
class QBFiltersBarData : public QBDatabaseObject {
    QB_RUNTIME_CLASS(QBFiltersBarData)
public:
    QBFiltersBarData();
    ~QBFiltersBarData() override;

    // With undo; nothing for an equal value.
    const QString& name() const { return name_; }
    void setName(const QString& name);
    // A map from filter name to stored value, or null when no filter is active.
    const QVariant& values() const { return values_; }
    void setValues(const QVariant& values);
    QVariantMap valuesMap() const { return values_.toMap(); }
    // Replacing it deletes the old one; with undo.
    QBCompoundCondition* condition() const { return condition_; }
    void setCondition(QBCompoundCondition* condition);

    // Element i has this object as owner and index i. Changes are announced
    // under "savedConditions" and register their inverses.
    const QList<QBSavedCondition*>& savedConditions() const { return savedConditions_; }
    void setSavedConditions(const QList<QBSavedCondition*>& savedConditions);
    // Indexes ascending, one per element: each lands at its index of the result.
    void insertSavedConditions(const QList<QBSavedCondition*>& savedConditions, const QList<qsizetype>& indexes);
    void removeSavedConditionsAtIndexes(const QList<qsizetype>& indexes);
    void addSavedConditions(const QList<QBSavedCondition*>& savedConditions);
    // Those that are in the list; nothing when none is.
    void removeSavedConditions(const QList<QBSavedCondition*>& savedConditions);
    // Sorted by name with the locale's comparison, as one undoable step.
    void sortSavedConditionsAlphabetically();
    // Where it keeps the order of the reference list of IDs (imports).
    void insertSavedConditionKeepingOrder(QBSavedCondition* savedCondition, const QStringList& referenceIDs);

    // A new ID makes every saved condition rewrite its owner column.
    void setID(const QString& ID) override;

    QString synchronizationDescription() const override;
    QBDatabaseBinder prepareBlock() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // "title = value" entries joined by " / " (lists joined by ", "), for the review.
    static QString descriptionOfValues(const QVariant& values);

protected:
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QString name_;
    QVariant values_;
    QBCompoundCondition* condition_ = nullptr;
    QList<QBSavedCondition*> savedConditions_;
};
