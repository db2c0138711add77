#include "store/QBDocumentSynchronizationHandler.h"

#include <QNetworkInterface>

QB_DEFINE_RUNTIME_CLASS(QBDocumentSynchronizationHandler, QBRuntimeObject,
                        [](QBClassBuilder<QBDocumentSynchronizationHandler>& c) {
                            c.property("active", &QBDocumentSynchronizationHandler::isActive,
                                       &QBDocumentSynchronizationHandler::setActive);
                            c.property("lastSynchronizationDate",
                                       &QBDocumentSynchronizationHandler::lastSynchronizationDate,
                                       &QBDocumentSynchronizationHandler::setLastSynchronizationDate);
                        })

QBDocumentSynchronizationHandler::QBDocumentSynchronizationHandler() = default;
QBDocumentSynchronizationHandler::~QBDocumentSynchronizationHandler() = default;

QString QBDocumentSynchronizationHandler::identifier() const
{
    QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    std::sort(interfaces.begin(), interfaces.end(),
              [](const QNetworkInterface& a, const QNetworkInterface& b) { return a.name() < b.name(); });
    for (const QNetworkInterface& interface : interfaces) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString address = interface.hardwareAddress();
        if (!address.isEmpty() && address != QLatin1String("00:00:00:00:00:00"))
            return address;
    }
    return {};
}

void QBDocumentSynchronizationHandler::setActive(bool active)
{
    if (active && !canSynchronize())
        return;
    if (active_ == active)
        return;
    active_ = active;
    didChangeValueForKey("active");
    activeDidChange();
}

bool QBDocumentSynchronizationHandler::handleArchiveURL(const QUrl&, QBError*)
{
    return true;
}

void QBDocumentSynchronizationHandler::reset()
{
    setActive(false);
    active_ = false;
    lastSynchronizationDate_ = QDateTime();
}
