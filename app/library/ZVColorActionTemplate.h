#pragma once

#include "rules/QBColorActionTemplate.h"

// Sets a transaction's highlight colour, picked among the six highlight colours.
class ZVColorActionTemplate : public QBColorActionTemplate {
    QB_RUNTIME_CLASS(ZVColorActionTemplate)
public:
    using QBColorActionTemplate::QBColorActionTemplate;

    QBTemplateWidgetPointer createWidgetForObject(QBAction* action) const override;
};
