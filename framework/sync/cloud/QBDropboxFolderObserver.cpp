/*
 * Keeps a loop of two requests running against one Dropbox folder and reports changes through a
 * handler. getCursor obtains a position and goes straight on to observe, whose long poll leads
 * back to either step through schedule. The single timer and the single current connection mean
 * that one step is pending or in flight at a time, as long as the steps are started from within
 * the loop.
 */
#include "sync/cloud/QBDropboxFolderObserver.h"

#include "sync/cloud/QBDropboxManager.h"
#include "sync/http/QBURLConnection.h"

QBDropboxFolderObserver::QBDropboxFolderObserver(QBDropboxManager& client, const QString& path,
                                                 std::function<void()> changesHandler)
    : client_(client)
    , path_(path)
    , changesHandler_(std::move(changesHandler))
{
    timer_.setSingleShot(true);
    // The first request goes out after the creating code has returned.
    schedule(&QBDropboxFolderObserver::getCursor, 0);
}

QBDropboxFolderObserver::~QBDropboxFolderObserver()
{
    // Completions hold a weak pointer to alive_, so it goes first: one that runs during or after
    // the cancel finds it expired and leaves the observer alone.
    alive_.reset();
    timer_.stop();
    if (currentConnection_)
        currentConnection_->cancel();
}

void QBDropboxFolderObserver::schedule(void (QBDropboxFolderObserver::*step)(), int delayMs)
{
    // Without this the step connected last time would fire together with the new one.
    timer_.disconnect();
    connect(&timer_, &QTimer::timeout, this, step);
    timer_.start(delayMs);
}

void QBDropboxFolderObserver::getCursor()
{
    const std::weak_ptr<int> alive = alive_;
    client_.callService(
        client_.URLForHost(QBDropboxManager::Host::API, QStringLiteral("/2/files/list_folder/get_latest_cursor")),
        {{QStringLiteral("path"), path_}},
        [this, alive](const QVariant& reply, const QBError& error) {
            if (!alive.lock())
                return;
            currentConnection_.reset();
            const QString cursor = reply.toMap().value(QStringLiteral("cursor")).toString();
            if (error.isNull() && !cursor.isEmpty()) {
                cursor_ = cursor;
                observe();
            } else {
                schedule(&QBDropboxFolderObserver::getCursor, retryDelayMs_);
            }
        },
        [this, alive](const std::shared_ptr<QBURLConnection>& connection) {
            if (alive.lock())
                currentConnection_ = connection;
        });
}

void QBDropboxFolderObserver::observe()
{
    const std::weak_ptr<int> alive = alive_;
    client_.callService(
        client_.URLForHost(QBDropboxManager::Host::Notification, QStringLiteral("/2/files/list_folder/longpoll")),
        {{QStringLiteral("cursor"), cursor_}},
        [this, alive](const QVariant& reply, const QBError& error) {
            if (!alive.lock())
                return;
            currentConnection_.reset();
            const QVariantMap map = reply.toMap();
            // The cursor is kept on failure, so the retry polls from the same position and changes
            // made meanwhile are still reported.
            if (!error.isNull() || !map.contains(QStringLiteral("changes"))) {
                schedule(&QBDropboxFolderObserver::observe, retryDelayMs_);
                return;
            }
            const bool changes = map.value(QStringLiteral("changes")).toBool();
            bool numeric = false;
            const qint64 backoff = map.value(QStringLiteral("backoff")).toString().toLongLong(&numeric);
            // The seconds are capped at one hour before the conversion, so the product fits an
            // int: 60 gives 60000 ms, 9000 gives 3600000 ms. Absent, unreadable or negative values
            // give no delay.
            const int delayMs = numeric && backoff > 0 ? int(std::min<qint64>(backoff, 3600) * 1000) : 0;
            if (changes) {
                // The next step is scheduled before the handler runs, so the loop goes on whatever
                // the handler does with its time.
                schedule(&QBDropboxFolderObserver::getCursor, delayMs);
                if (changesHandler_)
                    changesHandler_();
            } else {
                schedule(&QBDropboxFolderObserver::observe, delayMs);
            }
        },
        [this, alive](const std::shared_ptr<QBURLConnection>& connection) {
            if (alive.lock())
                currentConnection_ = connection;
        });
}
