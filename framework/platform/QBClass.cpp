#include "platform/QBClass.h"

#include "platform/QBLogging.h"

#include <QMutex>
#include <QMutexLocker>

QBClass::QBClass(QString name, const QBClass* superclass) : name_(std::move(name)), superclass_(superclass)
{
    if (superclass_) {
        byName_ = superclass_->byName_;
        ordered_ = superclass_->ordered_;
        affecting_ = superclass_->affecting_;
    }
}

QBClass::~QBClass() = default;

bool QBClass::isSubclassOf(const QBClass& other) const
{
    for (const QBClass* cls = this; cls; cls = cls->superclass_)
        if (cls == &other)
            return true;
    return false;
}

void QBClass::addProperty(std::unique_ptr<QBProperty> property)
{
    const auto existing = byName_.find(property->name);
    if (existing != byName_.end()) {
        // A redeclaration overrides the inherited property in its first place.
        const qsizetype at = ordered_.indexOf(*existing);
        ordered_[at] = property.get();
        *existing = property.get();
    } else {
        byName_.insert(property->name, property.get());
        ordered_.append(property.get());
    }
    own_.push_back(std::move(property));
}

void QBClass::addDependency(const QString& key, const QStringList& keyPaths)
{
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
    for (const QBClass* c = a; c; c = c->superclass_)
        chainA.append(c);
    for (const QBClass* c = b; c; c = c->superclass_)
        chainB.append(c);
    // Compare from the root: the last shared entry is the nearest common class.
    const QBClass* common = nullptr;
    for (qsizetype i = chainA.size() - 1, j = chainB.size() - 1; i >= 0 && j >= 0; --i, --j) {
        if (chainA[i] != chainB[j])
            break;
        common = chainA[i];
    }
    return common;
}
