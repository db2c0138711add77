/*
 * Plugs the export configurations into a library as a registered feature holding two lists of
 * stored objects, the writers' lists and the data handlers. Both are filled once the rules are
 * done, either from their tables or as counterparts of another library's objects. A writer class
 * without a live list gets one on first request, and synchronization goes through that same lookup
 * to bring list IDs into line with the other side.
 */
#include "export/ZVLibraryExport.h"

#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "library/ZVLibrary.h"
#include "library/ZVLibraryCollections.h"
#include "store/QBPluginsManager.h"
#include "store/QBUndoRegistrationOff.h"

using namespace ZVLibraryCollections;

namespace {

// Read after the import's configurations after the rules.
constexpr int Rank = 60;

// Runs during static initialization; the slot it returns is what of() hands to library.feature()
// to find this part again.
const int Slot = ZVLibraryFeature::registerFeature(
    Rank, [](ZVLibrary& library) { return std::make_unique<ZVLibraryExport>(library); });

} // namespace

ZVLibraryExport::ZVLibraryExport(ZVLibrary& library)
    : ZVLibraryFeature(library)
{
}

ZVLibraryExport& ZVLibraryExport::of(const ZVLibrary& library)
{
    // The cast holds because the factory registered for Slot builds nothing but a ZVLibraryExport.
    return static_cast<ZVLibraryExport&>(library.feature(Slot));
}

ZVExportPluginsList* ZVLibraryExport::exportPluginsList(const QBClass& pluginsClass)
{
    for (QBDatabaseObject* object : std::as_const(exportPluginsLists_)) {
        auto* list = dynamic_cast<ZVExportPluginsList*>(object);
        // A deleted list that is still in the collection does not count, so its class gets a fresh
        // list below.
        if (list && !list->isDeleted() && list->pluginsClass() == &pluginsClass)
            return list;
    }
    // Looking a list up must not leave an undo step behind, so this precedes both the creation and
    // setPluginsClass.
    QBUndoRegistrationOff undoOff(library().databaseManager());
    auto* list = QBDatabaseObject::create<ZVExportPluginsList>(library().databaseManager());
    if (!list)
        return nullptr;
    list->setPluginsClass(&pluginsClass);
    exportPluginsLists_.append(list);
    // Sent after the append, so that an observer reading this key through collectionForKey already
    // finds the new list.
    library().didChangeValueForKey(QStringLiteral("exportPluginsLists"));
    return list;
}

void ZVLibraryExport::loadCollectionsAfter(ZVLibraryCollection collection)
{
    if (collection != ZVLibraryCollection::Rules)
        return;
    QBDatabaseManager* manager = library().databaseManager();
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVExportPluginsList"),
                   classOfTable(QStringLiteral("ZVExportPluginsList")), false, exportPluginsLists_);
    // After the lists: a handler's row names its configuration by ID.
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVExportDataHandler"),
                   classOfTable(QStringLiteral("ZVExportDataHandler")), true, exportDataHandlers_);
}

void ZVLibraryExport::takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source)
{
    if (collection != ZVLibraryCollection::Rules)
        return;
    const auto& from = static_cast<const ZVLibraryExport&>(source);
    QBDatabaseManager* manager = library().databaseManager();
    exportPluginsLists_ = counterparts(from.exportPluginsLists_, manager);
    exportDataHandlers_ = counterparts(from.exportDataHandlers_, manager);
}

std::optional<QList<QBDatabaseObject*>> ZVLibraryExport::collectionForKey(const QString& key) const
{
    if (key == u"exportPluginsLists")
        return exportPluginsLists_;
    // No value means that the key is not answered here, which differs from an empty list; the data
    // handlers have no key either.
    return std::nullopt;
}

void ZVLibraryExport::prepareSynchronizationStep(int step, ZVLibraryFeature* theirs)
{
    // As the import's lists: this side's list of each writer class takes the
    // ID of the other side's.
    const std::optional<QList<const QBClass*>> classes
        = QBPluginsManager::sharedManager().pluginsOfType(ZVExportPlugin::staticClass());
    if (step != 1 || !theirs || !classes)
        return;
    const auto& other = static_cast<const ZVLibraryExport&>(*theirs);
    for (const QBClass* cls : *classes) {
        for (QBDatabaseObject* object : other.exportPluginsLists()) {
            auto* list = dynamic_cast<ZVExportPluginsList*>(object);
            if (!list || list->isDeleted() || list->pluginsClass() != cls)
                continue;
            // The lookup makes a missing list, so a class known only to the other side still ends
            // up with a list under the shared ID.
            if (ZVExportPluginsList* ownList = exportPluginsList(*cls))
                ownList->setID(list->ID());
            // The first live list of the class decides; later ones of the same class are ignored.
            break;
        }
    }
}
