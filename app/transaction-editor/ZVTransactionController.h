#pragma once

#include "transaction-editor/ZVCompletingField.h"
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
class QBPopUpButton;
class QComboBox;
class QMenu;
class QTableWidget;
class QToolButton;
class QBDecimal;
class ZVAbstractAccount;
class ZVAbstractTransactionSplit;
class ZVCategory;
class ZVTransaction;
class ZVTransactionLinksButton;
class ZVTransactionSplitsView;

// The pane under a transaction list that edits its selected transactions, several at
// once through one multi-object proxy: a field whose transactions disagree shows a
// placeholder and writes only when the user changes it. Every edit is one undo step
// named by its action; an unreadable amount or date keeps the old value and marks the
// field. The name, payee, type and comment complete from the document's texts; a name
// given to a new transaction offers the earlier transactions of that name, one of which
// can be copied. The category, account and the splits' categories and transfers are
// chosen from the library's menus; the splits view above the splits table shares the
// amount between the splits; the links button attaches files.
//
// A wheel turns the pane's pop-ups, combo boxes and fields only while they have the
// focus: otherwise it scrolls, so that scrolling never changes a value.
class ZVTransactionController : public QBViewController {
    Q_OBJECT
public:
    // Shown in a field whose transactions hold different values.
    static inline const QString MultipleValuesKey = QStringLiteral("MultipleValues");
    // How many split rows the table shows at least.
    static constexpr int VisibleSplitRows = 4;
    // How many earlier transactions a name offers at most.
    static constexpr int MaximumPreviousTransactions = 10;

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
    // Moves every edited transaction to the account, in one step.
    void moveToAccount(ZVAbstractAccount* account);
    // A new split in every edited transaction (each its own), and removal of the row's split.
    void addSplit();
    void removeSplitAtRow(int row);
    // Edits of one split of the single edited transaction, one undo step each: the amount
    // carried to the other side of a transfer, the category, the transfer account (none
    // ends the transfer).
    void setSplitAmount(int row, const QBDecimal& amount);
    void setSplitCategory(int row, ZVCategory* category);
    void setSplitLinkedAccount(int row, ZVAbstractAccount* account);

    // The earlier transactions named so, most recent first: of the same account only
    // unless ZVPreviousTransactionsSameAccountOnly is off, and without the ones alike an
    // earlier listed one (payee, amount, category, type, comment) unless
    // ZVFilterSimilarPreviousTransactions is off. Never the edited transaction itself, nor
    // a planned occurrence.
    QList<ZVTransaction*> previousTransactions(const QString& name) const;
    // Copies the payee, amount, splits, type and comment of the transaction into the
    // single edited one, in one undo step.
    void copyPreviousTransaction(ZVTransaction* previous);
    // The offer of the last name given to a new transaction (empty when none).
    QMenu* previousTransactionsMenu() const { return previousMenu_; }

    // Fields, for the keyboard and the tests.
    QBDateField* dateField() const { return dateField_; }
    QBDateField* valueDateField() const { return valueDateField_; }
    ZVCompletingField* nameField() const { return nameField_; }
    ZVCompletingField* payeeField() const { return payeeField_; }
    QBCurrencyField* amountField() const { return amountField_; }
    QBPopUpButton* categoryPopUp() const { return categoryPopUp_; }
    QComboBox* statusPopUp() const { return statusPopUp_; }
    ZVCompletingField* typeField() const { return typeField_; }
    QBTextField* numberField() const { return numberField_; }
    ZVCompletingField* commentField() const { return commentField_; }
    QBPopUpButton* accountPopUp() const { return accountPopUp_; }
    ZVTransactionLinksButton* linksButton() const { return linksButton_; }
    ZVTransactionSplitsView* splitsView() const { return splitsView_; }
    QTableWidget* splitsTable() const { return splitsTable_; }
    // The row's category (column 0) and transfer (column 2) pop-ups.
    QBPopUpButton* splitPopUp(int row, int column) const;
    // The amount of the split at the row, in the account's currency.
    QBCurrencyField* splitAmountField(int row) const;
    // Whether the field shows the mark of an unreadable entry.
    static bool isMarkedInvalid(const QWidget* field);

    // Refills the fields from the transactions.
    void updateFields();

protected:
    void loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QBTextField* addTextField(const QString& key, const QString& actionName);
    ZVCompletingField* addCompletingField(const QString& key, const QString& actionName, const QString& completionsKey);
    QBDateField* addDateField(const QString& key, const QString& actionName);
    QBPopUpButton* addPopUp(const QString& name, const std::function<void(QMenu*)>& fill);
    void guardWheel(QWidget* root);
    void showValue(QBTextField* field, const QString& key);
    void commitName(const QString& name);
    void offerPreviousTransactions(const QString& name);
    void commitAmount(const QVariant& value);
    void commitDate(QBDateField* field, const QString& key, const QString& actionName, const QVariant& value);
    void fillCategoriesMenu(QMenu* menu);
    void fillAccountsMenu(QMenu* menu);
    void fillSplitMenu(QMenu* menu, int row, int column);
    void showCategory();
    void showAccount();
    void fillStatuses();
    void fillSplits();
    QBCurrencyField* makeSplitAmountField(int row, const ZVAbstractTransactionSplit* split);
    void observeTransactions();
    static void markInvalid(QWidget* field, bool invalid);
    ZVAbstractTransactionSplit* splitAtRow(int row) const;
    void step(const QString& actionName, const std::function<void()>& block);

    QList<ZVTransaction*> transactions_;
    std::unique_ptr<QBMasterObject> proxy_;
    QHash<QBTextField*, QString> textKeys_;
    QBDateField* dateField_ = nullptr;
    QBDateField* valueDateField_ = nullptr;
    ZVCompletingField* nameField_ = nullptr;
    ZVCompletingField* payeeField_ = nullptr;
    QBCurrencyField* amountField_ = nullptr;
    QBPopUpButton* categoryPopUp_ = nullptr;
    QToolButton* categoryButton_ = nullptr;
    QComboBox* statusPopUp_ = nullptr;
    ZVCompletingField* typeField_ = nullptr;
    QBTextField* numberField_ = nullptr;
    ZVCompletingField* commentField_ = nullptr;
    QBPopUpButton* accountPopUp_ = nullptr;
    ZVTransactionLinksButton* linksButton_ = nullptr;
    ZVTransactionSplitsView* splitsView_ = nullptr;
    QTableWidget* splitsTable_ = nullptr;
    QPointer<QMenu> previousMenu_;
    bool filling_ = false;
};
