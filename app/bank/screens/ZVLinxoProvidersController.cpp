#include "bank/screens/ZVLinxoProvidersController.h"

#include "bank/ZVLinxoProvider.h"
#include "bank/screens/ZVLinxoProviderCell.h"

#include <QListWidget>
#include <QVBoxLayout>

ZVLinxoProvidersController::ZVLinxoProvidersController(QObject* parent) : QBViewController(parent) {}

ZVLinxoProvidersController::~ZVLinxoProvidersController() = default;

void ZVLinxoProvidersController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("ZVLinxoProvidersController"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("Providers"));
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSpacing(IntercellSpacing / 2);
    list_->setUniformItemSizes(true);
    column->addWidget(list_);
    setView(root);
    setProviders(providers_);
}

void ZVLinxoProvidersController::setProviders(const QList<std::shared_ptr<ZVLinxoProvider>>& providers)
{
    providers_ = providers;
    if (!list_)
        return;
    list_->clear();
    for (const std::shared_ptr<ZVLinxoProvider>& provider : providers_) {
        auto* item = new QListWidgetItem(list_);
        item->setFlags(Qt::ItemIsEnabled);
        item->setSizeHint(QSize(0, RowHeight));
        auto* cell = new ZVLinxoProviderCell;
        cell->setObjectValue(provider);
        list_->setItemWidget(item, cell);
    }
}
