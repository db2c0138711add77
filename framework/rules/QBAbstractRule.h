#pragma once

#include <QString>

#include "store/QBDatabaseObject.h"

class QBAbstractRuleParent;

// The shared base of rules and rule groups, stored in table QBRule (told
// apart by "class"). A rule or group sits in the list of a holder (a group,
// or the application's root object) under a name unique among its siblings.
class QBAbstractRule : public QBDatabaseObject {
    QB_RUNTIME_CLASS(QBAbstractRule)
public:
    QBAbstractRule();
    ~QBAbstractRule() override;

    // The holder (a QBRulesGroup or the application's root object); none
    // outside the tree.
    QBDatabaseObject* parent() const { return parent_; }
    QBAbstractRuleParent* ruleParent() const;
    // Counts a modification; no undo of its own (the holders' list operations
    // register it). Outside undo and redo, makes the name unique among the new
    // siblings.
    void setParent(QBDatabaseObject* parent);
    qint64 index() const { return index_; }
    void setIndex(qint64 index);

    const QString& name() const { return name_; }
    // An empty name becomes the default one ("NewRule", "NewGroup"); ":"
    // becomes "/"; the result is made unique among the siblings ("Rule 2").
    void setName(const QString& name);
    bool isActive() const { return active_; }
    void setActive(bool active);

    // The name, after the group's fullName and " : " when the holder is a group.
    QString fullName() const;
    virtual bool isLeaf() const { return true; }

    QString synchronizationDescription() const override;

    QBDatabaseBinder prepareBlock() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // The rule or group stored under the class its row names, with its subtree;
    // nullptr (logged) for an unknown class.
    static QBAbstractRule* loadRuleFromRow(QBDatabaseManager* manager, QBDatabaseResultSet& row);

protected:
    // The framework's text for the default name.
    virtual QString defaultName() const { return QString(); }
    void awakeFromCreation() override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QBDatabaseObject* parent_ = nullptr;
    qint64 index_ = 0;
    QString name_;
    bool active_ = true;
};
