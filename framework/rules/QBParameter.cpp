#include "rules/QBParameter.h"

#include "foundation/QBConstant.h"
#include "platform/QBLogging.h"
#include "rules/QBRulesSupport.h"
#include "store/QBDatabaseManager.h"
#include "sync/QBSynchronizationChange.h"

#include <QColor>

const QBClass& QBParameter::staticClass()
{
    static const QBStoredClass descriptor = [] {
        QBStoredClass made(QStringLiteral("QBParameter"), &QBDatabaseObject::staticClass(), QStringLiteral("QBParameter"),
                           QBRulesSupport::customColumns({QStringLiteral("class")}));
        QBClass::fill<QBParameter>(made, [](QBClassBuilder<QBParameter>& c) {
            c.property(QStringLiteral("value"), &QBParameter::value, &QBParameter::setValue);
            c.property(QStringLiteral("description"), &QBParameter::description);
        });
        return made;
    }();
    return descriptor;
}

QBParameter::QBParameter() = default;
QBParameter::~QBParameter() = default;

void QBParameter::setValue(const QVariant&) {}

QBDatabaseBinder QBParameter::prepareBlock() const
{
    QBDatabaseBinder base = QBDatabaseObject::prepareBlock();
    const QString className = objectClass().name();
    return [base, className](QBDatabaseQuery& query) {
        base(query);
        QBRulesSupport::bindClass(query, className);
    };
}

QString QBParameter::description() const
{
    return describeValue(value());
}

QString QBParameter::describeValue(const QVariant& value)
{
    if (const auto* constant = value.value<const QBConstant*>(); value.metaType() == QMetaType::fromType<const QBConstant*>())
        return constant ? constant->description() : QString();
    if (value.metaType() == QMetaType::fromType<QColor>()) {
        const QColor color = value.value<QColor>();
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
    return dynamic_cast<QBParameter*>(source->copyInDatabaseManager(manager));
}

QBParameter* QBParameter::importParameter(QBParameter* source, QBDatabaseManager* manager)
{
    if (!source || !manager)
        return nullptr;
    return dynamic_cast<QBParameter*>(source->importInDatabaseManager(manager));
}
