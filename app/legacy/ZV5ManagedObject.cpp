/*
 * Resolves attribute and relationship names to slots through the entity, and keeps both ends of a
 * link in step when one is changed by name. Reading a name the entity lacks gives a null value, a
 * null pointer or an empty list, whereas writing one asserts. setObject and addObject update the
 * inverse through linkInverse; the slot setters in the header do not.
 */
#include "legacy/ZV5ManagedObject.h"

// The slot vectors get their full size here and do not grow later, so the index of each attribute
// and relationship must lie below its entity's count.
ZV5ManagedObject::ZV5ManagedObject(const ZV5Entity* entity, qint64 primaryKey)
    : entity_(entity), primaryKey_(primaryKey), values_(size_t(entity->attributes.size())),
      links_(size_t(entity->relationships.size()))
{
}

const ZV5Attribute& ZV5ManagedObject::attribute(const QString& key) const
{
    const ZV5Attribute* a = entity_->attribute(key);
    Q_ASSERT_X(a, "ZV5ManagedObject", qPrintable(entity_->name + QLatin1Char('.') + key));
    return *a;
}

const ZV5Relationship& ZV5ManagedObject::relationship(const QString& key) const
{
    const ZV5Relationship* r = entity_->relationship(key);
    Q_ASSERT_X(r, "ZV5ManagedObject", qPrintable(entity_->name + QLatin1Char('.') + key));
    return *r;
}

QVariant ZV5ManagedObject::value(const QString& key) const
{
    const ZV5Attribute* a = entity_->attribute(key);
    // Reading a key of a sibling entity (a field of another kind) reads as absent.
    return a ? values_[size_t(a->index)] : QVariant();
}

void ZV5ManagedObject::setValue(const QString& key, const QVariant& value)
{
    values_[size_t(attribute(key).index)] = value;
}

// Null, a value of another type and NaN all come back as nullopt, so callers have one absent case
// to handle.
std::optional<QBDecimal> ZV5ManagedObject::decimal(const QString& key) const
{
    const QVariant v = value(key);
    if (v.isNull() || !v.canConvert<QBDecimal>())
        return std::nullopt;
    const QBDecimal d = v.value<QBDecimal>();
    if (d.isNaN())
        return std::nullopt;
    return d;
}

void ZV5ManagedObject::setDecimal(const QString& key, const std::optional<QBDecimal>& value)
{
    setValue(key, value ? QVariant::fromValue(*value) : QVariant());
}

ZV5ManagedObject* ZV5ManagedObject::object(const QString& key) const
{
    const ZV5Relationship* r = entity_->relationship(key);
    return r && !r->isToMany() ? links_[size_t(r->index)].one : nullptr;
}

const QList<ZV5ManagedObject*>& ZV5ManagedObject::objects(const QString& key) const
{
    // The result is a reference, so the empty list has to outlive the call.
    static const QList<ZV5ManagedObject*> none;
    const ZV5Relationship* r = entity_->relationship(key);
    return r && r->isToMany() ? links_[size_t(r->index)].many : none;
}

bool ZV5ManagedObject::isMember(const ZV5Relationship& r, const ZV5ManagedObject* object) const
{
    // Paired with a to-one, membership shows on the member's side: no search of
    // the list, which can hold every transaction of an account.
    if (r.inverse && !r.inverse->isToMany())
        return object->links_[size_t(r.inverse->index)].one == this;
    return links_[size_t(r.index)].many.contains(object);
}

void ZV5ManagedObject::linkInverse(const ZV5Relationship& r, ZV5ManagedObject* target, bool add)
{
    if (!r.inverse || !target)
        return;
    Link& other = target->links_[size_t(r.inverse->index)];
    if (r.inverse->isToMany()) {
        // Through a to-one that did not point at the target, this object is not among its members yet.
        if (add && (!r.isToMany() || !other.many.contains(this)))
            other.many.append(this);
        // Removal takes out every occurrence of this object, while the other members keep their
        // order.
        if (!add)
            other.many.removeAll(this);
    } else {
        other.one = add ? this : nullptr;
    }
}

void ZV5ManagedObject::setObject(const QString& key, ZV5ManagedObject* object)
{
    const ZV5Relationship& r = relationship(key);
    Q_ASSERT(!r.isToMany());
    Link& link = links_[size_t(r.index)];
    // Setting the same target again must stop here: going on would remove this object from the
    // inverse list and append it at the end, changing its position.
    if (link.one == object)
        return;
    // The old target is released while link.one still names it. A null object then just clears the
    // link, since linkInverse ignores a null target.
    linkInverse(r, link.one, false);
    link.one = object;
    linkInverse(r, object, true);
}

void ZV5ManagedObject::addObject(const QString& key, ZV5ManagedObject* object)
{
    const ZV5Relationship& r = relationship(key);
    Q_ASSERT(r.isToMany());
    Link& link = links_[size_t(r.index)];
    // The null test comes first because isMember dereferences the object. An existing member keeps
    // its position.
    if (!object || isMember(r, object))
        return;
    // Only the former owner's list is changed here; linkInverse below overwrites the member's own
    // pointer with the new owner.
    if (r.inverse && !r.inverse->isToMany()) {
        // The object leaves its former owner.
        if (ZV5ManagedObject* former = object->links_[size_t(r.inverse->index)].one)
            former->links_[size_t(r.index)].many.removeAll(object);
    }
    link.many.append(object);
    linkInverse(r, object, true);
}
