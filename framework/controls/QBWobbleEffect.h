#pragma once

#include <QGraphicsEffect>

// Paints the widget rotated about its centre by `angle` degrees.
class QBWobbleEffect : public QGraphicsEffect {
    Q_OBJECT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle)
public:
    explicit QBWobbleEffect(QObject* parent = nullptr) : QGraphicsEffect(parent) {}

    qreal angle() const { return angle_; }
    void setAngle(qreal angle);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    qreal angle_ = 0;
};
