/*
 * Forms the base of the rule operands: it declares the table and the generic "value" property, and
 * turns values into text. Subclasses override value() and setValue(), and description() then works
 * from whatever value() returns. Static helpers load, copy and import parameters, giving null when
 * an argument they need is missing.
 */
#include "rules/QBParameter.h"

#include "foundation/QBConstant.h"
#include "platform/QBLogging.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBDatabaseManager.h"
#include "store/QBSynchronizationChange.h"

#include <QColor>

QB_DEFINE_STORED_CLASS(QBParameter, QBDatabaseObject, [](QBStoredClassBuilder<QBParameter>& c) {
    c.table(QStringLiteral("QBParameter"));
    // Subclasses share the table, and this column records which class a row belongs to.
    c.column({QStringLiteral("class"), QBColumnEncoding::Class});
    c.property(QStringLiteral("value"), &QBParameter::value, &QBParameter::setValue);
    c.property(QStringLiteral("description"), &QBParameter::description);
})

QBParameter::QBParameter() = default;
QBParameter::~QBParameter() = default;

// The base has nowhere to keep a value, so a write is dropped unless a subclass overrides this.
void QBParameter::setValue(const QVariant&) {}

QString QBParameter::description() const
{
    return describeValue(value());
}

QString QBParameter::describeValue(const QVariant& value)
{
    // The type decides, not the pointer, so a null constant ends here with empty text instead of
    // falling through to the later cases.
    if (const auto* constant = value.value<const QBConstant*>(); value.metaType() == QMetaType::fromType<const QBConstant*>())
        return constant ? constant->description() : QString();
    if (value.metaType() == QMetaType::fromType<QColor>()) {
        const QColor color = value.value<QColor>();
        // The alpha part is kept and comes first: opaque red reads "#ffff0000".
        return color.isValid() ? color.name(QColor::HexArgb) : QString();
    }
    if (auto* object = qbUnwrap<QBDatabaseObject>(value))
        return object->synchronizationDescription();
    return QBSynchronizationChange::descriptionOfValue(value);
}

QBParameter* QBParameter::loadParameterWithID(QBDatabaseManager* manager, const QString& ID)
{
    if (!manager || ID.isEmpty())
        return nullptr;
    return QBRulesSupport::loadObjectWithID<QBParameter>(manager, QStringLiteral("QBParameter"), ID);
}

QBParameter* QBParameter::copyParameter(QBParameter* source, QBDatabaseManager* manager)
{
    if (!source || !manager)
        return nullptr;
    // The cast also passes on a null result, and gives null for a copy that is no parameter.
    return dynamic_cast<QBParameter*>(source->copyInDatabaseManager(manager));
}

QBParameter* QBParameter::importParameter(QBParameter* source, QBDatabaseManager* manager)
{
    if (!source || !manager)
        return nullptr;
    return dynamic_cast<QBParameter*>(source->importInDatabaseManager(manager));
}
