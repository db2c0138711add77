#pragma once

#include "ZVInvoicingEditor.h"

// The text of the selected templates in a plain-text editor (their shared text
// when several are selected); a burst of typing is one undo step.
class ZVInvoiceTemplateEditor : public ZVInvoicingEditor {
    Q_OBJECT
public:
    explicit ZVInvoiceTemplateEditor(QObject* parent = nullptr);

protected:
    void addFields() override;
};
