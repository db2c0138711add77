#pragma once

#include "window/QBGroupsController.h"

#include <QList>
#include <QPointer>

class QBFiltersBar;
class ZVAbstractAccount;
class ZVAbstractTransactionsDataSource;
class ZVAccountsDataSource;
class ZVBankStatementsControllerProtocol;
class ZVSituationsControllerProtocol;
class ZVTransactionsDataSource;
class ZVTransaction;
class ZVTransactionController;

// The transactions screen of the accounts selected in the accounts tree: their
// transactions grouped by the list's data source, with a bar under the list.
// The reconciliation pane and the situations list plug in through their slots.
class ZVTransactionsController : public QBGroupsController {
    Q_OBJECT
public:
    explicit ZVTransactionsController(QObject* parent = nullptr);
    ~ZVTransactionsController() override;

    // The accounts tree that owns the screen (not owned).
    ZVAccountsDataSource* accountsDataSource() const { return accountsDataSource_; }
    void setAccountsDataSource(ZVAccountsDataSource* dataSource) { accountsDataSource_ = dataSource; }
    void setDatabaseManager(QBDatabaseManager* manager) override;

    // The nodes whose transactions are shown (groups and persons through their
    // own transactions); a deleted node is left out.
    const QList<ZVAbstractAccount*>& accounts() const { return accounts_; }
    void setAccounts(const QList<ZVAbstractAccount*>& accounts);

    ZVTransactionsDataSource* masterDataSource() const;
    // The bar under the list (built with the view).
    QWidget* barView();

    // Slots filled by the reconciliation pane and the situations list (not owned).
    ZVBankStatementsControllerProtocol* bankStatementsController() const { return bankStatementsController_; }
    void setBankStatementsController(ZVBankStatementsControllerProtocol* controller);
    ZVSituationsControllerProtocol* situationsController() const { return situationsController_; }
    void setSituationsController(ZVSituationsControllerProtocol* controller);

    // The editor pane under the list, given the selected transactions.
    ZVTransactionController* transactionController() const { return transactionController_.get(); }
    QList<ZVTransaction*> selectedTransactions() const;
    // Delete: the selected transactions, after the list's confirmation.
    bool deleteSelection() override;
    void undo();
    void redo();

protected:
    void loadView() override;

private:
    void updateSlots();
    void selectionChanged();
    void syncMasterSelection();
    void addKeyboardActions(QWidget* view);

    ZVAccountsDataSource* accountsDataSource_ = nullptr;
    QList<ZVAbstractAccount*> accounts_;
    ZVBankStatementsControllerProtocol* bankStatementsController_ = nullptr;
    ZVSituationsControllerProtocol* situationsController_ = nullptr;
    QPointer<QWidget> barView_;
    std::unique_ptr<ZVTransactionController> transactionController_;
};
