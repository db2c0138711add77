/*
 * Keeps a library's import plug-in lists and stored data providers, as a feature made by a factory
 * registered at program start. Both collections are loaded, or taken over from another library's
 * part, in the step after the rules. A plug-in list is made the first time its class is asked for,
 * and the synchronisation step uses the same lookup to give the lists of both sides equal IDs.
 */
#include "import/ZVLibraryImport.h"

#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "library/ZVLibrary.h"
#include "library/ZVLibraryCollections.h"
#include "platform/QBKeyDeclarations.h"
#include "store/QBPluginsManager.h"
#include "store/QBUndoRegistrationOff.h"

using namespace ZVLibraryCollections;

namespace {

// Read before the export's configurations after the rules.
constexpr int Rank = 50;

// Registered during static initialisation; the slot returned is what of() uses to find this part
// again. The static_cast there holds because this factory makes nothing but a ZVLibraryImport.
const int Slot = ZVLibraryFeature::registerFeature(
    Rank, [](ZVLibrary& library) { return std::make_unique<ZVLibraryImport>(library); });

// The part announces its collection on the library, where no property reads it.
const bool AnnouncedKey = [] {
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVLibrary"), {QStringLiteral("importDataProviders")});
    return true;
}();

} // namespace

ZVLibraryImport::ZVLibraryImport(ZVLibrary& library)
    : ZVLibraryFeature(library)
{
}

ZVLibraryImport& ZVLibraryImport::of(const ZVLibrary& library)
{
    return static_cast<ZVLibraryImport&>(library.feature(Slot));
}

ZVImportPluginsList* ZVLibraryImport::importPluginsList(const QBClass& pluginsClass)
{
    // A deleted list does not count, so asking again after a deletion makes a new list for the
    // class.
    for (QBDatabaseObject* object : std::as_const(importPluginsLists_)) {
        auto* list = dynamic_cast<ZVImportPluginsList*>(object);
        if (list && !list->isDeleted() && list->pluginsClass() == &pluginsClass)
            return list;
    }
    // Looking up a list must not leave an undo step. This object lives to the end of the method,
    // so it also covers setting the class and announcing the change.
    QBUndoRegistrationOff undoOff(library().databaseManager());
    auto* list = QBDatabaseObject::create<ZVImportPluginsList>(library().databaseManager());
    if (!list)
        return nullptr;
    // The class is set before the list is added and announced, since a lookup by class made in
    // response would otherwise miss it and make a second one.
    list->setPluginsClass(&pluginsClass);
    importPluginsLists_.append(list);
    library().didChangeValueForKey(QStringLiteral("importPluginsLists"));
    return list;
}

void ZVLibraryImport::adoptImportPluginsList(ZVImportPluginsList* list)
{
    if (!list || list->isDeleted() || importPluginsLists_.contains(list))
        return;
    importPluginsLists_.append(list);
    library().didChangeValueForKey(QStringLiteral("importPluginsLists"));
}

void ZVLibraryImport::addImportDataProviders(const QList<QBDatabaseObject*>& providers)
{
    UnorderedMembers<QBDatabaseObject>(&library(), importDataProviders_, QStringLiteral("importDataProviders"))
        .add(providers, [this](const QList<QBDatabaseObject*>& added) { removeImportDataProviders(added); });
}

void ZVLibraryImport::removeImportDataProviders(const QList<QBDatabaseObject*>& providers)
{
    UnorderedMembers<QBDatabaseObject>(&library(), importDataProviders_, QStringLiteral("importDataProviders"))
        .remove(providers, [this](const QList<QBDatabaseObject*>& removed) { addImportDataProviders(removed); });
}

void ZVLibraryImport::loadCollectionsAfter(ZVLibraryCollection collection)
{
    if (collection != ZVLibraryCollection::Rules)
        return;
    QBDatabaseManager* manager = library().databaseManager();
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVImportPluginsList"),
                   classOfTable(QStringLiteral("ZVImportPluginsList")), false, importPluginsLists_);
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVImportDataProvider"),
                   classOfTable(QStringLiteral("ZVImportDataProvider")), true, importDataProviders_);
}

void ZVLibraryImport::takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source)
{
    if (collection != ZVLibraryCollection::Rules)
        return;
    const auto& from = static_cast<const ZVLibraryImport&>(source);
    QBDatabaseManager* manager = library().databaseManager();
    // The lists take the counterparts under this library's manager, not the source's own objects,
    // and replace what was there.
    importPluginsLists_ = counterparts(from.importPluginsLists_, manager);
    importDataProviders_ = counterparts(from.importDataProviders_, manager);
}

std::optional<QList<QBDatabaseObject*>> ZVLibraryImport::collectionForKey(const QString& key) const
{
    if (key == u"importPluginsLists")
        return importPluginsLists_;
    if (key == u"importDataProviders")
        return importDataProviders_;
    // No value means that the key is not one of this part's, which differs from the empty list of
    // a known key.
    return std::nullopt;
}

void ZVLibraryImport::prepareSynchronizationStep(int step, ZVLibraryFeature* theirs)
{
    // For every import plug-in class of the plug-in registry, this side's list
    // (made when missing) takes the ID of the other side's list of the same
    // class, so that configurations find their list on both sides.
    const std::optional<QList<const QBClass*>> classes
        = QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass());
    if (step != 1 || !theirs || !classes)
        return;
    const auto& other = static_cast<const ZVLibraryImport&>(*theirs);
    for (const QBClass* cls : *classes) {
        // The other side's lists are only read: a class without a list there leaves this side as
        // it is, and no list is made for it. The first match ends the search, so a further list of
        // the same class cannot change the ID again.
        for (QBDatabaseObject* object : other.importPluginsLists()) {
            auto* list = dynamic_cast<ZVImportPluginsList*>(object);
            if (!list || list->pluginsClass() != cls)
                continue;
            if (ZVImportPluginsList* ownList = importPluginsList(*cls))
                ownList->setID(list->ID());
            break;
        }
    }
}
