#pragma once

#include "store/QBSynchronizationChange.h"
#include "window/QBStandardTableCellView.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

// The row of one change: its title, then this side's choice button and value, then the
// other side's. The side not chosen is dimmed to 0.3 and follows the change's keepOther
// whoever sets it. Values are shown as plain text (another copy's texts are never
// markup); pictures are the change's own, already decoded.
class QBSynchronizationChangeCell : public QBStandardTableCellView {
    Q_OBJECT
public:
    static constexpr qreal UnchosenOpacity = 0.3;
    enum class Side { None, Local, Other };

    explicit QBSynchronizationChangeCell(QWidget* parent = nullptr);
    ~QBSynchronizationChangeCell() override;

    const QBSynchronizationChangePtr& change() const { return change_; }
    void setChange(const QBSynchronizationChangePtr& change);

    QLabel* valueLabel() const { return valueLabel_; }
    QToolButton* choiceButton() const { return choiceButton_; }
    QLabel* otherValueLabel() const { return otherValueLabel_; }
    QToolButton* otherChoiceButton() const { return otherChoiceButton_; }
    QWidget* choiceContainer() const { return choiceContainer_; }
    QWidget* otherChoiceContainer() const { return otherChoiceContainer_; }
    // The opacity of a side's container.
    qreal opacityOfSide(Side side) const;

    void setOtherIcon(const QImage& icon);
    // Resizes and lays out at once: a cell that only paints rows is never shown, so its
    // resize events would wait.
    void layoutForSize(const QSize& size);
    // The choice button at the point (in the cell), as laid out now.
    Side sideAt(const QPoint& point) const;
    // Both buttons' action: the other button keeps the other side, the local one this side.
    void modifyChoice(QObject* sender);

    // The row shows its change, not a stored object: the base's layout is redone here.
    void setObjectValue(QBRuntimeObject* object) override;
    void setBackgroundStyle(bool selected, bool emphasized) override;
    void userInterfaceSizeDidChange() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateChoice();
    void layoutRow();
    static void showValue(QLabel* label, const QString& text, const QImage& image, int height);

    QBSynchronizationChangePtr change_;
    QMetaObject::Connection keepOtherConnection_;
    QWidget* choiceContainer_;
    QWidget* otherChoiceContainer_;
    QGraphicsOpacityEffect* choiceOpacity_;
    QGraphicsOpacityEffect* otherChoiceOpacity_;
    QToolButton* choiceButton_;
    QToolButton* otherChoiceButton_;
    QLabel* valueLabel_;
    QLabel* otherValueLabel_;
};
