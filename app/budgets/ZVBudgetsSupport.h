#pragma once

#include "platform/QBDecimal.h"
#include "store/QBDatabaseManager.h"

class ZVCurrency;

// Pieces the budget classes share.
namespace ZVBudgetsSupport {

// Undo registration off on the manager for the guard's life.
class UndoRegistrationOff {
public:
    explicit UndoRegistrationOff(QBDatabaseManager* manager)
        : manager_(manager)
    {
        if (manager_)
            manager_->disableUndoRegistration();
    }
    ~UndoRegistrationOff()
    {
        if (manager_)
            manager_->enableUndoRegistration();
    }
    UndoRegistrationOff(const UndoRegistrationOff&) = delete;
    UndoRegistrationOff& operator=(const UndoRegistrationOff&) = delete;

private:
    QBDatabaseManager* manager_;
};

// A value of the source currency in the target one: unchanged for the same
// currency, a missing rate on either side or a zero target rate; otherwise
// times the unrounded quotient of the rates, rounded to the target.
QBDecimal converted(const QBDecimal& value, const ZVCurrency* source, const ZVCurrency* target);

// Whether the carry-over default is on (absent means off).
bool propagatesBalances();

} // namespace ZVBudgetsSupport
