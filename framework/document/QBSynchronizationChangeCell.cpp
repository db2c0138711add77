/*
 * Shows a synchronization change as a title and two sides, each with a choice button and a value.
 * The choice itself lives in the change object: a click goes through modifyChoice() to
 * setKeepOther(), and the change's keepOtherChanged signal brings it back to updateChoice(), which
 * sets the opacities. All placement is done in layoutRow(), which runs again after a new change, a
 * resize or a new object value. sideAt() answers from that placement, so the cell must be laid out
 * at the wanted size first.
 */
#include "document/QBSynchronizationChangeCell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QStyle>

namespace {

QToolButton* makeChoiceButton(QWidget* container, const QString& name)
{
    auto* button = new QToolButton(container);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    return button;
}

QLabel* makeValueLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    // Without this the label would not paint the background colour that setBackgroundStyle() puts
    // in its palette.
    label->setAutoFillBackground(true);
    label->setIndent(4);
    return label;
}

} // namespace

QBSynchronizationChangeCell::QBSynchronizationChangeCell(QWidget* parent)
    : QBStandardTableCellView(parent)
    , choiceContainer_(new QWidget(this))
    , otherChoiceContainer_(new QWidget(this))
    , choiceOpacity_(new QGraphicsOpacityEffect(choiceContainer_))
    , otherChoiceOpacity_(new QGraphicsOpacityEffect(otherChoiceContainer_))
    , choiceButton_(makeChoiceButton(choiceContainer_, QStringLiteral("choiceButton")))
    , otherChoiceButton_(makeChoiceButton(otherChoiceContainer_, QStringLiteral("otherChoiceButton")))
    , valueLabel_(makeValueLabel(this, QStringLiteral("valueLabel")))
    , otherValueLabel_(makeValueLabel(this, QStringLiteral("otherValueLabel")))
{
    // The effect sits on the container, so the button inside it is dimmed too.
    choiceContainer_->setGraphicsEffect(choiceOpacity_);
    otherChoiceContainer_->setGraphicsEffect(otherChoiceOpacity_);
    choiceButton_->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    textField()->setReadOnly(true);
    connect(choiceButton_, &QToolButton::clicked, this, [this] { modifyChoice(choiceButton_); });
    connect(otherChoiceButton_, &QToolButton::clicked, this, [this] { modifyChoice(otherChoiceButton_); });
    userInterfaceSizeDidChange();
    // With no change set, this shows the local side as chosen.
    updateChoice();
}

QBSynchronizationChangeCell::~QBSynchronizationChangeCell()
{
    // Ends the connection while the members its handler uses still exist; QObject would do so only
    // later, in its own destructor.
    disconnect(keepOtherConnection_);
}

void QBSynchronizationChangeCell::setChange(const QBSynchronizationChangePtr& change)
{
    // The same change again needs no work, as its connection already keeps the opacities current.
    if (change == change_)
        return;
    // The old change must be let go first, or its signals would go on calling updateChoice() for a
    // row that shows another one.
    disconnect(keepOtherConnection_);
    change_ = change;
    if (change_)
        keepOtherConnection_ = connect(change_.get(), &QBSynchronizationChange::keepOtherChanged, this,
                                       [this] { updateChoice(); });
    textField()->setText(change_ ? change_->title() : QString());
    layoutRow();
    updateChoice();
}

qreal QBSynchronizationChangeCell::opacityOfSide(Side side) const
{
    if (side == Side::Local)
        return choiceOpacity_->opacity();
    if (side == Side::Other)
        return otherChoiceOpacity_->opacity();
    return 0;
}

void QBSynchronizationChangeCell::setOtherIcon(const QImage& icon)
{
    otherChoiceButton_->setIcon(icon.isNull() ? QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon)
                                              : QIcon(QPixmap::fromImage(icon)));
}

void QBSynchronizationChangeCell::layoutForSize(const QSize& size)
{
    resize(size);
    layoutRow();
}

QBSynchronizationChangeCell::Side QBSynchronizationChangeCell::sideAt(const QPoint& point) const
{
    // The container geometries are in the cell's coordinates, like the point. The title and values
    // belong to no side.
    if (choiceContainer_->geometry().contains(point))
        return Side::Local;
    if (otherChoiceContainer_->geometry().contains(point))
        return Side::Other;
    return Side::None;
}

void QBSynchronizationChangeCell::modifyChoice(QObject* sender)
{
    // Nothing is redrawn here: the opacities follow when the change reports its new state.
    if (change_)
        change_->setKeepOther(sender == otherChoiceButton_);
}

void QBSynchronizationChangeCell::updateChoice()
{
    const bool keepOther = change_ && change_->keepOther();
    choiceOpacity_->setOpacity(keepOther ? UnchosenOpacity : 1.0);
    otherChoiceOpacity_->setOpacity(keepOther ? 1.0 : UnchosenOpacity);
}

void QBSynchronizationChangeCell::setObjectValue(QBRuntimeObject* object)
{
    QBStandardTableCellView::setObjectValue(object);
    layoutRow();
}

void QBSynchronizationChangeCell::setBackgroundStyle(bool selected, bool emphasized)
{
    // The base class styles its own parts first; the value labels have their own background and
    // are coloured below.
    QBStandardTableCellView::setBackgroundStyle(selected, emphasized);
    const QPalette::ColorGroup group = emphasized ? QPalette::Active : QPalette::Inactive;
    // Only a row both selected and emphasized gets the alternate base colour; one selected without
    // emphasis keeps the button colour of the inactive group.
    const QColor color = selected && emphasized ? palette().color(group, QPalette::AlternateBase)
                                                : palette().color(group, QPalette::Button);
    for (QLabel* label : {valueLabel_, otherValueLabel_}) {
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::Window, color);
        label->setPalette(labelPalette);
    }
}

void QBSynchronizationChangeCell::userInterfaceSizeDidChange()
{
    QBStandardTableCellView::userInterfaceSizeDidChange();
    // Called from the base's constructor too, before the labels exist.
    for (QLabel* label : {valueLabel_, otherValueLabel_}) {
        if (!label)
            continue;
        QFont font = label->font();
        font.setPointSizeF(fontSize());
        label->setFont(font);
    }
}

void QBSynchronizationChangeCell::resizeEvent(QResizeEvent* event)
{
    QBStandardTableCellView::resizeEvent(event);
    layoutRow();
}

void QBSynchronizationChangeCell::showValue(QLabel* label, const QString& text, const QImage& image, int height)
{
    if (!image.isNull()) {
        // The picture is fitted into a box four row heights wide and two pixels lower than the
        // row. At height 20 the box is 80 by 18, so a 100 by 50 picture becomes 36 by 18; smaller
        // pictures are enlarged. The qMax() keeps the box at least one pixel high.
        const QSize fit = image.size().scaled(QSize(height * 4, qMax(1, height - 2)), Qt::KeepAspectRatio);
        label->setPixmap(QPixmap::fromImage(image.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        label->setToolTip(text);
        return;
    }
    label->setText(text);
    label->setToolTip(text);
}

// The title takes a quarter of the row; each side a button as high as the row, then its value.
void QBSynchronizationChangeCell::layoutRow()
{
    if (!valueLabel_)
        return;
    const int h = height();
    const int titleWidth = width() / 4;
    // At 400 by 20 the title gets 100 and each side 150: the local button is at x 100 and its
    // value at 122, 124 wide; the other button is at 250.
    const int sideWidth = (width() - titleWidth) / 2;
    textField()->setGeometry(2, 0, qMax(0, titleWidth - 4), h);
    // Shows a long title from its beginning, as setting the text leaves the cursor at its end.
    textField()->setCursorPosition(0);
    int x = titleWidth;
    for (auto [container, label] : {std::pair{choiceContainer_, valueLabel_}, std::pair{otherChoiceContainer_, otherValueLabel_}}) {
        container->setGeometry(x, 0, h, h);
        // The qMax() keeps the size from going negative in a row too narrow or too low.
        label->setGeometry(x + h + 2, 1, qMax(0, sideWidth - h - 6), qMax(0, h - 2));
        x += sideWidth;
    }
    if (change_) {
        showValue(valueLabel_, change_->value(), change_->image(), h);
        showValue(otherValueLabel_, change_->otherValue(), change_->otherImage(), h);
    }
}
