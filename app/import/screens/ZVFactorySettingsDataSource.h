#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

// The bank list's results, by name; a selected row is at once the choice, handed to the
// double-click handler with its institution.
class ZVFactorySettingsDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVFactorySettingsDataSource)
public:
    static inline const QString Name = QStringLiteral("FactorySettings");

    ZVFactorySettingsDataSource();
    ~ZVFactorySettingsDataSource() override;

    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override;
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;

private:
    mutable QPointer<QWidget> cell_;
};
