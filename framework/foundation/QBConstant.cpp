/*
 * Keeps one table of constants per class name, and a second map of class operations that lets
 * archived values and stored IDs find their class by name. Both maps sit behind one mutex, which
 * is held only while a map is used and never while a class's own functions run. A class's table
 * must be filled before it is searched, which decodeArchived does through initialize.
 */
#include "foundation/QBConstant.h"

#include "platform/QBLocalizedString.h"

#include <QMutex>
#include <QMutexLocker>

#include <map>

void QBConstantsManager::addConstant(const QBConstant* constant)
{
    if (!constant)
        return;
    constants_.append(constant);
    // The keys are taken now, so a later setName or setValue on the constant does not move it in
    // these lookups.
    names_.insert(constant->name(), constant);
    values_.insert(constant->value(), constant);
}

namespace {

// The process-wide registry. Tables are written while their class initialises
// (once, under the static-initialisation guard of QBConstantClass) and only read
// afterwards; the lock protects the maps themselves against two classes
// initialising on two threads at once. std::map keeps references stable.
struct Registry {
    QMutex mutex;
    std::map<QString, QBConstantsManager> managers;
    std::map<QString, QBConstant::ClassInfo> classes;
};

Registry& registry()
{
    // Built on first use, so classes can register from static initialisers in other source files,
    // whatever order those run in.
    static Registry instance;
    return instance;
}

} // namespace

QBConstant::QBConstant(QString name, qint64 value) : name_(std::move(name)), value_(value) {}

QBConstant::~QBConstant() = default;

QString QBConstant::ID() const
{
    return className() + QLatin1Char('.') + name_;
}

QString QBConstant::description() const
{
    return isFrameworkConstant() ? QBFrameworkLocalizedString(name_) : QBLocalizedString(name_);
}

int QBConstant::compare(const QBConstant& other) const
{
    // Compared rather than subtracted, since the difference of two 64-bit values can overflow.
    return value_ < other.value_ ? -1 : (value_ > other.value_ ? 1 : 0);
}

QVariantMap QBConstant::archiveValues() const
{
    return {{QStringLiteral("name"), name_}, {QStringLiteral("value"), value_}};
}

QBConstantsManager& QBConstant::sharedManager(const QString& className)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Creates an empty table for a new name. The reference outlives the lock because map nodes
    // stay put and nothing erases them.
    return r.managers[className];
}

void QBConstant::addConstant(const QString& className, const QBConstant* constant)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.managers[className].addConstant(constant);
}

const QBConstant* QBConstant::constantWithDescription(const QString& className, const QString& description)
{
    // Searches the table as it stands, without filling it; of two constants with the same text,
    // the one registered first wins.
    for (const QBConstant* constant : sharedManager(className).constants()) {
        if (constant->description() == description)
            return constant;
    }
    return nullptr;
}

bool QBConstant::registerClass(const QString& className, ClassInfo info)
{
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    r.classes[className] = std::move(info);
    return true;
}

std::shared_ptr<const QBConstant> QBConstant::decodeArchived(const QString& archivedClassName, const QVariantMap& values)
{
    const QString className = archivedClassName == QLatin1String("TSKConstant") ? staticClassName() : archivedClassName;
    const QString name = values.value(QStringLiteral("name")).toString();
    const qint64 value = values.value(QStringLiteral("value")).toLongLong();

    if (className == staticClassName()) {
        // The base class keeps no constants of its own in the framework.
        if (const QBConstant* registered = sharedManager(className).names().value(name))
            return std::shared_ptr<const QBConstant>(registered, [](const QBConstant*) {});
        return std::make_shared<QBConstant>(name, value);
    }

    ClassInfo info;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        auto it = r.classes.find(className);
        if (it == r.classes.end())
            return nullptr;
        // Copied out so the lock ends with this block: initialize adds constants, which takes the
        // same non-recursive mutex and would deadlock.
        info = it->second;
    }
    info.initialize();
    // The name decides; the archived value is used only when no constant has that name.
    if (const QBConstant* registered = sharedManager(className).names().value(name))
        return std::shared_ptr<const QBConstant>(registered, [](const QBConstant*) {});
    return info.make(name, value);
}

const QBConstant* QBConstant::constantWithID(const QString& storedForm)
{
    const qsizetype dot = storedForm.indexOf(QLatin1Char('.'));
    // Refuses a text without a full stop (-1) or with an empty class name (0). "QBBoolean.Yes"
    // splits into "QBBoolean" and "Yes"; later full stops stay in the name.
    if (dot <= 0)
        return nullptr;
    const QString className = storedForm.left(dot);
    ClassInfo info;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        auto it = r.classes.find(className);
        if (it == r.classes.end())
            return nullptr;
        info = it->second;
    }
    return info.constantWithName(storedForm.mid(dot + 1));
}
