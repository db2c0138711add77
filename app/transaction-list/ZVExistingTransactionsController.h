#pragma once

#include "window/QBGroupsController.h"

class ZVExistingTransactionsDataSource;

// The existing transactions' list of the import review: a header over the grouped
// rows, each with its match badge.
class ZVExistingTransactionsController : public QBGroupsController {
    Q_OBJECT
public:
    explicit ZVExistingTransactionsController(QObject* parent = nullptr);
    ~ZVExistingTransactionsController() override;

    ZVExistingTransactionsDataSource* existingDataSource() const;
    // The rows' badges show the current matches.
    void updateBadges();

protected:
    void loadView() override;
};
