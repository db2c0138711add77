/*
 * Pushes the standard row height to the sections controller, both when a controller is attached
 * and when the interface size notification arrives.
 */
#include "window/QBStandardTreeNodesDataSource.h"

#include "platform/QBClass.h"
#include "window/QBSectionsControllerProtocol.h"
#include "window/QBStandardTableCellView.h"
#include "window/QBViewController.h"

QB_DEFINE_RUNTIME_CLASS(QBStandardTreeNodesDataSource, QBTreeNodesDataSource,
                        [](QBClassBuilder<QBStandardTreeNodesDataSource>&) {})

QBStandardTreeNodesDataSource::QBStandardTreeNodesDataSource(const QString& name) : QBTreeNodesDataSource(name)
{
    sizeToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUserInterfaceSizeDidChangeNotification, nullptr, [this](const QBNotification&) { updateRowHeight(); });
}

void QBStandardTreeNodesDataSource::setController(QBSectionsControllerProtocol* controller)
{
    QBTreeNodesDataSource::setController(controller);
    // The base class has to store the new controller first, as updateRowHeight reads it back
    // through controller().
    updateRowHeight();
}

void QBStandardTreeNodesDataSource::updateRowHeight()
{
    // The notification can arrive while no controller is set.
    if (controller())
        controller()->setRowHeight(QBStandardTableCellView::standardRowHeight());
}
