// The filters bar's advanced filter edits its condition tree with the
// conditions editor, which lives in this layer above the bar: it installs
// itself in the bar when the library loads.
#include "editors/QBConditionsController.h"
#include "rules/QBComparisonConditionTemplate.h"
#include "window/QBFiltersBar.h"

namespace {

QBConditionsController* conditionsControllerOf(QBSectionsController* controller)
{
    return qobject_cast<QBConditionsController*>(controller);
}

const bool installed = [] {
    QBFiltersBar::ConditionsEditor editor;
    editor.make = [] { return std::unique_ptr<QBSectionsController>(std::make_unique<QBConditionsController>()); };
    editor.setRootCondition = [](QBSectionsController* controller, QBCompoundCondition* root) {
        if (QBConditionsController* conditions = conditionsControllerOf(controller))
            conditions->setRootCondition(root);
    };
    editor.templates = [](QBSectionsController* controller) -> QBCondition::ConditionFactory {
        QBConditionsController* conditions = conditionsControllerOf(controller);
        if (!conditions)
            return {};
        const QBConditionsController::TemplateMap templates = conditions->conditionTemplates();
        return [templates](const QString& name, QBDatabaseManager* manager) -> QBComparisonCondition* {
            const QBComparisonConditionTemplate* found = templates.objectForKey(name);
            return found ? found->createConditionInDatabaseManager(manager) : nullptr;
        };
    };
    QBFiltersBar::setConditionsEditor(std::move(editor));
    return true;
}();

} // namespace
