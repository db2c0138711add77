#pragma once

#include "window/QBViewController.h"

#include <QList>

#include <memory>

class QListWidget;
class ZVLinxoProvider;

// The list of the bank search's popover: one row per institution, for information only (no
// row can be selected, a click changes nothing).
class ZVLinxoProvidersController : public QBViewController {
    Q_OBJECT
public:
    static constexpr int RowHeight = 30;
    static constexpr int IntercellSpacing = 2;

    explicit ZVLinxoProvidersController(QObject* parent = nullptr);
    ~ZVLinxoProvidersController() override;

    QListWidget* list() const { return list_; }
    const QList<std::shared_ptr<ZVLinxoProvider>>& providers() const { return providers_; }
    void setProviders(const QList<std::shared_ptr<ZVLinxoProvider>>& providers);

protected:
    void loadView() override;

private:
    QListWidget* list_ = nullptr;
    QList<std::shared_ptr<ZVLinxoProvider>> providers_;
};
