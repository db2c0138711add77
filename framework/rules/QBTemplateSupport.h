#pragma once

// Helpers shared by the sources of the condition and action templates.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include "platform/QBDecimal.h"
#include "platform/QBLogging.h"
#include "platform/QBRuntimeObject.h"
#include "rules/QBAction.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBParameter.h"

namespace QBTemplateSupport {

// The key of the control a template makes itself.
inline const QString widgetKeyName = QStringLiteral("widget");
inline const QString actionKeyPathItem = QStringLiteral("|ActionKeyPath.%1;%2");

inline QBComparisonCondition* comparison(QBRuntimeObject* object) { return dynamic_cast<QBComparisonCondition*>(object); }
inline QBAction* asAction(QBRuntimeObject* object) { return dynamic_cast<QBAction*>(object); }

inline void setParameterValue(QBParameter* parameter, const QVariant& value)
{
    if (parameter)
        parameter->setValue(value);
}

inline QVariant parameterValue(const QBParameter* parameter)
{
    return parameter ? parameter->value() : QVariant();
}

inline QBParameter* conditionParameter(QBComparisonCondition* condition) { return condition ? condition->parameter() : nullptr; }
inline QBParameter* actionParameter2(QBAction* action) { return action ? action->parameter2() : nullptr; }

// Truth of a parameter value: a number other than zero, or a true value.
inline bool parameterValueIsTrue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QBDecimal>()) {
        const QBDecimal number = value.value<QBDecimal>();
        return !number.isNaN() && !number.isZero();
    }
    return value.toBool();
}

inline QStringList orderingOperators()
{
    return {QStringLiteral("="), QStringLiteral("!="), QStringLiteral("<"),
            QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">=")};
}

// A value read from a target as text: none for what has no text form (objects).
inline std::optional<QString> textOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<QString>())
        return value.toString();
    if (qbUnwrap(value) == nullptr && value.canConvert<QString>()) {
        const QString text = value.toString();
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

inline void logInvalidPattern(const QString& pattern)
{
    qCWarning(lcQBRules).noquote() << QStringLiteral("Invalid regular expression : %1").arg(pattern);
}

} // namespace QBTemplateSupport
