#pragma once

#include <QList>
#include <QVariant>

class ZV5ManagedObject;

// The settings a v5 store keeps for a family of configurations (the import or
// the export plug-ins, and the paths of their XML and JSON kinds): one table,
// written by the v5 export and read by the v5 import, so that both sides name
// the same keys the same way. Defined for ZVImportPlugin, ZVExportPlugin,
// ZVXMLImportPlugin, ZVJSONImportPlugin, ZVXMLExportPlugin and ZVJSONExportPlugin.
template <class Plugin>
class ZV5PluginSettings {
public:
    struct Setting {
        const char* key;
        QVariant (*value)(const Plugin& plugin);
        // Takes the stored value, null when the store lacks it (a flag or number
        // then keeps the configuration's own default).
        void (*setValue)(Plugin& plugin, const QVariant& value);
    };

    // In the order the import applies them (a separator's setter looks at the other one).
    static const QList<Setting>& settings();

    static void write(ZV5ManagedObject& v5, const Plugin& plugin);
    static void read(Plugin& plugin, const ZV5ManagedObject& v5);
};
