/*
 * Declares the action template for choosing a constant from a list, overriding the parameter class
 * and both halves of the widget's work, creation and refresh.
 */
#pragma once

#include "rules/QBSimpleActionTemplate.h"

class QBListActionTemplate : public QBSimpleActionTemplate {
    QB_RUNTIME_CLASS(QBListActionTemplate)
public:
    using QBSimpleActionTemplate::QBSimpleActionTemplate;
    const QBClass* parameterClass() const override;
    // A pop-up without choices: the application's subclass gives them.
    QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const override;
    void updateWidgetForObject(QBTemplateWidget& widget, QBAction* action) const override;
};
