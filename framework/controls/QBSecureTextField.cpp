#include "controls/QBSecureTextField.h"

#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>

QBSecureTextField::QBSecureTextField(QWidget* parent) : QLineEdit(parent)
{
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                        Qt::ImhNoAutoUppercase);
    setDragEnabled(false);
    connect(this, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    connect(this, &QLineEdit::returnPressed, this, [this] {
        // Return ends the editing without leaving the field.
        if (editing_) {
            endEditing();
            beginEditing();
        }
    });
}

QBSecureTextField::~QBSecureTextField() = default;

void QBSecureTextField::setLeftAccessoryView(QWidget* view)
{
    if (leftAccessoryView_ == view)
        return;
    leftAccessoryView_ = view;
    if (view) {
        view->setParent(this);
        view->setEnabled(isEnabled());
        view->show();
    }
    layoutAccessories();
}

void QBSecureTextField::setRightAccessoryView(QWidget* view)
{
    if (rightAccessoryView_ == view)
        return;
    rightAccessoryView_ = view;
    if (view) {
        view->setParent(this);
        view->setEnabled(isEnabled());
        view->show();
    }
    layoutAccessories();
}

int QBSecureTextField::accessoryWidth(const QWidget* view) const
{
    return view ? view->width() : 0;
}

void QBSecureTextField::layoutAccessories()
{
    // The text keeps clear of each accessory by its width and the gap.
    const int left = accessoryWidth(leftAccessoryView_);
    const int right = accessoryWidth(rightAccessoryView_);
    setTextMargins(left > 0 ? left + QBSecureTextFieldAccessoryGap : 0, 0,
                   right > 0 ? right + QBSecureTextFieldAccessoryGap : 0, 0);
    if (leftAccessoryView_)
        leftAccessoryView_->move(0, (height() - leftAccessoryView_->height()) / 2);
    if (rightAccessoryView_)
        rightAccessoryView_->move(width() - rightAccessoryView_->width(), (height() - rightAccessoryView_->height()) / 2);
}

void QBSecureTextField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    layoutAccessories();
}

void QBSecureTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        for (QWidget* view : {leftAccessoryView_.data(), rightAccessoryView_.data()})
            if (view)
                view->setEnabled(isEnabled());
        updateTextColor();
    }
}

void QBSecureTextField::setVisible(bool visible)
{
    QLineEdit::setVisible(visible);
    for (QWidget* view : {leftAccessoryView_.data(), rightAccessoryView_.data()})
        if (view)
            view->setHidden(!visible);
}

// Editing -------------------------------------------------------------------------------

void QBSecureTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void QBSecureTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    beginEditing();
}

void QBSecureTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (editing_)
        endEditing();
}

void QBSecureTextField::beginEditing()
{
    editing_ = true;
    edited_ = false;
    updateTextColor();
}

void QBSecureTextField::endEditing()
{
    editing_ = false;
    updateTextColor();
    if (!edited_)
        return;
    pushBinders();
    runBlock();
    Q_EMIT actionSent();
}

void QBSecureTextField::sendAction()
{
    Q_EMIT actionSent();
    pushBinders();
    runBlock();
}

void QBSecureTextField::pushBinders()
{
    for (const auto* property : {"stringValue", "objectValue"})
        if (auto* binder = QB::propertyBinder(this, QString::fromLatin1(property)))
            binder->updateObservedObject();
}

void QBSecureTextField::runBlock()
{
    if (block_) {
        const Block current = block_; // the handler may replace itself
        current(this, stringValue(), objectValue());
    }
}

void QBSecureTextField::setBlock(Block block)
{
    block_ = std::move(block);
}

// Looks -----------------------------------------------------------------------------------

void QBSecureTextField::setTextShadow(const std::optional<QBTextShadow>& shadow)
{
    textShadow_ = shadow;
    updateShadowEffect();
}

void QBSecureTextField::setTextShadowColor(const QColor& color)
{
    if (!textShadow_)
        textShadow_ = QBTextShadow{};
    textShadow_->color = color;
    updateShadowEffect();
}

void QBSecureTextField::setTextShadowOffset(const QSizeF& offset)
{
    if (!textShadow_)
        textShadow_ = QBTextShadow{};
    textShadow_->offset = QSizeF(offset.width(), -offset.height());
    updateShadowEffect();
}

void QBSecureTextField::setTextShadowBlurRadius(qreal radius)
{
    if (!textShadow_)
        textShadow_ = QBTextShadow{};
    textShadow_->blur = radius;
    updateShadowEffect();
}

void QBSecureTextField::updateShadowEffect()
{
    if (!textShadow_ || !textShadow_->color.isValid()) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setColor(textShadow_->color);
    // Stored with y negated, the offset is already in the widget's downward y.
    effect->setOffset(textShadow_->offset.width(), textShadow_->offset.height());
    effect->setBlurRadius(textShadow_->blur);
}

void QBSecureTextField::setBackgroundStyle(bool emphasized)
{
    emphasized_ = emphasized;
    updateTextColor();
}

QColor QBSecureTextField::textColor() const
{
    if (!isEnabled())
        return palette().color(QPalette::Disabled, QPalette::Text);
    if (!hasFrame() && emphasized_ && !editing_)
        return QColor(Qt::white);
    return parentWidget() ? parentWidget()->palette().color(QPalette::Active, QPalette::Text)
                          : QPalette().color(QPalette::Active, QPalette::Text);
}

void QBSecureTextField::updateTextColor()
{
    QPalette shown = palette();
    const QColor color = textColor();
    if (shown.color(QPalette::Active, QPalette::Text) == color || !isEnabled())
        return;
    shown.setColor(QPalette::Active, QPalette::Text, color);
    shown.setColor(QPalette::Inactive, QPalette::Text, color);
    setPalette(shown);
}
