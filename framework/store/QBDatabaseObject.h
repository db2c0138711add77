#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <memory>

#include "foundation/QBObject.h"
#include "platform/QBClass.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBRuntimeObject.h"
#include "store/QBDatabaseChange.h"
#include "store/QBObjectRegistry.h"
#include "store/QBStoredClass.h"
#include "store/QBSynchronizationChange.h"

class QBDatabaseManager;
class QBDatabaseResultSet;

namespace QBDatabaseObjectDetail {
template <class M>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
    using type = C;
};
} // namespace QBDatabaseObjectDetail

// The base of every object stored as one row of a document's table.
//
// A stored class declares its table and fields once, with
// QB_DEFINE_STORED_CLASS (see store/QBStoredClassBuilder.h): each field's
// column, encoding, property, synchronization label and archive key. From
// that declaration this class reads a row (readColumns), binds a row
// (prepareBlock), copies between managers (takeValuesFrom), compares for
// synchronization (compareWithObject) and writes and reads keyed archives
// (encodeWithCoder, initWithCoder). A subclass overrides a hook only for
// what the declaration cannot say, calling the base first.
//
// Every object belongs to, and is owned by, one QBDatabaseManager, where it
// is registered under its ID; create objects only through the static create
// functions below.
//
// Setters of stored properties follow one convention, provided by
// setStoredValue<&Class::setter>(field, value): when the value changes,
// register the inverse with the manager's undo manager, store the value,
// announce the property's key, and count a modification (addModification).
class QBDatabaseObject : public QBObject, public QBCoding {
    QB_RUNTIME_CLASS(QBDatabaseObject)
public:
    QBDatabaseObject();
    ~QBDatabaseObject() override;
    QBDatabaseObject(const QBDatabaseObject&) = delete;
    QBDatabaseObject& operator=(const QBDatabaseObject&) = delete;

    // A new object of the class in the manager: fresh ID, registered, owned by
    // the manager; undoing its creation deletes it. nullptr when the class is
    // not a creatable stored class.
    static QBDatabaseObject* create(const QBClass& cls, QBDatabaseManager* manager);
    template <class T>
    static T* create(QBDatabaseManager* manager)
    {
        return static_cast<T*>(create(T::staticClass(), manager));
    }
    // As above under a given ID (a fresh one when it is empty), for importers that keep
    // their source's identities: no fresh ID is made only to be replaced.
    static QBDatabaseObject* create(const QBClass& cls, QBDatabaseManager* manager, const QString& ID);
    template <class T>
    static T* create(QBDatabaseManager* manager, const QString& ID)
    {
        return static_cast<T*>(create(T::staticClass(), manager, ID));
    }
    // An object of the class read from the current row: sqlID, ID,
    // lastModificationDate, then (after it is registered) its own columns.
    static QBDatabaseObject* createFromRow(const QBClass& cls, QBDatabaseManager* manager, QBDatabaseResultSet& row);
    template <class T>
    static T* createFromRow(QBDatabaseManager* manager, QBDatabaseResultSet& row)
    {
        return static_cast<T*>(createFromRow(T::staticClass(), manager, row));
    }
    // The same for a row whose ID the caller read (with stringAt, from the ID
    // column) and looked up in the manager's registry at place, finding no
    // object to keep: one hash and one walk of the registry for the two.
    static QBDatabaseObject* createFromRow(const QBClass& cls, QBDatabaseManager* manager, QBDatabaseResultSet& row,
                                           QString ID, const QBObjectRegistry::Place& place);
    // A shadow in an in-memory copy of this object's manager: same ID and
    // date, no row, originalObject = this; no undo recorded.
    QBDatabaseObject* copyInDatabaseManager(QBDatabaseManager* manager);
    // The same for a caller that looked this object's ID up in the manager's registry at
    // place, finding no object: the shadow is registered there without a second hash.
    QBDatabaseObject* copyInDatabaseManager(QBDatabaseManager* manager, const QBObjectRegistry::Place& place);
    // This object's identity and fields in another manager, as a new row.
    QBDatabaseObject* importInDatabaseManager(QBDatabaseManager* manager);
    // The same for a caller that looked this object's ID up in the manager's registry at
    // place: the new row is registered there without a second hash.
    QBDatabaseObject* importInDatabaseManager(QBDatabaseManager* manager, const QBObjectRegistry::Place& place);

    // A copy made through a keyed archive: a new object (new ID, no row)
    // registered in the manager, with a copy of every object it encodes (its
    // owned tree), all new, in one undo step. The classes must be archivable
    // (declared with QBStoredClassFlag::Archivable, or registerForArchives).
    QBDatabaseObject* duplicateInDatabaseManager(QBDatabaseManager* manager, QBError* error = nullptr);
    QBDatabaseObject* duplicate(QBError* error) { return duplicateInDatabaseManager(databaseManager_, error); }
    // QBObject: stored objects are model objects to code that copies what it does not
    // know (the multi-object proxy duplicates their arguments per object).
    QString objectID() const override { return ID_; }
    QBRuntimeObject* duplicate() override { return duplicate(nullptr); }
    // Lets archives make objects of the class, in the decoding manager.
    static void registerForArchives(const QBClass& cls);
    // Every declared field with an archive key (Encode, Decode not by the
    // class), under that key; the identity (ID, dates) is never archived.
    // Decoded values are stored as read: no undo, no modification count.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    // The stored descriptor of the object's class (the base's when the class
    // is not stored).
    const QBStoredClass& storedClass() const;
    QString table() const { return storedClass().table(); }
    QStringList columns() const { return storedClass().columns(); }
    // The stored columns (by name) the class's takeValuesFrom takes itself, in typed code,
    // from a source of its very class: the generic copy leaves them to it. The copy keeps
    // each as it keeps the generic ones. Asked once per class; none in the base.
    virtual const QStringList& columnsTakenByClass() const;

    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(QBDatabaseManager* manager) { databaseManager_ = manager; }
    qint64 sqlID() const { return sqlID_; }
    void setSqlID(qint64 sqlID)
    {
        sqlID_ = sqlID;
        noteSaveCandidate();
    }
    const QString& ID() const { return ID_; }
    // Re-registers the object under the new ID, with undo, counting a modification.
    virtual void setID(const QString& ID);
    qint64 modificationsCount() const { return modificationsCount_; }
    // A count beyond the range kept (some 67 million either way) stays at its limit
    // until the next save clears it: never zero while changes wait.
    void setModificationsCount(qint64 count)
    {
        modificationsCount_ = qint32(std::clamp<qint64>(count, -maximumModificationsCount, maximumModificationsCount));
        if (modificationsCount_ != 0)
            noteSaveCandidate();
    }
    const QDateTime& lastModificationDate() const { return lastModificationDate_; }
    // With undo; counts no modification.
    void setLastModificationDate(const QDateTime& date);
    bool isDeleted() const { return deleted_; }
    // With undo; counts no modification.
    virtual void setDeleted(bool deleted);
    bool isBeingImported() const { return beingImported_; }
    void setBeingImported(bool importing) { beingImported_ = importing; }
    QBDatabaseObject* originalObject() const { return hasRare_ ? rare_->originalObject : originalObject_; }
    // The object registered under this one's ID in the manager (deleted or not), as the
    // registry answers. This object or, in its manager's original, its original when
    // registered there under the same ID is answered without hashing the ID (a commit
    // looks up every transaction's account and every split's category).
    QBDatabaseObject* objectWithSameIDIn(QBDatabaseManager& manager) const;
    void setOriginalObject(QBDatabaseObject* object)
    {
        if (hasRare_)
            rare_->originalObject = object;
        else
            originalObject_ = object;
    }

    // Rule parameters that point at this object; deleting the object sets
    // their "object" to none. A parameter adds itself when set to this object
    // and removes itself when it changes or goes away.
    const QList<QBRuntimeObject*>& referringParameters() const;
    void addReferringParameter(QBRuntimeObject* parameter);
    void removeReferringParameter(QBRuntimeObject* parameter);

    // +1 (−1 while undoing), stamps lastModificationDate when the object has
    // a row and neither undo nor redo runs, and queues the manager's
    // objects-did-change notification for the next idle moment.
    virtual void addModification();

    // Marks the object deleted (undoable), records a tombstone when asked,
    // and detaches the rule parameters that point at it. A subclass owning
    // children does its part in deleteOwnedObjects, which runs first. Calls
    // that come back to an object already being deleted (parent links that
    // form a cycle in a damaged document) return at once.
    void deleteObject(bool recordTombstone = true) override;
    // Deletes an owned child now, or, while this object is being imported,
    // once the import is over if nothing gave the child another parent. A child
    // deleted now records a tombstone when asked (as its holder does).
    void deleteChild(QBDatabaseObject* child, const QString& parentKeyPath, bool recordTombstone = true);

    // The one statement that brings the row up to date (none when nothing
    // changed); clears the modification count and, for a DELETE, sets sqlID
    // to −1. Binders hold a snapshot of the values taken now.
    QList<QBDatabaseChange> computeChanges();
    // The same statement appended to a save's list, which is then not made anew per object.
    void appendChanges(QList<QBDatabaseChange>& changes);
    // Binds ID, lastModificationDate and every declared column from values read now.
    virtual QBDatabaseBinder prepareBlock() const;

    // The statement texts of a class, built once per process.
    static QString insertStatement(const QBStoredClass& cls);
    static QString updateStatement(const QBStoredClass& cls);
    static QString deleteStatement(const QBStoredClass& cls);

    // Synchronization hooks.
    virtual quint64 synchronizationPriority() const { return storedClass().synchronizationPriority(); }
    virtual QString synchronizationDescription() const;
    virtual bool shouldCreateIfMissing() const { return true; }
    virtual QString synchronizationParentID() const { return {}; }
    virtual bool shouldSynchronizeProperties() const { return true; }
    // The differences from another object with the same ID: one change per
    // declared field with a synchronization label (Compare not by the class),
    // titled by the label (none without another object); the other object's value is absent when its class
    // lacks the property. Builders by encoding: Bool, Int, Int64, Double,
    // Date and DateTime, Image (shown within 24 by 24 points), Color and
    // Reference have their own; the rest compare values, shown by the field's
    // describer or the value's own text (a constant's or a duration's
    // description). An empty text counts as absent.
    virtual QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other);
    // Writes an in-memory copy's changes into its counterpart in the original manager.
    void commitChangesToOriginalDatabaseManager();
    // Whether that commit would write anything: a shadow deleted or modified in the copy, or a
    // live object made there. The commit of the whole copy visits only these.
    bool hasChangesToCommit() const
    {
        if (originalObject())
            return deleted_ || modificationsCount_ != 0;
        return !deleted_ && databaseManager_;
    }

protected:
    // Reads the class's declared columns from the row (Custom ones and those
    // read by the class excepted) through the property table, without undo or
    // modification counts. A reference column is resolved through the
    // registry, now or once the referenced object is registered. Override to
    // read Custom columns, after calling the base.
    virtual void readColumns(QBDatabaseResultSet& row);
    // False refuses deleteObject (the subclass logs why): an object the document
    // cannot do without. True in the base.
    virtual bool shouldDelete() const { return true; }
    // Detach from the parent's collection and delete each owned child with
    // deleteChild (over a copy of the children); nothing in the base.
    virtual void deleteOwnedObjects(bool recordTombstone) { Q_UNUSED(recordTombstone); }
    // Called once a new object is registered (undo is recorded around it).
    virtual void awakeFromCreation() {}
    // Copies the declared columns' values from the source; references are
    // resolved by ID in this object's manager. Used by copy and import.
    virtual void takeValuesFrom(const QBDatabaseObject& source);

    // The setter convention (see the class comment): Setter is the setter
    // being written, which names the property whose declaration lists it.
    // Answers whether the value changed. While values are being loaded it
    // only stores and announces.
    template <auto Setter, class T, class V>
    bool setStoredValue(T& field, V&& value)
    {
        using Self = typename QBDatabaseObjectDetail::MemberOf<decltype(Setter)>::type;
        static const QString key = keyOfSetter(Self::staticClass(), qbSetterIdentity(Setter));
        if (field == value)
            return false;
        if (loadingValues_) {
            field = std::forward<V>(value);
            didChangeValueForKey(key);
            return true;
        }
        T old = field;
        auto* self = static_cast<Self*>(this);
        registerUndo([self, old = std::move(old)]() { std::invoke(Setter, self, old); });
        field = std::forward<V>(value);
        didChangeValueForKey(key);
        addModification();
        return true;
    }
    // The property key a declared setter names; stops the program when no
    // declaration names it (a setter wired to nothing would notify no one).
    static QString keyOfSetter(const QBClass& cls, const QByteArray& setterIdentity);
    // Registers an undo action with the manager's undo manager (none
    // without an undo manager or while registration is off, when the
    // action is not even made into a std::function).
    template <class Action>
    void registerUndo(Action&& action)
    {
        if (countMutationKeepingUndo())
            keepUndo(std::function<void()>(std::forward<Action>(action)));
    }
    bool isLoadingValues() const { return loadingValues_; }

    // Stores values as read, without undo or counting, for its lifetime.
    class LoadingScope {
    public:
        explicit LoadingScope(QBDatabaseObject* object)
            : object_(object)
            , previous_(object->loadingValues_)
        {
            object_->loadingValues_ = true;
        }
        ~LoadingScope() { object_->loadingValues_ = previous_; }
        LoadingScope(const LoadingScope&) = delete;
        LoadingScope& operator=(const LoadingScope&) = delete;

    private:
        QBDatabaseObject* object_;
        bool previous_;
    };

private:
    bool countMutationKeepingUndo() const;
    void keepUndo(std::function<void()> action);
    friend class QBDatabaseManager;
    void noteSaveCandidate();
    // What a save would write or clear for this object.
    bool hasPendingSave() const
    {
        return (deleted_ && sqlID_ > 0) || (!deleted_ && sqlID_ < 1) || modificationsCount_ != 0;
    }
    static std::unique_ptr<QBDatabaseObject> instantiate(const QBClass& cls);
    // An empty instance of cls bound to manager; not yet adopted or registered.
    static std::unique_ptr<QBDatabaseObject> instantiateIn(const QBClass& cls, QBDatabaseManager* manager);
    // An instance of this object's class bound to manager, with this object's ID and modification date.
    std::unique_ptr<QBDatabaseObject> counterpartIn(QBDatabaseManager* manager) const;
    // Hands made to its manager and registers it under its ID.
    static QBDatabaseObject* adopt(std::unique_ptr<QBDatabaseObject> made);
    static QBDatabaseObject* adopt(std::unique_ptr<QBDatabaseObject> made, const QBObjectRegistry::Place& place);
    // As adopt, for an object that did not exist before: undoing deletes it again.
    static QBDatabaseObject* adoptAsNew(std::unique_ptr<QBDatabaseObject> made);
    static QBDatabaseObject* adoptAsNew(std::unique_ptr<QBDatabaseObject> made, const QBObjectRegistry::Place& place);
    // Records the undo that deletes a new object again.
    static QBDatabaseObject* registeredAsNew(QBDatabaseObject* object);
    void setValueForColumn(const QBStoredColumn& column, const QVariant& value);
    void setValueForColumn(const QBStoredColumn& column, const QBProperty* property, const QVariant& value);
    QVariant valueForColumn(const QBStoredColumn& column) const;
    QVariant valueForColumn(const QBStoredColumn& column, const QBProperty* property) const;
    QBSynchronizationChangePtr compareColumn(const QBStoredColumn& column, QBDatabaseObject* other);

    // What few objects have: rule parameters that point at them. Made on first use and
    // kept while the object lives, so that the list referringParameters() hands out
    // stays valid; it takes over the original object's pointer.
    struct Rare {
        QBDatabaseObject* originalObject = nullptr;
        QList<QBRuntimeObject*> referringParameters;
    };
    Rare& rareForWriting();

    // Every loaded row is one of these: the fields are packed (a million objects,
    // 8 bytes each a megabyte, and each 16 bytes saved a smaller heap block),
    // what few objects use is made on first use.
    static constexpr qint32 maximumModificationsCount = (1 << 26) - 1;
    qint32 modificationsCount_ : 27 = 0;
    bool deleted_ : 1 = false;
    bool beingImported_ : 1 = false;
    bool loadingValues_ : 1 = false;
    bool beingDeleted_ : 1 = false;
    bool hasRare_ : 1 = false;
    // The object's place in its manager's list of its class (-1 while not registered).
    // (Some 500 million places: two bits go to the flags below.)
    qint32 classIndexPosition_ : 30 = -1;
    // Owned by its manager, which then lists it for the next save whenever it may
    // have something to write (saveCandidate_ while listed): a save looks at those,
    // not at every object.
    bool adopted_ : 1 = false;
    bool saveCandidate_ : 1 = false;
    QBDatabaseManager* databaseManager_ = nullptr;
    qint64 sqlID_ = 0;
    QString ID_;
    QDateTime lastModificationDate_;
    // The original of a shadow in a copy; in rare_ once that is made (hasRare_).
    union {
        QBDatabaseObject* originalObject_ = nullptr;
        Rare* rare_;
    };
};
