#pragma once

#include "foundation/QBStringDrawingExtensions.h"

#include <QLineEdit>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

// The password field: a masked QLineEdit (no copy, cut or drag; input
// methods told the text is sensitive) with optional accessory widgets inside
// its ends, 3 points clear of the text. It notes whether the user changed the
// text during an editing: only then does the end of the editing push its
// "stringValue" and "objectValue" binders, run the handler and send the
// action. The text is never logged; it reaches only what a screen binds it to.
class QBSecureTextField : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString stringValue READ stringValue WRITE setStringValue)
    Q_PROPERTY(QVariant objectValue READ objectValue WRITE setObjectValue)
public:
    using Block = std::function<void(QBSecureTextField* field, const QString& stringValue, const QVariant& objectValue)>;
    static constexpr int QBSecureTextFieldAccessoryGap = 3;

    explicit QBSecureTextField(QWidget* parent = nullptr);
    ~QBSecureTextField() override;

    QString stringValue() const { return text(); }
    // A null text shows an empty field.
    void setStringValue(const QString& value) { setText(value.isNull() ? QString(QLatin1String("")) : value); }
    QVariant objectValue() const { return text(); }
    void setObjectValue(const QVariant& value) { setStringValue(value.toString()); }

    // The field's own widgets, placed at its ends; the field takes them over.
    QWidget* leftAccessoryView() const { return leftAccessoryView_; }
    void setLeftAccessoryView(QWidget* view);
    QWidget* rightAccessoryView() const { return rightAccessoryView_; }
    void setRightAccessoryView(QWidget* view);

    // From the start of an editing (focus in) to its end.
    bool isEditing() const { return editing_; }
    // Set when the user changes the text; cleared when editing starts again.
    bool isEdited() const { return edited_; }

    const Block& block() const { return block_; }
    void setBlock(Block block);
    // Emitted by sendAction() and at the end of an editing that changed the text.
    Q_SIGNAL void actionSent();
    // Sends the action, pushes both binders and runs the handler, changed or not.
    void sendAction();

    const std::optional<QBTextShadow>& textShadow() const { return textShadow_; }
    void setTextShadow(const std::optional<QBTextShadow>& shadow);
    QColor textShadowColor() const { return textShadow_ ? textShadow_->color : QColor(); }
    void setTextShadowColor(const QColor& color);
    // Stored with the vertical component negated and read back as stored.
    QSizeF textShadowOffset() const { return textShadow_ ? textShadow_->offset : QSizeF(); }
    void setTextShadowOffset(const QSizeF& offset);
    qreal textShadowBlurRadius() const { return textShadow_ ? textShadow_->blur : 0; }
    void setTextShadowBlurRadius(qreal radius);

    // The row behind the field: a selected row of a focused list is emphasized.
    void setBackgroundStyle(bool emphasized);
    bool isBackgroundEmphasized() const { return emphasized_; }
    // Disabled: the disabled text colour; unframed on an emphasized row and
    // not editing: white; otherwise the standard colour.
    QColor textColor() const;

    // The size hint counts the accessories through the text margins.

protected:
    // Copy and cut do nothing (Qt's cut would delete the masked selection uncopied).
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void setVisible(bool visible) override;

private:
    void beginEditing();
    void endEditing();
    void pushBinders();
    void runBlock();
    void layoutAccessories();
    void updateTextColor();
    void updateShadowEffect();
    int accessoryWidth(const QWidget* view) const;

    QPointer<QWidget> leftAccessoryView_;
    QPointer<QWidget> rightAccessoryView_;
    Block block_;
    std::optional<QBTextShadow> textShadow_;
    bool editing_ = false;
    bool edited_ = false;
    bool emphasized_ = false;
};
