#pragma once

#include "window/QBTreeNodesDataSource.h"

// The taxes screen's flat list of the document's taxes, with the standard
// list behaviour: several rows selected, edited, reordered, deleted on removal.
class ZVTaxesDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVTaxesDataSource)
public:
    ZVTaxesDataSource();
    ~ZVTaxesDataSource() override;

    void setDatabaseManager(QBDatabaseManager* manager) override;
    // Through the library's tax operations (undoable).
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
};
