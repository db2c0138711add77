#pragma once

#include "rules/QBParameter.h"

class QBConstant;

// A named-constant operand: "value" is `constant` (as `const QBConstant*` in
// the variant), kept in column "constant". Constants compare by identity.
class QBConstantParameter : public QBParameter {
    QB_RUNTIME_CLASS(QBConstantParameter)
public:
    const QBConstant* constant() const { return constant_; }
    void setConstant(const QBConstant* constant);

    QVariant value() const override;
    void setValue(const QVariant& value) override;

private:
    const QBConstant* constant_ = nullptr;
};
