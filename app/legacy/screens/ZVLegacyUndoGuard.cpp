/*
 * Notes the state on construction and restores it on destruction.
 */
#include "legacy/screens/ZVLegacyUndoGuard.h"

#include "library/ZVDatabaseManager.h"
#include "platform/QBUndoManager.h"

ZVLegacyUndoGuard::ZVLegacyUndoGuard(ZVDatabaseManager& manager)
    : undo_(manager.undoManager()), wasEnabled_(undo_ && undo_->isUndoRegistrationEnabled())
{
}

ZVLegacyUndoGuard::~ZVLegacyUndoGuard()
{
    if (!wasEnabled_)
        return;
    // Repeats until registration is on, however many times it was turned off meanwhile.
    while (!undo_->isUndoRegistrationEnabled())
        undo_->enableUndoRegistration();
}
