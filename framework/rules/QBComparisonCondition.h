#pragma once

#include <QString>

#include "rules/QBCondition.h"

class QBParameter;

// A leaf: compares the value at `keyPath` of the evaluated object ("ANY "
// in front for a to-many path) with its parameter's value by `operator`
// ("=", "CONTAINS[cd]", "isEqualToColor:" ...). Owns its parameter.
class QBComparisonCondition : public QBCondition {
    QB_RUNTIME_CLASS(QBComparisonCondition)
public:
    QBComparisonCondition();
    ~QBComparisonCondition() override;

    const QString& keyPath() const { return keyPath_; }
    void setKeyPath(const QString& keyPath);
    const QString& conditionOperator() const { return operator_; }
    void setOperator(const QString& conditionOperator);
    QBParameter* parameter() const { return parameter_; }
    // Deletes the old parameter (with its tombstone); with undo.
    void setParameter(QBParameter* parameter);

    // The value at the key path compared with the parameter's value (now).
    // False when the value is none and the operator is not "=", "!=" or
    // "isEqualToColor:", and when the stored key path or operator is not one
    // of the allowed forms (logged): stored texts never become predicate syntax.
    std::optional<QBPredicate> predicate() const override;
    QString description() const override;

    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QString keyPath_;
    QString operator_;
    QBParameter* parameter_ = nullptr;
};
