#pragma once

#include "controls/QBPopUpButtonCell.h"

#include <QPushButton>
#include <QStringList>

class QAction;
class QMenu;

// The framework's pop-up button: a button that opens its menu of items.
// A pop-up button shows its selected item; a pull-down button shows its
// title and selects nothing.
class QBPopUpButton : public QPushButton {
    Q_OBJECT
public:
    explicit QBPopUpButton(bool pullsDown = false, QWidget* parent = nullptr);

    bool pullsDown() const { return pullsDown_; }
    virtual void setPullsDown(bool pullsDown);
    QMenu* itemsMenu() const { return menu_; }
    // The button takes the menu over.
    virtual void setItemsMenu(QMenu* menu);

    void addItemsWithTitles(const QStringList& titles);
    qsizetype numberOfItems() const;
    QAction* itemAtIndex(qsizetype index) const;
    QAction* selectedItem() const { return selectedItem_; }
    qsizetype indexOfSelectedItem() const;
    void selectItemAtIndex(qsizetype index);
    // Shows the item as the button's choice (ignored by pull-down buttons).
    virtual void selectItem(QAction* item);
    // Shows the text as written ("&" is not a mnemonic).
    void setTitle(const QString& title);
    QString title() const { return title_; }

    QBPopUpButtonCell* cell() { return &cell_; }
    const QBPopUpButtonCell* cell() const { return &cell_; }
    QColor titleColor() const { return cell_.titleColor(); }
    void setTitleColor(const QColor& color);
    QColor disabledTitleColor() const { return cell_.disabledTitleColor(); }
    void setDisabledTitleColor(const QColor& color);
    const std::optional<QBTextShadow>& titleShadow() const { return cell_.titleShadow(); }
    void setTitleShadow(const std::optional<QBTextShadow>& shadow);
    QColor titleShadowColor() const { return cell_.titleShadowColor(); }
    void setTitleShadowColor(const QColor& color);
    QSizeF titleShadowOffset() const { return cell_.titleShadowOffset(); }
    void setTitleShadowOffset(const QSizeF& offset);

protected:
    // With title colours or a shadow, the style draws the bezel and the
    // button its title.
    void paintEvent(QPaintEvent* event) override;
    // A chosen item becomes the selection (pop-up buttons only).
    virtual void itemTriggered(QAction* item);

private:
    bool pullsDown_;
    QMenu* menu_;
    QAction* selectedItem_ = nullptr;
    QString title_;
    QBPopUpButtonCell cell_;
};
