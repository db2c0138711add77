// The list operations of QBArrayExtensions.h that read key paths. Kept apart so
// that the plain list operations need no key-value coding.
#include "foundation/QBArrayExtensions.h"

#include "foundation/QBOrderedMap.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBRuntimeObject.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <vector>

namespace {

const QString selfKeyPath = QStringLiteral("self");

QVariant valueAt(const QVariant& element, const QString& keyPath)
{
    return keyPath == selfKeyPath ? element : qbValueForKeyPath(element, keyPath);
}

// Membership by the elements' own equality; objects by identity, which is
// their equality, through a hash instead of a scan.
class Membership {
public:
    bool contains(const QVariant& value) const
    {
        if (QBRuntimeObject* object = qbUnwrap(value))
            return objects_.contains(object);
        // Other values are kept in a plain list, so each lookup scans those inserted so far.
        return others_.contains(value);
    }
    void insert(const QVariant& value)
    {
        if (QBRuntimeObject* object = qbUnwrap(value))
            objects_.insert(object);
        else
            others_.append(value);
    }

private:
    QSet<const void*> objects_;
    QVariantList others_;
};

// Decides what an element is when neither a leaf nor a children key path is given. flatten then
// takes every element as a leaf, so a flat list passes through; collectPaths takes none, but
// childrenOf returns nothing without a path, so the walk still ends there.
enum class LeafRule { EveryElement, NoElement };

// The leaf key path wins over the children key path. With only the latter, null means a leaf,
// while an empty list that is not null marks a group without children, which flatten lists only
// with includingGroups.
bool isLeaf(const QVariant& element, const QString& childrenKeyPath, const QString& leafKeyPath, LeafRule withoutPaths)
{
    if (!leafKeyPath.isEmpty())
        return valueAt(element, leafKeyPath).toBool();
    if (!childrenKeyPath.isEmpty())
        return valueAt(element, childrenKeyPath).isNull();
    return withoutPaths == LeafRule::EveryElement;
}

QVariantList childrenOf(const QVariant& element, const QString& childrenKeyPath)
{
    if (childrenKeyPath.isEmpty())
        return {};
    // A null value, or one that does not convert to a list, gives an empty list, so callers can
    // recurse without a check.
    return valueAt(element, childrenKeyPath).toList();
}

// The groups being walked: a child that is one of its own ancestors is not
// walked again (stored parent links may form cycles).
using Ancestors = QList<QVariant>;

bool isAncestor(const Ancestors& ancestors, const QVariant& element)
{
    for (const QVariant& ancestor : ancestors) {
        QBRuntimeObject* a = qbUnwrap(ancestor);
        // Runtime objects are matched by identity; for a plain value or map the unwrapped pointer
        // is null and equality decides.
        if (a ? a == qbUnwrap(element) : ancestor == element)
            return true;
    }
    return false;
}

// The two collections differ in reach: seen spans the whole walk and drops repeats, while
// ancestors holds only the path from the top to the current group and stops cycles.
void flatten(const QVariantList& list, const QString& childrenKeyPath, const QString& leafKeyPath, bool includingGroups,
             Ancestors& ancestors, QVariantList& result, Membership& seen)
{
    for (const QVariant& element : list) {
        if (isLeaf(element, childrenKeyPath, leafKeyPath, LeafRule::EveryElement)) {
            if (!seen.contains(element)) {
                seen.insert(element);
                result.append(element);
            }
            continue;
        }
        if (includingGroups && !seen.contains(element)) {
            seen.insert(element);
            result.append(element);
        }
        // With A containing B and B containing A, the inner A is met while A is still on the path
        // and is not entered again. A group repeated elsewhere is walked again, and seen drops its
        // repeated elements.
        if (isAncestor(ancestors, element))
            continue;
        ancestors.append(element);
        flatten(childrenOf(element, childrenKeyPath), childrenKeyPath, leafKeyPath, includingGroups, ancestors, result,
                seen);
        // Must pair with the append; otherwise a group shared by two branches would look like a
        // cycle in the second one.
        ancestors.removeLast();
    }
}

// The keys returned are relative to the given list; each level of the recursion puts its own
// element's name in front of those of its children.
QVariantMap collectPaths(const QVariantList& list, const QString& nameKeyPath, const QString& childrenKeyPath,
                         const QString& leafKeyPath, Ancestors& ancestors)
{
    QVariantMap result;
    for (const QVariant& element : list) {
        const QString name = valueAt(element, nameKeyPath).toString();
        if (name.isEmpty())
            continue;
        result.insert(name, element);
        // The check comes after the insert, so an element that closes a cycle still gets one path:
        // A containing B containing A yields "A", "A : B" and "A : B : A".
        if (isLeaf(element, childrenKeyPath, leafKeyPath, LeafRule::NoElement) || isAncestor(ancestors, element))
            continue;
        ancestors.append(element);
        const QVariantMap children =
            collectPaths(childrenOf(element, childrenKeyPath), nameKeyPath, childrenKeyPath, leafKeyPath, ancestors);
        ancestors.removeLast();
        for (auto it = children.cbegin(); it != children.cend(); ++it) {
            result.insert(QB::stringByStandardizingObjectPathComponents(QB::stringByAppendingObjectPathComponent(name, it.key())),
                          it.value());
        }
    }
    return result;
}

// The vector owns the nodes in the order they were first met, and byName finds the same nodes by
// name. Owning them through unique_ptr keeps their addresses fixed while the vector grows, so the
// raw pointers in the hash, and the one groupsForKeyPath walks with, stay valid.
struct GroupNode {
    QString name;
    QVariant object;
    std::vector<std::unique_ptr<GroupNode>> children;
    QHash<QString, GroupNode*> byName;

    GroupNode* child(const QString& childName)
    {
        if (GroupNode* existing = byName.value(childName))
            return existing;
        children.push_back(std::make_unique<GroupNode>());
        GroupNode* created = children.back().get();
        created->name = childName;
        byName.insert(childName, created);
        return created;
    }

    // Copies the subtree depth first into plain values; a node where no path ended passes on its
    // invalid object, which hasObject reports as false.
    QList<QBObjectPathGroup> toGroups() const
    {
        QList<QBObjectPathGroup> groups;
        groups.reserve(qsizetype(children.size()));
        for (const auto& node : children)
            groups.append({node->name, node->object, node->toGroups()});
        return groups;
    }
};

QString idOf(const QVariant& object)
{
    return qbValueForKey(object, QStringLiteral("ID")).toString();
}

} // namespace

namespace QB {
QVariant objectsValueForKeyPath(const QVariantList& list, const QString& keyPath)
{
    if (list.isEmpty())
        return {};
    const QVariant candidate = valueAt(list.first(), keyPath);
    // Null counts as having no common value, even if every element shares it.
    if (candidate.isNull())
        return {};
    for (const QVariant& element : list) {
        // One difference is enough: 5, 5, 7 gives null, not 5.
        if (valueAt(element, keyPath) != candidate)
            return {};
    }
    return candidate;
}

QVariantList flatArrayWithChildrenKeyPath(const QVariantList& list, const QString& childrenKeyPath,
                                          const QString& leafKeyPath, bool includingGroups)
{
    QVariantList result;
    Membership seen;
    Ancestors ancestors;
    flatten(list, childrenKeyPath, leafKeyPath, includingGroups, ancestors, result, seen);
    return result;
}

QVariantMap objectPathsMapWithKeyPath(const QVariantList& list, const QString& nameKeyPath,
                                      const QString& childrenKeyPath, const QString& leafKeyPath)
{
    Ancestors ancestors;
    return collectPaths(list, nameKeyPath, childrenKeyPath, leafKeyPath, ancestors);
}

QList<QBObjectPathGroup> groupsForKeyPath(const QVariantList& list, const QString& keyPath)
{
    GroupNode root;
    for (const QVariant& element : list) {
        const QVariant path = valueAt(element, keyPath);
        if (path.isNull())
            continue;
        const QStringList components = objectPathComponents(path.toString());
        GroupNode* node = &root;
        for (const QString& component : components)
            node = node->child(component);
        // "Bank : Checking" followed by "Bank" first creates Bank without an object and then fills
        // it in, keeping Checking below. Should a path have no components, node is still the root,
        // whose own object toGroups does not read, so the element is left out.
        node->object = element;
    }
    return root.toGroups();
}

qsizetype indexToInsertObject(const QVariantList& list, const QVariant& object, const QStringList& referenceIDs)
{
    // The type is spelled out because it cannot be deduced from a function passed where the
    // template expects a std::function.
    return indexToInsertObject<QVariant>(list, object, referenceIDs, idOf);
}

QVariantList reorderedArrayWithIDs(const QVariantList& list, const QStringList& ids)
{
    return reorderedArrayWithIDs<QVariant>(list, ids, idOf);
}

QBOrderedMap<QString, QVariant> orderedMapWithArray(const QVariantList& list, const QString& keyPath)
{
    // A null value at the key path becomes the empty key.
    return QBOrderedMap<QString, QVariant>::orderedMapWithArray<QVariant>(
        list, [&keyPath](const QVariant& element) { return valueAt(element, keyPath).toString(); });
}
} // namespace QB
