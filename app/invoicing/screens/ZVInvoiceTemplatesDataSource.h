#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

#include <functional>

// The document's invoice templates, in the library's order, reorderable,
// renamed in place; removing deletes. New templates start from the default one.
class ZVInvoiceTemplatesDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVInvoiceTemplatesDataSource)
public:
    static inline const QString Name = QStringLiteral("InvoiceTemplates");

    ZVInvoiceTemplatesDataSource();
    ~ZVInvoiceTemplatesDataSource() override;

    void setSelectionHandler(std::function<void(const QList<QBRuntimeObject*>&)> handler)
    {
        selectionHandler_ = std::move(handler);
    }
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void setDatabaseManager(QBDatabaseManager* manager) override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;

private:
    std::function<void(const QList<QBRuntimeObject*>&)> selectionHandler_;
};
