/*
 * Keeps a push button's face in step with a menu of actions, and paints the title itself once the
 * cell holds a colour or shadow. In pop-up mode a triggered action goes through itemTriggered to
 * selectItem, which sets the text and icon. In pull-down mode that path stops early and the face
 * comes from setTitle. The colour and shadow setters change the cell and then request the repaint,
 * which the cell does not do.
 */
#include "controls/QBPopUpButton.h"

#include <QAction>
#include <QMenu>
#include <QStyleOptionButton>
#include <QStylePainter>

QBPopUpButton::QBPopUpButton(bool pullsDown, QWidget* parent)
    : QPushButton(parent), pullsDown_(pullsDown), menu_(new QMenu(this))
{
    setMenu(menu_);
    connect(menu_, &QMenu::triggered, this, &QBPopUpButton::itemTriggered);
    cell_.setControlView(this);
}

void QBPopUpButton::setPullsDown(bool pullsDown)
{
    pullsDown_ = pullsDown;
}

void QBPopUpButton::setItemsMenu(QMenu* menu)
{
    if (menu == menu_)
        return;
    // Passing the menu's own flags keeps it a popup window, because setParent without flags would
    // clear them. The menu must not be null.
    menu->setParent(this, menu->windowFlags());
    // The old menu takes its own actions and its signal connection with it, so the selection is
    // cleared and triggered is connected again below.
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
    // An index out of range gives null, so selectItemAtIndex(-1) clears a pop-up button's
    // selection, text and icon.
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
    // The raw text is kept for title() and only the face is escaped: "R&D" is stored as it is and
    // shown through "R&&D".
    title_ = title.isNull() ? QString("") : title;
    setText(QString(title_).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void QBPopUpButton::itemTriggered(QAction* item)
{
    // An action that opens a submenu is not a choice.
    if (!pullsDown_ && item->menu() == nullptr)
        selectItem(item);
}

void QBPopUpButton::setTitleColor(const QColor& color)
{
    cell_.setTitleColor(color);
    update();
}

void QBPopUpButton::setDisabledTitleColor(const QColor& color)
{
    cell_.setDisabledTitleColor(color);
    update();
}

void QBPopUpButton::setTitleShadow(const std::optional<QBTextShadow>& shadow)
{
    cell_.setTitleShadow(shadow);
    update();
}

void QBPopUpButton::setTitleShadowColor(const QColor& color)
{
    cell_.setTitleShadowColor(color);
    update();
}

void QBPopUpButton::setTitleShadowOffset(const QSizeF& offset)
{
    cell_.setTitleShadowOffset(offset);
    update();
}

void QBPopUpButton::paintEvent(QPaintEvent* event)
{
    if (!cell_.drawsOwnTitle()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString shown = option.text;
    // With the text emptied the style draws no title, so drawTitle below does not paint over a
    // second one.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (!option.icon.isNull()) {
        const QSize iconSize = option.iconSize;
        area.setLeft(area.left() + iconSize.width() + 4);
    }
    // The indicator of the menu sits at the right end.
    area.setRight(area.right() - style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this));
    // Undoes the mnemonic escape, since drawTitle gets plain text: "R&&D" becomes "R&D".
    const QString title = QString(shown).replace(QStringLiteral("&&"), QStringLiteral("&"));
    const QColor own = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    cell_.drawTitle(&painter, title, area, font(), own, isEnabled());
}
