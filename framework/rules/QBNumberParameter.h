#pragma once

#include <optional>

#include "platform/QBDecimal.h"
#include "rules/QBParameter.h"

// A decimal operand: "value" is `number` (zero in a new parameter, none
// possible), kept in column "number".
class QBNumberParameter : public QBParameter {
    QB_RUNTIME_CLASS(QBNumberParameter)
public:
    const std::optional<QBDecimal>& number() const { return number_; }
    // A numerically equal number (1.0 for 1) is no change.
    void setNumber(const std::optional<QBDecimal>& number);

    QVariant value() const override;
    // A variant holding any number; none or a non-number clears it.
    void setValue(const QVariant& value) override;

private:
    std::optional<QBDecimal> number_ = QBDecimal();
};
