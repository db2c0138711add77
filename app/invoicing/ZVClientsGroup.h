#pragma once

#include "invoicing/ZVAbstractClient.h"
#include "invoicing/ZVAbstractClientParent.h"

// A group of clients and groups; it owns its children, and deleting it
// deletes its whole subtree. Its totals sum its children's, converted.
class ZVClientsGroup : public ZVAbstractClient, public ZVAbstractClientParent {
    QB_RUNTIME_CLASS(ZVClientsGroup)
public:
    ZVClientsGroup();
    ~ZVClientsGroup() override;

    QBDatabaseObject* clientParentObject() override { return this; }
    QList<ZVAbstractClient*> clients() const override { return childClients(); }
    QSet<ZVInvoice*> invoices() const override;
    bool isLeaf() const override { return false; }
    QImage defaultIcon() const override;

    void computeAmounts() const override;

    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    QString defaultName() const override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    mutable bool computing_ = false;
};
