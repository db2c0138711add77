#pragma once

#include "rules/QBListActionTemplate.h"

class QBDatabaseManager;
class QBParameter;

// Sets the category of every split of a transaction (one split made when it
// has none); no category chosen clears it.
class ZVCategoryActionTemplate : public QBListActionTemplate {
    QB_RUNTIME_CLASS(ZVCategoryActionTemplate)
public:
    using QBListActionTemplate::QBListActionTemplate;

    const QBClass* parameterClass() const override;
    void updateObject(QBRuntimeObject* object) const override;
    QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const override;
    void setValue(const QVariant& value, QBRuntimeObject* object) const override;

    // The category tree pop-up of the category actions, writing into the parameter.
    static QBTemplateWidgetPointer categoriesPopUp(QBDatabaseManager* manager,
                                                   const std::function<QBParameter*()>& parameter);
};
