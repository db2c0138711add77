#pragma once

#include "platform/QBError.h"
#include "sync/http/QBURLRequest.h"
#include "sync/http/QBURLResponse.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// What a progress indicator shows; the drawing layers follow it (see progressChanged).
struct QBProgressIndicatorState {
    bool indeterminate = true;
    bool animating = true;
    double minValue = 0.0;
    double maxValue = 1.0;
    double doubleValue = 0.0;

    friend bool operator==(const QBProgressIndicatorState&, const QBProgressIndicatorState&) = default;
};

// The one asynchronous HTTP request of the system, over QNetworkAccessManager.
//
// A connection is made with create() and starts at once unless the class-wide limit
// holds it back in the waiting queue. It collects the body of the last response in
// data() and ends in exactly one way: finished (completion with failed = false, whatever
// the HTTP status), failed (completion with true) or cancelled (no completion). The
// class-wide running list keeps a connection alive while it runs; callers keep the
// returned pointer for as long as they may cancel it.
//
// Safety: redirects keep their scheme and stop after 10 hops; a request carrying
// "Authorization" or a body follows only redirects to its own origin. A body beyond
// maximumBodySize() (counted after decompression; a few MB unless the caller says
// otherwise) fails the connection, and so does a request that outlives its deadline
// (the request's, or deadlineForSize of its body: a minute for most) however
// steadily its bytes come.
//
// Main thread only: events arrive on the thread that started the connection.
class QBURLConnection : public QObject, public std::enable_shared_from_this<QBURLConnection> {
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(QBURLConnection* connection, bool failed)>;

    static constexpr qint64 QBDefaultMaximumBodySize = 4LL * 1024 * 1024;
    static constexpr std::chrono::milliseconds QBDefaultDeadline{60000};
    static constexpr qint64 QBMinimumBytesPerSecond = 32 * 1024;
    // The deadline of a transfer of that many bytes: the default, plus their time at
    // the slowest rate still served.
    static std::chrono::milliseconds deadlineForSize(qint64 bytes);
    static constexpr int QBMaximumRedirects = 10;

    // Makes the connection and hands it to addConnection (started, or queued).
    static std::shared_ptr<QBURLConnection> create(const QBURLRequest& request, CompletionHandler handler);

    // Use create(); public for std::make_shared.
    QBURLConnection(const QBURLRequest& request, CompletionHandler handler);
    ~QBURLConnection() override;

    // The class-wide list, shared by every subclass.
    static void addConnection(const std::shared_ptr<QBURLConnection>& connection);
    static void removeConnection(QBURLConnection* connection);
    // 0: no limit. With a limit N a new connection waits only while more than N run.
    static void setMaxNumberOfConcurrentConnections(unsigned limit);
    static unsigned maxNumberOfConcurrentConnections();
    // The calling thread's manager, shared by every connection and download made there.
    static QNetworkAccessManager* networkAccessManager();
    static qsizetype numberOfRunningConnections();
    static qsizetype numberOfWaitingConnections();
    bool isRunning() const;
    bool isWaiting() const;

    // Starts a waiting connection now; nothing otherwise.
    void startImmediately();
    // Stops loading; the completion handler is not called.
    void cancel();

    bool isCanceled() const { return canceled_; }
    const QBURLRequest& request() const { return request_; }
    void setRequest(const QBURLRequest& request) { request_ = request; }
    const QBURLResponse& response() const { return response_; }
    void setResponse(const QBURLResponse& response) { response_ = response; }
    // The body received since the last response.
    const QByteArray& data() const { return data_; }
    void setData(const QByteArray& data) { data_ = data; }
    const CompletionHandler& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }
    // Why the connection failed (for logs; the completion handler gets only the flag).
    const QBError& error() const { return error_; }

    qint64 maximumBodySize() const { return maximumBodySize_; }
    void setMaximumBodySize(qint64 bytes) { maximumBodySize_ = bytes; }

    // The state of the 100 x 14 bar and of the 16 x 16 spinner that callers may show.
    const QBProgressIndicatorState& progressBar() const { return progressBar_; }
    const QBProgressIndicatorState& activityIndicator() const { return activityIndicator_; }

    inline static const QString QBURLConnectionErrorDomain = QStringLiteral("QBURLConnectionErrorDomain");
    enum ErrorCode { TransportError = 1, BodyTooLargeError = 2, RedirectRefusedError = 3, TimeoutError = 4 };
    // Whether the connection failed because it took too long (its deadline, or no byte
    // within the request's time-out interval).
    bool hasTimedOut() const;

signals:
    // Either indicator's state changed.
    void progressChanged();

protected:
    // The loading system's events, in the order response, data, end.
    virtual bool connectionWillSendRequest(const QUrl& redirectURL);
    virtual void connectionDidReceiveResponse(const QBURLResponse& response);
    virtual void connectionDidReceiveData(const QByteArray& bytes);
    virtual void connectionDidSendBodyData(qint64 totalBytesWritten, qint64 totalBytesExpectedToWrite);
    virtual void connectionDidFailWithError(const QBError& error);
    // Subclasses parse here and then call the base's finish or failure.
    virtual void connectionDidFinishLoading();

    // The ends, each reached at most once.
    void finishLoading();
    void failLoading(const QBError& error);

    bool hasEnded() const { return ended_; }

    // Runs parse over the body on a worker thread, then deliver with its result on the
    // main thread, unless the connection was cancelled (or released) meanwhile. The
    // connection stays in the running list until deliver has run.
    template <class Result>
    void parseInBackground(std::function<Result(const QByteArray&)> parse, std::function<void(Result)> deliver);

private:
    void start();
    void stopReply();
    void readAvailableBytes();
    void send(QNetworkRequest request, const QByteArray& method, const QByteArray& body);
    bool followRedirect(QNetworkReply& reply);
    void handleFinished();
    void end(bool failed);
    void setProgressBar(const QBProgressIndicatorState& state);
    void deadlinePassed();
    void stopAnimations();

    static void runInBackground(std::function<void()> work);
    static void runOnMainThread(std::function<void()> work);

    QBURLRequest request_;
    QBURLResponse response_;
    QByteArray data_;
    CompletionHandler completionHandler_;
    QBError error_;
    QBProgressIndicatorState progressBar_;
    QBProgressIndicatorState activityIndicator_;
    QPointer<QNetworkReply> reply_;
    QTimer* deadlineTimer_ = nullptr;
    QUrl currentURL_;
    int redirectCount_ = 0;
    qint64 maximumBodySize_ = QBDefaultMaximumBodySize;
    bool canceled_ = false;
    bool ended_ = false;
};

template <class Result>
void QBURLConnection::parseInBackground(std::function<Result(const QByteArray&)> parse,
                                        std::function<void(Result)> deliver)
{
    std::weak_ptr<QBURLConnection> weak = weak_from_this();
    runInBackground([weak, body = data_, parse = std::move(parse), deliver = std::move(deliver)]() mutable {
        auto result = std::make_shared<Result>(parse(body));
        runOnMainThread([weak, result, deliver = std::move(deliver)] {
            std::shared_ptr<QBURLConnection> self = weak.lock();
            if (!self || self->isCanceled())
                return;
            deliver(std::move(*result));
        });
    });
}
