#pragma once

#include "sync/peer/QBNetServiceDiscovery.h"

#include <QAbstractListModel>

class QBTCPClient;

// The peers a client found, one row each in discovery order; a row's display text is
// the service's name. Follows the client's insertions and removals.
class QBNetServicesModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit QBNetServicesModel(QObject* parent = nullptr);
    void setClient(QBTCPClient* client);
    int rowCount(const QModelIndex& parent = {}) const override;
    // A row: the service's name over its address, with a computer icon.
    static QString addressOf(const QBNetService& service);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QBTCPClient* client_ = nullptr;
};
