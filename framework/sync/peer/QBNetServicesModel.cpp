#include "sync/peer/QBNetServicesModel.h"

#include "sync/peer/QBTCPClient.h"

QBNetServicesModel::QBNetServicesModel(QObject* parent) : QAbstractListModel(parent) {}

void QBNetServicesModel::setClient(QBTCPClient* client)
{
    beginResetModel();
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

int QBNetServicesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !client_ ? 0 : int(client_->netServices().size());
}

QVariant QBNetServicesModel::data(const QModelIndex& index, int role) const
{
    if (!client_ || !index.isValid() || index.row() >= client_->netServices().size())
        return {};
    if (role == Qt::DisplayRole)
        return client_->netServices().at(index.row()).name;
    return {};
}
