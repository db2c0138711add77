#pragma once

#include "store/QBSynchronizationChangesGroup.h"

#include <QList>
#include <QString>

// What a session controller shows of its run: the sheet implements it; a run without a
// sheet has none. Every call comes on the main thread.
class QBDatabaseSynchronizationSessionPresenter {
public:
    virtual ~QBDatabaseSynchronizationSessionPresenter() = default;
    // Opening the other copy: indeterminate progress, no review, no validate button.
    virtual void showPreparing(const QString& text) { (void)text; }
    // Comparing: determinate progress from 0.
    virtual void showComputing(const QString& text) { (void)text; }
    virtual void showProgress(quint64 progress, quint64 maxProgress)
    {
        (void)progress;
        (void)maxProgress;
    }
    // Hides the progress, lists the groups for review and shows the validate button; the
    // user's validation comes back through the controller's validate().
    virtual void showChanges(const QList<QBSynchronizationChangesGroupPtr>& groups) { (void)groups; }
    // True when the sheet is on screen: only then is a review offered.
    virtual bool isOnScreen() const { return false; }
    // The run has ended.
    virtual void close() {}
};
