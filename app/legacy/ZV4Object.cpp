/*
 * Keeps an object's identifier and its entry in the manager's map in step, from registration
 * through a change of manager to destruction. Decoding takes the manager from the coder's context
 * and then registers the archived identifier. When that context asks for references, archiving
 * replaces the object with a small reference holding just the identifier, which is looked up in
 * the same map on reading.
 */
#include "legacy/ZV4Object.h"

#include "legacy/ZV4ObjectsManager.h"

#include "foundation/QBStringExtensions.h"
#include "platform/QBClass.h"
#include "platform/QBKeyedUnarchiver.h"

QB_DEFINE_RUNTIME_CLASS(ZV4Object, QBRuntimeObject, [](QBClassBuilder<ZV4Object>&) {})
QB_DEFINE_RUNTIME_CLASS(ZV4ObjectReference, QBRuntimeObject,
                        [](QBClassBuilder<ZV4ObjectReference>& c) { c.creatable(); })

ZV4Object::~ZV4Object()
{
    // The entry goes only if it still points here, so another object's registration survives. A
    // root is its own manager, and its map is already gone when this base destructor runs, hence
    // the comparison with this.
    if (manager_ && manager_ != this && !manager_->destroying_ && manager_->map_.value(uniqueID_) == this)
        manager_->map_.remove(uniqueID_);
}

void ZV4Object::setManager(ZV4ObjectsManager* manager)
{
    if (manager == manager_)
        return;
    if (manager_ && manager_->map_.value(uniqueID_) == this)
        manager_->map_.remove(uniqueID_);
    manager_ = manager;
    if (manager_ && !uniqueID_.isEmpty()) {
        // The new manager may already hold this identifier for another object; setUniqueID then
        // picks a fresh one, so a move can change the identifier.
        const QString current = std::exchange(uniqueID_, QString());
        setUniqueID(current);
    }
}

void ZV4Object::setUniqueID(const QString& uniqueID)
{
    const QString wanted = uniqueID.isEmpty() ? QB::uniqueID() : uniqueID;
    if (wanted == uniqueID_ && (!manager_ || manager_->map_.value(uniqueID_) == this))
        return;
    if (manager_ && !uniqueID_.isEmpty() && manager_->map_.value(uniqueID_) == this)
        manager_->map_.remove(uniqueID_);
    uniqueID_ = wanted;
    if (!manager_)
        return;
    // The object that registered first keeps the identifier.
    while (manager_->map_.contains(uniqueID_))
        uniqueID_ = QB::uniqueID();
    manager_->map_.insert(uniqueID_, this);
}

ZV4CoderContext* ZV4Object::context(QBKeyedArchiver& coder)
{
    return dynamic_cast<ZV4CoderContext*>(coder.context());
}

ZV4CoderContext* ZV4Object::context(QBKeyedUnarchiver& coder)
{
    return dynamic_cast<ZV4CoderContext*>(coder.context());
}

void ZV4Object::encodeWithCoder(QBKeyedArchiver& coder) const
{
    coder.encodeObject(uniqueID_, QStringLiteral("uniqueID"));
}

void ZV4Object::initWithCoder(QBKeyedUnarchiver& coder)
{
    // Set directly, as the identifier is not decoded yet; setUniqueID below makes the one
    // registration.
    if (ZV4CoderContext* c = context(coder); c && !manager_)
        manager_ = c->manager;
    setUniqueID(coder.decodeString(QStringLiteral("uniqueID")));
}

std::unique_ptr<QBRuntimeObject> ZV4Object::replacementObjectForKeyedArchiver(QBKeyedArchiver& coder) const
{
    const ZV4CoderContext* c = context(coder);
    if (!c || !c->encodeByReference)
        return nullptr;
    return ZV4ObjectReference::referenceToObject(*this);
}

std::unique_ptr<ZV4ObjectReference> ZV4ObjectReference::referenceToObject(const ZV4Object& object)
{
    auto reference = std::make_unique<ZV4ObjectReference>();
    reference->uniqueID_ = object.uniqueID();
    return reference;
}

void ZV4ObjectReference::encodeWithCoder(QBKeyedArchiver& coder) const
{
    coder.encodeObject(uniqueID_, QStringLiteral("uniqueID"));
}

void ZV4ObjectReference::initWithCoder(QBKeyedUnarchiver& coder)
{
    uniqueID_ = coder.decodeString(QStringLiteral("uniqueID"));
}

QBRuntimeObject* ZV4ObjectReference::awakeAfterUsingCoder(QBKeyedUnarchiver& coder)
{
    const ZV4CoderContext* c = ZV4Object::context(coder);
    // Finds only objects registered by this moment; null when the context, its manager or the
    // entry is absent.
    return c && c->manager ? c->manager->objectForUniqueID(uniqueID_) : nullptr;
}
