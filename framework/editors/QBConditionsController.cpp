/*
 * Builds the data source that shows one condition tree and passes the root condition through to
 * it. The controller keeps the template map, and the data source reads it back through its pointer
 * to the controller for rows, new conditions and drag types.
 */
#include "editors/QBConditionsController.h"

#include "editors/QBConditionsDataSource.h"
#include "rules/QBComparisonConditionTemplate.h"

QBConditionsController::QBConditionsController(QObject* parent) : QBSingleDataSourceSectionsController(parent)
{
    auto dataSource = std::make_unique<QBConditionsDataSource>();
    // Taken before the move below, which leaves dataSource empty.
    conditionsDataSource_ = dataSource.get();
    conditionsDataSource_->setConditionsController(this);
    setDataSource(std::move(dataSource));
}

QBConditionsController::~QBConditionsController() = default;

void QBConditionsController::setConditionTemplates(const TemplateMap& templates)
{
    // Keys and template pointers are both compared, in order, so the same templates in another
    // order count as a change.
    if (templates.keys() == conditionTemplates_.keys() && templates.objects() == conditionTemplates_.objects())
        return;
    conditionTemplates_ = templates;
    registerDraggedTypes();
}

QBCompoundCondition* QBConditionsController::rootCondition() const
{
    return conditionsDataSource_->rootCondition();
}

void QBConditionsController::setRootCondition(QBCompoundCondition* root)
{
    // Called for its effect, since the result is dropped, and before the new root reaches the data
    // source.
    view();
    conditionsDataSource_->setRootCondition(root);
}

QBConditionsController::TemplateMap QBConditionsController::comparisonTemplates(const QBOrderedMap<QString, QBTemplate*>& templates)
{
    TemplateMap comparisons;
    for (const QString& key : templates.keys())
        if (const auto* comparison = dynamic_cast<const QBComparisonConditionTemplate*>(templates.objectForKey(key)))
            comparisons.addObject(comparison, key);
    return comparisons;
}
