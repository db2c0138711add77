#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

class QBJSONConnection;

// The waits of QBAnalytics: before the first send of a window, and before a retry.
struct QBAnalyticsDelays {
    int sendMs = 5000;
    int retryMs = 60000;
};

// Records usage events in a queue kept in the file "Analytics" of the data folder and
// sends them to the analytics endpoint as JSON batches of at most ten, one batch at a
// time: the first send 5 seconds after an event reaches an empty queue, a failed batch
// again 60 seconds later. The queue keeps at most 500 events, the oldest dropped.
//
// The endpoint is the setting "QBAnalyticsServerURL" (https only, empty by default):
// without one events are queued and nothing is sent. Events carry no secret.
// Main thread only.
class QBAnalytics : public QObject {
    Q_OBJECT
public:
    inline static const QString QBAnalyticsServerURLKey = QStringLiteral("QBAnalyticsServerURL");
    static constexpr int QBAnalyticsBatchSize = 10;
    static constexpr int QBAnalyticsMaximumQueueLength = 500;
    // A larger queue file is not read (a fresh queue starts).
    static constexpr qint64 QBAnalyticsMaximumFileSize = 8 * 1024 * 1024;

    // The one instance, restored from the queue file on first use (a fresh one, with a
    // new device identifier, when the file is missing or damaged).
    static QBAnalytics* sharedInstance();

    using Delays = QBAnalyticsDelays;

    // An instance over its own queue file and endpoint (the shared one uses the data
    // folder and the setting). Restores the file; sending starts 5 s later when it held events.
    QBAnalytics(const QString& savePath, const QString& serverURL, Delays delays = {}, QObject* parent = nullptr);
    ~QBAnalytics() override;

    static QString saveURL();

    // Queues an event; an empty name does nothing.
    void track(const QString& name, const QVariantMap& properties = {}, const QVariant& document = {});
    // The "Launch" event with version, system, model, language and country.
    void trackLaunch();
    // Sends the next batch unless the queue is empty or a batch is in flight.
    void sendNextEvents();
    // Writes the queue file (atomically); false when that failed.
    bool save();

    const QString& serverURL() const { return serverURL_; }
    void setServerURL(const QString& url) { serverURL_ = url; }
    const QString& deviceID() const { return deviceID_; }
    // The queued event records, oldest first.
    QList<QVariantMap> queue() const;
    bool isSending() const { return connection_ != nullptr; }

    // The launch properties ("system" kept to major.minor, "model" without its numbers).
    static QVariantMap launchProperties();
    static QString dateText(const QDateTime& date);

private:
    struct Event {
        quint64 sequence;
        QVariantMap record;
    };

    void restore();
    void scheduleSend(int delayMs);
    void batchSent(const QList<quint64>& sequences, bool failed, const QVariant& answer, const QByteArray& body,
                   const QByteArray& json);
    void removeSequences(const QList<quint64>& sequences);
    bool canSend() const;

    QString savePath_;
    QString serverURL_;
    QString deviceID_;
    QList<Event> queue_;
    quint64 nextSequence_ = 1;
    std::shared_ptr<QBJSONConnection> connection_;
    Delays delays_;
};
