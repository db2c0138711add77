#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

#include <QHash>
#include <QPointer>

#include <functional>

// The document's companies, in the library's order, reorderable; removing
// deletes. The rows grow with the address's lines.
class ZVCompaniesDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVCompaniesDataSource)
public:
    static inline const QString Name = QStringLiteral("Companies");

    ZVCompaniesDataSource();
    ~ZVCompaniesDataSource() override;

    // Told every new selection (the editor beside the list).
    void setSelectionHandler(std::function<void(const QList<QBRuntimeObject*>&)> handler)
    {
        selectionHandler_ = std::move(handler);
    }
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    void setDatabaseManager(QBDatabaseManager* manager) override;
    double heightOfRowByItem(QBTreeNode* node) const override;
    // The totals draw in the company's currency, the paid part as a progress bar.
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;

private:
    mutable QHash<QString, QPointer<QWidget>> cells_;
    std::function<void(const QList<QBRuntimeObject*>&)> selectionHandler_;
};
