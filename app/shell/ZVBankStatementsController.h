#pragma once

#include "controls/QBAlert.h"
#include "controls/QBCurrencyField.h"
#include "platform/QBDecimal.h"
#include "platform/QBKeyValueObserving.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsScreenProtocols.h"
#include "window/QBBottomPanelTitleBar.h"
#include "window/QBSingleDataSourceSectionsController.h"

#include <QPointer>
#include <QStackedWidget>

#include <functional>

class ZVAccount;
class ZVBankStatement;
class ZVBankStatementsDataSource;

// The bank statements pane of the transactions screen: the statements of the one
// selected account and the reconciliation of a new one. While reconciling, the
// transaction list ticks rows without statement and reports to this controller,
// which keeps the difference (ending - starting - ticked amounts) up to date;
// validating records the statement, locks and attaches the ticked transactions
// and, for an accepted difference, books it as a locked transaction, all in one
// undo step. Main thread only.
class ZVBankStatementsController : public QBSingleDataSourceSectionsController,
                                   public ZVBankStatementsControllerProtocol,
                                   public ZVAbstractTransactionsDataSourceDelegate {
    Q_OBJECT
public:
    explicit ZVBankStatementsController(QObject* parent = nullptr);
    ~ZVBankStatementsController() override;

    // A new pane in the screen's slot, owned by the screen.
    static ZVBankStatementsController* attach(ZVTransactionsController* screen);
    // Puts the attached pane's view into the screen's view (once).
    static void placeInScreen(ZVTransactionsController* screen);

    ZVBankStatementsDataSource* statementsDataSource() const;
    ZVTransactionsController* transactionsController() const { return transactionsController_; }
    void setTransactionsController(ZVTransactionsController* controller);
    void setDatabaseManager(QBDatabaseManager* manager) override;

    ZVAccount* account() const { return account_; }
    // Another account ends any reconciliation (not animated); a deleted one counts as none.
    void setAccount(ZVAccount* account) override;

    // A new controller reconciles until its view loads, which switches it off.
    bool isReconciling() const override { return reconciling_; }
    void setReconciling(bool reconciling) { setReconciling(reconciling, false); }
    void setReconciling(bool reconciling, bool animated);

    // The actions of the pane.
    void startReconciliation() { setReconciling(true, true); }
    void cancelReconciliation() { setReconciling(false, true); }
    void validateReconciliation();
    // The balances as typed; not-a-number (an emptied or unreadable field) becomes zero.
    const QBDecimal& startingBalance() const { return startingBalance_; }
    void changeStartingBalance(const QBDecimal& balance);
    const QBDecimal& endingBalance() const { return endingBalance_; }
    void changeEndingBalance(const QBDecimal& balance);
    // Ending - starting - the ticked amounts, in the account's currency.
    const QBDecimal& difference() const { return difference_; }
    void updateDifference();
    // The statement made by the last recording (tests and the list's selection).
    ZVBankStatement* recordedStatement() const { return recordedStatement_; }
    // The difference alert on screen, if any.
    QBAlert* differenceAlert() const { return differenceAlert_; }

    // The ticks of the transaction list while reconciling.
    bool transactionsDataSourceShouldMarkTransaction(ZVAbstractTransactionsDataSource*, ZVTransaction* transaction) override;
    void transactionsDataSourceDidMarkTransactions(ZVAbstractTransactionsDataSource*,
                                                   const QSet<ZVTransaction*>& transactions) override;
    void transactionsDataSourceDidUnmarkTransactions(ZVAbstractTransactionsDataSource*,
                                                     const QSet<ZVTransaction*>& transactions) override;
    QSet<ZVTransaction*> transactionsDataSourceValidateMarkedTransactions(ZVAbstractTransactionsDataSource*,
                                                                          const QSet<ZVTransaction*>& marked) override;
    void transactionsDataSourceDidEndUpdates(ZVAbstractTransactionsDataSource*) override;

    // The widgets of the pane (built with the view).
    QBCurrencyField* startingBalanceField() const { return startingBalanceField_; }
    QBCurrencyField* endingBalanceField() const { return endingBalanceField_; }
    QBCurrencyField* differenceField() const { return differenceField_; }
    QStackedWidget* bars() const { return bars_; }
    QBBottomPanelTitleBar* titleView() const { return titleView_; }
    QWidget* reconciliationView() const { return reconciliationView_; }

Q_SIGNALS:
    void reconcilingChanged(bool reconciling);

protected:
    void loadView() override;

private:
    static constexpr int StatementsListMaximumHeight = 110;
    ZVAbstractTransactionsDataSource* transactionList() const;
    const QBCurrencyProtocol* currency() const;
    void resetBalances();
    void resumMarkedAmounts();
    void recordReconciliation();
    void showBar(bool reconciling, bool animated);
    void fitBarsToCurrent();
    void updateFieldsCurrency();
    void updateFieldsCurrencies();
    void showValues();
    QBDecimal fieldAmount(QBCurrencyField* field) const;

    bool reconciling_ = true;
    ZVAccount* account_ = nullptr;
    QPointer<ZVTransactionsController> transactionsController_;
    QBDecimal startingBalance_ = QBDecimal::zero();
    QBDecimal endingBalance_ = QBDecimal::zero();
    QBDecimal difference_ = QBDecimal::zero();
    // Sum of the ticked amounts, moved by each tick and untick, re-summed after list updates.
    QBDecimal markedSum_ = QBDecimal::zero();
    ZVBankStatement* recordedStatement_ = nullptr;
    QBObservation accountCurrencyObservation_;
    QBObservation currenciesObservation_;
    QBObservation accountDestruction_;
    QPointer<QBAlert> differenceAlert_;
    QPointer<QBCurrencyField> startingBalanceField_;
    QPointer<QBCurrencyField> endingBalanceField_;
    QPointer<QBCurrencyField> differenceField_;
    QPointer<QStackedWidget> bars_;
    QPointer<QBBottomPanelTitleBar> titleView_;
    QPointer<QWidget> reconciliationView_;
};
