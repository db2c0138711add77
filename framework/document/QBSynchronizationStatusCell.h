#pragma once

#include "document/QBLibraryCell.h"
#include "platform/QBKeyValueObserving.h"

#include <QList>
#include <QPointer>
#include <QProgressBar>

#include <vector>

class QBBadgeView;
class QBDocumentSynchronizationHandler;

// The sidebar's "Synchronization" row: a badge with the number of copies waiting over all
// handlers, and a progress bar while copies are fetched (their mean progress) or
// merged (indeterminate). Changes come in bursts: one update per turn of the event loop.
class QBSynchronizationStatusCell : public QBLibraryCell {
    Q_OBJECT
public:
    explicit QBSynchronizationStatusCell(QWidget* parent = nullptr);
    ~QBSynchronizationStatusCell() override;

    const QList<QBDocumentSynchronizationHandler*>& synchronizationHandlers() const { return handlers_; }
    void setSynchronizationHandlers(const QList<QBDocumentSynchronizationHandler*>& handlers);
    void updateUI();

    QProgressBar* progressIndicator() const { return progressIndicator_; }
    QBBadgeView* badge() const { return badge_; }
    int waitingCount() const { return waiting_; }
    bool isIndeterminate() const { return progressIndicator_->maximum() == 0; }

Q_SIGNALS:
    // The row needs repainting (the sidebar stamps it).
    void didUpdate();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleUpdate();

    QList<QBDocumentSynchronizationHandler*> handlers_;
    std::vector<QBObservation> observations_;
    QProgressBar* progressIndicator_;
    QBBadgeView* badge_;
    int waiting_ = 0;
};
