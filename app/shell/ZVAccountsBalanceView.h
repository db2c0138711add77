#pragma once

#include "platform/QBDecimal.h"
#include "platform/QBKeyValueObserving.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QBBadgeView;
class QBDatabaseManager;
class QBUserDefaults;
class QSpacerItem;
class ZVAbstractAccount;
class ZVCurrency;

// The money figures of a set of accounts as a pair of badges: the balance and,
// beside it, the cleared balance. The figures are summed into one currency
// (the accounts' common one, else the document's first), the badges chosen by
// the badge mode default and the Option key, coloured against the accounts'
// warning balance; persons show their owned-accounts balance and situation.
// Every figure the badges show is observed, and a burst of changes gives one
// recomputation (buffered). Main thread only.
class ZVAccountsBalanceView : public QWidget {
    Q_OBJECT
public:
    // 0: balance badge only, 1: cleared badge only, 2: both.
    static inline const QString BadgeModeKey = QStringLiteral("ZVAccountsBadgeMode");
    static inline const QString DisplayBalanceWithoutTaxesKey = QStringLiteral("ZVDisplayBalanceWithoutTaxes");
    static constexpr int BadgesSpacing = 2;

    explicit ZVAccountsBalanceView(QBUserDefaults* defaults = nullptr, QWidget* parent = nullptr);
    ~ZVAccountsBalanceView() override;

    bool inverseBadgeMode() const { return inverseBadgeMode_; }
    // A change recomputes at once.
    void setInverseBadgeMode(bool inverse);
    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(QBDatabaseManager* manager);
    const QList<ZVAbstractAccount*>& accounts() const { return accounts_; }
    // An equal list changes nothing.
    void setAccounts(const QList<ZVAbstractAccount*>& accounts);
    ZVCurrency* currency() const { return currency_; }
    void setCurrency(ZVCurrency* currency);
    // The accounts' common currency, else the library's first one.
    void updateCurrency();

    // Outputs of the last computation, in the view's currency.
    const QBDecimal& balance() const { return balance_; }
    const QBDecimal& taxesBalance() const { return taxesBalance_; }
    const QBDecimal& clearedBalance() const { return clearedBalance_; }
    const QBDecimal& warningBalance() const { return warningBalance_; }
    // Not-a-number when no account has an owned-accounts balance.
    const QBDecimal& ownedAccountsBalance() const { return ownedAccountsBalance_; }
    const QBDecimal& situationsBalance() const { return situationsBalance_; }
    const QBDecimal& securitiesBalance() const { return securitiesBalance_; }
    const QBDecimal& securitiesClearedBalance() const { return securitiesClearedBalance_; }

    QBBadgeView* balanceView() const { return balanceView_; }
    QBBadgeView* clearedBalanceView() const { return clearedBalanceView_; }
    // The gap between the two badges: 2 while both show a text, else 0.
    int badgesSpacing() const { return badgesSpacing_; }
    // How many times the badges were computed (benchmarks and tests count passes).
    quint64 updateCount() const { return updateCount_; }

    // Computes the sums and sets both badges.
    void updateBadges();
    void requestUpdateBadges();

signals:
    // The badges' texts or colours were set (the host relayouts and repaints).
    void badgesDidChange();

private:
    QList<ZVAbstractAccount*> topLevelAccounts() const;
    QBDecimal convertedFigure(const QBDecimal& figure, const ZVAbstractAccount* account) const;
    void observeAccounts();
    void setPersonBadges();
    void setAccountBadges();
    void setBadgesSpacing(int spacing);

    QBUserDefaults* defaults_;
    bool inverseBadgeMode_ = false;
    QBDatabaseManager* databaseManager_ = nullptr;
    QList<ZVAbstractAccount*> accounts_;
    ZVCurrency* currency_ = nullptr;
    QBDecimal balance_;
    QBDecimal taxesBalance_;
    QBDecimal clearedBalance_;
    QBDecimal warningBalance_;
    QBDecimal ownedAccountsBalance_ = QBDecimal::notANumber();
    QBDecimal situationsBalance_;
    QBDecimal securitiesBalance_;
    QBDecimal securitiesClearedBalance_;
    QBBadgeView* balanceView_;
    QBBadgeView* clearedBalanceView_;
    QSpacerItem* spacer_;
    int badgesSpacing_ = 0;
    quint64 updateCount_ = 0;
    std::vector<QBObservation> accountObservations_;
    std::vector<QBObservation> currencyObservations_;
    std::vector<int> defaultsTokens_;
};
