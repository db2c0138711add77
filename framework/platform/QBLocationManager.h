#pragma once

#include "platform/QBError.h"
#include "platform/QBLocation.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

inline const QString QBLocationManagerErrorDomain = QStringLiteral("QBLocationManagerErrorDomain");

// One request for the machine's position: starts at once and calls its block
// once, with the last position delivered or with an error. No position source
// (no location service), a refusal, a failure of the source and a source that
// never answers within the time-out are errors. The caller keeps the object
// alive until the block has run; the block runs on this object's thread.
class QBLocationManager : public QObject {
    Q_OBJECT
public:
    using CompletionHandler = std::function<void(std::optional<QBLocation>, std::optional<QBError>)>;
    enum ErrorCode { NoSourceError = 1, AccessError = 2, SourceError = 3, TimeoutError = 4 };
    static constexpr std::chrono::milliseconds DefaultTimeout{30000};

    // Over the platform's default source.
    explicit QBLocationManager(CompletionHandler handler, QObject* parent = nullptr);
    // Over the given source (taken over; nullptr means none), waiting at most
    // the time-out for an answer.
    QBLocationManager(QGeoPositionInfoSource* source, CompletionHandler handler,
                      std::chrono::milliseconds timeout = DefaultTimeout, QObject* parent = nullptr);
    ~QBLocationManager() override;

    const CompletionHandler& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }

private:
    void start(std::chrono::milliseconds timeout);
    void didUpdateLocation(const QGeoPositionInfo& info);
    void didFail(int code, const QString& message);
    void finish(std::optional<QBLocation> location, std::optional<QBError> error);

    QGeoPositionInfoSource* source_ = nullptr;
    CompletionHandler completionHandler_;
    QTimer timeout_;
    bool finished_ = false;
};
