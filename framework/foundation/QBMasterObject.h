#pragma once

#include "foundation/QBObject.h"
#include "platform/QBClass.h"
#include "platform/QBKeyValueObserving.h"
#include "platform/QBRuntimeObject.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <vector>

// Several model objects of one kind edited as one (the transactions selected
// in a list), so that an editor bound to one object edits all of them.
//
// - Reading a key gives the value every object shares, or none when they
//   differ (or a merge function's result); writing a key writes it to every
//   object, in order.
// - perform() runs an operation of the objects on each of them: to-many
//   mutators ("addSplitsObject:", "insertSplits:atIndexes:", "setSplits:",
//   "removeSplits:" ...) go through the objects' property tables; any other
//   operation is given as a function run per object. Arguments of the to-many
//   mutators are split (a proxy argument gives each object its own
//   counterpart) or copied per object for the duplicated keys, and adding to
//   objects whose collections differ first empties them.
// - Observers of the proxy (addObserver) hear, once per event, that a key
//   path changed on any of the objects.
//
// The proxy's own class stays QBMasterObject (its property table is its own);
// commonClass() is the class its objects share. Main thread only.
class QBMasterObject : public QBObject {
    QB_RUNTIME_CLASS(QBMasterObject)
public:
    // Merges the values of one key (in the order of the objects).
    using ResultsBlock = std::function<QVariant(const QList<QBRuntimeObject*>& objects, const QVariantList& values)>;
    // Runs an operation on one object with its own arguments; the result is merged.
    using Operation = std::function<QVariant(QBRuntimeObject* object, const QVariantList& arguments)>;
    // A notice for an observer of the proxy: the key path changed on one or more objects.
    using ObserverCallback = std::function<void(QBMasterObject* proxy, const QString& keyPath, void* context)>;

    explicit QBMasterObject(const QList<QBRuntimeObject*>& objects = {});
    ~QBMasterObject() override;
    QBMasterObject(const QBMasterObject&) = delete;
    QBMasterObject& operator=(const QBMasterObject&) = delete;

    const QList<QBRuntimeObject*>& objects() const { return objects_; }
    // Moves the observed key paths to the new objects (stored merged values stay).
    void setObjects(const QList<QBRuntimeObject*>& objects);
    const QString& ID() const { return ID_; }
    QString objectID() const override { return ID_; }

    // The nearest class all objects are of; QBMasterObject's own without objects.
    const QBClass& commonClass() const;
    // True for QBMasterObject and for every class the common class is a kind of.
    bool representsKindOfClass(const QBClass& cls) const;
    // Whether the objects have the property (or its "is" form).
    bool representsKey(const QString& key) const;

    // "self" is the proxy; a key of the objects gives their merged value; any
    // other key is the proxy's own.
    QVariant valueForKey(const QString& key) const override;
    bool valuesComeFromProperties() const override { return false; }
    // A settable key of the objects is set on each of them, unchanged; any other
    // key is the proxy's own. True when every object took the value.
    bool setValueForKey(const QVariant& value, const QString& key) override;

    // Runs the operation on every object (see the class comment) and answers the
    // merged result. Without a function, the operation must be one of the to-many
    // mutator forms over a to-many property of the objects; otherwise, or without
    // objects, nothing runs and recognised is set to false.
    QVariant perform(const QString& operation, const QVariantList& arguments, const Operation& function = {},
                     bool* recognised = nullptr);

    void setDuplicatesArgument(bool duplicates, const QString& key);
    bool duplicatesArgumentForKey(const QString& key) const { return duplicatedKeys_.contains(key); }
    const QSet<QString>& duplicatedKeys() const { return duplicatedKeys_; }
    void setResultsBlock(const ResultsBlock& block, const QString& key);
    ResultsBlock resultsBlockForKey(const QString& key) const { return resultsBlocks_.value(key); }
    // A cached key keeps its merged value until one of the objects changes it.
    void setCachesResult(bool caches, const QString& key);
    bool cachesResultForKey(const QString& key) const { return cachedKeys_.contains(key); }
    const QSet<QString>& cachedKeys() const { return cachedKeys_; }
    const QHash<QString, QVariant>& caches() const { return caches_; }

    // Observation of the proxy. Notices carry no change values.
    void addObserver(const void* observer, const QString& keyPath, ObserverCallback callback, void* context = nullptr);
    void removeObserver(const void* observer, const QString& keyPath);
    void removeObserver(const void* observer, const QString& keyPath, void* context);
    // Tells every observer registered now for the key path.
    void notifyObservers(const QString& keyPath);

    // The key paths observed on every object, with their counts.
    void addObservedKeyPath(const QString& keyPath);
    void removeObservedKeyPath(const QString& keyPath);
    int observedKeyPathCount(const QString& keyPath) const { return observedKeyPaths_.value(keyPath); }

private:
    struct ObservationInfo {
        const void* observer;
        void* context;
        ObserverCallback callback;
    };

    QVariant mergedValue(const QString& key, const QString& property) const;
    QVariant merge(const QString& key, const QVariantList& values) const;
    QString propertyFor(const QString& key) const;
    void observeKeyPath(const QString& keyPath);
    void objectChanged(const QString& keyPath);
    QVariant perObjectValue(const QVariant& value, qsizetype position, bool duplicate) const;

    QList<QBRuntimeObject*> objects_;
    QString ID_;
    QSet<QString> duplicatedKeys_;
    QHash<QString, ResultsBlock> resultsBlocks_;
    QSet<QString> cachedKeys_;
    mutable QHash<QString, QVariant> caches_;
    QHash<QString, int> observedKeyPaths_;
    std::map<QString, std::vector<QBObservation>> observations_; // per key path, one per object
    QHash<QString, QList<ObservationInfo>> observers_;
};
