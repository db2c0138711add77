#pragma once

class QBDatabaseObject;
class ZV5DocumentExporter;
class ZV5ManagedObject;
class ZVExportPlugin;
class ZVImportPlugin;

// The v5 export of the stored import configurations (plug-in lists with their
// plug-ins, data providers) and export configurations (plug-in lists). No
// secret travels: passwords and tokens stay in the keychain; a provider of
// the relayed aggregation kind has no v5 entity and is left out.
class ZV5ConfigurationExporter {
public:
    explicit ZV5ConfigurationExporter(ZV5DocumentExporter& exporter) : exporter_(exporter) {}

    ZV5ManagedObject* exportImportPluginsList(QBDatabaseObject* list);
    ZV5ManagedObject* exportExportPluginsList(QBDatabaseObject* list);
    ZV5ManagedObject* exportImportPlugin(QBDatabaseObject* plugin);
    ZV5ManagedObject* exportImportDataProvider(QBDatabaseObject* provider);
    ZV5ManagedObject* exportExportPlugin(QBDatabaseObject* plugin);

private:
    ZV5ManagedObject* insertImportPlugin(ZVImportPlugin& plugin);
    ZV5ManagedObject* insertDataProvider(QBDatabaseObject& provider);
    ZV5ManagedObject* insertExportPlugin(ZVExportPlugin& plugin);

    ZV5DocumentExporter& exporter_;
};
