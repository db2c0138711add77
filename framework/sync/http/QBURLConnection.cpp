#include "sync/http/QBURLConnection.h"

#include "sync/http/QBNetworkLogging.h"
#include "sync/http/QBRunQueue.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>

namespace {

// A limit of 0 means no limit here.
QBRunQueue<QBURLConnection>& queue()
{
    static QBRunQueue<QBURLConnection> instance(0, true);
    return instance;
}

bool sameOrigin(const QUrl& one, const QUrl& other)
{
    return one.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0
           && one.host().compare(other.host(), Qt::CaseInsensitive) == 0
           && one.port(one.scheme() == u"https" ? 443 : 80) == other.port(other.scheme() == u"https" ? 443 : 80);
}

// Qt reports 4xx and 5xx answers as errors; here they are complete answers like any other.
bool isHTTPStatusError(QNetworkReply::NetworkError code)
{
    return (code >= QNetworkReply::ContentAccessDenied && code <= QNetworkReply::UnknownContentError
            && code != QNetworkReply::ContentReSendError)
           || code == QNetworkReply::ProtocolInvalidOperationError
           || (code >= QNetworkReply::InternalServerError && code <= QNetworkReply::UnknownServerError);
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

std::shared_ptr<QBURLConnection> QBURLConnection::create(const QBURLRequest& request, CompletionHandler handler)
{
    auto connection = std::make_shared<QBURLConnection>(request, std::move(handler));
    addConnection(connection);
    return connection;
}

QBURLConnection::QBURLConnection(const QBURLRequest& request, CompletionHandler handler)
    : request_(request)
    , completionHandler_(std::move(handler))
    , currentURL_(request.URL())
{
}

QBURLConnection::~QBURLConnection()
{
    stopReply();
}

void QBURLConnection::addConnection(const std::shared_ptr<QBURLConnection>& connection)
{
    if (queue().add(connection))
        connection->start();
}

void QBURLConnection::removeConnection(QBURLConnection* connection)
{
    const auto removal = queue().remove(connection);
    if (removal.next)
        removal.next->start();
}

void QBURLConnection::setMaxNumberOfConcurrentConnections(unsigned limit)
{
    queue().setLimit(limit);
}

unsigned QBURLConnection::maxNumberOfConcurrentConnections()
{
    return queue().limit();
}

qsizetype QBURLConnection::numberOfRunningConnections()
{
    return queue().runningCount();
}

qsizetype QBURLConnection::numberOfWaitingConnections()
{
    return queue().waitingCount();
}

bool QBURLConnection::isRunning() const
{
    return queue().isRunning(this);
}

bool QBURLConnection::isWaiting() const
{
    return queue().isWaiting(this);
}

void QBURLConnection::startImmediately()
{
    if (queue().promote(this))
        start();
}

void QBURLConnection::cancel()
{
    std::shared_ptr<QBURLConnection> self = shared_from_this();
    stopReply();
    canceled_ = true;
    ended_ = true;
    if (deadlineTimer_)
        deadlineTimer_->stop();
    removeConnection(this);
}

QNetworkAccessManager* QBURLConnection::networkAccessManager()
{
    // One manager per thread, living as long as that thread (the application object
    // for the main one).
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        QCoreApplication* application = QCoreApplication::instance();
        if (application && application->thread() == QThread::currentThread()) {
            manager = new QNetworkAccessManager(application);
        } else {
            manager = new QNetworkAccessManager();
            QObject::connect(QThread::currentThread(), &QThread::finished, manager, &QObject::deleteLater);
        }
    }
    return manager;
}

void QBURLConnection::runInBackground(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

void QBURLConnection::runOnMainThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void QBURLConnection::start()
{
    if (reply_ || ended_)
        return;
    currentURL_ = request_.URL();
    redirectCount_ = 0;
    if (!deadlineTimer_) {
        deadlineTimer_ = new QTimer(this);
        deadlineTimer_->setSingleShot(true);
        connect(deadlineTimer_, &QTimer::timeout, this, [this] { deadlinePassed(); });
    }
    // A body to send gets its time on top of the default.
    const std::chrono::milliseconds deadline = request_.deadline() > std::chrono::milliseconds::zero()
                                                   ? request_.deadline()
                                                   : deadlineForSize(request_.HTTPBody().size());
    deadlineTimer_->start(deadline);
    send(request_.networkRequest(), request_.HTTPMethod(), request_.HTTPBody());
}

void QBURLConnection::deadlinePassed()
{
    std::shared_ptr<QBURLConnection> self = shared_from_this();
    if (ended_)
        return;
    const qint64 milliseconds = deadlineTimer_->intervalAsDuration().count();
    qCWarning(lcQBNetwork) << "Request to" << QB::loggableURL(currentURL_) << "took longer than" << milliseconds << "ms";
    stopReply();
    connectionDidFailWithError(QBError(QBURLConnectionErrorDomain, TimeoutError,
                                       QStringLiteral("The request took longer than %1 ms").arg(milliseconds)));
}

std::chrono::milliseconds QBURLConnection::deadlineForSize(qint64 bytes)
{
    return QBDefaultDeadline + std::chrono::milliseconds(std::max<qint64>(0, bytes) / QBMinimumBytesPerSecond * 1000);
}

bool QBURLConnection::hasTimedOut() const
{
    return error_.domain() == QBURLConnectionErrorDomain && error_.code() == TimeoutError;
}

void QBURLConnection::send(QNetworkRequest request, const QByteArray& method, const QByteArray& body)
{
    // Redirects are followed here, where their scheme, origin and count are checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt 6.4 holds every other HTTPS request to a host behind the first connection's
    // HTTP/2 negotiation; cancelling that first request strands them.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QNetworkAccessManager* manager = networkAccessManager();
    reply_ = body.isEmpty() ? manager->sendCustomRequest(request, method)
                            : manager->sendCustomRequest(request, method, body);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        std::shared_ptr<QBURLConnection> self = shared_from_this();
        if (reply_)
            connectionDidReceiveResponse(QBURLResponse::fromReply(*reply_));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] { readAvailableBytes(); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        std::shared_ptr<QBURLConnection> self = shared_from_this();
        connectionDidSendBodyData(sent, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this] { handleFinished(); });
}

void QBURLConnection::stopReply()
{
    if (!reply_)
        return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

bool QBURLConnection::followRedirect(QNetworkReply& reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray location = reply.rawHeader(QByteArrayLiteral("Location"));
    if (!isRedirectStatus(status) || location.isEmpty())
        return false;
    const QUrl target = currentURL_.resolved(QUrl::fromEncoded(location));
    if (redirectCount_ >= QBMaximumRedirects) {
        qCWarning(lcQBNetwork) << "Too many redirects from" << QB::loggableURL(request_.URL());
        connectionDidFailWithError(QBError(QBURLConnectionErrorDomain, RedirectRefusedError,
                                           QStringLiteral("Too many redirects")));
        return true;
    }
    if (!target.isValid() || !connectionWillSendRequest(target)) {
        qCWarning(lcQBNetwork) << "Redirect refused from" << QB::loggableURL(currentURL_) << "to" << QB::loggableURL(target);
        connectionDidFailWithError(QBError(QBURLConnectionErrorDomain, RedirectRefusedError,
                                           QStringLiteral("Redirect to %1 refused").arg(QB::loggableURL(target))));
        return true;
    }
    qCDebug(lcQBNetwork) << "Redirect to" << QB::loggableURL(target);
    ++redirectCount_;
    currentURL_ = target;
    QNetworkRequest next = request_.networkRequest();
    next.setUrl(target);
    QByteArray method = request_.HTTPMethod();
    QByteArray body = request_.HTTPBody();
    // As browsers do: 303, and 301/302 after a POST, continue as a GET without body.
    if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        method = QByteArrayLiteral("GET");
        body.clear();
        next.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
    }
    // Every response starts the body afresh, a redirect's included.
    data_.clear();
    send(next, method, body);
    return true;
}

bool QBURLConnection::connectionWillSendRequest(const QUrl& redirectURL)
{
    if (redirectURL.scheme().compare(currentURL_.scheme(), Qt::CaseInsensitive) != 0)
        return false;
    const bool carriesCredentials = request_.hasHeaderField(QByteArrayLiteral("Authorization"))
                                    || !request_.HTTPBody().isEmpty();
    return !carriesCredentials || sameOrigin(redirectURL, currentURL_);
}

void QBURLConnection::connectionDidReceiveResponse(const QBURLResponse& response)
{
    response_ = response;
    if (response.expectedContentLength() > 0) {
        QBProgressIndicatorState bar = progressBar_;
        bar.animating = false;
        bar.indeterminate = false;
        bar.minValue = 0.0;
        bar.maxValue = 1.0;
        bar.doubleValue = 0.0;
        setProgressBar(bar);
    }
    data_ = QByteArray();
}

void QBURLConnection::readAvailableBytes()
{
    std::shared_ptr<QBURLConnection> self = shared_from_this();
    if (!reply_)
        return;
    const QByteArray bytes = reply_->readAll();
    if (bytes.isEmpty())
        return;
    if (data_.size() + bytes.size() > maximumBodySize_) {
        qCWarning(lcQBNetwork) << "Body of" << QB::loggableURL(currentURL_) << "exceeds" << maximumBodySize_ << "bytes";
        stopReply();
        connectionDidFailWithError(QBError(QBURLConnectionErrorDomain, BodyTooLargeError,
                                           QStringLiteral("The answer is larger than %1 bytes").arg(maximumBodySize_)));
        return;
    }
    connectionDidReceiveData(bytes);
}

void QBURLConnection::connectionDidReceiveData(const QByteArray& bytes)
{
    data_.append(bytes);
    const qint64 expected = response_.expectedContentLength();
    if (expected > 0) {
        QBProgressIndicatorState bar = progressBar_;
        // A compressed body decodes to more bytes than announced.
        bar.doubleValue = std::min(1.0, double(data_.size()) / double(expected));
        setProgressBar(bar);
    }
}

void QBURLConnection::connectionDidSendBodyData(qint64 totalBytesWritten, qint64 totalBytesExpectedToWrite)
{
    if (totalBytesExpectedToWrite <= 0)
        return;
    QBProgressIndicatorState bar = progressBar_;
    bar.doubleValue = std::min(1.0, double(totalBytesWritten) / double(totalBytesExpectedToWrite));
    setProgressBar(bar);
}

void QBURLConnection::handleFinished()
{
    std::shared_ptr<QBURLConnection> self = shared_from_this();
    if (!reply_)
        return;
    readAvailableBytes();
    if (!reply_)
        return; // failed while reading the rest
    QNetworkReply* reply = reply_;
    const QNetworkReply::NetworkError code = reply->error();
    const QString message = QB::loggableMessage(reply->errorString(), reply->url());
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() > 0;
    reply_ = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();
    if ((code == QNetworkReply::NoError || answered) && followRedirect(*reply))
        return;
    if (code != QNetworkReply::NoError && !(answered && isHTTPStatusError(code))) {
        qCInfo(lcQBNetwork) << "Request to" << QB::loggableURL(currentURL_) << "failed:" << code;
        // Qt ends a transfer that stays idle past its time-out as cancelled.
        const bool idle = code == QNetworkReply::TimeoutError || code == QNetworkReply::OperationCanceledError;
        connectionDidFailWithError(QBError(QBURLConnectionErrorDomain, idle ? TimeoutError : TransportError, message,
                                           {{QStringLiteral("networkError"), int(code)}}));
        return;
    }
    connectionDidFinishLoading();
}

void QBURLConnection::connectionDidFinishLoading()
{
    finishLoading();
}

void QBURLConnection::connectionDidFailWithError(const QBError& error)
{
    failLoading(error);
}

void QBURLConnection::finishLoading()
{
    end(false);
}

void QBURLConnection::failLoading(const QBError& error)
{
    error_ = error;
    end(true);
}

void QBURLConnection::end(bool failed)
{
    if (ended_)
        return;
    std::shared_ptr<QBURLConnection> self = shared_from_this();
    ended_ = true;
    if (deadlineTimer_)
        deadlineTimer_->stop();
    stopReply();
    stopAnimations();
    if (completionHandler_) {
        // The handler may replace itself or drop the caller's reference.
        CompletionHandler handler = completionHandler_;
        handler(this, failed);
    }
    removeConnection(this);
}

void QBURLConnection::stopAnimations()
{
    QBProgressIndicatorState bar = progressBar_;
    if (bar.indeterminate)
        bar.animating = false;
    progressBar_ = bar;
    activityIndicator_.animating = false;
    emit progressChanged();
}

void QBURLConnection::setProgressBar(const QBProgressIndicatorState& state)
{
    if (state == progressBar_)
        return;
    progressBar_ = state;
    emit progressChanged();
}
