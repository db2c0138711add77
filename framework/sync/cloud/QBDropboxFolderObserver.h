#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QBDropboxManager;
class QBURLConnection;

// Watches one Dropbox folder: the latest cursor, then long polls with it; "changes"
// true calls the handler and fetches a new cursor, false polls again, each after the
// reply's "backoff"; a failure retries the same step after 30 seconds, without end.
// Main thread only. Destroying the observer cancels its delayed step and its request in
// flight (whose completion then never runs).
class QBDropboxFolderObserver : public QObject {
public:
    static constexpr int RetryDelayMs = 30000;

    QBDropboxFolderObserver(QBDropboxManager& client, const QString& path, std::function<void()> changesHandler);
    ~QBDropboxFolderObserver() override;

    const QString& path() const { return path_; }
    const QString& cursor() const { return cursor_; }
    QBURLConnection* currentConnection() const { return currentConnection_.get(); }
    // Tests shorten the retry delay.
    void setRetryDelay(int milliseconds) { retryDelayMs_ = milliseconds; }

    void getCursor();
    void observe();

private:
    void schedule(void (QBDropboxFolderObserver::*step)(), int delayMs);

    QBDropboxManager& client_;
    QString path_;
    std::function<void()> changesHandler_;
    std::shared_ptr<QBURLConnection> currentConnection_;
    QString cursor_;
    QTimer timer_;
    int retryDelayMs_ = RetryDelayMs;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
