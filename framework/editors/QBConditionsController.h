#pragma once

#include "foundation/QBOrderedMap.h"
#include "window/QBSingleDataSourceSectionsController.h"

class QBComparisonConditionTemplate;
class QBCompoundCondition;
class QBConditionsDataSource;
class QBTemplate;

// The editor of one condition tree: the embedding screen gives it the
// comparison templates once and the root compound whenever the shown record
// changes (none when there is none).
class QBConditionsController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    using TemplateMap = QBOrderedMap<QString, const QBComparisonConditionTemplate*>;

    explicit QBConditionsController(QObject* parent = nullptr);
    ~QBConditionsController() override;

    QBConditionsDataSource* conditionsDataSource() const { return conditionsDataSource_; }
    const TemplateMap& conditionTemplates() const { return conditionTemplates_; }
    // Another map registers the drag types again (they derive from the template names).
    void setConditionTemplates(const TemplateMap& templates);
    // The comparison templates among a class's templates, under their keys.
    static TemplateMap comparisonTemplates(const QBOrderedMap<QString, QBTemplate*>& templates);
    QBCompoundCondition* rootCondition() const;
    void setRootCondition(QBCompoundCondition* root);

private:
    TemplateMap conditionTemplates_;
    QBConditionsDataSource* conditionsDataSource_ = nullptr;
};
