/*
 * Decides whether a key is known for an object's class and, if not, words the fault that report()
 * then logs or ends the process with. The class's own property table is asked first, without a
 * lock. Two process-wide registries, filled by allowUndeclaredKeys and declareAnnouncedKeys and
 * guarded by one mutex, can excuse a key the table lacks.
 */
#include "platform/QBKeyDeclarations.h"

#include "platform/QBClass.h"
#include "platform/QBLogging.h"
#include "platform/QBRuntimeObject.h"

#include <QHash>
#include <QList>

#include <mutex>

namespace {

// Read on any thread where a key is not in a table (a worker's load sets values too).
std::mutex& declarationsLock()
{
    // Not recursive: a function holding it must not call another one here that locks it.
    // faultOfKey therefore calls the helpers in turn and holds no lock itself.
    static std::mutex lock;
    return lock;
}

QList<const QBClass*>& classesAnsweringUndeclaredKeys()
{
    static QList<const QBClass*> classes;
    return classes;
}

QHash<QString, QStringList>& announcedKeys()
{
    static QHash<QString, QStringList> keys;
    return keys;
}

bool isDeclaredAsAnnounced(const QBClass& cls, const QString& key)
{
    const std::lock_guard<std::mutex> lock(declarationsLock());
    for (const QBClass* each = &cls; each; each = each->superclass())
        if (announcedKeys().value(each->name()).contains(key))
            return true;
    return false;
}

// A key some property depends on (the first step of one of its key paths).
bool feedsADependentProperty(const QBClass& cls, const QString& key)
{
    // The dot keeps whole steps apart: for the key "item", "item.name" matches and "items.name"
    // does not.
    const QString step = key + QLatin1Char('.');
    for (const QBProperty* property : cls.properties())
        for (const QString& path : cls.keyPathsForValuesAffecting(property->name))
            if (path == key || path.startsWith(step))
                return true;
    return false;
}

bool answersUndeclaredKeys(const QBClass& cls)
{
    const std::lock_guard<std::mutex> lock(declarationsLock());
    for (const QBClass* allowed : classesAnsweringUndeclaredKeys())
        if (cls.isSubclassOf(*allowed))
            return true;
    return false;
}

} // namespace

QString QBKeyDeclarations::faultOfKey(const QBRuntimeObject& object, QStringView key)
{
    const QBClass& cls = object.objectClass();
    // A declared property is found here, before a QString is built or the lock taken.
    if (cls.property(key, qbKeyHash(key)) || key == u"self" || &cls == &QBRuntimeObject::staticClass())
        return {};
    const QString name = key.toString();
    // The last test goes through the properties and their key paths, so it runs only when the
    // others have failed.
    if (!cls.keyPathsForValuesAffecting(name).isEmpty() || answersUndeclaredKeys(cls)
        || isDeclaredAsAnnounced(cls, name) || feedsADependentProperty(cls, name))
        return {};
    return QStringLiteral("%1 declares no key \"%2\"").arg(cls.name(), name);
}

void QBKeyDeclarations::allowUndeclaredKeys(const QBClass& cls)
{
    const std::lock_guard<std::mutex> lock(declarationsLock());
    if (!classesAnsweringUndeclaredKeys().contains(&cls))
        classesAnsweringUndeclaredKeys().append(&cls);
}

void QBKeyDeclarations::declareAnnouncedKeys(const QString& className, const QStringList& keys)
{
    const std::lock_guard<std::mutex> lock(declarationsLock());
    // The first call for a class name creates its list; later calls add to it.
    QStringList& declared = announcedKeys()[className];
    for (const QString& key : keys)
        if (!declared.contains(key))
            declared.append(key);
}

void QBKeyDeclarations::report(const QString& fault)
{
    if (fault.isEmpty())
        return;
#ifdef QT_NO_DEBUG
    qCWarning(lcQBPlatform).noquote() << fault;
#else
    // The "%s" keeps a percent sign in the fault from being read as a format.
    qFatal("%s", qPrintable(fault));
#endif
}
