/*
 * Speeds up reading one path from many objects by looking up the first key's property in the
 * constructor and calling its getter directly in read(). Receivers that do not fit the shortcut
 * take the general qbValueForKeyPath route.
 */
#include "platform/QBKeyPathReader.h"

#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

QBKeyPathReader::QBKeyPathReader(const QBKeyPath& path, const QBClass* cls) : path_(path), class_(cls)
{
    if (class_ && !path_.isEmpty())
        first_ = class_->property(path_.keys().first(), path_.hashes().first());
}

QVariant QBKeyPathReader::read(const QBRuntimeObject* receiver) const
{
    // The class must match exactly, and a subclass does not qualify, because first_ was looked up
    // in class_ alone.
    if (!receiver || !first_ || &receiver->objectClass() != class_ || !receiver->valuesComeFromProperties())
        return qbValueForKeyPath(receiver, path_);
    QVariant first = first_->get(*receiver);
    if (path_.keys().size() == 1)
        return first;
    // The value alone does not show that it came from a set, so the flag is passed along for the
    // remaining keys.
    const bool fromSet = first.metaType().id() == QMetaType::QVariantList && first_->kind == QBProperty::Kind::Set;
    return qbValueForKeyPathFrom(first, path_, 1, fromSet);
}

const QBProperty* QBKeyPathReader::directProperty(const QBRuntimeObject* receiver) const
{
    if (!receiver || !first_ || path_.keys().size() != 1 || &receiver->objectClass() != class_
        || !receiver->valuesComeFromProperties())
        return nullptr;
    return first_;
}

QVariant QBKeyPathReader::read(const QVariant& receiver) const
{
    if (const QBRuntimeObject* object = qbUnwrap(receiver))
        return read(object);
    return qbValueForKeyPath(receiver, path_);
}

const QBClass* QBKeyPathReader::classOfFirstObject(const QVariantList& elements)
{
    if (elements.isEmpty())
        return nullptr;
    const QBRuntimeObject* object = qbUnwrap(elements.first());
    return object ? &object->objectClass() : nullptr;
}
