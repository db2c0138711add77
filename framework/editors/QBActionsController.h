#pragma once

#include "foundation/QBOrderedMap.h"
#include "window/QBSingleDataSourceSectionsController.h"

#include <QPointer>

class QBActionTemplate;
class QBActionsDataSource;
class QBRule;

// The editor of one rule's actions; the application gives it the action
// templates and the selected rule.
class QBActionsController : public QBSingleDataSourceSectionsController {
    Q_OBJECT
public:
    using TemplateMap = QBOrderedMap<QString, const QBActionTemplate*>;

    explicit QBActionsController(QObject* parent = nullptr);
    ~QBActionsController() override;

    QBActionsDataSource* actionsDataSource() const { return actionsDataSource_; }
    const TemplateMap& actionTemplates() const { return actionTemplates_; }
    void setActionTemplates(const TemplateMap& templates) { actionTemplates_ = templates; }
    QBRule* rule() const { return rule_; }
    // Shows the rule's actions (none: an empty list).
    void setRule(QBRule* rule);

private:
    TemplateMap actionTemplates_;
    QBRule* rule_ = nullptr;
    QBActionsDataSource* actionsDataSource_ = nullptr;
};
