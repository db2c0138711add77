/*
 * Lays out a strip with a title on the left and the balance badges on the right, and keeps the
 * badges' font size in step with a user default. The size is applied once on construction and
 * again on each interface-size notification.
 */
#include "ZVAllAccountsView.h"

#include "ZVAccountsBalanceView.h"
#include "controls/QBBadgeView.h"
#include "document/QBLibraryCell.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "window/QBViewController.h"

#include <QHBoxLayout>
#include <QLabel>

// The balance view is given defaults_, so defaults_ must stay declared before balanceView_ in the
// class.
ZVAllAccountsView::ZVAllAccountsView(QBUserDefaults* defaults, QWidget* parent)
    : QBBackgroundView(parent)
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
    , balanceView_(new ZVAccountsBalanceView(defaults_, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto* title = new QLabel(QBLocalizedString(QStringLiteral("AllAccounts")), this);
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(balanceView_);
    sizeToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUserInterfaceSizeDidChangeNotification, nullptr, [this](const QBNotification&) { userInterfaceSizeDidChange(); });
    userInterfaceSizeDidChange();
}

ZVAllAccountsView::~ZVAllAccountsView() = default;

void ZVAllAccountsView::userInterfaceSizeDidChange()
{
    const qint64 size = defaults_->integerForKey(QBLibraryCell::BadgeFontSizeKey);
    // A missing or negative size leaves the badges' present fonts alone, as a point size must be
    // above zero.
    if (size <= 0)
        return;
    for (QBBadgeView* badge : {balanceView_->balanceView(), balanceView_->clearedBalanceView()}) {
        QFont font = badge->font();
        font.setPointSize(int(size));
        badge->setFont(font);
    }
}
