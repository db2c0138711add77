#include "controls/QBPopUpButton.h"

#include <QAction>
#include <QMenu>

QBPopUpButton::QBPopUpButton(bool pullsDown, QWidget* parent)
    : QPushButton(parent), pullsDown_(pullsDown), menu_(new QMenu(this))
{
    setMenu(menu_);
    connect(menu_, &QMenu::triggered, this, &QBPopUpButton::itemTriggered);
}

void QBPopUpButton::setPullsDown(bool pullsDown)
{
    pullsDown_ = pullsDown;
}

void QBPopUpButton::setItemsMenu(QMenu* menu)
{
    if (menu == menu_)
        return;
    menu->setParent(this, menu->windowFlags());
    delete std::exchange(menu_, menu);
    selectedItem_ = nullptr;
    setMenu(menu_);
    connect(menu_, &QMenu::triggered, this, &QBPopUpButton::itemTriggered);
}

void QBPopUpButton::addItemsWithTitles(const QStringList& titles)
{
    for (const QString& title : titles)
        menu_->addAction(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

qsizetype QBPopUpButton::numberOfItems() const
{
    return menu_->actions().size();
}

QAction* QBPopUpButton::itemAtIndex(qsizetype index) const
{
    return menu_->actions().value(index, nullptr);
}

qsizetype QBPopUpButton::indexOfSelectedItem() const
{
    return selectedItem_ ? menu_->actions().indexOf(selectedItem_) : -1;
}

void QBPopUpButton::selectItemAtIndex(qsizetype index)
{
    selectItem(itemAtIndex(index));
}

void QBPopUpButton::selectItem(QAction* item)
{
    if (pullsDown_)
        return;
    selectedItem_ = item;
    setText(item ? item->text() : QString());
    setIcon(item ? item->icon() : QIcon());
}

void QBPopUpButton::setTitle(const QString& title)
{
    title_ = title.isNull() ? QString("") : title;
    setText(QString(title_).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void QBPopUpButton::itemTriggered(QAction* item)
{
    if (!pullsDown_ && item->menu() == nullptr)
        selectItem(item);
}
