#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

// The "Cards" list of the account editor: the ZVCard rows under
// checkingAccountInfo.cards of the edited account, sorted by name. Removed rows are deleted.
class ZVCardsDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVCardsDataSource)
public:
    ZVCardsDataSource();
    ~ZVCardsDataSource() override;

    // Through the account info's own set operations (one undo step each).
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving) override;
};
