#pragma once

#include "window/QBStandardTreeNodesDataSource.h"

// The "Checkbooks" list of the account editor: the ZVCheckbook rows under
// checkingAccountInfo.checkbooks of the edited account, sorted by name. Removed rows are deleted.
class ZVCheckbooksDataSource : public QBStandardTreeNodesDataSource {
    QB_RUNTIME_CLASS(ZVCheckbooksDataSource)
public:
    ZVCheckbooksDataSource();
    ~ZVCheckbooksDataSource() override;
};
