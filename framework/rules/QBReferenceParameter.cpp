/*
 * Keeps a weak link from a parameter to a stored object, and the object's list of referring
 * parameters in step with it. Edits, imports and decoding go through setObject, which registers
 * undo and counts a modification; reading a row and plain copying go through adoptObject, which
 * does neither. Reading, copying and decoding ask the manager for the object by ID and finish in a
 * callback, so callers must not rely on the link being set when those methods return.
 */
#include "rules/QBReferenceParameter.h"

#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBReferenceParameter, QBParameter, [](QBStoredClassBuilder<QBReferenceParameter>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // The referenced object may load after the parameter: reading, copying
    // and decoding wait for it (see there).
    c.field({QStringLiteral("object"), QBColumnEncoding::Reference}, &QBReferenceParameter::object,
            &QBReferenceParameter::setObject)
        .synchronizedAs(QStringLiteral("ReferenceParameter.object"))
        .archivedAs(QStringLiteral("object"))
        .byClass(QBStoredAspect::Read | QBStoredAspect::Copy | QBStoredAspect::Decode);
    // Ties value to object, which is why the setters below announce "object" alone.
    c.dependent(QStringLiteral("value"), {QStringLiteral("object")});
    c.creatable();
})

QBReferenceParameter::~QBReferenceParameter()
{
    // Without this the object's list would go on naming a destroyed parameter. The pointer is null
    // when the object went first.
    if (QBDatabaseObject* object = object_.get())
        object->removeReferringParameter(this);
}

void QBReferenceParameter::setObject(QBDatabaseObject* object)
{
    QBDatabaseObject* old = object_.get();
    if (old == object)
        return;
    // The inverse is setObject itself, so undoing registers an inverse in turn.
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
    // There is no test for the same object here: adopting the one already held removes the
    // parameter and adds it again, so it is not listed twice.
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

void QBReferenceParameter::readColumns(QBDatabaseResultSet& row)
{
    QBParameter::readColumns(row);
    if (row.isNullForColumn(QStringLiteral("object")))
        return;
    const QString objectID = row.stringForColumn(QStringLiteral("object"));
    // The callback may run after this parameter is gone; the weak pointer then yields null and
    // nothing is touched. An object that is not found leaves the link as it was.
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
    // Captured now because the flag may have changed by the time the callback runs.
    const bool importing = isBeingImported();
    QBWeakPointer<QBReferenceParameter> self(this);
    // The ID is looked up in this parameter's own manager, since the source may point to an object
    // of another one.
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
