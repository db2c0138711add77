#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class QBClass;

// The process-wide registry of plug-in classes by plug-in type (a base class).
// Only direct subclasses of a type are registered. The application declares
// its plug-ins in the JSON resource ":/QBPlugins.json", an object whose keys
// are type class names and whose values are arrays of plug-in class names;
// classes are looked up in the closed class registry (QBClass::classNamed),
// and names that are no registered class are skipped. Code may also register
// classes directly with registerPluginClass.
class QBPluginsManager {
public:
    static inline const QString DeclarationResource = QStringLiteral(":/QBPlugins.json");

    // The shared instance, made (and loaded) once, safely across threads.
    static QBPluginsManager& sharedManager();

    QBPluginsManager() = default;
    QBPluginsManager(const QBPluginsManager&) = delete;
    QBPluginsManager& operator=(const QBPluginsManager&) = delete;

    // Registers the declaration resource's classes.
    void loadInternalPlugins();
    // Registers the classes of a declaration given as JSON bytes.
    void loadPluginsFromJSON(const QByteArray& json);
    // Appends the class to its type's list when its direct superclass is the type.
    void registerPluginClass(const QBClass& plugin, const QBClass& type);
    // The classes registered for the type, in order; none when there are none.
    std::optional<QList<const QBClass*>> pluginsOfType(const QBClass& type) const;
    // For a class name: the names of that type's plug-ins (a null value when
    // none); for "plugins": the whole map of names; otherwise a null value.
    QVariant valueForKey(const QString& key) const;

    const QHash<QString, QList<const QBClass*>>& plugins() const { return plugins_; }
    void setPlugins(QHash<QString, QList<const QBClass*>> plugins) { plugins_ = std::move(plugins); }

private:
    QHash<QString, QList<const QBClass*>> plugins_;
};
