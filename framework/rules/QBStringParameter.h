#pragma once

#include "rules/QBParameter.h"

// A text operand: "value" is `string`, kept in column "string".
class QBStringParameter : public QBParameter {
    QB_RUNTIME_CLASS(QBStringParameter)
public:
    const QString& string() const { return string_; }
    void setString(const QString& string);

    QVariant value() const override { return string_.isNull() ? QVariant() : QVariant(string_); }
    void setValue(const QVariant& value) override;

private:
    QString string_;
};
