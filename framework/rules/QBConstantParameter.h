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

    QBDatabaseBinder prepareBlock() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    const QBConstant* constant_ = nullptr;
};
