#pragma once

#include "store/QBLibraryObject.h"

class ZVCurrency;

// A client, or a group of clients (children "clients", leaf "leaf").
// Declared with the operations the accounts and currencies call; its own
// table, fields and behaviour come with its subsystem.
class ZVAbstractClient : public QBLibraryObject {
    QB_RUNTIME_CLASS(ZVAbstractClient)
public:
    ZVAbstractClient();
    ~ZVAbstractClient() override;

    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency; with undo and a modification.
    void setCurrency(ZVCurrency* currency);
    // The children of a group; none for a client.
    virtual QList<ZVAbstractClient*> clients() const { return {}; }

private:
    ZVCurrency* currency_ = nullptr;
};
