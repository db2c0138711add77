#pragma once

#include "ZVInvoicingEditor.h"

// The client editor: name, address, phone and mail of the selected client or clients.
class ZVClientController : public ZVInvoicingEditor {
    Q_OBJECT
public:
    explicit ZVClientController(QObject* parent = nullptr);

protected:
    void addFields() override;
};
