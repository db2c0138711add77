#pragma once

#include "window/QBViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class QBMasterObject;
class QBTextField;
class QBCurrencyField;
class QBDateField;
class QComboBox;
class QTableWidget;
class QToolButton;
class QBDecimal;
class ZVAbstractAccount;
class ZVAbstractTransactionSplit;
class ZVCategory;
class ZVTransaction;

// The pane under a transaction list that edits its selected transactions, several at
// once through one multi-object proxy: a field whose transactions disagree shows a
// placeholder and writes only when the user changes it. Every edit is one undo step
// named by its action; an unreadable amount or date keeps the old value and marks the
// field. The splits table adds, removes and edits the splits (amounts carried across
// transfers, categories, transfer accounts).
class ZVTransactionController : public QBViewController {
    Q_OBJECT
public:
    // Shown in a field whose transactions hold different values.
    static inline const QString MultipleValuesKey = QStringLiteral("MultipleValues");

    explicit ZVTransactionController(QObject* parent = nullptr);
    ~ZVTransactionController() override;

    const QList<ZVTransaction*>& transactions() const { return transactions_; }
    // Shows (and edits) these transactions; none disables the pane.
    void setTransactions(const QList<ZVTransaction*>& transactions);
    QBMasterObject* proxy() const { return proxy_.get(); }

    // Edits through the proxy, one undo step each.
    void setValue(const QVariant& value, const QString& key, const QString& actionName);
    // The amount of every edited transaction, in one undo step. False when every one
    // refuses it (several splits make its amount): then nothing changed and no step,
    // not even an empty one named for it, is recorded.
    bool setAmount(const QBDecimal& amount);
    // Opens the category chooser of the transaction lists; the choice goes to every
    // edited transaction in one step.
    void setCategory(QWidget* sender = nullptr);
    void applyCategory(ZVCategory* category);
    // A new split in every edited transaction (each its own), and removal of the row's split.
    void addSplit();
    void removeSplitAtRow(int row);
    // Edits of one split of the single edited transaction, one undo step each: the amount
    // carried to the other side of a transfer, the category, the transfer account (none
    // ends the transfer).
    void setSplitAmount(int row, const QBDecimal& amount);
    void setSplitCategory(int row, ZVCategory* category);
    void setSplitLinkedAccount(int row, ZVAbstractAccount* account);

    // Fields, for the keyboard and the tests.
    QBDateField* dateField() const { return dateField_; }
    QBDateField* valueDateField() const { return valueDateField_; }
    QBTextField* nameField() const { return nameField_; }
    QBTextField* payeeField() const { return payeeField_; }
    QBCurrencyField* amountField() const { return amountField_; }
    QComboBox* categoryPopUp() const { return categoryPopUp_; }
    QComboBox* statusPopUp() const { return statusPopUp_; }
    QBTextField* typeField() const { return typeField_; }
    QBTextField* numberField() const { return numberField_; }
    QBTextField* commentField() const { return commentField_; }
    QComboBox* accountPopUp() const { return accountPopUp_; }
    QTableWidget* splitsTable() const { return splitsTable_; }
    // Whether the field shows the mark of an unreadable entry.
    static bool isMarkedInvalid(const QWidget* field);

    // Refills the fields from the transactions.
    void updateFields();

protected:
    void loadView() override;

private:
    QBTextField* addTextField(const QString& key, const QString& actionName);
    QBDateField* addDateField(const QString& key, const QString& actionName);
    void showValue(QBTextField* field, const QString& key);
    void commitAmount(const QVariant& value);
    void commitDate(QBDateField* field, const QString& key, const QString& actionName, const QVariant& value);
    void fillCategories();
    void fillAccounts();
    void fillStatuses();
    void fillSplits();
    void moveToAccount(int index);
    void observeTransactions();
    static void markInvalid(QWidget* field, bool invalid);
    ZVAbstractTransactionSplit* splitAtRow(int row) const;
    void splitStep(const QString& actionName, const std::function<void()>& block);

    QList<ZVTransaction*> transactions_;
    std::unique_ptr<QBMasterObject> proxy_;
    QHash<QBTextField*, QString> textKeys_;
    QBDateField* dateField_ = nullptr;
    QBDateField* valueDateField_ = nullptr;
    QBTextField* nameField_ = nullptr;
    QBTextField* payeeField_ = nullptr;
    QBCurrencyField* amountField_ = nullptr;
    QComboBox* categoryPopUp_ = nullptr;
    QToolButton* categoryButton_ = nullptr;
    QComboBox* statusPopUp_ = nullptr;
    QBTextField* typeField_ = nullptr;
    QBTextField* numberField_ = nullptr;
    QBTextField* commentField_ = nullptr;
    QComboBox* accountPopUp_ = nullptr;
    QTableWidget* splitsTable_ = nullptr;
    bool filling_ = false;
};
