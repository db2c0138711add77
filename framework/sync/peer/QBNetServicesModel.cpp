/*
 * Presents the services a client has found as a flat Qt list, reading rows and texts from the
 * client at each call and keeping no copy. setClient installs a listener that turns every change
 * of the client's list into the matching model signals. The client is held by plain pointer and
 * not owned, so setClient(nullptr) has to come before the client is destroyed.
 */
#include "sync/peer/QBNetServicesModel.h"

#include "sync/peer/QBTCPClient.h"

#include <QIcon>

QBNetServicesModel::QBNetServicesModel(QObject* parent) : QAbstractListModel(parent) {}

void QBNetServicesModel::setClient(QBTCPClient* client)
{
    beginResetModel();
    // The former client's callbacks capture this model; left in place, they would signal rows of a
    // list the model no longer shows.
    if (client_)
        client_->setServicesListener({});
    client_ = client;
    if (client_) {
        QBTCPClient::ServicesListener listener;
        // The client has already changed its list: the rows follow it.
        listener.didInsert = [this](int index) {
            beginInsertRows({}, index, index);
            endInsertRows();
        };
        listener.didRemove = [this](int index) {
            beginRemoveRows({}, index, index);
            endRemoveRows();
        };
        listener.didReset = [this] {
            beginResetModel();
            endResetModel();
        };
        client_->setServicesListener(std::move(listener));
    }
    endResetModel();
}

// Where the peer answers: its host (or first resolved address) and port; nothing until known.
QString QBNetServicesModel::addressOf(const QBNetService& service)
{
    QString host = service.hostName;
    if (host.isEmpty() && !service.addresses.isEmpty())
        host = service.addresses.first().toString();
    if (host.isEmpty())
        return {};
    // Host "office" with port 5000 gives "office:5000"; port 0 counts as unknown and leaves the
    // host alone.
    return service.port > 0 ? QStringLiteral("%1:%2").arg(host).arg(service.port) : host;
}

int QBNetServicesModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children, so a valid parent has a count of 0.
    return parent.isValid() || !client_ ? 0 : int(client_->netServices().size());
}

QVariant QBNetServicesModel::data(const QModelIndex& index, int role) const
{
    if (!client_ || !index.isValid() || index.row() >= client_->netServices().size())
        return {};
    const QBNetService& service = client_->netServices().at(index.row());
    if (role == Qt::DisplayRole) {
        const QString address = addressOf(service);
        return address.isEmpty() ? service.name : service.name + QLatin1Char('\n') + address;
    }
    if (role == Qt::DecorationRole)
        return QIcon::fromTheme(QStringLiteral("computer"));
    if (role == Qt::ToolTipRole)
        return addressOf(service);
    return {};
}
