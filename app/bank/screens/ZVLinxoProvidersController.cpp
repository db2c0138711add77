/*
 * Shows a list of institutions in an outline that takes neither selection nor keyboard focus. The
 * controller holds the shared pointers, while its data source's observer gets raw ones, so both a
 * change of the list and the destructor are ordered to keep an institution alive as long as the
 * observer refers to it.
 */
#include "bank/screens/ZVLinxoProvidersController.h"

#include "bank/ZVLinxoProvider.h"
#include "bank/screens/ZVLinxoProvidersDataSource.h"

#include "foundation/QBObserver.h"
#include "window/QBOutlineView.h"

ZVLinxoProvidersController::ZVLinxoProvidersController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    setRowHeight(RowHeight);
    setDataSource(std::make_unique<ZVLinxoProvidersDataSource>());
}

ZVLinxoProvidersController::~ZVLinxoProvidersController()
{
    // The list lets go of the institutions before they go.
    providersDataSource()->observer()->setChildren({});
}

ZVLinxoProvidersDataSource* ZVLinxoProvidersController::providersDataSource() const
{
    return static_cast<ZVLinxoProvidersDataSource*>(dataSource());
}

void ZVLinxoProvidersController::loadView()
{
    QBSingleDataSourceSectionsController::loadView();
    view()->setObjectName(QStringLiteral("ZVLinxoProvidersController"));
    treeView()->setObjectName(ZVLinxoProvidersDataSource::Name);
    treeView()->setSelectionMode(QAbstractItemView::NoSelection);
    treeView()->setFocusPolicy(Qt::NoFocus);
    dataSource()->setController(this);
}

void ZVLinxoProvidersController::setProviders(const QList<std::shared_ptr<ZVLinxoProvider>>& providers)
{
    // Keeps the old institutions until this function returns: the assignment below would otherwise
    // free those with no other owner while the observer still holds their raw pointers.
    const QList<std::shared_ptr<ZVLinxoProvider>> previous = providers_;
    providers_ = providers;
    QList<QBRuntimeObject*> children;
    for (const std::shared_ptr<ZVLinxoProvider>& provider : providers_)
        children << provider.get();
    QBObserver* observer = providersDataSource()->observer();
    observer->setChildren(children);
    observer->makeUpdates();
}
