/*
 * Watches the synchronization handlers and sums up their versions in one badge and one progress
 * bar. Setting the handlers subscribes to two of their keys and refreshes at once; later changes
 * pass through scheduleUpdate(), which defers the work. updateUI() then recounts everything from
 * the handlers instead of adjusting old totals, and ends by emitting didUpdate().
 */
#include "document/QBSynchronizationStatusCell.h"

#include "controls/QBBadgeView.h"
#include "foundation/QBBufferedCaller.h"
#include "platform/QBDeferredCalls.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "store/QBDocumentVersion.h"

#include <QLineEdit>

namespace {

// QProgressBar counts in integers, so a fraction is scaled to this range: 0.425 becomes 425.
constexpr int ProgressSteps = 1000;

} // namespace

QBSynchronizationStatusCell::QBSynchronizationStatusCell(QWidget* parent)
    : QBLibraryCell(parent)
    , progressIndicator_(new QProgressBar(this))
    , badge_(new QBBadgeView(this))
{
    progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setFixedWidth(40);
    progressIndicator_->hide();
    setBadgeView(badge_);
    badge_->setText(QStringLiteral("0"));
}

QBSynchronizationStatusCell::~QBSynchronizationStatusCell() = default;

void QBSynchronizationStatusCell::setSynchronizationHandlers(const QList<QBDocumentSynchronizationHandler*>& handlers)
{
    // Old subscriptions end before the new ones start. The handlers are held as plain pointers and
    // must stay alive while they are in the list.
    observations_.clear();
    handlers_ = handlers;
    for (QBDocumentSynchronizationHandler* handler : std::as_const(handlers_))
        for (const char* key : {"versionsToSynchronize", "active"})
            observations_.push_back(handler->observe(QString::fromLatin1(key),
                                                     [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                         scheduleUpdate();
                                                     }));
    updateUI();
}

void QBSynchronizationStatusCell::scheduleUpdate()
{
    // The cell may be destroyed before either deferred step runs, so both check the guarded
    // pointer.
    QPointer<QBSynchronizationStatusCell> self(this);
    qbDispatchMain([self] {
        if (self)
            QBBufferedCaller::forTarget(self.data()).send(QStringLiteral("updateUI"), [self] {
                if (self)
                    self->updateUI();
            });
    });
}

void QBSynchronizationStatusCell::updateUI()
{
    int count = 0;
    // Sum of the download fractions, or -1 once any version is merging; the later check for total
    // >= 0 keeps that mark from being added to.
    double total = 0;
    int waiting = 0;
    for (QBDocumentSynchronizationHandler* handler : std::as_const(handlers_)) {
        for (const QBDocumentVersionPtr& version : handler->versionsToSynchronize()) {
            const int status = version->status();
            if (status == QBDocumentVersion::NoLongerListed)
                continue;
            // Counts versions in every other status, including those being fetched or merged.
            ++waiting;
            if (status == QBDocumentVersion::GettingData && version->isDownloading()) {
                ++count;
                if (total >= 0)
                    total += version->downloadProgress();
            } else if (status == QBDocumentVersion::Synchronizing) {
                ++count;
                total = -1;
            }
        }
    }
    if (count > 0) {
        if (total < 0) {
            // An empty range makes Qt show a busy bar, and isIndeterminate() recognizes it by the
            // maximum of 0.
            progressIndicator_->setRange(0, 0);
        } else {
            progressIndicator_->setRange(0, ProgressSteps);
            // Two downloads at 0.5 and 0.3 give a mean of 0.4 and a value of 400.
            progressIndicator_->setValue(int(std::clamp(total / count, 0.0, 1.0) * ProgressSteps));
        }
        progressIndicator_->show();
    } else {
        progressIndicator_->hide();
    }
    waiting_ = waiting;
    badge_->setText(QString::number(waiting));
    // Nothing waiting, nothing to say: an empty row rather than a "0".
    badge_->setVisible(waiting > 0);
    Q_EMIT didUpdate();
}

void QBSynchronizationStatusCell::resizeEvent(QResizeEvent* event)
{
    QBLibraryCell::resizeEvent(event);
    // The bar sits left of the badge, at the row's end.
    const int x = badge_->isVisible() ? badge_->x() - progressIndicator_->width() - 4 : width() - progressIndicator_->width() - 4;
    // In a row 200 wide and 30 high with no badge, the bar lands at x 156, y 10; a row too narrow
    // for it pins it to the left edge.
    progressIndicator_->setGeometry(qMax(0, x), (height() - 10) / 2, progressIndicator_->width(), 10);
}
