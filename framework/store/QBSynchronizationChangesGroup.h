#pragma once

#include "store/QBSynchronizationChange.h"

#include <QString>

#include <memory>

// The changes of one stored object, listed under its synchronization description.
// Made once per compared object and never changed afterwards.
class QBSynchronizationChangesGroup {
public:
    QBSynchronizationChangesGroup(const QString& title, QBSynchronizationChangeList changes);

    const QString& ID() const { return ID_; }
    const QString& title() const { return title_; }
    const QBSynchronizationChangeList& changes() const { return changes_; }

private:
    QString ID_;
    QString title_;
    QBSynchronizationChangeList changes_;
};

using QBSynchronizationChangesGroupPtr = std::shared_ptr<const QBSynchronizationChangesGroup>;
