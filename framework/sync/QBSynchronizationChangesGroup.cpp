/*
 * Gives every new group a fresh random UUID in upper case as its ID, even for equal titles and
 * changes.
 */
#include "sync/QBSynchronizationChangesGroup.h"

#include <QUuid>

QBSynchronizationChangesGroup::QBSynchronizationChangesGroup(const QString& title,
                                                             QBSynchronizationChangeList changes)
    : ID_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
    , title_(title)
    , changes_(std::move(changes))
{
}
