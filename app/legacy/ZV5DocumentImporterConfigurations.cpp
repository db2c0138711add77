// The importers of ZV5DocumentImporter for the import and export configurations
// (plug-in lists, plug-ins and data providers) and the filters bars' saved conditions.

#include "legacy/ZV5DocumentImporter.h"

#include "export/ZVLibraryExport.h"
#include "import/ZVLibraryImport.h"
#include "legacy/ZV5PluginSettings.h"
#include "legacy/ZV5ValueTransformer.h"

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
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "rules/QBCompoundCondition.h"

#include "foundation/QBCharacterSeparator.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLogging.h"

namespace {

// Gives the name only when the variant holds exactly a ZV5Constant. A missing value, a plain
// string or a number gives an empty name, so callers test for emptiness and need no type check of
// their own.
QString constantNameOf(const QVariant& value)
{
    return value.typeId() == qMetaTypeId<ZV5Constant>() ? value.value<ZV5Constant>().name : QString();
}

// Returns null when the attribute holds no named constant. The two CSV importers treat that null
// differently: the import configuration passes it on to its setter, the export configuration keeps
// the separator it was created with.
const QBCharacterSeparator* separatorOf(const ZV5ManagedObject& v5, const QString& key)
{
    const QString name = constantNameOf(v5.value(key));
    return name.isEmpty() ? nullptr : QBCharacterSeparator::constantWithName(name);
}

// A flag or number the store lacks keeps the configuration's own default.
template <class Object>
void setFlag(Object* object, void (Object::*setter)(bool), const ZV5ManagedObject& v5, const char* key)
{
    const QString name = QString::fromLatin1(key);
    if (v5.hasValue(name))
        (object->*setter)(v5.boolean(name));
}

// The current configuration class of a v5 plug-in kind; none for a kind it lacks.
const QBClass* importPluginClassOfKind(const QString& kind)
{
    // Built once, on the first call, and keyed by the v5 entity name, which has no ZV prefix. The
    // match is exact, so "CSVImportPlugin" finds a class while "ZVCSVImportPlugin" finds none. The
    // values are the static class descriptors, which is why callers may compare them by address.
    static const QHash<QString, const QBClass*> classes = {
        {QStringLiteral("QIFImportPlugin"), &ZVQIFImportPlugin::staticClass()},
        {QStringLiteral("OFXImportPlugin"), &ZVOFXImportPlugin::staticClass()},
        {QStringLiteral("CSVImportPlugin"), &ZVCSVImportPlugin::staticClass()},
        {QStringLiteral("XMLImportPlugin"), &ZVXMLImportPlugin::staticClass()},
        {QStringLiteral("JSONImportPlugin"), &ZVJSONImportPlugin::staticClass()},
    };
    return classes.value(kind, nullptr);
}

// The export counterpart, with a table of its own: an import kind such as "CSVImportPlugin" gives
// null here, so an import configuration stored in an export list can't be created from it.
const QBClass* exportPluginClassOfKind(const QString& kind)
{
    static const QHash<QString, const QBClass*> classes = {
        {QStringLiteral("QIFExportPlugin"), &ZVQIFExportPlugin::staticClass()},
        {QStringLiteral("OFXExportPlugin"), &ZVOFXExportPlugin::staticClass()},
        {QStringLiteral("CSVExportPlugin"), &ZVCSVExportPlugin::staticClass()},
        {QStringLiteral("XMLExportPlugin"), &ZVXMLExportPlugin::staticClass()},
        {QStringLiteral("JSONExportPlugin"), &ZVJSONExportPlugin::staticClass()},
    };
    return classes.value(kind, nullptr);
}

// The chosen accounts, archived as an array of account records; none for anything else.
std::optional<ZVLinxoAccountInfoList> accountInfosOf(const ZV5ManagedObject& v5, const QString& providerID)
{
    // Absent and empty data both mean that no choice was stored. This differs from an archive that
    // decodes to no records, which gives a list that is set but empty.
    const QByteArray data = v5.bytes(QStringLiteral("accountInfos"));
    if (data.isEmpty())
        return std::nullopt;
    ZVLinxoAccountInfoList list;
    QBError error;
    const bool read = QBKeyedUnarchiver::decodeArchive(
        data, {&ZVLinxoAccountInfo::staticClass()},
        [&list](QBKeyedUnarchiver& coder) {
            // The archived class name has to be tied to the current class before the array is
            // decoded, because the records are resolved through that name.
            coder.setClassForArchivedName(QStringLiteral("ZVLinxoAccountInfo"), ZVLinxoAccountInfo::staticClass());
            for (const ZVLinxoAccountInfo* decoded : coder.decodeArrayOfObjects<ZVLinxoAccountInfo>(QBKeyedArchiveRootObjectKey)) {
                // Entries that did not decode are dropped one by one, so the finished list never
                // holds a null pointer and the other records are kept.
                if (!decoded)
                    continue;
                // The list gets its own shared record, rebuilt from the decoded one's dictionary,
                // and does not hold on to the decoder's pointer. The last date is then copied
                // across in a separate step.
                auto info = std::make_shared<ZVLinxoAccountInfo>(decoded->dictionaryRepresentation());
                info->setLastDate(decoded->lastDate());
                list.append(info);
            }
        },
        &error);
    // A failure discards the whole list, including records appended before the error, so the
    // provider never ends up with part of a choice. The import itself goes on.
    if (!read) {
        qCWarning(lcQBStore).noquote() << "The chosen accounts of the data provider" << providerID << "are skipped:" << error.message();
        return std::nullopt;
    }
    return list;
}

} // namespace

// The imported configuration a provider names, when its kind can read with it.
ZVImportPlugin* ZV5DocumentImporter::pluginOfProvider(const ZVImportDataProvider& provider, const ZV5ManagedObject& v5) const
{
    // The plug-in is found by the ID it had in the store, which works only once the import lists
    // have been read and copyIdentity has given that ID to the new object. A provider without a
    // plug-in, a plug-in without an ID and an ID not found all give null without a log line.
    const ZV5ManagedObject* v5Plugin = v5.object(QStringLiteral("plugin"));
    ZVImportPlugin* plugin = v5Plugin && !v5Plugin->ID().isEmpty() ? databaseManager_->objectWithID<ZVImportPlugin>(v5Plugin->ID()) : nullptr;
    // The test is on the exact class descriptor: a class derived from an allowed one passes only
    // if it is listed itself.
    if (plugin && !provider.allowedPluginClasses().contains(&plugin->objectClass())) {
        qCWarning(lcQBStore).noquote() << "The data provider" << v5.ID() << "cannot read with the configuration" << plugin->ID()
                                       << "; it gets none.";
        return nullptr;
    }
    return plugin;
}

// Plug-in lists and providers -----------------------------------------------------

void ZV5DocumentImporter::importConfigurations(const ZV5ManagedObject& v5Library, ZVLibrary* library)
{
    // The import lists must come before the providers: pluginOfProvider looks up each provider's
    // configuration by ID in the manager, and would find nothing if the order were reversed.
    importImportPluginsLists(v5Library, library);
    QList<QBDatabaseObject*> providers;
    for (const ZV5ManagedObject* v5 : v5Library.objects(QStringLiteral("importDataProviders")))
        if (ZVImportDataProvider* provider = importImportDataProvider(*v5))
            providers.append(provider);
    // The providers are gathered first and handed over in one call, in the order the store gives
    // them. With none, the library's import side is not touched here.
    if (!providers.isEmpty())
        ZVLibraryImport::of(library).addImportDataProviders(providers);
    importExportPluginsLists(v5Library, library);
}

// Takes the library's own list for each stored class instead of creating a list here, then fills
// it with the configurations of that class. A list or entry that can't be used is skipped alone;
// the rest still come over.
void ZV5DocumentImporter::importImportPluginsLists(const ZV5ManagedObject& v5Library, ZVLibrary* library)
{
    for (const ZV5ManagedObject* v5List : v5Library.objects(QStringLiteral("importPluginsLists"))) {
        // Only a registered import plug-in class: the stored name never picks any other class.
        const QString className = v5List->text(QStringLiteral("pluginsClassName"));
        const QBClass* pluginsClass = ZVImportPlugin::pluginClassNamed(className);
        if (!pluginsClass) {
            qCWarning(lcQBStore).noquote() << "The import configurations list" << v5List->ID()
                                           << "names no import plug-in class; it is skipped.";
            continue;
        }
        ZVImportPluginsList* list = ZVLibraryImport::of(library).importPluginsList(*pluginsClass);
        if (!list)
            continue;
        // Only the ID is carried over, without copyIdentity, so this code records no stored
        // modification date for the list. A list without a stored ID keeps the one it has.
        if (!v5List->ID().isEmpty())
            list->setID(v5List->ID());
        QSet<ZVImportPlugin*> plugins;
        for (const ZV5ManagedObject* v5 : v5List->objects(QStringLiteral("plugins"))) {
            // A list holds configurations of its own class only.
            if (importPluginClassOfKind(v5->entityName()) != pluginsClass) {
                // For example, a "QIFImportPlugin" entry in a list for ZVCSVImportPlugin stops
                // here. So does an entry of unknown kind: the table gives null for it, and
                // pluginsClass is not null at this point.
                qCWarning(lcQBStore).noquote() << "The import configuration" << v5->ID() << "is not of its list's class; it is skipped.";
                continue;
            }
            // The kind was matched just above, so null can only mean that the object could not be
            // created.
            if (ZVImportPlugin* plugin = importImportPlugin(*v5))
                plugins.insert(plugin);
        }
        if (!plugins.isEmpty())
            list->addPlugins(plugins);
    }
}

// Works as importImportPluginsLists does, but against the export class registry and the export
// kinds table. Nothing in it depends on the import lists or providers.
void ZV5DocumentImporter::importExportPluginsLists(const ZV5ManagedObject& v5Library, ZVLibrary* library)
{
    for (const ZV5ManagedObject* v5List : v5Library.objects(QStringLiteral("exportPluginsLists"))) {
        const QString className = v5List->text(QStringLiteral("pluginsClassName"));
        const QBClass* pluginsClass = ZVExportPlugin::pluginClassNamed(className);
        if (!pluginsClass) {
            qCWarning(lcQBStore).noquote() << "The export configurations list" << v5List->ID()
                                           << "names no export plug-in class; it is skipped.";
            continue;
        }
        ZVExportPluginsList* list = ZVLibraryExport::of(library).exportPluginsList(*pluginsClass);
        if (!list)
            continue;
        if (!v5List->ID().isEmpty())
            list->setID(v5List->ID());
        QSet<ZVExportPlugin*> plugins;
        for (const ZV5ManagedObject* v5 : v5List->objects(QStringLiteral("plugins"))) {
            // Both sides are descriptor addresses. An unknown kind gives null and can't equal
            // pluginsClass, so it is logged and skipped like an entry of another format.
            if (exportPluginClassOfKind(v5->entityName()) != pluginsClass) {
                qCWarning(lcQBStore).noquote() << "The export configuration" << v5->ID() << "is not of its list's class; it is skipped.";
                continue;
            }
            if (ZVExportPlugin* plugin = importExportPlugin(*v5))
                plugins.insert(plugin);
        }
        if (!plugins.isEmpty())
            list->addPlugins(plugins);
    }
}

// Import configurations -----------------------------------------------------------

ZVImportPlugin* ZV5DocumentImporter::importImportPlugin(const ZV5ManagedObject& v5)
{
    // The entity name picks the class, the branch for that class reads the settings of its format,
    // and the settings common to import configurations follow. QIF and OFX have no branch and get
    // the common settings only.
    const QBClass* pluginClass = importPluginClassOfKind(v5.entityName());
    if (!pluginClass)
        return nullptr;
    // The static cast relies on the kinds table listing nothing but import plug-in classes; an
    // entry of another class would make it undefined behaviour.
    auto* plugin = static_cast<ZVImportPlugin*>(QBDatabaseObject::create(*pluginClass, databaseManager_));
    if (!plugin)
        return nullptr;
    if (auto* csv = dynamic_cast<ZVCSVImportPlugin*>(plugin)) {
        // Set even when the store names no separator: the null then replaces whatever the new
        // configuration started with. The first line and the header flag, in contrast, are left
        // alone when absent.
        csv->setSeparator(separatorOf(v5, QStringLiteral("separator")));
        if (v5.hasValue(QStringLiteral("firstLine")))
            csv->setFirstLine(v5.integer(QStringLiteral("firstLine")));
        setFlag(csv, &ZVCSVImportPlugin::setHasHeader, v5, "hasHeader");
    } else if (auto* xml = dynamic_cast<ZVXMLImportPlugin*>(plugin)) {
        ZV5PluginSettings<ZVXMLImportPlugin>::read(*xml, v5);
    } else if (auto* json = dynamic_cast<ZVJSONImportPlugin*>(plugin)) {
        ZV5PluginSettings<ZVJSONImportPlugin>::read(*json, v5);
    }
    // This gives the object its stored ID, by which pluginOfProvider later finds it. The setters
    // that run afterwards don't spoil the stored modification date, since that is applied at the
    // very end of the import.
    copyIdentity(plugin, v5);
    ZV5PluginSettings<ZVImportPlugin>::read(*plugin, v5);
    return plugin;
}

// Each branch creates the provider and fills the fields of its kind; the name, plug-in and last
// import date are shared and set after the branches. An unknown kind gives null, and
// importConfigurations leaves it out.
ZVImportDataProvider* ZV5DocumentImporter::importImportDataProvider(const ZV5ManagedObject& v5)
{
    const QString kind = v5.entityName();
    ZVImportDataProvider* provider = nullptr;
    if (kind == QLatin1String("URLImportDataProvider")) {
        auto* url = QBDatabaseObject::create<ZVURLImportDataProvider>(databaseManager_);
        // A password written into the address goes to the keychain, never into the document.
        url->setDataURL(v5.value(QStringLiteral("dataURL")).toUrl());
        provider = url;
    } else if (kind == QLatin1String("OFXDirectConnectImportDataProvider")) {
        // The v5 application identifier and version stay behind: the settings relay gives them.
        auto* ofx = QBDatabaseObject::create<ZVOFXDirectConnectImportDataProvider>(databaseManager_);
        ofx->setServerURL(v5.text(QStringLiteral("serverURL")));
        ofx->setLogin(v5.text(QStringLiteral("login")));
        ofx->setOrganization(v5.text(QStringLiteral("organization")));
        ofx->setInstitutionID(v5.text(QStringLiteral("institutionID")));
        // A missing account type reaches the lookup as an empty name.
        ofx->setAccountType(ZVAccountType::constantWithName(constantNameOf(v5.value(QStringLiteral("accountType")))));
        ofx->setBankID(v5.text(QStringLiteral("bankID")));
        ofx->setBrokerID(v5.text(QStringLiteral("brokerID")));
        ofx->setAccountID(v5.text(QStringLiteral("accountID")));
        provider = ofx;
    } else if (kind == QLatin1String("LinxoImportDataProvider")) {
        auto* linxo = QBDatabaseObject::create<ZVLinxoImportDataProvider>(databaseManager_);
        linxo->setMail(v5.text(QStringLiteral("mail")));
        // Missing or unreadable accounts arrive as an unset optional, and the provider is still
        // imported with its mail. The ID is passed only for the log message.
        linxo->setAccountInfos(accountInfosOf(v5, v5.ID()));
        provider = linxo;
    } else {
        return nullptr;
    }
    copyIdentity(provider, v5);
    provider->setName(v5.text(QStringLiteral("name")));
    // Resolved among the provider's allowed, registered plug-in classes only.
    provider->setPluginClassName(v5.text(QStringLiteral("pluginClassName")));
    // A null result is passed on as well: a provider whose configuration is missing or not allowed
    // is kept, without a configuration.
    provider->setPlugin(pluginOfProvider(*provider, v5));
    provider->setLastImportDate(v5.date(QStringLiteral("lastImportDate")));
    return provider;
}

// Export configurations -----------------------------------------------------------

ZVExportPlugin* ZV5DocumentImporter::importExportPlugin(const ZV5ManagedObject& v5)
{
    // Mirrors importImportPlugin: class by kind, settings of the format, identity, common
    // settings. QIF and OFX again have no branch of their own.
    const QBClass* pluginClass = exportPluginClassOfKind(v5.entityName());
    if (!pluginClass)
        return nullptr;
    // As on the import side, the cast holds only while the export kinds table lists nothing but
    // export plug-in classes.
    auto* plugin = static_cast<ZVExportPlugin*>(QBDatabaseObject::create(*pluginClass, databaseManager_));
    if (!plugin)
        return nullptr;
    if (auto* csv = dynamic_cast<ZVCSVExportPlugin*>(plugin)) {
        // Unlike the CSV import configuration, a missing separator leaves the default in place.
        if (const QBCharacterSeparator* separator = separatorOf(v5, QStringLiteral("separator")))
            csv->setSeparator(separator);
    } else if (auto* xml = dynamic_cast<ZVXMLExportPlugin*>(plugin)) {
        ZV5PluginSettings<ZVXMLExportPlugin>::read(*xml, v5);
    } else if (auto* json = dynamic_cast<ZVJSONExportPlugin*>(plugin)) {
        ZV5PluginSettings<ZVJSONExportPlugin>::read(*json, v5);
    }
    copyIdentity(plugin, v5);
    ZV5PluginSettings<ZVExportPlugin>::read(*plugin, v5);
    return plugin;
}

// Filters bars --------------------------------------------------------------------

QBDatabaseObject* ZV5DocumentImporter::importSavedCondition(const ZV5ManagedObject& v5)
{
    // The class is known here only by its name, so the object is created through its descriptor
    // and filled by key instead of through typed setters. Renaming the class or its "name" and
    // "condition" keys would not be caught by the compiler.
    const QBClass* savedConditionClass = QBClass::classNamed(QStringLiteral("QBSavedCondition"));
    if (!savedConditionClass)
        return nullptr;
    QBDatabaseObject* saved = QBDatabaseObject::create(*savedConditionClass, databaseManager_);
    if (!saved)
        return nullptr;
    copyIdentity(saved, v5);
    saved->setValueForKey(v5.text(QStringLiteral("name")), QStringLiteral("name"));
    // Only a compound condition is attached. When the store has none, or importCondition returns
    // null or another kind, the saved condition is still returned, with its name and identity but
    // no condition set.
    if (const ZV5ManagedObject* condition = v5.object(QStringLiteral("condition")))
        if (auto* compound = dynamic_cast<QBCompoundCondition*>(importCondition(*condition)))
            saved->setValueForKey(qbWrap(compound), QStringLiteral("condition"));
    return saved;
}
