#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

#include <QPointer>

// The institutions of the bank search, in the order the service sent them: for
// reading only, no row can be selected. A logo that arrives later redraws its row.
class ZVLinxoProvidersDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVLinxoProvidersDataSource)
public:
    static inline const QString Name = QStringLiteral("Providers");

    ZVLinxoProvidersDataSource();
    ~ZVLinxoProvidersDataSource() override;

    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    // A logo that has come: its row is drawn again.
    void observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                 const QVariant& associatedObject, const QString& keyPath) override;

private:
    mutable QPointer<QWidget> cell_;
};
