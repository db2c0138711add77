#pragma once

#include "store/QBLibraryObject.h"

class ZVCurrency;

// A report of the report tree (children "reports", leaf "leaf").
// Declared with the operations the accounts and currencies call; its own
// table, fields and behaviour come with its subsystem.
class ZVReport : public QBLibraryObject {
    QB_RUNTIME_CLASS(ZVReport)
public:
    ZVReport();
    ~ZVReport() override;

    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency; with undo and a modification.
    void setCurrency(ZVCurrency* currency);
    // The children of a report group; none for a report.
    virtual QList<ZVReport*> reports() const { return {}; }

private:
    ZVCurrency* currency_ = nullptr;
};
