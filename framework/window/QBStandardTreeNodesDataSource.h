#pragma once

#include "platform/QBNotificationCenter.h"
#include "window/QBTreeNodesDataSource.h"

// A plain list whose row height is the standard cell's for the interface size,
// following every change of it.
class QBStandardTreeNodesDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(QBStandardTreeNodesDataSource)
public:
    explicit QBStandardTreeNodesDataSource(const QString& name);

    void setController(QBSectionsControllerProtocol* controller) override;
    void updateRowHeight();

private:
    QBNotificationToken sizeToken_;
};
