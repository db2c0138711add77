/*
 * Queues usage events, mirrors the queue to a file and posts it in batches. track() appends a
 * record, saves and, when the queue was empty, starts a timer that leads to sendNextEvents().
 * batchSent() then either arms a retry or removes the sent events, saves and goes on with the next
 * batch. A set connection_ marks a batch in flight and keeps a second one from starting. Sending
 * alone removes nothing, so a batch cut off by the end of the program is still in the file at the
 * next start.
 */
#include "sync/http/QBAnalytics.h"

#include "foundation/QBFileManagerExtensions.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBUserDefaults.h"
#include "sync/http/QBApplicationInfo.h"
#include "sync/http/QBJSONConnection.h"
#include "sync/http/QBJSONSerialization.h"
#include "sync/http/QBNetworkLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QTimeZone>
#include <QTimer>

QBAnalytics* QBAnalytics::sharedInstance()
{
    // The application object owns the instance, and the QPointer turns null when that object
    // destroys it. The endpoint setting is read only on creation; a later change needs
    // setServerURL().
    static QPointer<QBAnalytics> instance;
    if (!instance) {
        const QString url = QBUserDefaults::standardUserDefaults()->stringForKey(QBAnalyticsServerURLKey);
        instance = new QBAnalytics(saveURL(), url, {}, QCoreApplication::instance());
    }
    return instance;
}

QString QBAnalytics::saveURL()
{
    const QString folder = QBFileManager::supportDirectory().toLocalFile();
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("Analytics"));
}

QBAnalytics::QBAnalytics(const QString& savePath, const QString& serverURL, Delays delays, QObject* parent)
    : QObject(parent)
    , savePath_(savePath)
    , serverURL_(serverURL)
    , delays_(delays)
{
    // restore() comes first, since it may supply the device ID. A newly made ID reaches the file
    // with the next save().
    restore();
    if (deviceID_.isEmpty())
        deviceID_ = QB::uniqueID();
    if (!queue_.isEmpty())
        scheduleSend(delays_.sendMs);
}

QBAnalytics::~QBAnalytics()
{
    if (connection_)
        connection_->cancel();
}

QString QBAnalytics::dateText(const QDateTime& date)
{
    return date.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QList<QVariantMap> QBAnalytics::queue() const
{
    QList<QVariantMap> records;
    for (const Event& event : queue_)
        records.append(event.record);
    return records;
}

void QBAnalytics::restore()
{
    QFile file(savePath_);
    if (!file.exists())
        return;
    if (file.size() > QBAnalyticsMaximumFileSize || !file.open(QIODevice::ReadOnly)) {
        qCWarning(lcQBNetwork) << "Analytics queue file unreadable or too large; starting afresh";
        return;
    }
    QBError error;
    const std::optional<QVariant> contents = QBJSONSerialization::JSONObjectWithData(file.readAll(), &error);
    // JSON that is valid but not an object gives an empty map, and so counts as damaged through
    // its missing device ID.
    const QVariantMap map = contents ? contents->toMap() : QVariantMap();
    const QString deviceID = map.value(QStringLiteral("deviceID")).toString();
    if (!contents || deviceID.isEmpty()) {
        qCWarning(lcQBNetwork) << "Analytics queue file damaged; starting afresh:" << error.message();
        return;
    }
    deviceID_ = deviceID;
    for (const QVariant& entry : map.value(QStringLiteral("queue")).toList()) {
        const QVariantMap record = entry.toMap();
        if (record.value(QStringLiteral("name")).toString().isEmpty())
            continue;
        // Sequence numbers are not stored: restored events are numbered from 1 in file order.
        queue_.append({nextSequence_++, record});
    }
    while (queue_.size() > QBAnalyticsMaximumQueueLength)
        queue_.removeFirst();
}

bool QBAnalytics::save()
{
    QVariantList records;
    for (const Event& event : queue_)
        records.append(event.record);
    const std::optional<QByteArray> data = QBJSONSerialization::dataWithJSONObject(
        QVariantMap{{QStringLiteral("deviceID"), deviceID_}, {QStringLiteral("queue"), records}});
    if (!data)
        return false;
    QDir().mkpath(QFileInfo(savePath_).absolutePath());
    // QSaveFile replaces the target only in commit(), so a failure leaves the former queue file as
    // it was.
    QSaveFile file(savePath_);
    if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size() || !file.commit()) {
        qCWarning(lcQBNetwork) << "Cannot write the analytics queue file:" << file.errorString();
        return false;
    }
    return true;
}

void QBAnalytics::track(const QString& name, const QVariantMap& properties, const QVariant& document)
{
    if (name.isEmpty())
        return;
    QVariantMap record{{QStringLiteral("name"), name}, {QStringLiteral("date"), dateText(QDateTime::currentDateTimeUtc())}};
    if (!properties.isEmpty())
        record.insert(QStringLiteral("properties"), properties);
    if (document.isValid() && !document.isNull())
        record.insert(QStringLiteral("document"), document);
    // A trial run: one record without a JSON form would make save() fail for the whole queue and
    // cost its entire batch in sendNextEvents().
    QBError error;
    if (!QBJSONSerialization::dataWithJSONObject(record, &error)) {
        // It could be neither stored nor sent.
        qCWarning(lcQBNetwork).noquote() << QStringLiteral("Error while preparing analytics events : %1").arg(error.message());
        return;
    }
    queue_.append({nextSequence_++, record});
    // Only an event that reaches an empty queue starts a timer. With 500 events queued, the next
    // one makes 501 and the oldest is dropped.
    if (queue_.size() == 1)
        scheduleSend(delays_.sendMs);
    else
        while (queue_.size() > QBAnalyticsMaximumQueueLength)
            queue_.removeFirst();
    save();
}

QVariantMap QBAnalytics::launchProperties()
{
    QVariantMap properties;
    auto insert = [&properties](const QString& key, const QString& value) {
        if (!value.isEmpty())
            properties.insert(key, value);
    };
    insert(QStringLiteral("version"), QBApplicationInfo::version());
    const QString system = QBApplicationInfo::systemVersion();
    // Keeps the first two numbers: "15.6.1" becomes "15.6", while "24.04" stays. If the
    // replacement yields no value, the full text is used.
    if (!system.isEmpty())
        insert(QStringLiteral("system"), QB::stringByReplacingOccurrencesOfPattern(
                                             system, QStringLiteral("(\\d+)\\.(\\d+)\\.?(\\d+)?"), QStringLiteral("$1.$2"))
                                             .value_or(system));
    const QString model = QBApplicationInfo::hardwareModel();
    // Cuts two numbers joined by a comma: "Box12,3" becomes "Box". A name without such a pair
    // stays whole.
    if (!model.isEmpty())
        insert(QStringLiteral("model"),
               QB::stringByReplacingOccurrencesOfPattern(model, QStringLiteral("(.*?)(\\d+),(\\d+)"), QStringLiteral("$1"))
                   .value_or(model));
    const QLocale locale;
    if (locale.language() != QLocale::C && locale.language() != QLocale::AnyLanguage)
        insert(QStringLiteral("language"), QLocale::languageToCode(locale.language()));
    if (locale.territory() != QLocale::AnyTerritory)
        insert(QStringLiteral("country"), QLocale::territoryToCode(locale.territory()));
    return properties;
}

void QBAnalytics::trackLaunch()
{
    track(QStringLiteral("Launch"), launchProperties());
}

void QBAnalytics::scheduleSend(int delayMs)
{
    // With this object as context, the timer does not fire after its destruction. An earlier timer
    // is not replaced; sendNextEvents() checks the state anew whenever one fires.
    QTimer::singleShot(delayMs, this, &QBAnalytics::sendNextEvents);
}

bool QBAnalytics::canSend() const
{
    const QUrl url(serverURL_);
    // QUrl lower-cases the scheme, so "HTTPS" in the setting passes too.
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

void QBAnalytics::sendNextEvents()
{
    if (queue_.isEmpty() || connection_ || !canSend())
        return;
    QList<quint64> sequences;
    QVariantList copies;
    const QString app = QBApplicationInfo::bundleIdentifier();
    for (qsizetype index = 0; index < std::min<qsizetype>(QBAnalyticsBatchSize, queue_.size()); ++index) {
        // App and device go into the copies only; the queued records stay without them.
        QVariantMap copy = queue_[index].record;
        copy.insert(QStringLiteral("app"), app);
        copy.insert(QStringLiteral("device"), deviceID_);
        copies.append(copy);
        sequences.append(queue_[index].sequence);
    }
    QBError error;
    const std::optional<QByteArray> json = QBJSONSerialization::dataWithJSONObject(copies, &error);
    if (!json) {
        qCWarning(lcQBNetwork).noquote() << QStringLiteral("Error while preparing analytics events : %1\n%2")
                                                .arg(error.message(), QString::number(copies.size()));
        // Dropped, as the same batch would fail again. The queue gets shorter each time, so the
        // recursion ends.
        removeSequences(sequences);
        save();
        sendNextEvents();
        return;
    }
    QBURLRequest request{QUrl(serverURL_)};
    request.setHTTPMethod(QByteArrayLiteral("POST"));
    request.setHTTPBody(*json);
    request.setTimeoutInterval(60);
    // The answer can arrive after this object is gone; the handler then does nothing.
    QPointer<QBAnalytics> weak(this);
    const QByteArray sent = *json;
    connection_ = QBJSONConnection::create(request, [weak, sequences, sent](QBURLConnection* connection, bool failed) {
        if (!weak)
            return;
        auto* json = static_cast<QBJSONConnection*>(connection);
        weak->batchSent(sequences, failed, json->JSONObject(), json->data(), sent);
    });
}

// A failed connection keeps the batch queued for the retry. Otherwise the batch is removed even
// when the "events" count is wrong: ten sent and 9 reported gives a warning, yet all ten leave the
// queue.
void QBAnalytics::batchSent(const QList<quint64>& sequences, bool failed, const QVariant& answer,
                            const QByteArray& body, const QByteArray& json)
{
    connection_.reset();
    if (failed) {
        scheduleSend(delays_.retryMs);
        return;
    }
    const QVariant count = answer.toMap().value(QStringLiteral("events"));
    bool numeric = false;
    const qlonglong received = count.toLongLong(&numeric);
    if (answer.metaType().id() != QMetaType::QVariantMap || !numeric || received != sequences.size()) {
        qCWarning(lcQBNetwork).noquote() << QStringLiteral("Error while sending analytics events : %1\n%2")
                                                .arg(QString::fromUtf8(body.left(1000)), QString::fromUtf8(json.left(1000)));
    }
    removeSequences(sequences);
    save();
    sendNextEvents();
}

// Goes by number, not position, because track() may drop old events while a batch is in flight. If
// 1 to 10 are being sent and the length limit drops 1, this removes 2 to 10 and keeps 11, which
// removing the first ten would lose.
void QBAnalytics::removeSequences(const QList<quint64>& sequences)
{
    queue_.removeIf([&sequences](const Event& event) { return sequences.contains(event.sequence); });
}
