#include "rules/QBReferenceParameter.h"

#include "rules/QBRulesSupport.h"

QB_RULES_STORED_CLASS(QBReferenceParameter, QBParameter, QString(),
                      (QBRulesSupport::customColumns({QStringLiteral("object")})),
                      [](QBClassBuilder<QBReferenceParameter>& c) {
                          c.property(QStringLiteral("object"), &QBReferenceParameter::object,
                                     &QBReferenceParameter::setObject);
                          c.dependent(QStringLiteral("value"), {QStringLiteral("object")});
                          c.creatable();
                      })

QBReferenceParameter::~QBReferenceParameter()
{
    if (QBDatabaseObject* object = object_.get())
        object->removeReferringParameter(this);
}

void QBReferenceParameter::setObject(QBDatabaseObject* object)
{
    QBDatabaseObject* old = object_.get();
    if (old == object)
        return;
    registerUndo([this, old] { setObject(old); });
    if (old)
        old->removeReferringParameter(this);
    object_.reset(object);
    if (object)
        object->addReferringParameter(this);
    didChangeValueForKey(u"object");
    addModification();
}

void QBReferenceParameter::adoptObject(QBDatabaseObject* object)
{
    if (QBDatabaseObject* old = object_.get())
        old->removeReferringParameter(this);
    object_.reset(object);
    if (object)
        object->addReferringParameter(this);
    didChangeValueForKey(u"object");
}

void QBReferenceParameter::setValue(const QVariant& value)
{
    setObject(qbUnwrap<QBDatabaseObject>(value));
}

QString QBReferenceParameter::description() const
{
    QBDatabaseObject* object = object_.get();
    return object ? object->synchronizationDescription() : QString();
}

QBDatabaseBinder QBReferenceParameter::prepareBlock() const
{
    QBDatabaseBinder base = QBParameter::prepareBlock();
    const QString objectID = QBRulesSupport::IDOf(object_.get());
    return [base, objectID](QBDatabaseQuery& query) {
        base(query);
        query.setString(objectID, QStringLiteral("object"));
    };
}

void QBReferenceParameter::readColumns(QBDatabaseResultSet& row)
{
    QBParameter::readColumns(row);
    if (row.isNullForColumn(QStringLiteral("object")))
        return;
    const QString objectID = row.stringForColumn(QStringLiteral("object"));
    QBWeakPointer<QBReferenceParameter> self(this);
    databaseManager()->requestObjectWithID(objectID, [self](QBDatabaseObject* object) {
        if (QBReferenceParameter* parameter = self.get(); parameter && object)
            parameter->adoptObject(object);
    });
}

void QBReferenceParameter::takeValuesFrom(const QBDatabaseObject& source)
{
    QBParameter::takeValuesFrom(source);
    const auto* parameter = dynamic_cast<const QBReferenceParameter*>(&source);
    if (!parameter || !parameter->object())
        return;
    const bool importing = isBeingImported();
    QBWeakPointer<QBReferenceParameter> self(this);
    databaseManager()->requestObjectWithID(parameter->object()->ID(), [self, importing](QBDatabaseObject* object) {
        QBReferenceParameter* target = self.get();
        if (!target || !object)
            return;
        if (importing)
            target->setObject(object);
        else
            target->adoptObject(object);
    });
}

QBSynchronizationChangeList QBReferenceParameter::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBParameter::compareWithObject(other);
    const auto* parameter = dynamic_cast<const QBReferenceParameter*>(other);
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareReference(object(), this, parameter ? parameter->object() : nullptr,
                                                           other, QStringLiteral("ReferenceParameter.object"),
                                                           [](QBDatabaseObject* target, QBDatabaseObject* object) {
                                                               if (auto* p = dynamic_cast<QBReferenceParameter*>(target))
                                                                   p->setObject(object);
                                                           }));
    return changes;
}

void QBReferenceParameter::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBParameter::encodeWithCoder(coder);
    const QString objectID = QBRulesSupport::IDOf(object_.get());
    coder.encodeObject(objectID.isNull() ? QVariant() : QVariant(objectID), QStringLiteral("object"));
}

void QBReferenceParameter::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBParameter::initWithCoder(coder);
    const QString objectID = coder.decodeString(QStringLiteral("object"));
    QBDatabaseManager* manager = coder.databaseManager();
    if (objectID.isEmpty() || !manager)
        return;
    QBWeakPointer<QBReferenceParameter> self(this);
    manager->requestObjectWithID(objectID, [self](QBDatabaseObject* object) {
        if (QBReferenceParameter* parameter = self.get(); parameter && object)
            parameter->setObject(object);
    });
}
