#pragma once

#include "platform/QBDecimal.h"
#include "platform/QBKeyValueObserving.h"

#include <QPointer>
#include <QWidget>

class QBProgressBar;
class QGridLayout;
class QLabel;
class QMenu;
class QToolButton;
class QMimeData;
class ZVBudgetItem;

// The tile of one budget item on the periods screen: its title and image, the
// gauge of what its displayed periods used against their budget (with the
// part of the span already elapsed as the expected progress) and the two
// amounts. Follows the item's displayed balances.
class ZVBudgetPeriodCell : public QWidget {
    Q_OBJECT
public:
    // A row of the standard lists, or a tile of the allocations grids (the
    // only ones that drag onto each other).
    enum class Presentation { Row, Tile };
    static constexpr int TileWidth = 280;

    explicit ZVBudgetPeriodCell(QWidget* parent = nullptr);
    ~ZVBudgetPeriodCell() override;

    Presentation presentation() const { return presentation_; }
    void setPresentation(Presentation presentation);

    ZVBudgetItem* item() const { return item_; }
    void setItem(ZVBudgetItem* item);

    QBProgressBar* gauge() const { return gauge_; }
    QString titleText() const;
    QString balanceText() const;
    QString budgetedText() const;
    // "BudgetExpense0".."3" or "BudgetIncome0".."3": the used share past 500%, 100%, 0%.
    QString imageName() const { return imageName_; }
    // Shows the image of that name.
    const QLabel* imageView() const { return image_; }
    // The used share of the budget (0 for a zero budget).
    static double usedShare(const QBDecimal& balance, const QBDecimal& budgeted);
    static QString imageNameFor(bool income, double share);

    void refresh();

    // The periods menu: one checkable entry per period of the item (checked
    // when displayed), then "SelectAll" and "DeselectAll". Choosing one sets
    // the item's displayed periods to the checked ones, in the item's order.
    QToolButton* periodsButton() const { return periodsButton_; }
    QMenu* periodsMenu() const { return periodsMenu_; }
    // Built when the menu opens: an item may have many periods.
    void updatePeriodsMenu();
    // None: empty; one: its title; more: "DisplayedPeriods" with their count.
    QString periodsTitle() const;

    // Enabled while some period is displayed: asks for their budgeted amount.
    QToolButton* modifyButton() const { return modifyButton_; }
    // The amount the displayed periods share, else the item's (as stored, signed).
    QBDecimal proposedBudgetedAmount() const;
    // Sets every displayed period's amount to the typed one, as one undo step.
    // An empty text changes nothing; an unreadable one neither, and answers false.
    bool applyBudgetedAmount(const QString& text);
    // Whether the text reads as an amount (an empty one does: it changes nothing).
    static bool isReadableAmount(const QString& text);
    // The "ModifyPeriod(s)" alert as a sheet on the cell's window.
    void modifyBudgetedBalance();

    // What a drag of this tile carries: the item's ID under the private type.
    QMimeData* makeDragData() const;
    // Accepted only from a tile of the same window, never from itself.
    bool acceptsDragFrom(const QObject* source, const QMimeData* data) const;

signals:
    void doubleClicked(ZVBudgetItem* item);
    // The space bar on a focused tile: a preview of its transactions.
    void previewRequested(ZVBudgetItem* item);
    // IDs dragged onto this tile, to be looked up again.
    void allocationDropped(const QStringList& senderIDs, ZVBudgetItem* receiver);
    void refreshed();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void arrange();
    void fitTileHeight();

    ZVBudgetItem* item_ = nullptr;
    Presentation presentation_ = Presentation::Row;
    QBProgressBar* gauge_;
    QLabel* image_;
    QLabel* title_;
    QLabel* balance_;
    QLabel* budgeted_;
    QToolButton* periodsButton_;
    QMenu* periodsMenu_;
    QToolButton* modifyButton_;
    QGridLayout* layout_;
    QString imageName_;
    void displayCheckedPeriods();
    QPoint pressedAt_;
    bool pressed_ = false;
    QBObservation observation_;
};
