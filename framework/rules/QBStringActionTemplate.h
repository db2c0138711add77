/*
 * Declares the text variant of the simple action, which accepts variables and edits its operand in
 * a plain text field instead of a custom widget.
 */
#pragma once

#include "rules/QBSimpleActionTemplate.h"

class QBStringActionTemplate : public QBSimpleActionTemplate {
    QB_RUNTIME_CLASS(QBStringActionTemplate)
public:
    using QBSimpleActionTemplate::QBSimpleActionTemplate;
    const QBClass* parameterClass() const override;
    bool canParseVars() const override { return true; }
    QVariant objectFromString(const QString& text) const override;
    QString widgetKey() const override { return QStringLiteral("TextField:parameter2.value"); }
};
