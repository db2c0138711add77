/*
 * Ties a data source of actions to the selected rule: the constructor creates it, and setRule
 * points its observer at the rule.
 */
#include "editors/QBActionsController.h"

#include "editors/QBActionsDataSource.h"
#include "rules/QBRule.h"

QBActionsController::QBActionsController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    auto dataSource = std::make_unique<QBActionsDataSource>();
    // The raw pointer is taken before the move below empties the unique_ptr.
    actionsDataSource_ = dataSource.get();
    actionsDataSource_->setActionsController(this);
    setDataSource(std::move(dataSource));
}

QBActionsController::~QBActionsController() = default;

void QBActionsController::setRule(QBRule* rule)
{
    rule_ = rule;
    view();
    actionsDataSource_->observer()->setObservedObject(rule);
}
