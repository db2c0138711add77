#pragma once

#include <QColor>
#include <QList>
#include <QWidget>
#include <QWidgetAction>

#include <functional>

// A one-row palette of colour swatches 24 points apart, for a menu: a first swatch for no
// colour, then one per colour. Hovering highlights a swatch; releasing the mouse on one
// selects its colour (an invalid colour for none), pushes it through the "selectedColor"
// binding when the model validates it, calls the block and sends the action.
class QBInlineColorPicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor selectedColor READ selectedColor WRITE setSelectedColor)
public:
    using Block = std::function<void(QBInlineColorPicker* picker, const QColor& selectedColor)>;

    static constexpr int SwatchSpacing = 24;
    static constexpr int SwatchSize = 20;

    explicit QBInlineColorPicker(QWidget* parent = nullptr);

    const QList<QColor>& colors() const { return colors_; }
    void setColors(const QList<QColor>& colors);
    // Invalid: no colour.
    const QColor& selectedColor() const { return selectedColor_; }
    void setSelectedColor(const QColor& color);
    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    qint64 highlightedIndex() const { return highlightedIndex_; }
    void setHighlightedIndex(qint64 index);
    // The swatch under a point of the picker: x / 24 truncated, -1 outside the swatches.
    void updateHighlightedIndex(const QPointF& point);
    static QRectF swatchRect(qsizetype index);

    QSize sizeHint() const override;

Q_SIGNALS:
    void action(QBInlineColorPicker* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void writeBinding();

    QList<QColor> colors_;
    QColor selectedColor_;
    Block block_;
    qint64 highlightedIndex_ = -1;
};

// A menu item holding a title and an inline colour picker: a choice in the picker
// triggers the item (whose receivers read the picker's selected colour) and closes the menu.
class QBInlineColorPickerMenuItem : public QWidgetAction {
    Q_OBJECT
public:
    explicit QBInlineColorPickerMenuItem(const QString& title, QObject* parent = nullptr);

    class QBTextField* titleLabel() const { return titleLabel_; }
    QBInlineColorPicker* picker() const { return picker_; }
    // Action of the picker.
    void changeColor(QBInlineColorPicker* sender);

private:
    class QBTextField* titleLabel_;
    QBInlineColorPicker* picker_;
};
