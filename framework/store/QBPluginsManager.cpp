/*
 * Fills a table from type name to an ordered list of plug-in classes and answers queries from it.
 * Loading runs from the resource through the JSON parser to registerPluginClass, which has the
 * last word on what enters the table. The table holds plain pointers, so a registered class must
 * outlive its entry. Nothing here locks: only the first load is guarded against races, not later
 * changes.
 */
#include "store/QBPluginsManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/QBClass.h"
#include "platform/QBLogging.h"

QBPluginsManager& QBPluginsManager::sharedManager()
{
    // A function-local static is created once even when first calls race.
    static QBPluginsManager& shared = []() -> QBPluginsManager& {
        static QBPluginsManager manager;
        // Runs inside the initializer of the outer static, so other threads wait until loading is
        // done; loading must not call sharedManager() itself.
        manager.loadInternalPlugins();
        return manager;
    }();
    return shared;
}

void QBPluginsManager::loadInternalPlugins()
{
    QFile file(DeclarationResource);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcQBStore) << "Could not read the plug-in declaration" << DeclarationResource;
        return;
    }
    loadPluginsFromJSON(file.readAll());
}

void QBPluginsManager::loadPluginsFromJSON(const QByteArray& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcQBStore) << "The plug-in declaration is not a JSON object:" << parseError.errorString();
        return;
    }
    const QJsonObject declaration = document.object();
    for (auto entry = declaration.begin(); entry != declaration.end(); ++entry) {
        const QBClass* type = QBClass::classNamed(entry.key());
        if (!type)
            continue;
        // A value that is not an array reads as an empty one and registers nothing.
        for (const QJsonValue& name : entry.value().toArray()) {
            if (const QBClass* plugin = QBClass::classNamed(name.toString()))
                registerPluginClass(*plugin, *type);
        }
    }
}

void QBPluginsManager::registerPluginClass(const QBClass& plugin, const QBClass& type)
{
    // With C derived from B and B from A, C is accepted for B but silently dropped for A.
    if (plugin.superclass() != &type)
        return;
    // Repeats are kept: loading one declaration twice lists its classes twice.
    plugins_[type.name()].append(&plugin);
}

std::optional<QList<const QBClass*>> QBPluginsManager::pluginsOfType(const QBClass& type) const
{
    const auto found = plugins_.constFind(type.name());
    // setPlugins can store an empty list, which counts as none here.
    if (found == plugins_.cend() || found->isEmpty())
        return std::nullopt;
    return *found;
}

QVariant QBPluginsManager::valueForKey(const QString& key) const
{
    auto names = [](const QList<const QBClass*>& classes) {
        QStringList list;
        for (const QBClass* cls : classes)
            list.append(cls->name());
        return list;
    };
    // Class names are tried first, so a class named "plugins" would hide the whole map.
    if (const QBClass* type = QBClass::classNamed(key)) {
        const auto plugins = pluginsOfType(*type);
        return plugins ? QVariant(names(*plugins)) : QVariant();
    }
    if (key == QLatin1String("plugins")) {
        QVariantMap map;
        for (auto it = plugins_.cbegin(); it != plugins_.cend(); ++it)
            map.insert(it.key(), names(it.value()));
        return map;
    }
    return {};
}
