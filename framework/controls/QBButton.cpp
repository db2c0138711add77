/*
 * Builds a push button whose look and click handling go through an embedded QBButtonCell.
 * Appearance setters store a value here or in the cell and end in changed(), which asks for new
 * layout and a repaint. Painting runs from paintEvent through the bezel to drawContent, and
 * sizeHint measures the same image, title and insets. A click goes to the cell's performAction,
 * which pushes the binders and then calls back into the handler kept in block_.
 */
#include "controls/QBButton.h"

#include "controls/QBImageExtensions.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr qreal kImageTitleGap = 4;
}

QBButton::QBButton(QWidget* parent) : QPushButton(parent)
{
    cell_.setControlView(this);
    // setChecked emits toggled but not clicked, so a state set in code raises stateChanged without
    // running the handler.
    connect(this, &QAbstractButton::clicked, this, [this] { cell_.performAction(); });
    connect(this, &QAbstractButton::toggled, this, &QBButton::stateChanged);
}

QBButton::~QBButton() = default;

QBButton* QBButton::buttonWithTitle(const QString& title, const QImage& image, Block block, QWidget* parent)
{
    auto* button = new QBButton(parent);
    button->setTitle(title);
    button->setImage(image);
    button->setBlock(std::move(block));
    return button;
}

QBButton* QBButton::buttonWithTitle(const QString& title, Block block, QWidget* parent)
{
    // A null image leaves out both the picture and the gap beside it.
    return buttonWithTitle(title, QImage(), std::move(block), parent);
}

QBButton* QBButton::buttonWithImage(const QImage& image, Block block, QWidget* parent)
{
    return buttonWithTitle(QString(), image, std::move(block), parent);
}

void QBButton::setBlock(Block block)
{
    // With no handler before or after, the cell is left alone, so one set directly through cell()
    // survives.
    if (!block && !block_)
        return;
    if (block_)
        cell_.setBlock(nullptr);
    block_ = std::move(block);
    if (!block_)
        return;
    QPointer<QBButton> guarded(this);
    cell_.setBlock([guarded](QBButtonCell*) {
        if (guarded && guarded->block_) {
            const Block current = guarded->block_; // the handler may replace itself
            current(guarded.data());
        }
    });
}

void QBButton::setTitle(const QString& title)
{
    title_ = title;
    // The title is not passed to QPushButton's own text, so assistive tools need it as the
    // accessible name.
    setAccessibleName(title);
    changed();
}

void QBButton::setImage(const QImage& image)
{
    image_ = image;
    changed();
}

void QBButton::setAlternateImage(const QImage& image)
{
    alternateImage_ = image;
    changed();
}

// The cell only stores these values and does not refresh the widget, so each generated setter
// follows with changed().
#define QB_BUTTON_FORWARD(Setter, Type)                                                                                \
    void QBButton::Setter(Type value)                                                                                  \
    {                                                                                                                  \
        cell_.Setter(value);                                                                                           \
        changed();                                                                                                     \
    }
QB_BUTTON_FORWARD(setTitleColor, const QColor&)
QB_BUTTON_FORWARD(setHighlightedTitleColor, const QColor&)
QB_BUTTON_FORWARD(setDisabledTitleColor, const QColor&)
QB_BUTTON_FORWARD(setTitleShadow, const std::optional<QBTextShadow>&)
QB_BUTTON_FORWARD(setTitleShadowColor, const QColor&)
QB_BUTTON_FORWARD(setTitleShadowOffset, const QSizeF&)
QB_BUTTON_FORWARD(setBackgroundImage, const QImage&)
QB_BUTTON_FORWARD(setCapInsets, const QMarginsF&)
QB_BUTTON_FORWARD(setCapInsetsComponents, const QString&)
QB_BUTTON_FORWARD(setContentInsets, const QMarginsF&)
QB_BUTTON_FORWARD(setContentInsetsComponents, const QString&)
#undef QB_BUTTON_FORWARD

void QBButton::changed()
{
    // The size hint depends on title, image and insets, so the layout must ask for it again;
    // update() alone would repaint at the old size.
    updateGeometry();
    update();
}

// Without a background image, 16 is added to the width and 6 to the height. A title 40 wide and 15
// high beside a 16 by 16 image, with no insets, gives 40 + 16 + 4 + 16 = 76 by 16 + 6 = 22.
QSize QBButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const QImage shown = imageToDraw();
    const QSizeF imageSize = shown.isNull() ? QSizeF() : shown.deviceIndependentSize();
    qreal width = metrics.horizontalAdvance(title_) + imageSize.width();
    if (!title_.isEmpty() && !shown.isNull())
        width += kImageTitleGap;
    qreal height = qMax<qreal>(metrics.height(), imageSize.height());
    const QMarginsF insets = cell_.contentInsets();
    width += insets.left() + insets.right() + (cell_.backgroundImage().isNull() ? 16 : 0);
    height += insets.top() + insets.bottom() + (cell_.backgroundImage().isNull() ? 6 : 0);
    const QSizeF size = cell_.cellSize(QSizeF(width, height));
    // Rounded up, since dropping a fraction could leave the content short of room.
    return QSize(qCeil(size.width()), qCeil(size.height()));
}

QSize QBButton::minimumSizeHint() const
{
    return sizeHint();
}

void QBButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The bezel goes first because the content is painted over it. A false result means the cell
    // has no background image and has drawn nothing.
    if (!cell_.drawBezelWithFrame(&painter, rect(), isHighlighted(), isEnabled()))
        drawStandardBezel(&painter);
    drawContent(&painter);
}

void QBButton::drawStandardBezel(QPainter* painter)
{
    if (!isFlat()) {
        QStyleOptionButton option;
        initStyleOption(&option);
        // Text and icon are cleared so that the style paints only the bevel; drawContent paints
        // the button's own image and title.
        option.text.clear();
        option.icon = QIcon();
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, painter, this);
    }
}

void QBButton::drawContent(QPainter* painter)
{
    const QRectF area = cell_.drawingRectForBounds(rect());
    const QImage shown = imageToDraw();
    const QFontMetricsF metrics(font());
    const QSizeF imageSize = shown.isNull() ? QSizeF() : shown.deviceIndependentSize();
    const qreal titleWidth = title_.isEmpty() ? 0 : qMin(metrics.horizontalAdvance(title_) + 2, area.width());
    const qreal gap = (!title_.isEmpty() && !shown.isNull()) ? kImageTitleGap : 0;
    // Clamped at 0 so that content wider than the area starts at its left edge instead of outside
    // it.
    qreal x = area.x() + qMax<qreal>(0, (area.width() - imageSize.width() - gap - titleWidth) / 2);
    if (!shown.isNull()) {
        QB::drawInMaxRect(shown, painter, QRectF(x, area.y(), imageSize.width(), area.height()));
        x += imageSize.width() + gap;
    }
    if (!title_.isEmpty()) {
        // This palette colour is a fallback: drawTitle uses it when the cell has no valid colour
        // for the current state.
        const QColor own = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        cell_.drawTitle(painter, title_, QRectF(x, area.y(), area.right() - x, area.height()), font(), own,
                        isHighlighted(), isEnabled());
    }
}

void QBButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        update();
}
