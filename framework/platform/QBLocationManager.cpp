/*
 * Runs a single location request that starts in the constructor and reports through a completion
 * handler. A position, a source error, a missing source and the timeout all lead to finish(),
 * where the first to arrive wins and later ones are ignored. The handler receives either a
 * location or an error, the other being empty.
 */
#include "platform/QBLocationManager.h"

#include <QGeoPositionInfoSource>

QBLocationManager::QBLocationManager(CompletionHandler handler, QObject* parent)
    : QBLocationManager(QGeoPositionInfoSource::createDefaultSource(nullptr), std::move(handler), DefaultTimeout,
                        parent)
{
}

QBLocationManager::QBLocationManager(QGeoPositionInfoSource* source, CompletionHandler handler,
                                     std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), source_(source), completionHandler_(std::move(handler))
{
    // Parenting hands the source to this object, which destroys it along with its other children.
    if (source_)
        source_->setParent(this);
    start(timeout);
}

QBLocationManager::~QBLocationManager()
{
    // Destroying an unfinished request stops the source without calling the handler.
    if (source_ && !finished_)
        source_->stopUpdates();
}

void QBLocationManager::start(std::chrono::milliseconds timeout)
{
    if (!source_) {
        // Answered from the event loop, so the caller holds the object first.
        QMetaObject::invokeMethod(
            this, [this] { didFail(NoSourceError, QStringLiteral("No location service is available")); },
            Qt::QueuedConnection);
        return;
    }
    source_->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    // The signals are connected and the timer is running before startUpdates(), so an answer given
    // during that call is already handled and finds a timer to stop.
    connect(source_, &QGeoPositionInfoSource::positionUpdated, this, &QBLocationManager::didUpdateLocation);
    connect(source_, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        if (error == QGeoPositionInfoSource::AccessError)
            didFail(AccessError, QStringLiteral("Access to the location was refused"));
        else if (error != QGeoPositionInfoSource::NoError)
            didFail(SourceError, QStringLiteral("The location could not be determined"));
    });
    // A source that never answers (no service behind it) must not leave the
    // block waiting for good.
    timeout_.setSingleShot(true);
    timeout_.setInterval(timeout);
    connect(&timeout_, &QTimer::timeout, this,
            [this] { didFail(TimeoutError, QStringLiteral("The location request timed out")); });
    timeout_.start();
    source_->startUpdates();
}

void QBLocationManager::didUpdateLocation(const QGeoPositionInfo& info)
{
    const QGeoCoordinate coordinate = info.coordinate();
    finish(QBLocation(coordinate.latitude(), coordinate.longitude()), std::nullopt);
}

void QBLocationManager::didFail(int code, const QString& message)
{
    finish(std::nullopt, QBError(QBLocationManagerErrorDomain, code, message));
}

void QBLocationManager::finish(std::optional<QBLocation> location, std::optional<QBError> error)
{
    if (finished_)
        return;
    // Set before anything else, so a signal raised while stopping or from inside the handler
    // cannot report a second time.
    finished_ = true;
    timeout_.stop();
    if (source_) {
        // Disconnecting first keeps whatever stopUpdates() may emit from reaching this object.
        source_->disconnect(this);
        source_->stopUpdates();
    }
    // The block may release this object.
    CompletionHandler handler = completionHandler_;
    // The local copy is called because releasing this object would destroy the member function
    // while it runs; no member may be touched after the call.
    if (handler)
        handler(std::move(location), std::move(error));
}
