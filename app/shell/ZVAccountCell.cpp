/*
 * Places the balance badges at the right edge of an account's row and shortens the name so that it
 * ends before them. A new node, a resize and a change in the badges all end in layoutBalanceView,
 * which works from the balance view's current size hint.
 */
#include "ZVAccountCell.h"

#include "ZVAccountsBalanceView.h"
#include "accounts/ZVAbstractAccount.h"
#include "controls/QBBadgeView.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>

ZVAccountCell::ZVAccountCell(QBUserDefaults* defaults, QWidget* parent)
    : QBLibraryCell(parent)
    , balanceView_(new ZVAccountsBalanceView(defaults, this))
{
    setImageKeyPath(QStringLiteral("icon"));
    setValueKeyPath(QStringLiteral("name"));
    connect(balanceView_, &ZVAccountsBalanceView::badgesDidChange, this, &ZVAccountCell::layoutBalanceView);
    userInterfaceSizeDidChange();
    // The base answers its height as the row height: measure once, before any figure shows.
    resize(width(), int(rowHeight()));
    balanceView_->balanceView()->setText(QString());
    balanceView_->clearedBalanceView()->setText(QString());
}

ZVAccountCell::~ZVAccountCell() = default;

void ZVAccountCell::setObjectValue(QBRuntimeObject* object)
{
    QBLibraryCell::setObjectValue(object);
    auto* account = dynamic_cast<ZVAbstractAccount*>(object);
    balanceView_->setDatabaseManager(account ? account->databaseManager() : nullptr);
    // Without an account the list is empty, so a reused cell drops the figures of its former node.
    balanceView_->setAccounts(account ? QList<ZVAbstractAccount*>{account} : QList<ZVAbstractAccount*>());
    layoutBalanceView();
}

QList<QWidget*> ZVAccountCell::badges() const
{
    QList<QWidget*> list;
    // Called from the base's constructor, before the balance view exists.
    if (!balanceView_)
        return list;
    if (balanceView_->balanceView())
        list.append(balanceView_->balanceView());
    if (balanceView_->clearedBalanceView())
        list.append(balanceView_->clearedBalanceView());
    return list;
}

double ZVAccountCell::rowHeight() const
{
    // Measuring writes the sample into the live badges and replaces what they show, so a caller
    // must set their texts again afterwards.
    balanceView_->balanceView()->setText(QStringLiteral("0,00"));
    balanceView_->clearedBalanceView()->setText(QStringLiteral("0,00"));
    const int badges = std::max(balanceView_->balanceView()->sizeHint().height(),
                                balanceView_->clearedBalanceView()->sizeHint().height());
    const int text = textField()->sizeHint().height();
    // The tallest part wins: badges of 16, a text of 17 and an icon of 16 give max(20, 17, 18) =
    // 20.
    return std::max({badges + 4, text, imageView()->height() + 2});
}

void ZVAccountCell::resizeEvent(QResizeEvent* event)
{
    QBLibraryCell::resizeEvent(event);
    layoutBalanceView();
}

void ZVAccountCell::layoutBalanceView()
{
    if (!balanceView_)
        return;
    const QSize size = balanceView_->sizeHint();
    // In a row 200 wide, a balance view 60 wide starts at 138, which leaves 2 free at the right,
    // and the name may then reach 134.
    balanceView_->setGeometry(width() - size.width() - 2, (height() - size.height()) / 2, size.width(), size.height());
    QRect text = textField()->geometry();
    // In a very narrow row the right edge stops at the left one, so the rectangle never gets a
    // negative width.
    text.setRight(std::max(text.left(), balanceView_->x() - 4));
    textField()->setGeometry(text);
}
