#pragma once

#include "platform/QBDecimal.h"
#include "platform/QBKeyValueObserving.h"
#include "transaction-list/ZVTransactionsScreenProtocols.h"
#include "window/QBSingleDataSourceSectionsController.h"

#include <QCheckBox>
#include <QLabel>
#include <QList>
#include <QPointer>

#include <vector>

class ZVAbstractAccount;
class ZVCurrency;
class ZVSecurityInfosDataSource;

// The positions pane of the transactions screen: the merged positions of its
// selected accounts under "Total", the liquid assets of their investment accounts,
// and a settings popover hiding positions without shares. The screen gives the
// pane its database manager and, at each change of selection, its accounts.
class ZVSecurityInfosController : public QBSingleDataSourceSectionsController, public ZVPositionsControllerProtocol {
    Q_OBJECT
public:
    explicit ZVSecurityInfosController(QObject* parent = nullptr);
    ~ZVSecurityInfosController() override;

    ZVSecurityInfosDataSource* securityInfosDataSource() const;
    const QList<ZVAbstractAccount*>& accounts() const { return accounts_; }
    void setAccounts(const QList<ZVAbstractAccount*>& accounts) override;
    QWidget* positionsView() override { return view(); }

    QLabel* liquidAssetsLabel() { view(); return liquidAssetsLabel_; }
    QWidget* settingsView() { view(); return settingsView_; }
    QCheckBox* hideNettedPositionsButton() { view(); return hideNettedPositionsButton_; }

    // The accounts' common currency, else the document's first.
    ZVCurrency* liquidAssetsCurrency() const;
    // The balances of the investment accounts among the accounts' leaves, each
    // converted into the currency by the change rates (as the securities graph does).
    static QBDecimal liquidAssets(const QList<ZVAbstractAccount*>& accounts, const ZVCurrency* currency);

public Q_SLOTS:
    void reloadData();
    void updateLiquidAssets();
    void showSettings(QWidget* sender);

protected:
    void loadView() override;

private:
    void observeAccounts();

    QList<ZVAbstractAccount*> accounts_;
    std::vector<QBObservation> observations_;
    QPointer<QLabel> liquidAssetsLabel_;
    QPointer<QWidget> settingsView_;
    QPointer<QCheckBox> hideNettedPositionsButton_;
};
