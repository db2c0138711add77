#pragma once

#include "store/QBDatabaseManager.h"

// Undo registration off on a manager for the guard's life, back on at every
// exit: computations, implicit creations and downloaded values are no user's edit.
class QBUndoRegistrationOff {
public:
    explicit QBUndoRegistrationOff(QBDatabaseManager* manager)
        : manager_(manager)
    {
        if (manager_)
            manager_->disableUndoRegistration();
    }
    ~QBUndoRegistrationOff()
    {
        if (manager_)
            manager_->enableUndoRegistration();
    }
    QBUndoRegistrationOff(const QBUndoRegistrationOff&) = delete;
    QBUndoRegistrationOff& operator=(const QBUndoRegistrationOff&) = delete;

private:
    QBDatabaseManager* manager_;
};
