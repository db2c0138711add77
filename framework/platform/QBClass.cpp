/*
 * Builds class descriptors and answers questions about them. Each descriptor starts from a copy of
 * its superclass's property order, lookup table and dependent keys, so finding a property needs no
 * walk up the chain. A superclass therefore has to be filled before its subclasses are
 * constructed, as later additions to it don't reach them. A separate registry, guarded by a mutex,
 * maps names to descriptors.
 */
#include "platform/QBClass.h"

#include "platform/QBLogging.h"

#include <QMutex>
#include <QMutexLocker>

QBClass::QBClass(QString name, const QBClass* superclass) : name_(std::move(name)), superclass_(superclass)
{
    // Only pointers to the inherited properties are copied; the superclass keeps owning them and
    // must outlive this descriptor.
    if (superclass_) {
        ordered_ = superclass_->ordered_;
        affecting_ = superclass_->affecting_;
        table_ = superclass_->table_;
        mask_ = superclass_->mask_;
    }
}

QBClass::~QBClass() = default;

const QBProperty* QBClass::propertySetBy(const QByteArray& setterIdentity) const
{
    // A redeclared property has replaced the inherited one here, so setters named only by the
    // replaced declaration are not found.
    for (const QBProperty* candidate : ordered_) {
        if (candidate->setterIdentities.contains(setterIdentity))
            return candidate;
    }
    return nullptr;
}

bool QBClass::isSubclassOf(const QBClass& other) const
{
    for (const QBClass* cls = this; cls; cls = cls->superclass_)
        if (cls == &other)
            return true;
    return false;
}

void QBClass::addProperty(std::unique_ptr<QBProperty> property)
{
    if (const QBProperty* existing = this->property(property->name)) {
        // A redeclaration overrides the inherited property in its first place.
        ordered_[ordered_.indexOf(existing)] = property.get();
    } else {
        ordered_.append(property.get());
    }
    own_.push_back(std::move(property));
    rebuildTable();
}

void QBClass::rebuildTable()
{
    // At least half the slots stay empty, which is what ends the probe in property() for an absent
    // name. Four properties fit in 8 slots; five need 16.
    size_t size = 8;
    while (size < size_t(ordered_.size()) * 2)
        size *= 2;
    table_.assign(size, Slot{});
    mask_ = size - 1;
    for (const QBProperty* property : std::as_const(ordered_)) {
        const size_t hash = qbKeyHash(property->name);
        size_t i = hash & mask_;
        while (table_[i].property)
            i = (i + 1) & mask_;
        table_[i] = Slot{hash, property};
    }
}

void QBClass::addDependency(const QString& key, const QStringList& keyPaths)
{
    // The list may already hold inherited paths; new ones extend it.
    QStringList& list = affecting_[key];
    for (const QString& path : keyPaths)
        if (path != key && !list.contains(path))
            list.append(path);
}

namespace {
struct Registry {
    QMutex mutex;
    QHash<QString, const QBClass*> classes;
};
Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

void QBClass::registerClass(const QBClass& cls)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    const auto found = r.classes.constFind(cls.name());
    // Registering the same descriptor again is harmless. Its address is stored, so it must stay
    // alive.
    if (found != r.classes.cend() && *found != &cls) {
        qCWarning(lcQBPlatform) << "A second class is registered under the name" << cls.name() << "- kept the first";
        return;
    }
    r.classes.insert(cls.name(), &cls);
}

const QBClass* QBClass::classNamed(const QString& name)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.classes.value(name, nullptr);
}

const QBClass* QBClass::commonClass(const QBClass* a, const QBClass* b)
{
    if (a == b)
        return a;
    QList<const QBClass*> chainA, chainB;
    for (const QBClass* c = a; c; c = c->superclass())
        chainA.append(c);
    for (const QBClass* c = b; c; c = c->superclass())
        chainB.append(c);
    // Compare from the root: the last shared entry is the nearest common class.
    const QBClass* common = nullptr;
    // The chains may differ in length, so they are aligned at their ends. With X, Y, Root and Z,
    // Root, the roots match, Y and Z differ, and Root is returned. A null class gives an empty
    // chain and nullptr.
    for (qsizetype i = chainA.size() - 1, j = chainB.size() - 1; i >= 0 && j >= 0; --i, --j) {
        if (chainA[i] != chainB[j])
            break;
        common = chainA[i];
    }
    return common;
}
