#pragma once

#include "controls/QBBackgroundView.h"
#include "platform/QBNotificationCenter.h"

class QBUserDefaults;
class ZVAccountsBalanceView;

// The strip under the accounts tree with the totals of every account included in
// the total; its badges follow the sidebar's badge font size.
class ZVAllAccountsView : public QBBackgroundView {
    Q_OBJECT
public:
    explicit ZVAllAccountsView(QBUserDefaults* defaults = nullptr, QWidget* parent = nullptr);
    ~ZVAllAccountsView() override;

    ZVAccountsBalanceView* balanceView() const { return balanceView_; }
    // Both badges at the point size of "QBLibraryCellBadgeFontSize".
    void userInterfaceSizeDidChange();

private:
    QBUserDefaults* defaults_;
    ZVAccountsBalanceView* balanceView_;
    QBNotificationToken sizeToken_;
};
