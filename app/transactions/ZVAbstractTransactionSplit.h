#pragma once

#include <QString>
#include <QStringList>

#include "platform/QBDecimal.h"
#include "foundation/QBObject.h"
#include "foundation/QBOrderedMap.h"
#include "store/QBDatabaseObject.h"

class QBTemplate;
class ZVAbstractAccount;
class ZVAbstractTransaction;
class ZVCategory;
class ZVInvoice;

// One part of a transaction: its share of the amount, its category, its
// transfer counterpart (linkedSplit), its invoice, project and taxes, and four
// flags. Table "ZVTransactionSplit": "transaction", "index", "amount",
// "amountWithoutTaxes", "taxesRate", "taxesCategory", "ratio", "comment",
// "project", "category", "linkedSplit", "ignoredInBudgets", "invoice",
// "ignoredInReports", "ignoredInAverageBalance", "refund",
// "usesAccountOwners". The transaction owns its splits; the split keeps the
// category's and the invoice's sets of splits in step.
class ZVAbstractTransactionSplit : public QBDatabaseObject, public QBObject {
    QB_RUNTIME_CLASS(ZVAbstractTransactionSplit)
public:
    static inline const QString TaxesCategoryCompletionsKey = QStringLiteral("split.taxesCategory");
    static inline const QString CommentCompletionsKey = QStringLiteral("split.comment");
    static inline const QString ProjectCompletionsKey = QStringLiteral("split.project");

    using TemplatesMap = QBOrderedMap<QString, QBTemplate*>;

    ZVAbstractTransactionSplit();
    ~ZVAbstractTransactionSplit() override;

    // QBObject: the ID, a duplicate that keeps newlyCreated, the stored deletion.
    QString objectID() const override { return ID(); }
    QBRuntimeObject* duplicate() override;
    ZVAbstractTransactionSplit* duplicateSplit(QBError* error = nullptr);
    void deleteObject(bool recordTombstone = true) override { QBDatabaseObject::deleteObject(recordTombstone); }

    ZVAbstractTransaction* transaction() const { return transaction_; }
    // Tells the old transaction of a "splitsData" change; no undo (the
    // transaction's list operations carry it).
    void setTransaction(ZVAbstractTransaction* transaction);
    qint64 index() const { return index_; }
    // No undo.
    void setIndex(qint64 index);

    // The stored amounts and ratio (missing is not-a-number).
    const QBDecimal& rawAmount() const { return rawAmount_; }
    void setRawAmount(const QBDecimal& amount);
    const QBDecimal& rawAmountWithoutTaxes() const { return rawAmountWithoutTaxes_; }
    void setRawAmountWithoutTaxes(const QBDecimal& amount);
    const QBDecimal& rawTaxesRate() const { return rawTaxesRate_; }
    void setRawTaxesRate(const QBDecimal& rate);
    const QBDecimal& rawRatio() const { return rawRatio_; }
    void setRawRatio(const QBDecimal& ratio);
    // The raw amount until the amount rules are modelled.
    QBDecimal amount() const { return rawAmount_; }

    const QString& taxesCategory() const { return taxesCategory_; }
    void setTaxesCategory(const QString& text);
    const QString& comment() const { return comment_; }
    void setComment(const QString& text);
    const QString& project() const { return project_; }
    void setProject(const QString& text);

    ZVCategory* category() const { return category_; }
    // Moves the split between the categories' sets of splits.
    void setCategory(ZVCategory* category);
    // The transfer counterpart, stored alone (no back-link here).
    ZVAbstractTransactionSplit* linkedSplit() const { return linkedSplit_; }
    void setLinkedSplit(ZVAbstractTransactionSplit* split);
    // The counterpart's account (none until transfers are modelled).
    virtual ZVAbstractAccount* linkedAccount() const { return nullptr; }
    ZVInvoice* invoice() const { return invoice_; }
    void setInvoice(ZVInvoice* invoice);

    bool isIgnoredInBudgets() const { return ignoredInBudgets_; }
    virtual void setIgnoredInBudgets(bool ignored);
    bool isIgnoredInReports() const { return ignoredInReports_; }
    virtual void setIgnoredInReports(bool ignored);
    bool isIgnoredInAverageBalance() const { return ignoredInAverageBalance_; }
    virtual void setIgnoredInAverageBalance(bool ignored);
    bool isRefund() const { return refund_; }
    virtual void setRefund(bool refund);
    bool usesAccountOwners() const { return usesAccountOwners_; }
    void setUsesAccountOwners(bool uses);

    bool isNewlyCreated() const { return newlyCreated_; }
    void setNewlyCreated(bool newlyCreated) { newlyCreated_ = newlyCreated; }

    // "Category : Sub | Account | 12.00 €": category, transfer account, amount.
    QString title() const;

    static const TemplatesMap& conditionTemplates();
    static QStringList externalKeyPaths();

    void setDeleted(bool deleted) override;
    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;
    bool shouldSynchronizeProperties() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // After the declared keys: "transaction" (conditional), "category" and
    // "invoice" (their IDs), "linkedSplit" (its ID).
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // For the loading transaction: takes it as read.
    void adoptLoadedTransaction(ZVAbstractTransaction* transaction) { transaction_ = transaction; }
    // The base count, then the transaction announces "splitsData".
    void addModification() override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    void updateCompletion(const QString& key, const QString& oldText, const QString& newText);
    void changeCompletions(bool add);

    ZVAbstractTransaction* transaction_ = nullptr;
    qint64 index_ = 0;
    QBDecimal rawAmount_ = QBDecimal::notANumber();
    QBDecimal rawAmountWithoutTaxes_ = QBDecimal::notANumber();
    QBDecimal rawTaxesRate_ = QBDecimal::notANumber();
    QBDecimal rawRatio_ = QBDecimal::notANumber();
    QString taxesCategory_;
    QString comment_;
    QString project_;
    ZVCategory* category_ = nullptr;
    ZVAbstractTransactionSplit* linkedSplit_ = nullptr;
    ZVInvoice* invoice_ = nullptr;
    bool ignoredInBudgets_ = false;
    bool ignoredInReports_ = false;
    bool ignoredInAverageBalance_ = false;
    bool refund_ = false;
    bool usesAccountOwners_ = true;
    bool newlyCreated_ = false;
};
