#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A count or label drawn in a rounded shape; behind it, while its row is
// selected, the selection colour.
class QBBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit QBBadgeView(QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // Invalid for none.
    QColor backgroundSelectionColor() const { return backgroundSelectionColor_; }
    void setBackgroundSelectionColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor backgroundSelectionColor_;
};
