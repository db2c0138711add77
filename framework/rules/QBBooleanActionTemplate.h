/*
 * Overrides the simple action's hooks so that a yes-or-no value is edited with a check box and
 * kept in a number parameter.
 */
#pragma once

#include "rules/QBSimpleActionTemplate.h"

class QBBooleanActionTemplate : public QBSimpleActionTemplate {
    QB_RUNTIME_CLASS(QBBooleanActionTemplate)
public:
    using QBSimpleActionTemplate::QBSimpleActionTemplate;
    const QBClass* parameterClass() const override;
    QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const override;
};
