#pragma once

#include "ZVInvoicingChoiceCell.h"

class QBDecimal;
class ZVCategory;
class ZVLibrary;

// The category column of the items list: the line's category, picked among the
// categories its amount's sign calls for (incomes for an amount not below zero,
// expenses for one not above, both for none; the current one always), or none.
class ZVInvoiceItemCategoryCell : public ZVInvoicingChoiceCell {
    Q_OBJECT
public:
    explicit ZVInvoiceItemCategoryCell(QWidget* parent = nullptr);

    Choices choicesFor(const QBRuntimeObject* object) const override;
    QVariant currentValue(const QBRuntimeObject* object) const override;
    QString textFor(const QBRuntimeObject* object) const override;

    // The library's categories in tree order that a line of that amount (NaN: none
    // known) may take, the current one included; shared with the item editor.
    static Choices categoryChoices(const ZVLibrary* library, const QBDecimal& amount, const QBRuntimeObject* current);

protected:
    void apply(QBRuntimeObject* object, const QVariant& value) const override;
};
