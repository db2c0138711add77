/*
 * Drives one download through repeated attempts, each a single network reply whose bytes are
 * appended to or rewritten in a temporary file. The queue calls start(); the reply's signals then
 * lead through the response check and the writes to didFinish(), which ends in finish() or
 * attemptFailed(). State that must outlast an attempt is the temporary file on disk, whose size
 * decides where the next attempt resumes, and the retry count. Any end passes through
 * removeDownload(), which frees the slot and starts the next waiting download.
 */
#include "sync/http/QBURLDownload.h"

#include "sync/http/QBNetworkLogging.h"
#include "sync/http/QBRunQueue.h"
#include "sync/http/QBURLConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A limit of 0 still lets one download run.
QBRunQueue<QBURLDownload>& queue()
{
    static QBRunQueue<QBURLDownload> instance(2, false);
    return instance;
}

const QString QBURLDownloadErrorDomain = QStringLiteral("QBURLDownloadErrorDomain");

// "bytes START-END/TOTAL": the start and the total (-1 when "*").
std::pair<qint64, qint64> contentRange(const QByteArray& header)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header.trimmed()));
    if (!match.hasMatch())
        return {-1, -1};
    const QString total = match.captured(3);
    return {match.captured(1).toLongLong(), total == u"*" ? -1 : total.toLongLong()};
}

} // namespace

std::shared_ptr<QBURLDownload> QBURLDownload::create(const QBURLRequest& request, const QString& path,
                                                     CompletionHandler handler)
{
    auto download = std::make_shared<QBURLDownload>(request, path, std::move(handler));
    addDownload(download);
    return download;
}

QBURLDownload::QBURLDownload(const QBURLRequest& request, const QString& path, CompletionHandler handler)
    : request_(request)
    , path_(path)
    , completionHandler_(std::move(handler))
{
}

QBURLDownload::~QBURLDownload()
{
    // The manager owns the reply, so it would go on loading after this object is gone unless
    // aborted here. The temporary file stays on disk; only cancel() and the failure paths delete
    // it.
    stopReply();
    closeFile();
}

void QBURLDownload::addDownload(const std::shared_ptr<QBURLDownload>& download)
{
    // add() tells whether the download may run now. If not, it waits until removeDownload() on
    // another one hands it back as next.
    if (queue().add(download))
        download->start();
}

void QBURLDownload::removeDownload(QBURLDownload* download)
{
    const auto removal = queue().remove(download);
    if (removal.next)
        removal.next->start();
}

void QBURLDownload::setMaxNumberOfConcurrentConnections(unsigned limit)
{
    queue().setLimit(limit);
}

qsizetype QBURLDownload::numberOfRunningDownloads()
{
    return queue().runningCount();
}

qsizetype QBURLDownload::numberOfWaitingDownloads()
{
    return queue().waitingCount();
}

bool QBURLDownload::isRunning() const
{
    return queue().isRunning(this);
}

bool QBURLDownload::isWaiting() const
{
    return queue().isWaiting(this);
}

bool QBURLDownload::isDownloaded() const
{
    return QFileInfo::exists(path_);
}

quint64 QBURLDownload::downloadedSize() const
{
    // The size is read from disk on each call, not counted in memory, so bytes left by an earlier
    // attempt are included.
    const QFileInfo info(tempPath());
    return info.exists() ? quint64(info.size()) : 0;
}

float QBURLDownload::progress() const
{
    // The announced size is kept from the first answer, so a later attempt may write more than
    // that; the cap holds the result at 1. With 250 of 1000 bytes on disk this gives 0.25.
    return downloadSize_ == 0 ? 0.0f : std::min(1.0f, float(double(downloadedSize()) / double(downloadSize_)));
}

void QBURLDownload::start()
{
    // A retry timer may fire after the download was cancelled, and a second start must not replace
    // a reply still in flight.
    if (ended_ || reply_)
        return;
    QNetworkRequest request = request_.networkRequest();
    // With credentials in the header, redirects are followed only within the same origin, so they
    // are not sent to another host. Other requests may change host but may not drop from https to
    // http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         request_.hasHeaderField(QByteArrayLiteral("Authorization"))
                             ? QNetworkRequest::SameOriginRedirectPolicy
                             : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(QBURLConnection::QBMaximumRedirects);
    // The same reason as for the connections: cancelling must not strand other requests.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Byte ranges and lengths then count the stored bytes, not a decompressed form.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    // Even a first attempt resumes when a temporary file is already there. With 400 bytes kept the
    // request asks for "bytes=400-"; an empty or absent file sends no Range header and asks for
    // the whole resource.
    rangeStart_ = qint64(downloadedSize());
    if (rangeStart_ > 0)
        request.setRawHeader(QByteArrayLiteral("Range"), "bytes=" + QByteArray::number(rangeStart_) + '-');
    // Both belong to one attempt and must be reset, or a retry would judge its answer by the
    // previous one.
    attemptAccepted_ = false;
    expectedFileSize_ = -1;
    // This first deadline covers the wait for the answer. didReceiveResponse() replaces it with
    // one fitted to the size, unless the request set its own, which then spans the whole attempt.
    armDeadline(request_.deadline() > std::chrono::milliseconds::zero() ? request_.deadline()
                                                                         : QBURLConnection::QBDefaultDeadline);

    QNetworkAccessManager* manager = QBURLConnection::networkAccessManager();
    reply_ = manager->sendCustomRequest(request, request_.HTTPMethod(), request_.HTTPBody());
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { didReceiveResponse(); });
    connect(reply_, &QNetworkReply::readyRead, this, [this] { didReceiveData(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { didFinish(); });
}

void QBURLDownload::didReceiveResponse()
{
    if (!reply_)
        return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return; // a redirect Qt follows
    const QVariant lengthHeader = reply_->header(QNetworkRequest::ContentLengthHeader);
    const qint64 length = lengthHeader.isValid() ? lengthHeader.toLongLong() : -1;
    bool append = false;
    // 206 counts only if a range was asked for; with rangeStart_ at 0 it falls through to the
    // failure branch, since a partial body could not be completed.
    if (status == 206 && rangeStart_ > 0) {
        const auto [start, total] = contentRange(reply_->rawHeader(QByteArrayLiteral("Content-Range")));
        if (start != rangeStart_) {
            // A range other than the one asked for: start the next attempt afresh.
            QFile::remove(tempPath());
            attemptFailed(QBError(QBURLDownloadErrorDomain, 2, QStringLiteral("Unexpected range in answer")));
            return;
        }
        append = true;
        // The total from Content-Range wins. Without it, Content-Length covers only the part being
        // sent: 400 bytes kept plus a length of 600 make 1000.
        expectedFileSize_ = total >= 0 ? total : (length >= 0 ? rangeStart_ + length : -1);
    } else if (status >= 200 && status < 300 && status != 206) {
        // The server sent the whole resource, perhaps despite a Range header, so its length is the
        // full size and the file is truncated below.
        expectedFileSize_ = length;
    } else {
        if (status == 416)
            QFile::remove(tempPath()); // the kept part no longer fits: start afresh
        attemptFailed(QBError(QBURLDownloadErrorDomain, 1, QStringLiteral("HTTP status %1").arg(status),
                              {{QStringLiteral("statusCode"), status}}));
        return;
    }
    // Set once, so that progress() keeps the same denominator over all retries.
    if (downloadSize_ == 0 && expectedFileSize_ > 0)
        downloadSize_ = quint64(expectedFileSize_);

    QDir().mkpath(QFileInfo(tempPath()).absolutePath());
    file_.setFileName(tempPath());
    if (!file_.open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate))) {
        attemptFailed(QBError(QBURLDownloadErrorDomain, 3, QStringLiteral("Cannot write %1").arg(tempPath())));
        return;
    }
    // didReceiveData() writes nothing before this point, so the body of a refused answer never
    // reaches the file.
    attemptAccepted_ = true;
    if (request_.deadline() <= std::chrono::milliseconds::zero()) {
        // Only the bytes still to come count: 1000 expected with 400 kept allow time for 600. When
        // the size is unknown this value goes unused.
        const qint64 remaining = expectedFileSize_ - (append ? rangeStart_ : 0);
        armDeadline(expectedFileSize_ >= 0 ? QBURLConnection::deadlineForSize(remaining)
                                           : QBURLDownloadUnknownSizeDeadline);
    }
}

void QBURLDownload::armDeadline(std::chrono::milliseconds deadline)
{
    // One timer serves all attempts; starting it again replaces the running deadline.
    if (!deadlineTimer_) {
        deadlineTimer_ = new QTimer(this);
        deadlineTimer_->setSingleShot(true);
        connect(deadlineTimer_, &QTimer::timeout, this, [this] {
            if (!reply_)
                return;
            const qint64 milliseconds = deadlineTimer_->intervalAsDuration().count();
            attemptFailed(QBError(QBURLDownloadErrorDomain, 5,
                                  QStringLiteral("The download took longer than %1 ms").arg(milliseconds)));
        });
    }
    deadlineTimer_->start(deadline);
}

void QBURLDownload::didReceiveData()
{
    if (!reply_ || !attemptAccepted_)
        return;
    const QByteArray bytes = reply_->readAll();
    if (bytes.isEmpty())
        return;
    // The flush makes the new bytes visible to progress(), which asks the file system for the
    // size.
    if (file_.write(bytes) != bytes.size() || !file_.flush()) {
        attemptFailed(QBError(QBURLDownloadErrorDomain, 3, QStringLiteral("Cannot write %1").arg(tempPath())));
        return;
    }
    const float current = progress();
    emit progressChanged(current);
    if (progressHandler_)
        progressHandler_(current);
}

void QBURLDownload::didFinish()
{
    // The completion handler or the removal from the queue may drop the last other owner, so this
    // reference keeps the object alive until the method returns.
    std::shared_ptr<QBURLDownload> self = shared_from_this();
    if (!reply_)
        return;
    // Bytes may still be buffered when the reply finishes. Writing them can fail the attempt, and
    // a progress handler can cancel; both clear reply_, hence the second check.
    didReceiveData();
    if (!reply_)
        return;
    // The error and its text must be read before stopReply() clears reply_.
    const QNetworkReply::NetworkError code = reply_->error();
    const QString message = QB::loggableMessage(reply_->errorString(), reply_->url());
    stopReply();
    closeFile();
    if (code != QNetworkReply::NoError) {
        attemptFailed(QBError(QBURLDownloadErrorDomain, 1, message, {{QStringLiteral("networkError"), int(code)}}));
        return;
    }
    if (!attemptAccepted_) {
        attemptFailed(QBError(QBURLDownloadErrorDomain, 1, QStringLiteral("No answer")));
        return;
    }
    // This compares the whole file, kept part included, with the expected size. A size of -1
    // accepts whatever arrived.
    if (expectedFileSize_ >= 0 && qint64(downloadedSize()) != expectedFileSize_) {
        attemptFailed(QBError(QBURLDownloadErrorDomain, 2, QStringLiteral("Incomplete download")));
        return;
    }
    finish();
}

void QBURLDownload::attemptFailed(const QBError& error)
{
    std::shared_ptr<QBURLDownload> self = shared_from_this();
    stopReply();
    closeFile();
    error_ = error;
    qCInfo(lcQBNetwork) << "Download of" << QB::loggableURL(request_.URL()) << "failed:" << error.message();
    // The count rises after each failure, so the first attempt and three retries make four, and
    // the fourth failure ends the download. Until then the temporary file is kept for resuming.
    if (retryCount_ >= QBURLDownloadMaximumRetries) {
        QFile::remove(tempPath());
        end(true);
        return;
    }
    ++retryCount_;
    // The download stays in the running list during the pause and so keeps its slot. With this as
    // context, the timer does nothing once the object is destroyed.
    QTimer::singleShot(QBURLDownloadRetryDelayMs, this, [this] {
        std::shared_ptr<QBURLDownload> kept = shared_from_this();
        start();
    });
}

void QBURLDownload::finish()
{
    // isDownloaded() looks at the destination path, so the two signals enclose the moment its
    // answer can change. The second is sent even if the move fails.
    emit downloadedWillChange();
    // rename() replaces the destination in one step: it holds the old or the new file.
    const bool moved = std::rename(QFile::encodeName(tempPath()).constData(), QFile::encodeName(path_).constData()) == 0;
    emit downloadedChanged();
    if (!moved) {
        error_ = QBError(QBURLDownloadErrorDomain, 4, QStringLiteral("Cannot move the download to %1").arg(path_));
        qCWarning(lcQBNetwork) << error_.message();
        QFile::remove(tempPath());
        end(true);
        return;
    }
    end(false);
}

void QBURLDownload::end(bool failed)
{
    if (ended_)
        return;
    std::shared_ptr<QBURLDownload> self = shared_from_this();
    // Set before the handler runs, so a nested call to end() returns at once.
    ended_ = true;
    if (completionHandler_) {
        // The handler is copied because it may replace or clear the stored one while it runs. The
        // slot is released only after it returns.
        CompletionHandler handler = completionHandler_;
        handler(this, failed);
    }
    removeDownload(this);
}

void QBURLDownload::cancel()
{
    std::shared_ptr<QBURLDownload> self = shared_from_this();
    // Set first, so that a pending retry finds the download ended and does not start again.
    ended_ = true;
    stopReply();
    closeFile();
    QFile::remove(tempPath());
    removeDownload(this);
}

void QBURLDownload::stopReply()
{
    if (deadlineTimer_)
        deadlineTimer_->stop();
    if (!reply_)
        return;
    QNetworkReply* reply = reply_;
    // abort() emits finished at once, which would re-enter didFinish(). Clearing the pointer and
    // disconnecting first prevents that. Deletion is deferred because this may run inside one of
    // the reply's own signals.
    reply_ = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void QBURLDownload::closeFile()
{
    if (file_.isOpen())
        file_.close();
}
