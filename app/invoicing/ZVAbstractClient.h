#pragma once

#include <QSet>

#include "invoicing/ZVInvoicingTotals.h"
#include "store/QBLibraryObject.h"

class ZVAbstractClientParent;
class ZVCurrency;
class ZVInvoice;

// A node of the clients tree, stored in table "ZVClient" with clients and
// groups (told apart by "class": "ZVClient" or "ZVClientsGroup"): "parent"
// (the library for the top level, else a group) and "currency" after the
// library object's columns. Names have ":" replaced by "/" and are unique
// among the siblings. Totals are cached per node in its currency and
// invalidated upwards.
class ZVAbstractClient : public QBLibraryObject {
    QB_RUNTIME_CLASS(ZVAbstractClient)
public:
    ZVAbstractClient();
    ~ZVAbstractClient() override;

    // The holder: a ZVClientsGroup or the library; none outside the tree.
    QBDatabaseObject* parent() const { return parent_; }
    ZVAbstractClientParent* clientParent() const;
    // No undo of its own (the holders' operations carry it): invalidates the
    // old and the new group and, outside undo and redo, re-uniques the name.
    void setParent(QBDatabaseObject* parent);

    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency; with undo and a modification.
    void setCurrency(ZVCurrency* currency);

    void setName(const QString& name) override;

    // The children of a group; none for a client.
    virtual QList<ZVAbstractClient*> clients() const { return {}; }
    // A client's invoices; a group's, of its whole subtree (computed on each read).
    virtual QSet<ZVInvoice*> invoices() const { return {}; }

    QBDecimal amountWithoutTaxes() const { return total(ZVInvoicingTotals::AmountWithoutTaxes); }
    QBDecimal amount() const { return total(ZVInvoicingTotals::Amount); }
    QBDecimal paidAmountWithoutTaxes() const { return total(ZVInvoicingTotals::PaidAmountWithoutTaxes); }
    QBDecimal paidAmount() const { return total(ZVInvoicingTotals::PaidAmount); }
    QBDecimal plannedPaidAmountWithoutTaxes() const { return total(ZVInvoicingTotals::PlannedPaidAmountWithoutTaxes); }
    QBDecimal plannedPaidAmount() const { return total(ZVInvoicingTotals::PlannedPaidAmount); }
    QBDecimal remainingAmountWithoutTaxes() const;
    QBDecimal remainingAmount() const;
    double progress() const;
    double plannedProgress() const;
    const ZVInvoicingTotals::Values& totals() const;
    virtual void computeAmounts() const = 0;
    // Clears the totals and climbs to the group above; silent when nothing is cached.
    void invalidateAmounts();

    QString synchronizationDescription() const override;
    QBDatabaseBinder prepareBlock() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    virtual QString defaultName() const { return QString(); }
    void awakeFromCreation() override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void storeTotals(const ZVInvoicingTotals::Values& values) const { totals_.store(values); }

private:
    QBDecimal total(ZVInvoicingTotals::Kind kind) const { return totals()[kind]; }

    QBDatabaseObject* parent_ = nullptr;
    ZVCurrency* currency_ = nullptr;
    mutable ZVInvoicingTotals totals_;
};
