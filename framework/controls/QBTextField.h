#pragma once

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBFormatter;
class QLineEdit;

// The framework's base text field, of value fields and plain labels alike.
//
// The field paints its own text (one line, or wrapped), with an optional shadow and the
// colours of the row it sits on, and edits through a line edit shown only while editing,
// inside its frame beside its accessory views. Typed text reaches the value through the
// field's formatter.
//
// An edit runs from the moment the field takes the focus to the moment it gives it up
// (Return ends it and starts a fresh one). Only an edit in which the user changed the text
// (typing then deleting still counts) commits: the "stringValue" and then the
// "objectValue" binders push their values, then the block runs, then the action. Passing
// through a field writes nothing: its properties announce no changes, so binders never
// write back on their own.
class QBTextField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString stringValue READ stringValue WRITE setStringValue)
    Q_PROPERTY(QVariant objectValue READ objectValue WRITE setObjectValue)
    Q_PROPERTY(QVariant value READ objectValue WRITE setObjectValue)
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    using Block = std::function<void(QBTextField* field, const QString& stringValue, const QVariant& objectValue)>;
    enum BackgroundStyle { Light = 0, Emphasized = 1 };

    // The gap between an accessory view and the text.
    static constexpr int AccessoryGap = 3;

    explicit QBTextField(QWidget* parent = nullptr);
    ~QBTextField() override;

    qint64 tag() const { return property("qbTag").toLongLong(); }
    void setTag(qint64 tag) { setProperty("qbTag", tag); }

    // Value. Without a formatter the value is the text.
    virtual QVariant objectValue() const;
    virtual void setObjectValue(const QVariant& value);
    QString stringValue() const { return displayString_; }
    // Read through the formatter; a text it refuses is kept as the value. None is the empty text.
    virtual void setStringValue(const QString& text);
    QString text() const { return stringValue(); }
    void setText(const QString& text) { setStringValue(text); }
    QBFormatter* formatter() const { return formatter_.get(); }
    void setFormatter(std::unique_ptr<QBFormatter> formatter);

    // Behaviour and look.
    bool isEditable() const { return editable_; }
    virtual void setEditable(bool editable);
    bool isSelectable() const { return selectable_ || editable_; }
    void setSelectable(bool selectable);
    bool isReadOnly() const { return !editable_; }
    void setReadOnly(bool readOnly) { setEditable(!readOnly); }
    bool isBezeled() const { return bezeled_; }
    virtual void setBezeled(bool bezeled);
    bool hasFrame() const { return bezeled_; }
    void setFrame(bool frame) { setBezeled(frame); }
    // Labels are read-only and frameless.
    bool isLabel() const { return isReadOnly() && !hasFrame(); }
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    bool wraps() const { return wraps_; }
    void setWraps(bool wraps);
    qreal preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(qreal width);
    bool sendsActionOnEndEditing() const { return sendsActionOnEndEditing_; }
    void setSendsActionOnEndEditing(bool sends) { sendsActionOnEndEditing_ = sends; }
    BackgroundStyle backgroundStyle() const { return backgroundStyle_; }
    virtual void setBackgroundStyle(BackgroundStyle style);

    // The colour set for the text (none: the palette's).
    QColor assignedTextColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    // The colour the text is drawn in: disabled, then white on an emphasized row of a
    // borderless field that is not editing, else the assigned colour.
    QColor textColor() const;

    // Shadow of the painted text.
    struct TextShadow {
        QColor color;
        QPointF offset; // as stored: the vertical component upwards
        qreal blurRadius = 0;
    };
    const std::optional<TextShadow>& textShadow() const { return textShadow_; }
    void setTextShadow(const std::optional<TextShadow>& shadow);
    QColor textShadowColor() const { return textShadow_ ? textShadow_->color : QColor(); }
    void setTextShadowColor(const QColor& color);
    // Given along the field's downward axis, stored (and answered) with its vertical component negated.
    QPointF textShadowOffset() const { return textShadow_ ? textShadow_->offset : QPointF(); }
    void setTextShadowOffset(const QPointF& offset);
    qreal textShadowBlurRadius() const { return textShadow_ ? textShadow_->blurRadius : 0; }
    void setTextShadowBlurRadius(qreal radius);

    // Accessory views: children of the field placed inside it, beside the text.
    QWidget* leftAccessoryView() const { return leftAccessoryView_; }
    void setLeftAccessoryView(QWidget* view) { leftAccessoryView_ = view; layoutEditor(); }
    QWidget* rightAccessoryView() const { return rightAccessoryView_; }
    void setRightAccessoryView(QWidget* view) { rightAccessoryView_ = view; layoutEditor(); }

    // Geometry: the text area of a frame, and the size the field asks for.
    virtual QRect drawingRectForBounds(const QRect& bounds) const;
    QSize rawCellSize() const;
    virtual QSize cellSize() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wraps_; }
    int heightForWidth(int width) const override;

    // Editing.
    // True while the line edit is its window's focus.
    bool isEditing() const;
    // From the start of an edit to its end.
    bool isInEdit() const { return editing_; }
    bool isEdited() const { return edited_; }
    // A companion control changed the value during the edit.
    void setEdited(bool edited);
    // The line edit of the current edit, or none.
    QLineEdit* currentEditor() const;
    QLineEdit* editor() const { return editor_; }
    // Makes the field its window's focus, which starts an edit.
    void makeFirstResponder();

    const Block& block() const { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }

    // The action as the end of an edit sends it: nothing when the field sends on end
    // editing and nothing was typed. True when sent.
    bool sendActionOnEndEditing();
    // The commit run by companion controls outside an edit: the "value" binding written
    // through its transformer when the model validates it (the field shows the validated
    // value either way), then the action, the binders and the block.
    void sendAction();

Q_SIGNALS:
    // The field's action.
    void action(QBTextField* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void setVisible(bool visible) override;

    // Hooks of an edit, for subclasses: after its start and after its end (and commit).
    virtual void editingDidBegin() {}
    virtual void editingDidEnd() {}
    // Key commands of the line edit: true when handled.
    virtual bool doCommandBySelector(QKeyEvent* event);
    // The text shown for a value.
    virtual QString displayStringForValue(const QVariant& value) const;
    // Stores the value as it stands (no subclass handling).
    void storeObjectValue(const QVariant& value);
    // Pushes the "stringValue" and "objectValue" binders.
    void pushBinders();
    void layoutEditor();

private:
    void beginEditing();
    void endEditing();
    void commitAndRestart();
    void editorFinished();
    QRect bezelInsetRect(const QRect& bounds) const;

    QLineEdit* editor_;
    QVariant objectValue_;
    QString displayString_;
    std::unique_ptr<QBFormatter> formatter_;
    Block block_;
    QPointer<QWidget> leftAccessoryView_;
    QPointer<QWidget> rightAccessoryView_;
    QColor textColor_;
    std::optional<TextShadow> textShadow_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    BackgroundStyle backgroundStyle_ = Light;
    qreal preferredMaxLayoutWidth_ = 0;
    bool editable_ = true;
    bool selectable_ = true;
    bool bezeled_ = true;
    bool wraps_ = false;
    bool sendsActionOnEndEditing_ = true;
    bool editing_ = false;
    bool edited_ = false;
    bool suppressFinished_ = false;
    bool restarting_ = false;
    bool ending_ = false;
};
