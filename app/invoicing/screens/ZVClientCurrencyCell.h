#pragma once

#include "ZVInvoicingChoiceCell.h"

// The currency column of the clients list: the client's or group's currency,
// picked among the document's currencies by code.
class ZVClientCurrencyCell : public ZVInvoicingChoiceCell {
    Q_OBJECT
public:
    explicit ZVClientCurrencyCell(QWidget* parent = nullptr);

    Choices choicesFor(const QBRuntimeObject* object) const override;
    QVariant currentValue(const QBRuntimeObject* object) const override;
    QString textFor(const QBRuntimeObject* object) const override;

protected:
    void apply(QBRuntimeObject* object, const QVariant& value) const override;
};
