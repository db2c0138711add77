#pragma once

#include "store/QBDatabaseObject.h"

class ZVCurrency;

// An invoicing company.
// Declared with the operations the accounts and currencies call; its own
// table, fields and behaviour come with its subsystem.
class ZVCompany : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVCompany)
public:
    ZVCompany();
    ~ZVCompany() override;

    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency; with undo and a modification.
    void setCurrency(ZVCurrency* currency);

private:
    ZVCurrency* currency_ = nullptr;
};
