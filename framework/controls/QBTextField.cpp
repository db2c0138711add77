/*
 * Shows a value as painted text and swaps in a child line edit while the user edits. Every stored
 * value passes through storeObjectValue(), which derives the display string that painting, sizing
 * and the line edit share. Focus drives the edit: gaining it leads to beginEditing(), and the
 * event filter on the line edit turns a real focus loss into endEditing(), which commits if
 * edited_ is set. The flags editing_, ending_, restarting_ and suppressFinished_ keep the nested
 * signals and focus events of one edit from committing twice or overwriting each other, so the
 * order in which they change matters.
 */
#include "controls/QBTextField.h"

#include "foundation/QBFormatter.h"
#include "foundation/QBObjectExtensions.h"
#include "foundation/QBPropertyBinder.h"
#include "platform/QBRuntimeObject.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

namespace {

constexpr int kLabelPadding = 2;

bool isNone(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

QBTextField::QBTextField(QWidget* parent) : QWidget(parent), editor_(new QLineEdit(this))
{
    editor_->hide();
    editor_->setFrame(false);
    editor_->installEventFilter(this);
    // textEdited is emitted for user input but not for setText(), so values loaded by code do not
    // mark the edit as changed.
    connect(editor_, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    connect(editor_, &QLineEdit::editingFinished, this, &QBTextField::editorFinished);
    // Clicks are left out of the policy because mousePressEvent() decides which of them start an
    // edit.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Defined here, where QBFormatter is a complete type, as the unique_ptr needs for deleting it; the
// header only declares the class.
QBTextField::~QBTextField() = default;

// Value

QVariant QBTextField::objectValue() const
{
    return objectValue_;
}

void QBTextField::setObjectValue(const QVariant& value)
{
    storeObjectValue(value);
}

void QBTextField::storeObjectValue(const QVariant& value)
{
    objectValue_ = value;
    const QString shown = displayStringForValue(value);
    // A null QString compares equal to an empty one, so the separate null test lets a first empty
    // value replace the initial null string.
    if (shown != displayString_ || displayString_.isNull()) {
        displayString_ = shown.isNull() ? QString("") : shown;
        updateGeometry();
        update();
    }
    // A value set during an edit replaces what the line edit shows.
    if (editing_ && !ending_ && editor_->text() != displayString_)
        editor_->setText(displayString_);
}

QString QBTextField::displayStringForValue(const QVariant& value) const
{
    if (isNone(value))
        return QString("");
    // Strings bypass the formatter. A typed text that the formatter refused is stored as a string,
    // and so is shown again exactly as typed.
    if (formatter_ && value.metaType() != QMetaType::fromType<QString>())
        return formatter_->stringForObjectValue(value);
    return value.toString();
}

void QBTextField::setStringValue(const QString& text)
{
    const QString given = text.isNull() ? QString("") : text;
    if (!formatter_) {
        // Goes through the virtual setter, so a subclass that overrides setObjectValue() also sees
        // typed text.
        setObjectValue(given);
        return;
    }
    QVariant value;
    if (formatter_->getObjectValue(&value, given))
        setObjectValue(value);
    else
        setObjectValue(given); // kept as typed
}

void QBTextField::setFormatter(std::unique_ptr<QBFormatter> formatter)
{
    formatter_ = std::move(formatter);
    // Storing the same value again recomputes the display string with the new formatter.
    storeObjectValue(objectValue_);
}

// Behaviour and look

void QBTextField::setEditable(bool editable)
{
    if (editable == editable_)
        return;
    editable_ = editable;
    editor_->setReadOnly(!editable);
    // isSelectable() also holds for editable fields, so Tab skips the field only when it is
    // neither editable nor selectable.
    setFocusPolicy(isSelectable() ? Qt::TabFocus : Qt::NoFocus);
    updateGeometry();
    update();
}

void QBTextField::setSelectable(bool selectable)
{
    selectable_ = selectable;
    setFocusPolicy(isSelectable() ? Qt::TabFocus : Qt::NoFocus);
}

void QBTextField::setBezeled(bool bezeled)
{
    if (bezeled == bezeled_)
        return;
    bezeled_ = bezeled;
    layoutEditor();
    updateGeometry();
    update();
}

void QBTextField::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    editor_->setAlignment(alignment);
    update();
}

void QBTextField::setWraps(bool wraps)
{
    wraps_ = wraps;
    // The size policy must carry the height-for-width flag for layouts to ask heightForWidth()
    // when the text wraps.
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    if (wraps)
        setPreferredMaxLayoutWidth(width());
    updateGeometry();
    update();
}

void QBTextField::setPreferredMaxLayoutWidth(qreal width)
{
    if (std::abs(width - preferredMaxLayoutWidth_) < 1e-6)
        return;
    preferredMaxLayoutWidth_ = width;
    updateGeometry();
}

void QBTextField::setBackgroundStyle(BackgroundStyle style)
{
    if (style == backgroundStyle_)
        return;
    backgroundStyle_ = style;
    update();
}

void QBTextField::setTextColor(const QColor& color)
{
    textColor_ = color;
    QPalette colours = editor_->palette();
    // The line edit has its own palette, so the colour is set there as well; an invalid colour
    // falls back to the field's palette.
    colours.setColor(QPalette::Text, color.isValid() ? color : palette().color(QPalette::Text));
    editor_->setPalette(colours);
    update();
}

QColor QBTextField::textColor() const
{
    if (!isEnabled())
        return palette().color(QPalette::Disabled, QPalette::Text);
    // isEditing() requires the focus as well as a running edit, so the white text returns when
    // another widget in the window takes the focus.
    if (!bezeled_ && backgroundStyle_ == Emphasized && !isEditing())
        return Qt::white;
    if (textColor_.isValid())
        return textColor_;
    return palette().color(bezeled_ ? QPalette::Text : QPalette::WindowText);
}

void QBTextField::setTextShadow(const std::optional<TextShadow>& shadow)
{
    // The offset is taken in its stored form, with the vertical part pointing upwards; unlike
    // setTextShadowOffset(), nothing is negated here.
    textShadow_ = shadow;
    update();
}

void QBTextField::setTextShadowColor(const QColor& color)
{
    if (!textShadow_)
        textShadow_ = TextShadow();
    textShadow_->color = color;
    update();
}

void QBTextField::setTextShadowOffset(const QPointF& offset)
{
    if (!textShadow_)
        textShadow_ = TextShadow();
    // An offset of (1, 2) is stored as (1, -2); paintEvent() negates it again and draws the shadow
    // one pixel right and two down.
    textShadow_->offset = QPointF(offset.x(), -offset.y());
    update();
}

void QBTextField::setTextShadowBlurRadius(qreal radius)
{
    if (!textShadow_)
        textShadow_ = TextShadow();
    textShadow_->blurRadius = radius;
    update();
}

// Geometry

QRect QBTextField::bezelInsetRect(const QRect& bounds) const
{
    if (!bezeled_)
        return bounds.adjusted(kLabelPadding, 0, -kLabelPadding, 0);
    return bounds.adjusted(4, 2, -4, -2);
}

QRect QBTextField::drawingRectForBounds(const QRect& bounds) const
{
    QRect rect = bezelInsetRect(bounds);
    // In a bezeled field starting at x = 0, a left accessory 16 wide moves the text from 4 to 4 +
    // 16 + 3 = 23. The pointers are QPointers, so a deleted accessory reads as null and takes no
    // room.
    if (leftAccessoryView_ && leftAccessoryView_->width() > 0)
        rect.setLeft(rect.left() + leftAccessoryView_->width() + AccessoryGap);
    if (rightAccessoryView_ && rightAccessoryView_->width() > 0)
        rect.setRight(rect.right() - rightAccessoryView_->width() - AccessoryGap);
    return rect;
}

QSize QBTextField::rawCellSize() const
{
    const QFontMetrics metrics(font());
    int width = displayString_.isEmpty() ? 0 : metrics.horizontalAdvance(displayString_) + 2 * kLabelPadding;
    int height = metrics.height() + 2;
    if (bezeled_) {
        // An editable bezeled field keeps room for at least twelve "x" characters, so it does not
        // collapse when empty.
        width = std::max(width + 8, editable_ ? metrics.horizontalAdvance(QLatin1Char('x')) * 12 : 0);
        height += 4;
    }
    return {width, height};
}

QSize QBTextField::cellSize() const
{
    QSize size = rawCellSize();
    if (leftAccessoryView_)
        size.rwidth() += leftAccessoryView_->width() + AccessoryGap;
    if (rightAccessoryView_)
        size.rwidth() += rightAccessoryView_->width() + AccessoryGap;
    return size;
}

QSize QBTextField::sizeHint() const
{
    QSize size = cellSize();
    // The raw width is 0 only for an empty field without a bezel, since the bezel adds 8.
    if (rawCellSize().width() == 0 && !editable_)
        size.setHeight(0); // an empty label takes no room
    if (wraps_ && preferredMaxLayoutWidth_ > 0)
        size = QSize(int(preferredMaxLayoutWidth_), heightForWidth(int(preferredMaxLayoutWidth_)));
    return size;
}

QSize QBTextField::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // The width may shrink to 16 or less, where unwrapped text is elided, but the height stays
    // that of the hint.
    return {std::min(hint.width(), 16), hint.height()};
}

int QBTextField::heightForWidth(int width) const
{
    if (displayString_.isEmpty() && !editable_)
        return 0;
    // Measures against the same inset area that painting uses, so both wrap at the same width;
    // 10000 merely leaves the height open. The 6 or 2 added below equals the extra height in
    // rawCellSize(): 2, plus 4 for a bezel.
    const QRect area = drawingRectForBounds(QRect(0, 0, width, 10000));
    const QRect needed = QFontMetrics(font()).boundingRect(QRect(0, 0, area.width(), 10000),
                                                           int(alignment_) | Qt::TextWordWrap, displayString_);
    return needed.height() + (bezeled_ ? 6 : 2);
}

void QBTextField::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Feeds the actual width back so that sizeHint() answers with the height for it. The tolerance
    // ends the cycle once a relayout leaves the width unchanged.
    if (wraps_ && std::abs(preferredMaxLayoutWidth_ - width()) >= 1e-6)
        setPreferredMaxLayoutWidth(width());
    layoutEditor();
}

void QBTextField::layoutEditor()
{
    editor_->setGeometry(drawingRectForBounds(rect()));
    editor_->raise();
}

// Painting

void QBTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (bezeled_) {
        QStyleOptionFrame option;
        option.initFrom(this);
        option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        if (!editable_)
            option.state |= QStyle::State_ReadOnly;
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    } else if (editing_) {
        // A borderless field shows where it edits.
        painter.fillRect(rect(), palette().color(QPalette::Base));
    }
    // The line edit shows the text during an edit; painting it here too would draw it twice.
    if (editing_)
        return;
    const QRect area = drawingRectForBounds(rect());
    const int flags = int(alignment_) | (wraps_ ? int(Qt::TextWordWrap) : 0);
    if (displayString_.isEmpty()) {
        // The editor only shows while editing: an empty field draws its placeholder itself.
        const QString placeholder = editor_->placeholderText();
        if (placeholder.isEmpty())
            return;
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(area, flags, painter.fontMetrics().elidedText(placeholder, Qt::ElideRight, area.width()));
        return;
    }
    const QString shown = wraps_ ? displayString_
                                 : painter.fontMetrics().elidedText(displayString_, Qt::ElideRight, area.width());
    // A shadow needs a valid colour, so setting just an offset or a radius draws nothing.
    if (textShadow_ && textShadow_->color.isValid()) {
        painter.setPen(textShadow_->color);
        // The stored offset points upwards.
        painter.drawText(area.translated(QPointF(textShadow_->offset.x(), -textShadow_->offset.y()).toPoint()), flags,
                         shown);
    }
    painter.setPen(textColor());
    painter.drawText(area, flags, shown);
}

void QBTextField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The line edit must use the font that the size calculations measure with.
        editor_->setFont(font());
        updateGeometry();
    }
}

void QBTextField::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    // Showing a parent does not show a child that was hidden explicitly, so the accessories follow
    // by hand. An accessory hidden on its own therefore reappears when the field is shown; one
    // moved to another parent is left alone.
    for (QWidget* accessory : {leftAccessoryView_.data(), rightAccessoryView_.data()})
        if (accessory && accessory->parentWidget() == this)
            accessory->setVisible(visible);
}

// Editing

bool QBTextField::isEditing() const
{
    // Asks the window rather than the application for its focus widget, so the answer stays true
    // while the window is inactive.
    return editing_ && window()->focusWidget() == editor_;
}

QLineEdit* QBTextField::currentEditor() const
{
    return editing_ ? editor_ : nullptr;
}

void QBTextField::makeFirstResponder()
{
    if (editing_)
        editor_->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    // setFocus() normally starts the edit through focusInEvent(). In an inactive window that event
    // does not come at once, so the edit is started here.
    if (!editing_)
        beginEditing();
}

void QBTextField::mousePressEvent(QMouseEvent* event)
{
    // The field takes the focus from clicks on its text only (its policy has no click focus),
    // so a click on an accessory neither starts nor ends an edit.
    if (isSelectable() && !editing_ && event->button() == Qt::LeftButton)
        makeFirstResponder();
    else
        QWidget::mousePressEvent(event);
}

void QBTextField::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (isSelectable() && !editing_)
        beginEditing();
}

void QBTextField::beginEditing()
{
    if (editing_ || !isSelectable())
        return;
    // Set before the line edit takes the focus, so that focus events arriving during the switch
    // find the edit already running and do not start another.
    editing_ = true;
    edited_ = false;
    editor_->setReadOnly(!editable_);
    editor_->setFont(font());
    editor_->setText(displayString_);
    editor_->setModified(false);
    // Laid out again here to pick up accessory widths that changed since the last layout.
    layoutEditor();
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->selectAll();
    update();
    editingDidBegin();
}

void QBTextField::endEditing()
{
    if (!editing_)
        return;
    if (edited_) {
        // While this is set, storeObjectValue() leaves the line edit's text alone, although
        // editing_ is still true.
        ending_ = true;
        setStringValue(editor_->text());
        ending_ = false;
    }
    // Cleared before hiding, because hiding a focused line edit can send a focus-out that calls
    // this method again; the check at the top then returns. It also lets the callbacks below see
    // the edit as over.
    editing_ = false;
    if (!restarting_)
        editor_->hide();
    update();
    // edited_ survives the end of the edit until the next beginEditing(), so
    // sendActionOnEndEditing() can still read it.
    if (edited_) {
        pushBinders();
        if (block_)
            block_(this, stringValue(), objectValue());
    }
    editingDidEnd();
    sendActionOnEndEditing();
}

void QBTextField::commitAndRestart()
{
    // Keeps the line edit visible through the commit, so it does not lose the focus by being
    // hidden.
    restarting_ = true;
    endEditing();
    restarting_ = false;
    // The callbacks of the commit may have started another edit or hidden the field; in both cases
    // no new edit begins. Otherwise beginEditing() loads the value as formatted and selects it.
    if (!editing_ && editor_->isVisible())
        beginEditing();
}

void QBTextField::editorFinished()
{
    // Sent by the line edit itself when it loses the focus to a pop-up or another window
    // (the edit goes on), and by code that ends the edit in place.
    if (std::exchange(suppressFinished_, false) || !editing_)
        return;
    commitAndRestart();
}

bool QBTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != editor_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Drops a suppression that was never used up, so the next Return is not swallowed.
        suppressFinished_ = false;
        break;
    case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) {
            suppressFinished_ = true; // the window changed, not the focus inside it
            break;
        }
        // The filter runs before the line edit handles the event, so an editingFinished sent from
        // that handling finds no edit and is ignored.
        endEditing();
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return reaches the line edit, which ends the edit (editingFinished) and lets the
        // key go on to a dialog's default button.
        if (doCommandBySelector(key))
            return true;
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void QBTextField::setEdited(bool edited)
{
    // The commit reads the line edit's text back through setStringValue(), so a value set by a
    // companion control passes through the formatter once more.
    edited_ = edited;
    if (edited && editing_)
        editor_->setModified(true); // code that ends edits in place looks at it
}

bool QBTextField::doCommandBySelector(QKeyEvent*)
{
    return false;
}

bool QBTextField::focusNextPrevChild(bool next)
{
    // Tab in the line edit is handed up to its parent, this field. The default walk could land on
    // the field itself when going backwards and start the edit again, hence the search below.
    if (!editing_ || QApplication::focusWidget() != editor_)
        return QWidget::focusNextPrevChild(next);
    // Tabbing out of the line edit leaves the field, whichever way.
    QWidget* candidate = this;
    for (int guard = 0; guard < 10000; ++guard) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate == nullptr || candidate == this)
            break;
        // Skips the line edit and the accessories, which belong to this field, and widgets of
        // other windows.
        if (isAncestorOf(candidate) || candidate->window() != window())
            continue;
        if (candidate->isVisibleTo(window()) && candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)) {
            // Moving the focus makes the line edit lose it, and the event filter then commits the
            // edit.
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // No other widget can take the focus, so the edit is committed in place and Tab counts as
    // handled.
    endEditing();
    return true;
}

// Commit

void QBTextField::pushBinders()
{
    // The order is fixed: when both binders exist, "stringValue" is written first.
    for (const char* name : {"stringValue", "objectValue"})
        if (QBPropertyBinder* binder = QB::propertyBinder(this, QString::fromLatin1(name)))
            binder->updateObservedObject();
}

bool QBTextField::sendActionOnEndEditing()
{
    // With the flag off, the action is sent at the end of every edit, changed or not.
    if (sendsActionOnEndEditing_ && !edited_)
        return false;
    emit action(this);
    return true;
}

void QBTextField::sendAction()
{
    if (QBPropertyBinder* binding = QB::propertyBinder(this, QStringLiteral("value"))) {
        QVariant value = objectValue();
        const auto& transformer = binding->valueTransformer();
        if (transformer && transformer->allowsReverseTransformation())
            value = transformer->reverseTransformedValue(value);
        if (QBRuntimeObject* observed = binding->observedObject()) {
            // The model receives the value only if it validates, and before the action is emitted,
            // so a handler that reads the model finds the new value.
            if (observed->validateValue(value, binding->observedKeyPath()))
                observed->setValueForKeyPath(value, binding->observedKeyPath());
        }
        if (transformer)
            value = transformer->transformedValue(value);
        setObjectValue(value);
    }
    // The action comes first here, then the binders and the block; endEditing() sends it last.
    emit action(this);
    pushBinders();
    if (block_)
        block_(this, stringValue(), objectValue());
}
