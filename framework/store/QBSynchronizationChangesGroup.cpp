/*
 * Builds a group of changes, giving it a fresh unique ID and moving the passed list in.
 */
#include "store/QBSynchronizationChangesGroup.h"

#include "foundation/QBStringExtensions.h"

QBSynchronizationChangesGroup::QBSynchronizationChangesGroup(const QString& title,
                                                             QBSynchronizationChangeList changes)
    : ID_(QB::uniqueID())
    , title_(title)
    , changes_(std::move(changes))
{
}
