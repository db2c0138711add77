/*
 * Looks up localised texts in string tables that are loaded on demand and cached by full path in
 * one process-wide structure. Application and framework lookups share that cache and differ in the
 * folder they pass to lookup(). One mutex guards both the cache and the application folder, so
 * threads can share them.
 */
#include "platform/QBLocalizedString.h"

#include "platform/QBLogging.h"
#include "platform/QBStringTable.h"

#include <QHash>
#include <QMutex>

namespace {

const QString frameworkFolder = QStringLiteral(":/framework/strings");

struct Tables {
    QMutex mutex;
    QString applicationFolder;
    QHash<QString, QBStringTable> byPath;
};

Tables& tables()
{
    static Tables instance;
    return instance;
}

// Null when the table or the key is missing.
QString lookup(const QString& folder, const QString& table, const QString& key)
{
    if (folder.isEmpty())
        return {};
    const QString path = folder + u'/' + table + QStringLiteral(".strings");
    Tables& t = tables();
    QMutexLocker lock(&t.mutex);
    auto it = t.byPath.find(path);
    // A table that fails to load is cached as well, so its file is not tried again for every key.
    if (it == t.byPath.end()) {
        QBStringTable loaded;
        QBError error;
        if (!loaded.load(path, &error) && error.code() != 3)
            qCWarning(lcQBPlatform) << "string table" << path << error.message();
        it = t.byPath.insert(path, loaded);
    }
    return it->value(key);
}

} // namespace

void QBSetApplicationStringsFolder(const QString& folder)
{
    Tables& t = tables();
    QMutexLocker lock(&t.mutex);
    if (!t.applicationFolder.isEmpty()) {
        // The added slash keeps sibling folders out: with ":/app/strings" as the old folder,
        // ":/app/strings2/Localizable.strings" stays cached.
        const QString old = t.applicationFolder + u'/';
        for (auto it = t.byPath.begin(); it != t.byPath.end();)
            it = it.key().startsWith(old) ? t.byPath.erase(it) : std::next(it);
    }
    t.applicationFolder = folder;
}

QString QBApplicationStringsFolder()
{
    Tables& t = tables();
    QMutexLocker lock(&t.mutex);
    return t.applicationFolder;
}

QString QBFrameworkLocalizedString(const QString& key, const QString& table)
{
    const QString value = lookup(frameworkFolder, table, key);
    // Only a null value falls back to the key; a non-null empty text is returned as it is.
    return value.isNull() ? key : value;
}

QString QBLocalizedString(const QString& key, const QString& table)
{
    if (key.startsWith(QBFrameworkStringPrefix))
        return QBFrameworkLocalizedString(key.mid(QBFrameworkStringPrefix.size()), table);
    // The folder getter has released the mutex before lookup() takes it; QMutex is not recursive
    // by default, so nesting the two would deadlock.
    const QString value = lookup(QBApplicationStringsFolder(), table, key);
    return value.isNull() ? key : value;
}

QString QBLocalizedSynchronizationString(const QString& key)
{
    const QString value = lookup(QBApplicationStringsFolder(), QBSynchronizationStringTable, key);
    if (!value.isNull() && value != key)
        return value;
    return QBFrameworkLocalizedString(key, QBSynchronizationStringTable);
}
