#pragma once

#include <QString>

#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class ZVCategory;
class ZVInvoice;

// One line of an invoice. Table "ZVInvoiceItem": "invoice", "index",
// "title", "details", "amount", "amountIncludesTaxes", "quantity",
// "taxesName", "taxesRate", "taxesCategory", "free", "category". The amount
// is a unit amount, with or without taxes; decimals that are not-a-number
// mean none. Totals are rounded in the invoice's currency (unrounded while
// detached). Titles are kept in the completion set "invoiceItem.title".
class ZVInvoiceItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVInvoiceItem)
public:
    static inline const QString TitleCompletionsKey = QStringLiteral("invoiceItem.title");

    ZVInvoiceItem();
    ~ZVInvoiceItem() override;

    ZVInvoice* invoice() const { return invoice_; }
    // No undo: the invoice's list operations carry it.
    void setInvoice(ZVInvoice* invoice);
    qint64 index() const { return index_; }
    void setIndex(qint64 index);
    const QString& title() const { return title_; }
    // Empty becomes the localised "NewInvoiceItem".
    void setTitle(const QString& title);
    const QString& details() const { return details_; }
    void setDetails(const QString& details);
    const QBDecimal& amount() const { return amount_; }
    void setAmount(const QBDecimal& amount);
    bool amountIncludesTaxes() const { return amountIncludesTaxes_; }
    void setAmountIncludesTaxes(bool includes);
    const QBDecimal& quantity() const { return quantity_; }
    void setQuantity(const QBDecimal& quantity);
    const QString& taxesName() const { return taxesName_; }
    void setTaxesName(const QString& name);
    const QBDecimal& taxesRate() const { return taxesRate_; }
    void setTaxesRate(const QBDecimal& rate);
    const QString& taxesCategory() const { return taxesCategory_; }
    void setTaxesCategory(const QString& text);
    bool isFree() const { return free_; }
    void setFree(bool free);
    ZVCategory* category() const { return category_; }
    // Leaves the old category's invoice items and joins the new one's, with undo.
    void setCategory(ZVCategory* category);

    // Not-a-number without amount (and where the rate makes a division by zero).
    QBDecimal totalWithoutTaxes() const;
    QBDecimal total() const;
    QBDecimal taxes() const;
    // "name (rate %)"; null when either is none.
    QString taxesTitle() const;

    void setDeleted(bool deleted) override;
    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void awakeFromCreation() override;
    void deleteOwnedObjects(bool recordTombstone) override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    void amountsDidChange();
    void announceItemsData();
    void addTitleCompletion();
    void removeTitleCompletion();

    ZVInvoice* invoice_ = nullptr;
    qint64 index_ = 0;
    QString title_;
    QString details_;
    QBDecimal amount_ = QBDecimal::notANumber();
    bool amountIncludesTaxes_ = false;
    QBDecimal quantity_ = QBDecimal::notANumber();
    QString taxesName_;
    QBDecimal taxesRate_ = QBDecimal::notANumber();
    QString taxesCategory_;
    bool free_ = false;
    ZVCategory* category_ = nullptr;
};
