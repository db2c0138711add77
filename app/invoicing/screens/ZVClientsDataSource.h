#pragma once

#include "window/QBSectionsController.h"
#include "window/QBStandardTreeNodesDataSource.h"

#include <functional>

#include <QPointer>

// The clients tree: clients and their groups by name, searched on the clients'
// names only (groups show while they hold a match).
class ZVClientsDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVClientsDataSource)
public:
    static inline const QString Name = QStringLiteral("Clients");

    ZVClientsDataSource();
    ~ZVClientsDataSource() override;

    void setLibraryController(QBSectionsController* library) { libraryController_ = library; }
    // Told every new selection (the editor beside the list).
    void setSelectionHandler(std::function<void(const QList<QBRuntimeObject*>&)> handler)
    {
        selectionHandler_ = std::move(handler);
    }
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void setDatabaseManager(QBDatabaseManager* manager) override;
    void updateFilterPredicate() override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;

private:
    std::function<void(const QList<QBRuntimeObject*>&)> selectionHandler_;
    QPointer<QBSectionsController> libraryController_;
};
