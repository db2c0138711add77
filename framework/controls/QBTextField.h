#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPointF>

// The framework's base text field, of value fields and plain labels alike.
// A label (read-only, frameless) draws its text itself, elided at the tail
// when it does not fit, with its optional shadow.
class QBTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit QBTextField(QWidget* parent = nullptr);

    qint64 tag() const { return property("qbTag").toLongLong(); }
    void setTag(qint64 tag) { setProperty("qbTag", tag); }
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    QColor textShadowColor() const { return textShadowColor_; }
    void setTextShadowColor(const QColor& color);
    // Stored with its vertical component negated, as every shadow offset of the framework.
    QPointF textShadowOffset() const { return textShadowOffset_; }
    void setTextShadowOffset(const QPointF& offset);
    // Labels are read-only and frameless.
    bool isLabel() const { return isReadOnly() && !hasFrame(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor textColor_;
    QColor textShadowColor_;
    QPointF textShadowOffset_;
};
