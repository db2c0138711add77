#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QBRuntimeObject;

// What a change announcement says. Setters announce after storing; a plain
// setting needs no values. To-many mutators name the kind and the positions;
// those of unordered collections (sets) name the objects instead, as a list in
// newValue (insertion) or oldValue (removal), so that an observer of a large
// set need not read it whole.
struct QBKeyValueChange {
    enum Kind { Setting, Insertion, Removal, Replacement };

    Kind kind = Setting;
    QList<qsizetype> indexes; // ascending positions, for to-many changes of ordered lists
    QVariant oldValue;        // given by the announcer when it has it; null otherwise
    QVariant newValue;        // likewise

    static QBKeyValueChange setting(QVariant oldValue = {}, QVariant newValue = {})
    {
        return {Setting, {}, std::move(oldValue), std::move(newValue)};
    }
    static QBKeyValueChange insertion(QList<qsizetype> indexes) { return {Insertion, std::move(indexes), {}, {}}; }
    static QBKeyValueChange removal(QList<qsizetype> indexes) { return {Removal, std::move(indexes), {}, {}}; }
    static QBKeyValueChange replacement(QList<qsizetype> indexes) { return {Replacement, std::move(indexes), {}, {}}; }
    static QBKeyValueChange insertionOfObjects(QVariantList objects)
    {
        return {Insertion, {}, {}, QVariant(std::move(objects))};
    }
    static QBKeyValueChange removalOfObjects(QVariantList objects)
    {
        return {Removal, {}, QVariant(std::move(objects)), {}};
    }
};

// Called with the observed object, the key path as registered and the change.
// A change reached through an intermediate object or a dependent key arrives
// as a Setting without values.
using QBObserverCallback =
    std::function<void(QBRuntimeObject* object, const QString& keyPath, const QBKeyValueChange& change)>;

// The registration of one observer (QBRuntimeObject::observe); unregisters
// when destroyed or reset, also from inside a callback. Outliving the observed
// object is safe: the registration simply goes quiet. Main thread only.
class QBObservation {
public:
    QBObservation() noexcept;
    QBObservation(QBObservation&& other) noexcept;
    QBObservation& operator=(QBObservation&& other) noexcept;
    QBObservation(const QBObservation&) = delete;
    QBObservation& operator=(const QBObservation&) = delete;
    ~QBObservation();

    void reset();
    // True while registered on a living object.
    bool isActive() const;

    struct Binding; // one key path bound on one object (implementation)

private:
    friend class QBRuntimeObject;
    explicit QBObservation(std::unique_ptr<Binding> binding);
    std::unique_ptr<Binding> binding_;
};

// One registration of key paths and a callback over many objects: each object
// hears what its own observeKeyPaths would hear, in the same order among its
// other observers, but costs an entry in its observation list and one in the
// set instead of a registration of its own (an object whose paths go through
// other objects still gets one). Adding, removing, clearing and destroying the
// set are safe inside a callback, and members may die first. Main thread only.
class QBObservationSet {
public:
    QBObservationSet() noexcept;
    QBObservationSet(const QStringList& keyPaths, QBObserverCallback callback);
    QBObservationSet(QBObservationSet&& other) noexcept;
    QBObservationSet& operator=(QBObservationSet&& other) noexcept;
    QBObservationSet(const QBObservationSet&) = delete;
    QBObservationSet& operator=(const QBObservationSet&) = delete;
    ~QBObservationSet();

    const QStringList& keyPaths() const;
    // False when nothing of the object can be observed (as observeKeyPaths'
    // token would be inactive); adding a member again changes nothing.
    bool add(QBRuntimeObject* object);
    void remove(QBRuntimeObject* object);
    void clear();
    // Members, the dead ones not yet removed included.
    qsizetype count() const;

    struct Members; // implementation

private:
    std::unique_ptr<Members> members_;
};
