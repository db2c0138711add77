#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

// The "Checkbooks" list of the account editor: the ZVCheckbook rows under
// checkingAccountInfo.checkbooks of the edited account, sorted by name. Removed rows are deleted.
class ZVCheckbooksDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVCheckbooksDataSource)
public:
    ZVCheckbooksDataSource();
    ~ZVCheckbooksDataSource() override;

    // Through the account info's own set operations (one undo step each).
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
};
