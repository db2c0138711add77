#pragma once

#include "window/QBSingleDataSourceSectionsController.h"

#include <QList>

#include <memory>

class ZVLinxoProvider;
class ZVLinxoProvidersDataSource;

// The list of the bank search's popover: one row per institution, for information only (no
// row can be selected, a click changes nothing).
class ZVLinxoProvidersController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    static constexpr int RowHeight = 30;
    // The outline draws its rows without spacing between them.
    static constexpr int IntercellSpacing = 0;

    explicit ZVLinxoProvidersController(QObject* parent = nullptr);
    ~ZVLinxoProvidersController() override;

    ZVLinxoProvidersDataSource* providersDataSource() const;
    const QList<std::shared_ptr<ZVLinxoProvider>>& providers() const { return providers_; }
    // The list's rows; the controller keeps the institutions while they show.
    void setProviders(const QList<std::shared_ptr<ZVLinxoProvider>>& providers);

protected:
    void loadView() override;

private:
    QList<std::shared_ptr<ZVLinxoProvider>> providers_;
};
