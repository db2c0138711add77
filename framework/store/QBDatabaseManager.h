#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/QBCountedSet.h"
#include "store/QBDatabaseChange.h"
#include "store/QBDatabaseObject.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBObjectRegistry.h"
#include "store/QBSQLiteDatabase.h"

class QBClass;
class QBDatabaseSchema;
class QBDocumentSynchronizationHandler;
class QBNotificationQueue;
class QBPagePrefaulter;
class QBUndoManager;

inline const QString QBDatabaseManagerObjectsDidChangeNotification
    = QStringLiteral("QBDatabaseManagerObjectsDidChangeNotification");

// What a save gives back to its objects: new row ids after success, the
// counts and ids that make the next save write them again after a failure.
// A save run on another thread collects it there; the main thread applies it.
struct QBDatabaseSaveOutcome {
    struct Restore {
        QBDatabaseObject* object;
        qint64 previousModificationsCount;
        qint64 previousSqlID;
    };
    std::vector<Restore> restores;
    std::vector<std::pair<QBDatabaseObject*, qint64>> insertedRowIDs;
    // The save failed: what the file holds of the handlers is no longer known.
    bool handlerRowsUnknown = false;
};

// What a manager knows of the document that owns it.
class QBDatabaseManagerDocument {
public:
    virtual ~QBDatabaseManagerDocument() = default;
    // A handler's stored state changed: the document has something to save.
    virtual void synchronizationHandlersDidChange() {}
};

// The owner of one open document database: opens or creates the file,
// checks and upgrades its schema version, loads the stored objects into its
// registry (which owns them), keeps the metadata row and the tombstones, and
// writes every change back in one transaction.
//
// The application derives from it and overrides the hooks: version(),
// createStatementsFile(), updateStatementsFilesForVersion(),
// executeCustomUpdateStatementsForVersion(), rootObjectClass(),
// addInitialData(), loadData() (call the base first) and dataDidLoad().
// Open a manager with QBDatabaseManager::open<YourManager>(...).
class QBDatabaseManager : public QBSQLiteDatabase {
public:
    // User default that writes the manager's statements to the log.
    static inline const QString SQLLogDefaultsKey = QStringLiteral("QBDatabaseManagerSQLLog");
    // The framework's create statements.
    static inline const QString FrameworkSchemaResource = QStringLiteral(":/framework/schema/QBDatabase.sql");
    // The page size a new document is made with, four times SQLite's default:
    // a large save writes, links and indexes a quarter as many pages, and a
    // scan reads a quarter as many. A document keeps the size it was made with.
    static constexpr int NewDocumentPageSize = 16384;

    // Runs the open sequence on a manager of class M (default constructible).
    // An existing file is read (metadata, version, upgrade when writable,
    // loading); a missing one is created (schema, metadata row, root object,
    // initial data). nullptr with the error set when the open fails.
    template <class M = QBDatabaseManager>
    static std::unique_ptr<M> open(const QUrl& url, QBDatabaseManagerDocument* document, bool readOnly,
                                   bool deleteOnDealloc, QBError* error = nullptr)
    {
        std::unique_ptr<M> manager(new M());
        if (!manager->openWithURL(url, document, readOnly, deleteOnDealloc, error))
            return nullptr;
        return manager;
    }

    QBDatabaseManager();
    ~QBDatabaseManager() override;

    // Ending in slices, for a manager no one uses any more (a reverted document's): first
    // what outside work could still reach goes (queued notices, copies being taken, undo
    // actions), then the objects a budget at a time; the destructor does the rest.
    void beginTeardown();
    // Frees objects until the budget is spent; true once all are freed.
    bool freeObjects(std::chrono::nanoseconds budget);
    // Gives back the freed objects' storage, closes the connection and removes the working
    // copy it owns: the slow end of a large file (memory handed back to the system, SQLite's
    // cache freed, the file's blocks released). Any thread may run it once the objects are
    // freed, while no other thread uses the manager.
    void closeAndRemoveFile();

    // Hooks.
    virtual QString version() const { return QStringLiteral("1.0"); }
    virtual QString createStatementsFile() const { return {}; }
    virtual QStringList updateStatementsFilesForVersion(const QString& storedVersion) const;
    virtual bool executeCustomUpdateStatementsForVersion(const QString& storedVersion, QBError* error);
    virtual const QBClass& rootObjectClass() const;
    virtual void addInitialData() {}
    virtual void addSampleData() {}
    // The default loading: root object, tombstones younger than six months,
    // filters-bar records, handler state. False (with the error) when a
    // framework table cannot be read, which fails the open.
    virtual bool loadData(QBError* error);
    // Runs on the main thread after an existing file was opened.
    virtual void dataDidLoad() {}
    // A read of a stored table failed somewhere inside loadData (rules and
    // conditions load their rows deep below it): the open fails with the
    // first such error. Ignored once the manager is loaded.
    void noteLoadingFailure(const QBError& error);

    // Fields.
    bool isLoaded() const { return loaded_; }
    void setLoaded(bool loaded) { loaded_ = loaded; }
    bool isReadOnly() const { return readOnly_; }
    bool deleteOnDealloc() const { return deleteOnDealloc_; }
    void setDeleteOnDealloc(bool value) { deleteOnDealloc_ = value; }
    const QUrl& URL() const { return url_; }
    QBDatabaseManagerDocument* document() const { return document_; }
    void setDocument(QBDatabaseManagerDocument* document) { document_ = document; }
    // None for read-only managers.
    QBUndoManager* undoManager() const { return undoManager_.get(); }
    QBDatabaseManager* originalDatabaseManager() const { return originalDatabaseManager_; }
    void setOriginalDatabaseManager(QBDatabaseManager* manager) { originalDatabaseManager_ = manager; }
    QBDatabaseObject* rootObject() const { return rootObject_; }
    void setRootObject(QBDatabaseObject* object) { rootObject_ = object; }
    const QList<QBDocumentSynchronizationHandler*>& synchronizationHandlers() const { return handlerPointers_; }
    QBDocumentSynchronizationHandler* synchronizationHandler(const QString& shortName) const;

    // Password: stored as a salted PBKDF2-HMAC-SHA256 verifier; older files'
    // unsalted SHA-1 digests are still accepted by checkPassword.
    const QString& password() const { return password_; }
    void protectWithPassword(const QString& password);
    // True when no password is stored; otherwise only for the right text
    // (a null text never matches).
    bool checkPassword(const QString& password) const;

    QVariant valueForLocalParameter(const QString& key) const { return localParameters_.value(key); }
    void setValueForLocalParameter(const QVariant& value, const QString& key);
    const QVariantMap& localParameters() const { return localParameters_; }

    // Values typed so far under a key ("transaction.name"), for completion;
    // only for a writable manager with a document, otherwise nullptr.
    QBCountedSet* completionsSet(const QString& key);

    // Keyed archives whose stored objects are made in (and resolve their
    // references through) this manager. Decoding answers nullptr with the
    // error for a damaged archive; objects it had made are then deleted.
    QByteArray archivedDataWithRootObject(const QBRuntimeObject* object, QBError* error = nullptr);
    // The same, with the classes of every stored object the archive holds (the
    // root and the tree it owns), in the order they were first met.
    QByteArray archivedDataWithRootObject(const QBRuntimeObject* object, QList<const QBClass*>* encodedClasses,
                                          QBError* error = nullptr);
    void noteEncodedClass(const QBClass& cls)
    {
        if (!encodedClasses_.contains(&cls))
            encodedClasses_.append(&cls);
    }
    QBRuntimeObject* unarchiveObjectWithData(const QByteArray& data, const QList<const QBClass*>& allowedClasses,
                                             QBError* error = nullptr);
    void noteDecodedObject(QBDatabaseObject* object) { decodedObjects_.append(object); }

    // Filters-bar records by name (made on first request when the
    // QBFiltersBarData class is registered; nullptr otherwise).
    QBDatabaseObject* filtersBarData(const QString& name);

    bool shouldModifyLastModificationDates() const { return disableModifyLastModificationDatesCount_ == 0; }
    void performBlockWithoutModifyingLastModificationDates(const std::function<void()>& block);

    void prepareForImportingOldData() { loaded_ = false; }
    void finishImportingOldData(bool callDataDidLoad);

    // Tombstones.
    const QHash<QString, QDateTime>& deletedIDs() const { return deletedIDs_; }
    bool isObjectDeleted(const QString& ID) const { return deletedIDs_.contains(ID); }
    void addDeletedID(const QString& ID);
    void addDeletedID(const QString& ID, const QDateTime& date);
    void removeDeletedID(const QString& ID);

    // Registry.
    QBDatabaseObject* objectWithID(const QString& ID) const;
    // The same, from an ID's UTF-8 bytes (a column read straight from SQLite).
    QBDatabaseObject* objectWithUtf8ID(QUtf8StringView ID) const;
    template <class T>
    T* objectWithUtf8ID(QUtf8StringView ID) const
    {
        return dynamic_cast<T*>(objectWithUtf8ID(ID));
    }
    QList<QBDatabaseObject*> objectsWithIDs(const QStringList& IDs) const;
    template <class T>
    T* objectWithID(const QString& ID) const
    {
        return dynamic_cast<T*>(objectWithID(ID));
    }
    void registerObject(QBDatabaseObject* object);
    // The same, for an object whose ID the place was made for (a row being loaded).
    void registerObject(QBDatabaseObject* object, const QBObjectRegistry::Place& place);
    void unregisterObject(QBDatabaseObject* object);
    void requestObjectWithID(const QString& ID, std::function<void(QBDatabaseObject*)> block);
    void requestParentPresenceForObject(QBDatabaseObject* child, const QString& parentKeyPath);
    void removeAllObjectRequests();
    const QBObjectRegistry& objects() const { return objects_; }
    // Every object the manager owns, deleted ones included, in creation order.
    QList<QBDatabaseObject*> allObjects() const;
    // Room for that many more objects, so that registering them grows nothing.
    void reserveObjects(qsizetype count);
    // The registered objects of the class and its subclasses, deleted ones only
    // when asked, in no particular order. Read from a per-class index: the
    // objects of other classes are never visited.
    QList<QBDatabaseObject*> objectsOfClass(const QBClass& cls, bool includeDeleted = false) const;
    template <class T>
    QList<T*> objectsOfClass(bool includeDeleted = false) const
    {
        QList<T*> typed;
        for (QBDatabaseObject* object : objectsOfClass(T::staticClass(), includeDeleted))
            typed.append(static_cast<T*>(object));
        return typed;
    }

    // Saving. The handlers' rows are among the changes only when a handler's state
    // differs from what the file holds.
    QList<QBDatabaseChange> computeChanges();
    // The steps of computeChanges, for a computation taken in slices
    // (QBDatabaseChangesSnapshot): the metadata, tombstones and handler rows; the listed
    // objects, each still marked listed until sorted; the sorting of one (unmarked, true
    // when it has something to write; one not registered under its ID is listed again);
    // one object's statements.
    QList<QBDatabaseChange> headChanges();
    std::vector<QBDatabaseObject*> takeSaveCandidates();
    bool sortSaveCandidate(QBDatabaseObject* object);
    void appendObjectChanges(QBDatabaseObject* object, QList<QBDatabaseChange>& changes);
    // Undoes an unfinished computation: the taken objects (from unsortedFrom on still
    // marked) are listed again, and those whose statements were made get back the state
    // that makes them written again.
    void giveBackChanges(const QList<QBDatabaseChange>& changes, const std::vector<QBDatabaseObject*>& taken,
                         size_t unsortedFrom);
    // The handlers' rows (the table emptied, then one row per handler in their order,
    // each read when bound), for a save that hands the archive to handlers.
    QList<QBDatabaseChange> synchronizationHandlerChanges() const;
    static bool containsSynchronizationHandlerChanges(const QList<QBDatabaseChange>& changes);
    // Runs the changes in one transaction: all of them, or (on any failure)
    // none, with every object's state restored so the next save writes it
    // again, and error 4 listing the failures. A list handed over (moved in)
    // is freed row by row as it is written.
    bool saveChanges(QList<QBDatabaseChange> changes, QBError* error = nullptr);
    // The same transaction without touching the objects: the outcome says
    // what applySaveOutcome() must give back to them (on the main thread).
    bool executeChanges(QList<QBDatabaseChange> changes, QBDatabaseSaveOutcome* outcome, QBError* error = nullptr);
    // Whether a save waits for its pages to reach the disk (the default). A document's
    // working copy that its save then copies into the document's file needs not: that
    // copy is flushed instead (QBUnflushedSave).
    bool flushesSaves() const { return flushesSaves_; }
    void setFlushesSaves(bool flushes) { flushesSaves_ = flushes; }
    // Makes what unflushed saves left with the system reach the disk (on the thread that
    // uses the connection): for changes that then stay in this file alone.
    bool flushFile();
    void applySaveOutcome(const QBDatabaseSaveOutcome& outcome);
    // Saves and answers the file's bytes; hands a zipped copy (comment: the
    // display name) to the handlers that should process it when asked.
    std::optional<QByteArray> saveChanges(QList<QBDatabaseChange> changes, bool processSynchronizationHandlers,
                                          const QString& displayName, QBError* error = nullptr);
    bool saveChangesAndCopyToURL(QList<QBDatabaseChange> changes, const QUrl& destination,
                                 bool processSynchronizationHandlers, QBError* error = nullptr);

    // Undo and change notification, as the stored objects use them.
    // Counts the mutation and registers its undo action; the action becomes a
    // std::function only when it is kept (an import creates its rows with
    // registration off, a heap block a setter otherwise).
    template <class Action>
    void registerUndo(const void* target, Action&& action)
    {
        if (countMutationKeepingUndo())
            keepUndo(target, std::function<void()>(std::forward<Action>(action)));
    }
    // Counts a mutation and answers whether its undo action would be kept.
    bool countMutationKeepingUndo();
    // Keeps the undo action of a mutation counted just before.
    void keepUndo(const void* target, std::function<void()> action);
    bool isUndoing() const;
    bool isRedoing() const;
    void disableUndoRegistration();
    void enableUndoRegistration();
    void postObjectsDidChange();
    // Every change announced through postObjectsDidChange, undone ones included:
    // equal counts mean nothing changed in between.
    quint64 contentChangeCount() const { return contentChangeCount_.load(std::memory_order_relaxed); }
    // Every change a copy taken in slices must not miss: announced ones, undoable ones
    // (counted as they are registered, before they are made), and objects registered or
    // leaving the registry. Read and counted on the manager's own thread.
    quint64 mutationCount() const { return mutationCount_; }
    // Expires when the manager goes: work that outlives a call (a copy taken in slices)
    // holds this instead of the manager.
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

    // Takes ownership of a new object (used by QBDatabaseObject's create functions).
    QBDatabaseObject* adoptObject(std::unique_ptr<QBDatabaseObject> object);

protected:
    QString sqlLogDefaultsKey() const override { return SQLLogDefaultsKey; }
    bool appliesJapaneseYearCorrection() const override { return true; }

private:
    std::atomic<quint64> contentChangeCount_{0};
    quint64 mutationCount_ = 0;
    // The queue that holds this manager's change notice and its count of departures
    // when the notice was queued: while that count holds, the notice still waits.
    const QBNotificationQueue* noticeQueue_ = nullptr;
    quint64 noticeDepartures_ = 0;
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>(0);
    void reserveForStoredRows();
    void addToClassIndex(QBDatabaseObject* object);
    void removeFromClassIndex(QBDatabaseObject* object);
    std::vector<QBDatabaseObject*>& classIndexOf(const QBClass& cls);
    void forgetIndexedClassesIfAdded();
    void forgetIndexedClasses();
    friend class QBDatabaseObject;
    void addSaveCandidate(QBDatabaseObject* object);
    // A save that processes the handlers dates them first, then hands them the saved file zipped.
    QList<QBDocumentSynchronizationHandler*> stampHandlersToProcess(bool processSynchronizationHandlers);
    // Saves the changes, with the handlers' table when a stamped handler has a new date.
    bool saveChangesWithHandlers(QList<QBDatabaseChange> changes, const QList<QBDocumentSynchronizationHandler*>& stamped,
                                 QBError* error);
    void handArchiveToHandlers(const QList<QBDocumentSynchronizationHandler*>& handlers, const QString& displayName,
                               QBError* error);
    bool openWithURL(const QUrl& url, QBDatabaseManagerDocument* document, bool readOnly, bool deleteOnDealloc,
                     QBError* error);
    bool openExisting(QBError* error);
    bool readExisting(QBError* error);
    bool loadExisting(QBError* error);
    bool createNew(QBError* error);
    std::shared_ptr<const QBDatabaseSchema> ownSchema(QBError* error) const;
    void startBoundedReading();
    void stopBoundedReading();
    static int openProgressHook(void* context);
    QBError damagedFileError(const QString& problem) const;
    QBError openFailure(const QBError& failure) const;
    bool upgradeFromVersion(const QString& storedVersion, QBError* error);
    bool executeStatementsFile(const QString& path, bool creating, QBError* error);
    void createSynchronizationHandlers();
    QString fileDisplayURL() const { return url_.toString(); }

    bool loaded_ = false;
    bool flushesSaves_ = true;
    bool readOnly_ = false;
    bool deleteOnDealloc_ = false;
    QUrl url_;
    QBDatabaseManagerDocument* document_ = nullptr;
    std::unique_ptr<QBUndoManager> undoManager_;
    QBDatabaseManager* originalDatabaseManager_ = nullptr;
    QBDatabaseObject* rootObject_ = nullptr;
    QHash<QString, QDateTime> deletedIDs_;
    QHash<QString, QBDatabaseObject*> filtersBarDatas_;
    QString password_;
    std::vector<std::unique_ptr<QBDocumentSynchronizationHandler>> handlers_;
    QList<QBDocumentSynchronizationHandler*> handlerPointers_;
    struct HandlerRow {
        bool active = false;
        QDateTime lastSynchronizationDate;
        friend bool operator==(const HandlerRow&, const HandlerRow&) = default;
    };
    QList<HandlerRow> handlerRows() const;
    // The handlers' state as it stands now is what the file holds (a save wrote it).
    void noteSynchronizationHandlersSaved();
    // What the file holds of each handler, in their order; none while unknown, when the
    // next save writes the rows.
    std::optional<QList<HandlerRow>> storedHandlerRows_;
    std::vector<std::unique_ptr<QBDatabaseObject>> owned_;
    QBObjectRegistry objects_;
    // The owned objects that may have something to save, each once (see
    // QBDatabaseObject::saveCandidate_); owned objects live as long as the manager.
    std::vector<QBDatabaseObject*> saveCandidates_;
    // The registered objects by their exact class; each object knows its place
    // in its class's list, so that leaving it costs no search.
    QHash<const QBClass*, std::vector<QBDatabaseObject*>> objectsByClass_;
    // The lists of the two classes indexed last ([0] the latest), valid while no class is added.
    const QBClass* lastIndexedClasses_[2] = {nullptr, nullptr};
    std::vector<QBDatabaseObject*>* lastIndexedLists_[2] = {nullptr, nullptr};
    qsizetype indexedClassesCount_ = 0;
    QList<std::function<void()>> parentPresenceRequests_;
    qint64 disableModifyLastModificationDatesCount_ = 0;
    QVariantMap localParameters_;
    std::map<QString, std::unique_ptr<QBCountedSet>> completionsSets_;
    QList<QBDatabaseObject*> decodedObjects_;
    QList<const QBClass*> encodedClasses_;
    QBError loadingFailure_;
    qint64 openBudget_ = 0;
    bool openBudgetExhausted_ = false;
    // Alive while an open loads its rows.
    std::unique_ptr<QBPagePrefaulter> loadPrefaulter_;
    bool tearingDown_ = false;
    size_t freedObjectsCount_ = 0;
    std::vector<void*> freedStorage_;
};
