#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/QBSynchronizationChange.h"

class QBDatabaseObject;
class ZVLibrary;

// The library's own collections, in the order it reads them. A feature's
// collections are read (and copied, and compared) right after one of them.
enum class ZVLibraryCollection { Currencies, Categories, Taxes, Accounts, FreeSchedules, Rules };

// A feature's part of every library: the collections the feature keeps at the
// top of a document, and the holder of its tree's top level. Each feature
// registers once, from a static initialiser in its own .cpp; every library
// then makes one part per registered feature and calls it where it handles
// its own collections. Parts run in the order of their rank.
class ZVLibraryFeature {
public:
    using Factory = std::function<std::unique_ptr<ZVLibraryFeature>(ZVLibrary&)>;

    explicit ZVLibraryFeature(ZVLibrary& library)
        : library_(library)
    {
    }
    virtual ~ZVLibraryFeature();
    ZVLibraryFeature(const ZVLibraryFeature&) = delete;
    ZVLibraryFeature& operator=(const ZVLibraryFeature&) = delete;

    ZVLibrary& library() const { return library_; }

    // Reads the collections that follow that one of the library's.
    virtual void loadCollectionsAfter(ZVLibraryCollection) {}
    // Takes the counterparts of the source's collections that follow that one
    // (a copy of the library into another manager).
    virtual void takeCollectionsAfter(ZVLibraryCollection, const ZVLibraryFeature& /*source*/) {}
    // Adds the order changes of the ordered collections compared right after
    // that one of the library's, against the other copy's part.
    virtual void compareCollectionsAfter(ZVLibraryCollection, ZVLibraryFeature& /*other*/,
                                         QBSynchronizationChangeList& /*changes*/)
    {
    }
    // The library has a new identifier: members whose "parent" names it count a modification.
    virtual void libraryIDDidChange() {}
    // A new document's library was just made.
    virtual void libraryDidAwakeFromCreation() {}
    // A writable document's data has loaded, its rates updated: the part
    // starts its own upkeep.
    virtual void documentDidLoad() {}
    // Before a step of a synchronization compares this copy with the other:
    // the part aligns what each copy made on its own. theirs is the other
    // copy's part, nullptr when the other copy has no library.
    virtual void prepareSynchronizationStep(int /*step*/, ZVLibraryFeature* /*theirs*/) {}
    // The collection this part holds under that key (ZVLibrary::featureCollection), if any.
    virtual std::optional<QList<QBDatabaseObject*>> collectionForKey(const QString&) const { return std::nullopt; }
    // Inserts into or removes from the collection under that key (the sidebar's
    // trees edit the features' top levels through these); false when the part
    // holds no such collection or the member does not fit it.
    virtual bool insertIntoCollection(const QString& /*key*/, QBDatabaseObject* /*member*/, qsizetype /*index*/)
    {
        return false;
    }
    virtual bool removeFromCollection(const QString& /*key*/, qsizetype /*index*/) { return false; }

    // Registers a feature, from a static initialiser (before any library is
    // made); answers its slot (what ZVLibrary::feature takes).
    static int registerFeature(int rank, Factory factory);
    // One new part per registered feature, by slot.
    static std::vector<std::unique_ptr<ZVLibraryFeature>> makeParts(ZVLibrary& library);
    // The slots in the order of the features' ranks.
    static const std::vector<int>& slotsByRank();

private:
    ZVLibrary& library_;
};
