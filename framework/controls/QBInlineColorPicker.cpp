/*
 * Lays out colour swatches in one row and turns mouse positions into a highlighted index and, on
 * release, a selected colour. Press, move, enter and release go through updateHighlightedIndex(),
 * and the release then reads the index that it left behind. The new selection passes through
 * writeBinding(), which may replace it, before the block and the action signal report it. The menu
 * item wraps a picker in a titled widget and turns that signal into its own trigger. Indexes count
 * the swatch for no colour as 0, so swatch i shows colour i - 1.
 */
#include "controls/QBInlineColorPicker.h"

#include "controls/QBImageExtensions.h"
#include "controls/QBTextField.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "platform/QBRuntimeObject.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The platform's highlight: the colour blended towards white by the level.
QColor highlighted(const QColor& color, qreal level)
{
    // Each channel moves the given part of its way to 1: at level 0.6 a red of 0.5 becomes 0.5 +
    // 0.5 * 0.6 = 0.8. Alpha is kept.
    const QColor rgb = color.toRgb();
    return QColor::fromRgbF(float(rgb.redF() + (1 - rgb.redF()) * level), float(rgb.greenF() + (1 - rgb.greenF()) * level),
                            float(rgb.blueF() + (1 - rgb.blueF()) * level), rgb.alphaF());
}

void drawColorIcon(QPainter& painter, const QColor& color, const QRectF& rect)
{
    // The saved state keeps the antialiasing and the thin pen away from the frames that
    // paintEvent() draws for later swatches.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, 2, 2);
    painter.fillPath(path.translated(0, 1), QColor::fromRgbF(0, 0, 0, 0.2f)); // the shadow, below
    painter.fillPath(path, color);
    painter.setPen(QPen(color.darker(130), 0.5));
    painter.drawPath(path);
    painter.restore();
}

} // namespace

QBInlineColorPicker::QBInlineColorPicker(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events come only while a button is down, and hovering would highlight
    // nothing.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize QBInlineColorPicker::sizeHint() const
{
    // One column more than there are colours, for the swatch without a colour: three colours give
    // 4 * 24 = 96.
    return {int(colors_.size() + 1) * SwatchSpacing, SwatchSize};
}

QRectF QBInlineColorPicker::swatchRect(qsizetype index)
{
    // The swatch sits in the middle of its column: index 2 spans 50 to 70 within the column from
    // 48 to 72.
    return {2.0 + SwatchSpacing * index, 0, SwatchSize, SwatchSize};
}

void QBInlineColorPicker::setColors(const QList<QColor>& colors)
{
    if (colors == colors_)
        return;
    colors_ = colors;
    // The size hint depends on the number of colours and the size policy is fixed, so the layout
    // has to ask for the hint again.
    updateGeometry();
    update();
}

void QBInlineColorPicker::setSelectedColor(const QColor& color)
{
    if (color == selectedColor_ && color.isValid() == selectedColor_.isValid())
        return;
    selectedColor_ = color;
    update();
}

void QBInlineColorPicker::setHighlightedIndex(qint64 index)
{
    if (index == highlightedIndex_)
        return;
    highlightedIndex_ = index;
    update();
}

void QBInlineColorPicker::updateHighlightedIndex(const QPointF& point)
{
    if (!QRectF(rect()).contains(point) || point.x() < 0) {
        setHighlightedIndex(-1);
        return;
    }
    // The gaps belong to their column, so 47.9 gives 1 and 48 gives 2. With three colours the
    // right edge, 96, gives 4, which is past the last index and becomes -1.
    const qint64 index = qint64(point.x() / SwatchSpacing);
    setHighlightedIndex(index < colors_.size() + 1 ? index : -1);
}

void QBInlineColorPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (qsizetype i = 0; i <= colors_.size(); ++i) {
        const QColor color = i == 0 ? QColor() : colors_[i - 1];
        const QRectF r = swatchRect(i);
        if (i == highlightedIndex_) {
            painter.fillRect(r, Qt::lightGray);
            painter.setPen(Qt::gray);
            painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        // Drawn after the highlight, so the selected frame covers it when both fall on one swatch.
        // Two invalid colours count as equal here, and a colour listed twice is marked in both
        // places.
        if (color.isValid() == selectedColor_.isValid() && (!color.isValid() || color == selectedColor_)) {
            painter.fillRect(r, Qt::white);
            painter.setPen(Qt::gray);
            painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (color.isValid()) {
            // A disabled picker shows paler swatches; the colours it holds do not change.
            const QColor shown = isEnabled() ? color : highlighted(color, 0.6);
            drawColorIcon(painter, shown, QRectF(r.x() + 4, r.y() + 4, SwatchSize - 8, SwatchSize - 8));
        } else {
            QB::drawInMaxRect(QB::libraryImageNamed(QStringLiteral("ColorPickerNoSelection")), &painter, r);
        }
    }
}

void QBInlineColorPicker::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled())
        updateHighlightedIndex(event->position());
}

void QBInlineColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    if (isEnabled())
        updateHighlightedIndex(event->position());
}

void QBInlineColorPicker::enterEvent(QEnterEvent* event)
{
    if (isEnabled())
        updateHighlightedIndex(event->position());
}

void QBInlineColorPicker::leaveEvent(QEvent*)
{
    if (isEnabled())
        setHighlightedIndex(-1);
}

void QBInlineColorPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    // The index is taken again at the release point, so pressing on one swatch and releasing on
    // another selects the second. A release outside the picker changes no selection.
    updateHighlightedIndex(event->position());
    if (QRectF(rect()).contains(event->position())) {
        setSelectedColor(highlightedIndex_ < 1 ? QColor() : colors_.value(highlightedIndex_ - 1));
        // The binding comes before the block and the signal because it can change selectedColor_;
        // both then report the final colour.
        writeBinding();
        if (block_)
            block_(this, selectedColor_);
        emit action(this);
    }
    setHighlightedIndex(-1);
}

void QBInlineColorPicker::writeBinding()
{
    QBPropertyBinder* binding = QB::propertyBinder(this, QStringLiteral("selectedColor"));
    if (!binding)
        return;
    // No colour travels as an empty variant, not as a variant holding an invalid colour.
    QVariant value = selectedColor_.isValid() ? QVariant(selectedColor_) : QVariant();
    const auto& transformer = binding->valueTransformer();
    if (transformer && transformer->allowsReverseTransformation())
        value = transformer->reverseTransformedValue(value);
    if (QBRuntimeObject* observed = binding->observedObject())
        if (observed->validateValue(value, binding->observedKeyPath()))
            observed->setValueForKeyPath(value, binding->observedKeyPath());
    // The value goes back through the transformer, so the picker shows the colour as the model's
    // value converts to it. setSelectedColor() does not write the binding, so this causes no loop;
    // a value that is not a colour gives an invalid one.
    if (transformer)
        value = transformer->transformedValue(value);
    setSelectedColor(value.value<QColor>());
}

// Menu item

QBInlineColorPickerMenuItem::QBInlineColorPickerMenuItem(const QString& title, QObject* parent)
    : QWidgetAction(parent)
{
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(18, 4, 12, 4);
    layout->setSpacing(4);
    titleLabel_ = new QBTextField(view);
    titleLabel_->setEditable(false);
    titleLabel_->setSelectable(false);
    titleLabel_->setBezeled(false);
    titleLabel_->setStringValue(title);
    picker_ = new QBInlineColorPicker(view);
    layout->addWidget(titleLabel_);
    layout->addWidget(picker_);
    setText(title);
    // The action takes ownership of the view, and the label and picker are its children, so all
    // three go with the action.
    setDefaultWidget(view);
    connect(picker_, &QBInlineColorPicker::action, this, &QBInlineColorPickerMenuItem::changeColor);
}

void QBInlineColorPickerMenuItem::changeColor(QBInlineColorPicker*)
{
    // Receivers of the trigger run before the menu hides and find the new colour already set,
    // since the picker emits its action after selecting. A trigger made from code does not close a
    // menu by itself.
    trigger();
    for (QObject* object : associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(object))
            menu->hide(); // the choice closes the menu
}
