// The comparison builders of QBSynchronizationChange for relations between stored objects:
// references, parents in ordered child lists, owned sub-objects and sets of references.
#include "store/QBSynchronizationChange.h"

#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

#include <QCollator>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace {

// An empty ID stands for no object: two null references compare as equal, and lookUp answers null
// for it at once.
QString IDOf(const QBDatabaseObject* object)
{
    return object ? object->ID() : QString();
}

QString descriptionOf(const QBDatabaseObject* object)
{
    return object ? object->synchronizationDescription() : QString();
}

// Calls found with the object registered under ID in the manager, now or once it is
// registered (none for no ID, or when the manager settles its requests first).
void lookUp(QBDatabaseManager* manager, const QString& ID, std::function<void(QBDatabaseObject*)> found)
{
    // The callback still runs, with null, so that a cleared reference is carried across and
    // applySet's count of answers can reach its total.
    if (ID.isEmpty() || !manager) {
        found(nullptr);
        return;
    }
    // The answer may come after this call has returned, so whatever the callback captures must be
    // held by value or outlive the wait.
    manager->requestObjectWithID(ID, std::move(found));
}

// The descriptions of a set's members, each text once, in the order people expect
// ("Account 2" before "Account 10").
QString sortedDescriptions(const QSet<QBDatabaseObject*>& set)
{
    // Members with the same text are merged here, so equal texts on the two sides can still stand
    // for different members; the comparison itself goes by ID.
    QSet<QString> unique;
    for (const QBDatabaseObject* member : set)
        if (member)
            unique.insert(member->synchronizationDescription());
    QStringList texts(unique.cbegin(), unique.cend());
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(texts.begin(), texts.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        // The collator can call different texts equal, such as "cash" and "Cash". The plain
        // comparison then settles their order, which would otherwise depend on the set's hash
        // order.
        return order != 0 ? order < 0 : a < b;
    });
    return texts.join(QStringLiteral(", "));
}

// Sorting gives two sets with the same members equal lists, however each set iterates. Null
// members are skipped.
QStringList sortedIDs(const QSet<QBDatabaseObject*>& set)
{
    QStringList IDs;
    IDs.reserve(set.size());
    for (const QBDatabaseObject* member : set)
        if (member)
            IDs.append(member->ID());
    IDs.sort();
    // Distinct objects may carry the same ID, and a repeat would make otherwise equal sets look
    // different.
    IDs.removeDuplicates();
    return IDs;
}

// Resolves every ID in the target's manager and calls the setter once, with the objects found.
void applySet(const QBSynchronizationChange::ReferencesSetSetter& block, QBDatabaseObject* target,
              const QStringList& IDs)
{
    if (!target)
        return;
    // With no IDs there would be no answer to trigger the setter, so the empty set is handed over
    // here.
    if (IDs.isEmpty()) {
        block(target, {});
        return;
    }
    // Shared by the callbacks of one applySet call; the shared pointer in each callback keeps it
    // alive until the last of them is gone.
    struct Gathering {
        QSet<QBDatabaseObject*> found;
        qsizetype answers = 0;
    };
    auto gathering = std::make_shared<Gathering>();
    // Fixed before the first lookup, because an answer may arrive while the loop is still asking.
    const qsizetype expected = IDs.size();
    for (const QString& ID : IDs) {
        lookUp(target->databaseManager(), ID, [gathering, expected, block, target](QBDatabaseObject* object) {
            if (object)
                gathering->found.insert(object);
            // Null answers count as well. For three IDs of which one is answered with null, the
            // setter runs once, at the third answer, with two objects.
            if (++gathering->answers == expected)
                block(target, gathering->found);
        });
    }
}

} // namespace

// References are compared by ID, so two different pointers with the same ID make no change, even
// if the objects' own contents differ.
QBSynchronizationChangePtr QBSynchronizationChange::compareReference(QBDatabaseObject* reference,
                                                                     QBDatabaseObject* object,
                                                                     QBDatabaseObject* otherReference,
                                                                     QBDatabaseObject* otherObject,
                                                                     const QString& localizationKey,
                                                                     const ReferenceSetter& block)
{
    const QString ID = IDOf(reference);
    const QString otherID = IDOf(otherReference);
    if (ID == otherID)
        return nullptr;
    auto change = create(QBLocalizedSynchronizationString(localizationKey));
    change->setValue(descriptionOf(reference));
    change->setOtherValue(descriptionOf(otherReference));
    if (!block)
        return change;
    // References travel by identity: the target's manager is asked for the same ID.
    change->setBlock([block, otherObject, ID] {
        if (!otherObject)
            return;
        lookUp(otherObject->databaseManager(), ID,
               [block, otherObject](QBDatabaseObject* found) { block(otherObject, found); });
    });
    // When otherReference is null, otherID is empty and lookUp answers null, so the setter is
    // called with null and the missing reference is carried over too.
    change->setOtherBlock([block, object, otherID] {
        QBDatabaseObject* original = object ? object->originalObject() : nullptr;
        if (!original)
            return;
        lookUp(original->databaseManager(), otherID,
               [block, original](QBDatabaseObject* found) { block(original, found); });
    });
    return change;
}

// Works as compareReference, with a setter that also hands over the order of the siblings under
// the parent found. A different sibling order under the same parent is not reported here.
QBSynchronizationChangePtr QBSynchronizationChange::compareParent(QBDatabaseObject* parent, QBDatabaseObject* object,
                                                                  const QList<QBDatabaseObject*>& siblings,
                                                                  QBDatabaseObject* otherParent,
                                                                  QBDatabaseObject* otherObject,
                                                                  const QList<QBDatabaseObject*>& otherSiblings,
                                                                  const QString& localizationKey,
                                                                  const ParentSetter& block)
{
    // Only IDs are kept, so the stored actions do not depend on the sibling objects staying alive.
    auto IDsOf = [](const QList<QBDatabaseObject*>& list) {
        QStringList IDs;
        IDs.reserve(list.size());
        for (const QBDatabaseObject* element : list)
            if (element)
                IDs.append(element->ID());
        return IDs;
    };
    // Keyed by parent so that one setter serves both actions. With parent P holding a, b and other
    // parent Q holding c, a, the action that finds Q passes c, a. Should both parents have one ID,
    // the second entry replaces the first, but then no change is made.
    QHash<QString, QStringList> siblingsByParent;
    if (parent && !siblings.isEmpty())
        siblingsByParent.insert(parent->ID(), IDsOf(siblings));
    if (otherParent && !otherSiblings.isEmpty())
        siblingsByParent.insert(otherParent->ID(), IDsOf(otherSiblings));

    // Stays empty when block is empty, since compareReference would install actions for any setter
    // that tests as set.
    ReferenceSetter setter;
    if (block)
        setter = [block, siblingsByParent](QBDatabaseObject* target, QBDatabaseObject* found) {
            // A null parent, or one without recorded siblings, gets an empty list.
            block(target, found, siblingsByParent.value(IDOf(found)));
        };
    return compareReference(parent, object, otherParent, otherObject, localizationKey, setter);
}

// Returns a list because a sub-object with the same ID on both sides gives a change for each
// difference found inside it, while one that was added, removed or replaced gives a single change.
QBSynchronizationChangeList QBSynchronizationChange::compareOwnedReference(QBDatabaseObject* owned,
                                                                           QBDatabaseObject* object,
                                                                           QBDatabaseObject* otherOwned,
                                                                           QBDatabaseObject* otherObject,
                                                                           const QString& localizationKey,
                                                                           const ReferenceSetter& block)
{
    if (!owned && !otherOwned)
        return {};
    const QString title = QBLocalizedSynchronizationString(localizationKey);
    if (owned && otherOwned && owned->ID() == otherOwned->ID()) {
        // A sub-object that synchronizes its own properties is compared on its own.
        if (owned->shouldSynchronizeProperties() || otherOwned->shouldSynchronizeProperties())
            return {};
        // These changes keep the actions they were built with and only gain a prefix: under the
        // title "Address", a change titled "City" becomes "[Address] City".
        QBSynchronizationChangeList changes = owned->compareWithObject(otherOwned);
        for (const QBSynchronizationChangePtr& change : changes)
            if (change)
                change->setTitle(QStringLiteral("[%1] %2").arg(title, change->title()));
        // Comparison builders return null for equal values, so empty entries are dropped before
        // the list is handed on.
        changes.removeAll(nullptr);
        return changes;
    }

    auto change = create(title);
    change->setValue(descriptionOf(owned));
    change->setOtherValue(descriptionOf(otherOwned));
    if (block) {
        // The sub-object belongs to one owner: it is imported across, never shared.
        change->setBlock([block, owned, otherObject] {
            if (!otherObject)
                return;
            // The import goes into the manager of the receiving side. With no sub-object on this
            // side the setter gets null, which carries the absence across.
            block(otherObject, owned ? owned->importInDatabaseManager(otherObject->databaseManager()) : nullptr);
        });
        change->setOtherBlock([block, object, otherOwned] {
            QBDatabaseObject* original = object ? object->originalObject() : nullptr;
            if (!original)
                return;
            block(original, otherOwned ? otherOwned->importInDatabaseManager(original->databaseManager()) : nullptr);
        });
    }
    return {change};
}

// Only membership by ID counts; a member whose own properties changed makes no difference here.
QBSynchronizationChangePtr QBSynchronizationChange::compareReferencesSet(const QSet<QBDatabaseObject*>& set,
                                                                         QBDatabaseObject* object,
                                                                         const QSet<QBDatabaseObject*>& otherSet,
                                                                         QBDatabaseObject* otherObject,
                                                                         const QString& localizationKey,
                                                                         const ReferencesSetSetter& block)
{
    const QStringList IDs = sortedIDs(set);
    const QStringList otherIDs = sortedIDs(otherSet);
    if (IDs == otherIDs)
        return nullptr;
    auto change = create(QBLocalizedSynchronizationString(localizationKey));
    change->setValue(sortedDescriptions(set));
    change->setOtherValue(sortedDescriptions(otherSet));
    if (block) {
        // The actions capture ID lists and not the sets, and applySet resolves them in the manager
        // of the object being written.
        change->setBlock([block, otherObject, IDs] { applySet(block, otherObject, IDs); });
        change->setOtherBlock([block, object, otherIDs] {
            applySet(block, object ? object->originalObject() : nullptr, otherIDs);
        });
    }
    return change;
}
