#pragma once

#include "accounts/ZVOwnerParent.h"
#include "rules/QBParameter.h"

// A rule operand whose value is a list of owner shares (plain ZVOwner rows of
// table "ZVOwner" whose parent is the parameter). Its own row in
// "QBParameter" holds only the base columns and the class.
class ZVOwnersParameter : public QBParameter, public ZVOwnerParent {
    QB_RUNTIME_CLASS(ZVOwnersParameter)
public:
    ZVOwnersParameter();
    ~ZVOwnersParameter() override;

    // The owners, as a list of objects; setValue replaces them.
    QVariant value() const override;
    void setValue(const QVariant& value) override;
    // The owners' descriptions joined by "\n".
    QString description() const override;

    QList<ZVOwner*> owners() const override { return owners_; }
    void setOwners(const QList<ZVOwner*>& owners) override;
    void insertOwners(const QList<ZVOwner*>& owners, const QList<qsizetype>& indexes) override;
    void removeOwnersAtIndexes(const QList<qsizetype>& indexes) override;
    void addOwners(const QList<ZVOwner*>& owners) override;
    void removeOwners(const QList<ZVOwner*>& owners) override;
    void updateOwners() override;
    QVariantList ownersHash() const override;
    void copyOwnersFromObject(ZVOwnerParent* source) override;
    QBDatabaseObject* ownersHolder() override { return this; }
    static const QBClass& ownersClass();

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

    QList<ZVOwner*> owners_;
};
