#pragma once

#include <QList>

#include "library/ZVLibraryFeature.h"

class QBClass;
class ZVExportPluginsList;
class ZVLibrary;

// The export configurations' part of a library: the writers' lists and the
// stored data handlers, read after the rules (after the import's).
class ZVLibraryExport : public ZVLibraryFeature {
public:
    explicit ZVLibraryExport(ZVLibrary& library);

    // The part of that library.
    static ZVLibraryExport& of(const ZVLibrary& library);
    static ZVLibraryExport& of(const ZVLibrary* library) { return of(*library); }

    const QList<QBDatabaseObject*>& exportPluginsLists() const { return exportPluginsLists_; }
    // The configurations list of a writer class, made (undo off) when missing.
    ZVExportPluginsList* exportPluginsList(const QBClass& pluginsClass);
    // The stored export data handlers (legacy conversions make them).
    const QList<QBDatabaseObject*>& exportDataHandlers() const { return exportDataHandlers_; }

    void loadCollectionsAfter(ZVLibraryCollection collection) override;
    void takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source) override;
    void prepareSynchronizationStep(int step, ZVLibraryFeature* theirs) override;
    std::optional<QList<QBDatabaseObject*>> collectionForKey(const QString& key) const override;

private:
    QList<QBDatabaseObject*> exportPluginsLists_;
    QList<QBDatabaseObject*> exportDataHandlers_;
};
