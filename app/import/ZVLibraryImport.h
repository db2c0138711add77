#pragma once

#include <QList>

#include "library/ZVLibraryFeature.h"

class QBClass;
class ZVImportPluginsList;
class ZVLibrary;

// The import configurations' part of a library: the plug-in lists and the
// stored data providers, read after the rules (before the export's).
class ZVLibraryImport : public ZVLibraryFeature {
public:
    explicit ZVLibraryImport(ZVLibrary& library);

    // The part of that library.
    static ZVLibraryImport& of(const ZVLibrary& library);
    static ZVLibraryImport& of(const ZVLibrary* library) { return of(*library); }

    const QList<QBDatabaseObject*>& importPluginsLists() const { return importPluginsLists_; }
    // The configurations list of an import plug-in class, made (undo off) when missing.
    ZVImportPluginsList* importPluginsList(const QBClass& pluginsClass);
    // A list a scratch copy made and committed here: it joins the lists (once).
    void adoptImportPluginsList(ZVImportPluginsList* list);
    const QList<QBDatabaseObject*>& importDataProviders() const { return importDataProviders_; }
    // The stored data providers, each operation undoable by the other.
    void addImportDataProviders(const QList<QBDatabaseObject*>& providers);
    void removeImportDataProviders(const QList<QBDatabaseObject*>& providers);

    void loadCollectionsAfter(ZVLibraryCollection collection) override;
    void takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source) override;
    void prepareSynchronizationStep(int step, ZVLibraryFeature* theirs) override;
    std::optional<QList<QBDatabaseObject*>> collectionForKey(const QString& key) const override;

private:
    QList<QBDatabaseObject*> importPluginsLists_;
    QList<QBDatabaseObject*> importDataProviders_;
};
