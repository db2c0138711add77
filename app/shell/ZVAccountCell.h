#pragma once

#include "document/QBLibraryCell.h"

class QBUserDefaults;
class ZVAccountsBalanceView;

// The sidebar row of an account, group or person: the icon, the name and, at the
// right, the balance badges of that node. The data source keeps one cell per shown
// row, so each row's computation stays with it between paints.
class ZVAccountCell : public QBLibraryCell {
    Q_OBJECT
public:
    explicit ZVAccountCell(QBUserDefaults* defaults = nullptr, QWidget* parent = nullptr);
    ~ZVAccountCell() override;

    ZVAccountsBalanceView* balanceView() const { return balanceView_; }

    // The balance view gets the node's manager and the node alone (nothing without one).
    void setObjectValue(QBRuntimeObject* object) override;
    // The balance badge, then the cleared badge.
    QList<QWidget*> badges() const override;
    // The fitting height with "0,00" on both badges.
    double rowHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBalanceView();

    ZVAccountsBalanceView* balanceView_;
};
