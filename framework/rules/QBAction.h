#pragma once

#include <QString>

#include "store/QBDatabaseObject.h"

class QBParameter;
class QBRule;

// One step of a rule: the name of the action template that carries it out
// and up to five parameters whose meaning that template fixes. Owns its
// parameters.
class QBAction : public QBDatabaseObject {
    QB_RUNTIME_CLASS(QBAction)
public:
    static constexpr int parametersCount = 5;

    QBAction();
    ~QBAction() override;

    // The rule whose list holds the action; none outside a rule. Count a
    // modification; no undo (the rule's list operations register it).
    QBRule* rule() const { return rule_; }
    void setRule(QBRule* rule);
    qint64 index() const { return index_; }
    void setIndex(qint64 index);

    // The template's name; with undo.
    const QString& name() const { return name_; }
    void setName(const QString& name);

    // Parameters 1 to 5 (none outside that range). Setting another one deletes
    // the old one (with its tombstone); with undo.
    QBParameter* parameter(int number) const;
    void setParameter(int number, QBParameter* parameter);
    QBParameter* parameter1() const { return parameter(1); }
    QBParameter* parameter2() const { return parameter(2); }
    QBParameter* parameter3() const { return parameter(3); }
    QBParameter* parameter4() const { return parameter(4); }
    QBParameter* parameter5() const { return parameter(5); }
    void setParameter1(QBParameter* parameter) { setParameter(1, parameter); }
    void setParameter2(QBParameter* parameter) { setParameter(2, parameter); }
    void setParameter3(QBParameter* parameter) { setParameter(3, parameter); }
    void setParameter4(QBParameter* parameter) { setParameter(4, parameter); }
    void setParameter5(QBParameter* parameter) { setParameter(5, parameter); }

    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;

    QBDatabaseBinder prepareBlock() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QBRule* rule_ = nullptr;
    qint64 index_ = 0;
    QString name_;
    QBParameter* parameters_[parametersCount] = {};
};
