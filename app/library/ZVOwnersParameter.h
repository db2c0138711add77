#pragma once

#include "accounts/ZVOwnerListParent.h"
#include "rules/QBParameter.h"

// A rule operand whose value is a list of owner shares (plain ZVOwner rows of
// table "ZVOwner" whose parent is the parameter). Its own row in
// "QBParameter" holds only the base columns and the class.
class ZVOwnersParameter : public QBParameter, public ZVOwnerListParent {
    QB_RUNTIME_CLASS(ZVOwnersParameter)
public:
    ZVOwnersParameter();
    ~ZVOwnersParameter() override;

    // The owners, as a list of objects; setValue replaces them.
    QVariant value() const override;
    void setValue(const QVariant& value) override;
    // The owners' descriptions joined by "\n".
    QString description() const override;

    void setOwners(const QList<ZVOwner*>& owners) override;
    void insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes) override;
    void removeOwnersAtIndexes(const QList<qsizetype>& indexes) override;
    QBDatabaseObject* ownersHolder() override { return this; }
    static const QBClass& ownersClass();
    const QBClass& ownerClass() const override { return ownersClass(); }

    // The owners comparison ("OwnersParameter.owners").
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // Archive key after the base's: "owners".
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    // Every owner first, then the parameter.
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    // Appends owners as read, copied or decoded (reindex: their positions).
    void adoptOwners(const QList<ZVOwner*>& owners, bool reindex);

};
