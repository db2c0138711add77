#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include "invoicing/ZVInvoicingTotals.h"
#include "store/QBDatabaseObject.h"
#include "transactions/ZVSplitInvoice.h"

class QBZVClient;
class ZVAccount;
class ZVAbstractTransactionSplit;
class ZVCompany;
class ZVCurrency;
class ZVInvoiceItem;
class ZVInvoiceType;
class ZVTransaction;

// One line of an invoice's tax breakdown: the tax name (null for none), the
// rate and the summed taxes of the items at that name and rate.
struct ZVInvoiceTaxLine {
    QString name;
    QBDecimal rate;
    QBDecimal amount;
};

// An estimate, invoice or credit note: a company bills a client for an
// ordered list of items in one currency, optionally with a discount. Table
// "ZVInvoice": "company", "type", "number", "date", "dueDate", "title",
// "comment", "client", "currency", "discount". Payments are the transaction
// splits that name the invoice. The six amounts are cached together in the
// invoice's currency; decimals that are not-a-number mean none.
class ZVInvoice : public ZVSplitInvoice {
    QB_RUNTIME_CLASS(ZVInvoice)
public:
    ZVInvoice();
    ~ZVInvoice() override;

    ZVCompany* company() const { return company_; }
    void setCompany(ZVCompany* company);
    const ZVInvoiceType* type() const { return type_; }
    // None means Invoice; invalidates the company's and the client's totals.
    void setType(const ZVInvoiceType* type);
    const QString& number() const { return number_; }
    // Empty becomes "0000001".
    void setNumber(const QString& number);
    const QDateTime& date() const { return date_; }
    // None becomes the start of today.
    void setDate(const QDateTime& date);
    const QDateTime& dueDate() const { return dueDate_; }
    void setDueDate(const QDateTime& date);
    const QString& title() const { return title_; }
    // Empty becomes the localised "NewInvoice".
    void setTitle(const QString& title);
    const QString& comment() const { return comment_; }
    void setComment(const QString& comment);
    QBZVClient* client() const { return client_; }
    void setClient(QBZVClient* client);
    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency.
    void setCurrency(ZVCurrency* currency);
    // Not-a-number for none; a value outside (0, 1] becomes none.
    const QBDecimal& discount() const { return discount_; }
    void setDiscount(const QBDecimal& discount);

    // The items, in order; each has this invoice and its position as index,
    // a removed one none and -1. Every operation registers its inverse.
    const QList<ZVInvoiceItem*>& items() const { return items_; }
    void insertItems(const QList<ZVInvoiceItem*>& items, const QList<qsizetype>& indexes);
    void removeItemsAtIndexes(const QList<qsizetype>& indexes);
    void addItems(const QList<ZVInvoiceItem*>& items);
    void removeItems(const QList<ZVInvoiceItem*>& items);
    void setItems(const QList<ZVInvoiceItem*>& items);
    void sortItemsAlphabetically();
    // Where the item keeps the order of the reference IDs.
    void insertItemKeepingOrder(ZVInvoiceItem* item, const QStringList& referenceIDs);

    // The splits that name the invoice, kept by the splits themselves.
    const QSet<ZVAbstractTransactionSplit*>& splits() const { return splits_; }
    void addSplit(ZVAbstractTransactionSplit* split) final;
    void removeSplit(ZVAbstractTransactionSplit* split) final;

    QBDecimal amountWithoutTaxes() const { return total(ZVInvoicingTotals::AmountWithoutTaxes); }
    QBDecimal amount() const { return total(ZVInvoicingTotals::Amount); }
    QBDecimal paidAmountWithoutTaxes() const { return total(ZVInvoicingTotals::PaidAmountWithoutTaxes); }
    QBDecimal paidAmount() const { return total(ZVInvoicingTotals::PaidAmount); }
    QBDecimal plannedPaidAmountWithoutTaxes() const { return total(ZVInvoicingTotals::PlannedPaidAmountWithoutTaxes); }
    QBDecimal plannedPaidAmount() const { return total(ZVInvoicingTotals::PlannedPaidAmount); }
    const ZVInvoicingTotals::Values& totals() const;
    QBDecimal taxes() const;
    QBDecimal remainingAmountWithoutTaxes() const;
    QBDecimal remainingAmount() const;
    double progress() const;
    double plannedProgress() const;
    // "number (title)"; null when either is empty.
    QString fullTitle() const;
    // An Invoice with something left to pay whose due date has passed.
    bool isLate() const;
    void computeAmounts() const;
    // Clears the six amounts and passes on to the company and the client;
    // does nothing when nothing is cached.
    void invalidateAmounts() final;
    // Per tax name and rate, sorted by name then rate; free items included.
    QList<ZVInvoiceTaxLine> taxesDetails() const;

    // Takes the company's next number.
    void generateNumber();
    // A planned income transaction in the account: one split per category,
    // tax rate and tax category, with both amounts from the items' totals,
    // so that in one currency its amount is the invoice's. None without account.
    ZVTransaction* createTransactionInAccount(ZVAccount* account);

    QString synchronizationDescription() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // Archive and synchronization accessors of the type.
    QVariant typeValue() const;
    void setTypeValue(const QVariant& type);

protected:
    void awakeFromCreation() override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QBDecimal total(ZVInvoicingTotals::Kind kind) const { return totals()[kind]; }
    void attachItems();
    void loadItems();

    ZVCompany* company_ = nullptr;
    const ZVInvoiceType* type_ = nullptr;
    QString number_;
    QDateTime date_;
    QDateTime dueDate_;
    QString title_;
    QString comment_;
    QBZVClient* client_ = nullptr;
    ZVCurrency* currency_ = nullptr;
    QBDecimal discount_ = QBDecimal::notANumber();
    QList<ZVInvoiceItem*> items_;
    QSet<ZVAbstractTransactionSplit*> splits_;
    mutable ZVInvoicingTotals totals_;
};
