/*
 * Turns the stored import and export configurations into v5 objects, inserted through the shared
 * ZV5DocumentExporter. A list exporter walks its plug-ins and hands each one to the exporter for a
 * single plug-in; that one has an insert helper choose the entity from the concrete class and
 * write the settings particular to it, then adds the identity and the settings common to all
 * plug-ins. Plug-ins are registered under their ID and data providers look theirs up, so the
 * import lists must be exported before the providers. A plug-in or provider of a class the helpers
 * do not know yields nullptr and is reported through skip().
 */
#include "legacy/ZV5ConfigurationExporter.h"

#include "legacy/ZV5DocumentExporter.h"
#include "legacy/ZV5PluginSettings.h"

#include "accounts/ZVAccountType.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/readers/ZVXMLImportPlugin.h"

#include "foundation/QBCharacterSeparator.h"
#include "platform/QBKeyedArchiver.h"

ZV5ManagedObject* ZV5ConfigurationExporter::exportImportPluginsList(QBDatabaseObject* object)
{
    auto* list = dynamic_cast<ZVImportPluginsList*>(object);
    // Null and an object of another class both end here; unlike the plug-in exporters, nothing is
    // passed to skip().
    if (!list)
        return nullptr;
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("ImportPluginsList"));
    // The false leaves lastModificationDate unset, so the list carries its ID alone.
    ZV5DocumentExporter::setIdentity(v5, list, false);
    v5->setValue(QStringLiteral("pluginsClassName"), list->pluginsClassName());
    // A plug-in without a v5 entity comes back as nullptr and is not added, so the written list
    // can be shorter than the current one.
    for (ZVImportPlugin* plugin : ZV5DocumentExporter::inIDOrder(list->plugins()))
        if (ZV5ManagedObject* written = exportImportPlugin(plugin))
            v5->addObject(QStringLiteral("plugins"), written);
    return v5;
}

ZV5ManagedObject* ZV5ConfigurationExporter::exportExportPluginsList(QBDatabaseObject* object)
{
    auto* list = dynamic_cast<ZVExportPluginsList*>(object);
    if (!list)
        return nullptr;
    ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("ExportPluginsList"));
    // As for import lists, the ID is written without a modification date.
    ZV5DocumentExporter::setIdentity(v5, list, false);
    v5->setValue(QStringLiteral("pluginsClassName"), list->pluginsClassName());
    for (ZVExportPlugin* plugin : ZV5DocumentExporter::inIDOrder(list->plugins()))
        if (ZV5ManagedObject* written = exportExportPlugin(plugin))
            v5->addObject(QStringLiteral("plugins"), written);
    return v5;
}

// Tests the concrete classes in turn and inserts the matching entity with the settings that class
// alone has. Identity and common settings are left to exportImportPlugin(), so a new plug-in kind
// needs just a branch here.
ZV5ManagedObject* ZV5ConfigurationExporter::insertImportPlugin(ZVImportPlugin& plugin)
{
    if (dynamic_cast<ZVQIFImportPlugin*>(&plugin))
        return exporter_.insert(QStringLiteral("QIFImportPlugin"));
    if (dynamic_cast<ZVOFXImportPlugin*>(&plugin))
        return exporter_.insert(QStringLiteral("OFXImportPlugin"));
    if (auto* csv = dynamic_cast<ZVCSVImportPlugin*>(&plugin)) {
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("CSVImportPlugin"));
        // The separator is stored as a class name, name and value rather than as a pointer; a null
        // separator leaves the attribute empty.
        v5->setValue(QStringLiteral("separator"), ZV5DocumentExporter::constant(csv->separator()));
        v5->setValue(QStringLiteral("firstLine"), csv->firstLine());
        v5->setValue(QStringLiteral("hasHeader"), csv->hasHeader());
        return v5;
    }
    if (auto* xml = dynamic_cast<ZVXMLImportPlugin*>(&plugin)) {
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("XMLImportPlugin"));
        ZV5PluginSettings<ZVXMLImportPlugin>::write(*v5, *xml);
        return v5;
    }
    if (auto* json = dynamic_cast<ZVJSONImportPlugin*>(&plugin)) {
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("JSONImportPlugin"));
        ZV5PluginSettings<ZVJSONImportPlugin>::write(*v5, *json);
        return v5;
    }
    // Nothing has been inserted on this path, so an unknown kind leaves no stray object in the
    // context.
    return nullptr;
}

ZV5ManagedObject* ZV5ConfigurationExporter::exportImportPlugin(QBDatabaseObject* object)
{
    auto* plugin = dynamic_cast<ZVImportPlugin*>(object);
    // The helper takes a reference, hence the test of the cast before the call.
    ZV5ManagedObject* v5 = plugin ? insertImportPlugin(*plugin) : nullptr;
    if (!v5) {
        // A null object is passed over silently; a real one of an unknown kind is reported under
        // its class name.
        if (object)
            exporter_.skip(object->objectClass().name());
        return nullptr;
    }
    ZV5DocumentExporter::setIdentity(v5, plugin);
    ZV5PluginSettings<ZVImportPlugin>::write(*v5, *plugin);
    // Makes the plug-in available to lookup(), which exportImportDataProvider() uses to link a
    // provider to it.
    exporter_.registerObject(v5, plugin->ID());
    return v5;
}

// Writes the fields particular to the provider's class. The name, plug-in and last import date
// shared by all providers follow in exportImportDataProvider().
ZV5ManagedObject* ZV5ConfigurationExporter::insertDataProvider(QBDatabaseObject& provider)
{
    if (auto* url = dynamic_cast<ZVURLImportDataProvider*>(&provider)) {
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("URLImportDataProvider"));
        // An empty address leaves the attribute unset instead of storing empty text.
        if (!url->dataURL().isEmpty())
            v5->setValue(QStringLiteral("dataURL"), url->dataURL());
        return v5;
    }
    if (auto* ofx = dynamic_cast<ZVOFXDirectConnectImportDataProvider*>(&provider)) {
        // Not the password: it stays in the keychain.
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("OFXDirectConnectImportDataProvider"));
        v5->setValue(QStringLiteral("serverURL"), ofx->serverURL());
        v5->setValue(QStringLiteral("login"), ofx->login());
        v5->setValue(QStringLiteral("organization"), ofx->organization());
        v5->setValue(QStringLiteral("institutionID"), ofx->institutionID());
        v5->setValue(QStringLiteral("accountType"), ZV5DocumentExporter::constant(ofx->accountType()));
        v5->setValue(QStringLiteral("bankID"), ofx->bankID());
        v5->setValue(QStringLiteral("brokerID"), ofx->brokerID());
        v5->setValue(QStringLiteral("accountID"), ofx->accountID());
        return v5;
    }
    if (auto* linxo = dynamic_cast<ZVLinxoImportDataProvider*>(&provider)) {
        // The chosen accounts' records as stored; the tokens stay in the keychain.
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("LinxoImportDataProvider"));
        v5->setValue(QStringLiteral("mail"), linxo->mail());
        // No list at all leaves the attribute unset, while an empty list is still archived, so the
        // two stay distinct.
        if (linxo->accountInfos()) {
            QVariantList records;
            for (const auto& info : *linxo->accountInfos())
                records.append(qbWrap(info.get()));
            v5->setValue(QStringLiteral("accountInfos"), QBKeyedArchiver::archivedData(records));
        }
        return v5;
    }
    return nullptr;
}

// Follows the same steps as the plug-in exporters, except that the provider is not registered
// under its ID.
ZV5ManagedObject* ZV5ConfigurationExporter::exportImportDataProvider(QBDatabaseObject* object)
{
    auto* provider = dynamic_cast<ZVImportDataProvider*>(object);
    ZV5ManagedObject* v5 = provider ? insertDataProvider(*provider) : nullptr;
    if (!v5) {
        if (object)
            exporter_.skip(object->objectClass().name());
        return nullptr;
    }
    ZV5DocumentExporter::setIdentity(v5, provider);
    v5->setValue(QStringLiteral("name"), provider->name());
    v5->setValue(QStringLiteral("pluginClassName"), provider->pluginClassName());
    // lookup() answers at once and does not wait: a plug-in that was skipped or not exported yet
    // gives nullptr, and the provider is then written without one.
    v5->setObject(QStringLiteral("plugin"), exporter_.lookup(provider->plugin()));
    v5->setValue(QStringLiteral("lastImportDate"), ZV5DocumentExporter::date(provider->lastImportDate()));
    return v5;
}

// The export counterpart of insertImportPlugin(): one branch for each known class, and nullptr
// with nothing inserted for the others.
ZV5ManagedObject* ZV5ConfigurationExporter::insertExportPlugin(ZVExportPlugin& plugin)
{
    if (dynamic_cast<ZVQIFExportPlugin*>(&plugin))
        return exporter_.insert(QStringLiteral("QIFExportPlugin"));
    if (dynamic_cast<ZVOFXExportPlugin*>(&plugin))
        return exporter_.insert(QStringLiteral("OFXExportPlugin"));
    if (auto* csv = dynamic_cast<ZVCSVExportPlugin*>(&plugin)) {
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("CSVExportPlugin"));
        v5->setValue(QStringLiteral("separator"), ZV5DocumentExporter::constant(csv->separator()));
        return v5;
    }
    if (auto* xml = dynamic_cast<ZVXMLExportPlugin*>(&plugin)) {
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("XMLExportPlugin"));
        ZV5PluginSettings<ZVXMLExportPlugin>::write(*v5, *xml);
        return v5;
    }
    if (auto* json = dynamic_cast<ZVJSONExportPlugin*>(&plugin)) {
        ZV5ManagedObject* v5 = exporter_.insert(QStringLiteral("JSONExportPlugin"));
        ZV5PluginSettings<ZVJSONExportPlugin>::write(*v5, *json);
        return v5;
    }
    return nullptr;
}

ZV5ManagedObject* ZV5ConfigurationExporter::exportExportPlugin(QBDatabaseObject* object)
{
    auto* plugin = dynamic_cast<ZVExportPlugin*>(object);
    ZV5ManagedObject* v5 = plugin ? insertExportPlugin(*plugin) : nullptr;
    // Reached both for a failed cast and for a plug-in class without a v5 entity; a non-null
    // object is reported in either case.
    if (!v5) {
        if (object)
            exporter_.skip(object->objectClass().name());
        return nullptr;
    }
    ZV5DocumentExporter::setIdentity(v5, plugin);
    ZV5PluginSettings<ZVExportPlugin>::write(*v5, *plugin);
    exporter_.registerObject(v5, plugin->ID());
    return v5;
}
