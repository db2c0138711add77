#pragma once

#include "platform/QBError.h"
#include "sync/http/QBURLRequest.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkReply;
class QTimer;

// Downloads one resource straight into a file: the bytes go to "<path>.tmp" as they
// arrive and only a complete download is renamed over path. A failed attempt (transport
// error, an answer outside 2xx, a body shorter than announced) is retried after one
// second, three times at most; a retry asks for the rest with "Range: bytes=N-" and
// appends on 206, or starts afresh on 200. The class-wide list runs at most limit + 1
// downloads at once (3 with the initial limit of 2) and queues the rest.
//
// Each attempt has a deadline however steadily its bytes come: the request's when
// it sets one; otherwise a minute for the answer to start, then as long as the
// announced bytes take (QBURLConnection::deadlineForSize; ten minutes when no
// length is announced). An attempt past its deadline fails like any other.
//
// Ends once: finished (completion with failed = false), failed (true; nothing left at
// the temporary path) or cancelled (no completion; nothing left). Main thread only.
class QBURLDownload : public QObject, public std::enable_shared_from_this<QBURLDownload> {
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(QBURLDownload* download, bool failed)>;
    using ProgressHandler = std::function<void(float progress)>;

    static constexpr int QBURLDownloadMaximumRetries = 3;
    static constexpr int QBURLDownloadRetryDelayMs = 1000;
    static constexpr std::chrono::milliseconds QBURLDownloadUnknownSizeDeadline{600000};

    static std::shared_ptr<QBURLDownload> create(const QBURLRequest& request, const QString& path,
                                                 CompletionHandler handler);
    // Use create(); public for std::make_shared.
    QBURLDownload(const QBURLRequest& request, const QString& path, CompletionHandler handler);
    ~QBURLDownload() override;

    static void addDownload(const std::shared_ptr<QBURLDownload>& download);
    static void removeDownload(QBURLDownload* download);
    static void setMaxNumberOfConcurrentConnections(unsigned limit);
    static qsizetype numberOfRunningDownloads();
    static qsizetype numberOfWaitingDownloads();
    bool isRunning() const;
    bool isWaiting() const;

    // Begins one attempt (called by the list and by the retry).
    void start();
    // Stops, deletes the temporary file and leaves the list; no completion.
    void cancel();

    const QBURLRequest& request() const { return request_; }
    const QString& path() const { return path_; }
    QString tempPath() const { return path_ + QStringLiteral(".tmp"); }
    // The size of the whole resource as first announced; 0 when none was.
    quint64 downloadSize() const { return downloadSize_; }
    quint64 retryCount() const { return retryCount_; }
    bool isDownloaded() const;
    quint64 downloadedSize() const;
    // downloadedSize / downloadSize, 0 without an announced size.
    float progress() const;
    const QBError& error() const { return error_; }

    void setProgressHandler(ProgressHandler handler) { progressHandler_ = std::move(handler); }
    void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }

signals:
    // After each chunk is written.
    void progressChanged(float progress);
    // Before and after the complete file is moved into place.
    void downloadedWillChange();
    void downloadedChanged();

private:
    void didReceiveResponse();
    void didReceiveData();
    void didFinish();
    void attemptFailed(const QBError& error);
    void finish();
    void end(bool failed);
    void stopReply();
    void closeFile();
    void armDeadline(std::chrono::milliseconds deadline);

    QBURLRequest request_;
    QString path_;
    CompletionHandler completionHandler_;
    ProgressHandler progressHandler_;
    QPointer<QNetworkReply> reply_;
    QTimer* deadlineTimer_ = nullptr;
    QFile file_;
    QBError error_;
    quint64 downloadSize_ = 0;
    quint64 retryCount_ = 0;
    qint64 rangeStart_ = 0;       // bytes asked to be skipped by this attempt
    qint64 expectedFileSize_ = -1; // the size the file must reach, when known
    bool attemptAccepted_ = false;
    bool ended_ = false;
};
