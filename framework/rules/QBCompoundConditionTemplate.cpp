/*
 * Provides the three shared templates that turn a compound node into Not, And or Or. A template's
 * name is also the node's typeName, so it selects the type, the title and the label text alike.
 */
#include "rules/QBCompoundConditionTemplate.h"

#include "platform/QBLocalizedString.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBTemplateSupport.h"

using namespace QBTemplateSupport;

QB_DEFINE_RUNTIME_CLASS(QBCompoundConditionTemplate, QBTemplate, [](QBClassBuilder<QBCompoundConditionTemplate>&) {})

const QBOrderedMap<QString, const QBCompoundConditionTemplate*>& QBCompoundConditionTemplate::compoundTemplates()
{
    // Being static, the templates outlive every use of the map, which holds only pointers to them.
    static const QBCompoundConditionTemplate notTemplate(QStringLiteral("Not"));
    static const QBCompoundConditionTemplate andTemplate(QStringLiteral("And"));
    static const QBCompoundConditionTemplate orTemplate(QStringLiteral("Or"));
    static const auto templates = [] {
        QBOrderedMap<QString, const QBCompoundConditionTemplate*> map;
        for (const QBCompoundConditionTemplate* compound : {&notTemplate, &andTemplate, &orTemplate})
            map.addObject(compound, compound->name());
        return map;
    }();
    return templates;
}

QString QBCompoundConditionTemplate::title() const
{
    return QBFrameworkLocalizedString(QStringLiteral("CompoundCondition.") + name());
}

void QBCompoundConditionTemplate::updateObject(QBRuntimeObject* object) const
{
    auto* compound = dynamic_cast<QBCompoundCondition*>(object);
    // The comparison avoids a needless edit. A node of unknown type has an empty typeName, so it
    // differs and gets this type.
    if (compound && compound->typeName() != name())
        compound->setTypeName(name());
}

QStringList QBCompoundConditionTemplate::activeKeysForObject(QBRuntimeObject*) const
{
    return {QStringLiteral("Label:lib:CompoundCondition.%1.text").arg(name())};
}
