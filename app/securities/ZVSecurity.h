#pragma once

#include "store/QBDatabaseObject.h"

class ZVCurrency;

// A security whose quotes are kept in a currency.
// Declared with the operations the accounts and currencies call; its own
// table, fields and behaviour come with its subsystem.
class ZVSecurity : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVSecurity)
public:
    ZVSecurity();
    ~ZVSecurity() override;

    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency; with undo and a modification.
    void setCurrency(ZVCurrency* currency);

private:
    ZVCurrency* currency_ = nullptr;
};
