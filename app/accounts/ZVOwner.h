#pragma once

#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class ZVOwnerParent;
class ZVPerson;

// One person's share in something several persons hold together: a bank
// account, a transaction split or an owners rule parameter. Table "ZVOwner",
// columns "parent" (the holder's ID), "index", "person" (the person's ID),
// "ratio"; the table has no class column: the holder that loads a row decides
// its class (ZVAccountOwner, ZVTransactionSplitOwner or plain ZVOwner).
//
// The parent is looked up at once (holders load their rows while being
// loaded), the person by request. Rows are never synchronized one by one:
// holders compare and rebuild whole lists.
class ZVOwner : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVOwner)
public:
    ZVOwner();
    ~ZVOwner() override;

    // The holder of the list; none for a person's own owner or a detached row.
    QBDatabaseObject* parent() const { return parent_; }
    ZVOwnerParent* ownerParent() const;
    // No undo (the holder's list operations carry it); counts a modification.
    void setParent(QBDatabaseObject* parent);
    qint64 index() const { return index_; }
    // No undo; counts a modification.
    void setIndex(qint64 index);

    ZVPerson* person() const { return person_; }
    // With undo; moves the owner between the persons' referringOwners.
    void setPerson(ZVPerson* person);
    const QBDecimal& ratio() const { return ratio_; }
    // None becomes zero; a numerically equal ratio changes nothing.
    virtual void setRatio(const QBDecimal& ratio);

    // "Ann : 50%": the person's full name and the ratio as a percentage.
    QString description() const;

    // For a holder that loads or adopts the row: takes it as read.
    void adoptLoadedParent(QBDatabaseObject* parent) { parent_ = parent; }

    bool shouldCreateIfMissing() const override { return false; }
    bool shouldSynchronizeProperties() const override { return false; }
    // The owner's count, then its holder's.
    void addModification() override;
    QBDatabaseBinder prepareBlock() const override;
    // After the declared keys ("index", "ratio"): "parent" (conditional) and
    // "person" (its ID).
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    // Leaves the holder's list first.
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    // Stores the person as read or copied: no undo, no modification.
    void adoptPerson(ZVPerson* person);

    QBDatabaseObject* parent_ = nullptr;
    qint64 index_ = 0;
    ZVPerson* person_ = nullptr;
    QBDecimal ratio_ = QBDecimal::zero();
};
