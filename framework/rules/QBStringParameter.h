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

    QBDatabaseBinder prepareBlock() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QString string_;
};
