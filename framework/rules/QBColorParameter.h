#pragma once

#include <QColor>

#include "rules/QBParameter.h"

// A colour operand: "value" is `color` (an invalid colour is none), kept in
// column "color".
class QBColorParameter : public QBParameter {
    QB_RUNTIME_CLASS(QBColorParameter)
public:
    const QColor& color() const { return color_; }
    void setColor(const QColor& color);

    QVariant value() const override { return color_.isValid() ? QVariant(color_) : QVariant(); }
    void setValue(const QVariant& value) override;

private:
    QColor color_;
};
