/*
 * Pins down the behaviour of the QB list helpers, QBOrderedMap and the key-path functions with
 * small literal inputs. The typed helpers get a block or idOf to read an element, while the
 * key-path functions read QVariant elements by property name. Most trees are nested QVariantMaps
 * built by node(); TreeNode objects serve where a tree has to contain itself. The tests share no
 * changing state, so they can run in any order.
 */
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBOrderedMap.h"
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <gtest/gtest.h>

TEST(QBArrayExtensions, TransformLeavesOutEmptyResults)
{
    const QList<int> numbers {1, 2, 3, 4};
    const auto none = QB::transformUsingBlock(numbers, [](int) { return std::optional<int>(); });
    EXPECT_TRUE(none.isEmpty());
    // The odd numbers give nullopt and vanish, while 2 and 4 become 20 and 40, so the result can
    // be shorter than the input.
    const auto even = QB::transformUsingBlock(numbers, [](int n) { return n % 2 ? std::nullopt : std::optional<int>(n * 10); });
    EXPECT_EQ(even, QList<int>({20, 40}));
    // For a block that returns QVariant, an invalid one is the empty result: 1 and 2 drop out.
    const QVariantList variants =
        QB::transformUsingBlock(numbers, [](int n) { return n > 2 ? QVariant(n) : QVariant(); });
    EXPECT_EQ(variants, QVariantList({3, 4}));
}

TEST(QBArrayExtensions, ElementWiseEquality)
{
    int comparisons = 0;
    const auto equal = [&](int a, int b) { ++comparisons; return a == b; };
    EXPECT_TRUE(QB::isEqualToArray(QList<int>(), QList<int>(), equal));
    EXPECT_FALSE(QB::isEqualToArray(QList<int>({1}), QList<int>({1, 2}), equal));
    // Lists of different length, and two empty ones, must be settled without calling the
    // comparison at all.
    EXPECT_EQ(comparisons, 0);
    EXPECT_TRUE(QB::isEqualToArray(QList<int>({1, 2}), QList<int>({1, 2}), equal));
    EXPECT_FALSE(QB::isEqualToArray(QList<int>({1, 2}), QList<int>({1, 3}), equal));
}

TEST(QBArrayExtensions, UniqueValue)
{
    const QStringList taken {"Account", "Account (2)", "Account 3", "Account 4"};
    EXPECT_EQ(QB::uniqueValue(taken, "Savings", "%1 (%2)"), "Savings");
    // Numbering starts at 2; "Account (2)" is taken, so 3 is the first free number.
    EXPECT_EQ(QB::uniqueValue(taken, "Account", "%1 (%2)"), "Account (3)");
    // The pattern splits the value into "Account" and 3, and counting goes on from there: 4 is
    // taken, so 5. "Account 2" is free but is not chosen.
    EXPECT_EQ(QB::uniqueValue(taken, "Account 3", "%1 %2", "(.*) ([0-9]+)"), "Account 5");
    EXPECT_EQ(QB::uniqueValue(taken, "ACCOUNT 3", "%1 %2", "(.*) ([0-9]+)"), "ACCOUNT 3"); // free as it stands
    // A value that itself contains "%2" must survive the formatting. Filling in the value first
    // and the number afterwards would replace both marks and give "2 (2)".
    EXPECT_EQ(QB::uniqueValue(QStringList({"%2"}), "%2", "%1 (%2)"), "%2 (2)");
    EXPECT_EQ(QB::uniqueValue(QSet<QString>({"a", "a (2)"}), "a", "%1 (%2)"), "a (3)");
}

namespace {
struct Item {
    QString id;
    bool operator==(const Item& other) const { return id == other.id; }
};
QList<Item> items(const QStringList& ids)
{
    QList<Item> result;
    for (const QString& id : ids)
        result.append({id});
    return result;
}
QStringList idsOf(const QList<Item>& list)
{
    QStringList result;
    for (const Item& item : list)
        result.append(item.id);
    return result;
}
const std::function<QString(const Item&)> idOf = [](const Item& item) { return item.id; };
} // namespace

TEST(QBArrayExtensions, IndexToInsertConservingOrder)
{
    // The expected indexes fit one rule: the object goes right after the last element that
    // precedes it in reference, or to 0 if there is none. For D in {E, A} that is after A, at 2,
    // although E follows D in the reference. X is not in the reference, so it does not affect
    // where B goes.
    const QStringList reference {"A", "B", "C", "D", "E"};
    const struct {
        QStringList list;
        const char* object;
        qsizetype index;
    } cases[] = {
        {{"A", "B", "D"}, "C", 2}, {{"D", "E"}, "A", 0}, {{"B", "A"}, "C", 2}, {{"A", "X", "E"}, "B", 1},
        {{}, "C", 0},           {{"E", "A"}, "D", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QB::indexToInsertObject(items(c.list), Item {c.object}, reference, idOf), c.index) << c.object;
}

TEST(QBArrayExtensions, ReorderedWithIDs)
{
    // An item whose ID is not listed travels behind the item before it. With nothing before it, it
    // stays at the head, as x does in the third case and A in the fourth.
    const struct {
        QStringList list;
        QStringList ids;
        QStringList result;
    } cases[] = {
        {{"A", "B", "C"}, {"C", "A", "B"}, {"C", "A", "B"}},
        {{"A", "x", "B", "y"}, {"B", "A"}, {"B", "y", "A", "x"}}, // each stays after its predecessor
        {{"x", "A", "B"}, {"B", "A"}, {"x", "B", "A"}},
        {{"A", "B"}, {"Z", "B", "B"}, {"A", "B"}},       // unknown and repeated IDs are ignored
        {{"A", "B"}, {}, {"A", "B"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(QB::reorderedArrayWithIDs(items(c.list), c.ids, idOf)), c.result) << c.list.join(",").toStdString();
}

TEST(QBOrderedMap, KeepsInsertionOrder)
{
    QBOrderedMap<QString, int> map;
    map.addObject(1, "a");
    map.addObject(2, "b");
    map.addObject(3, "c");
    map.addObject(9, "a"); // moves to the end with the new object
    EXPECT_EQ(map.keys(), QStringList({"b", "c", "a"}));
    EXPECT_EQ(map.objects(), QList<int>({2, 3, 9}));
    EXPECT_EQ(map.count(), 3);
    map.insertObject(0, 0, "z");
    EXPECT_EQ(map.keys().first(), "z");
    // Removing an absent key changes nothing: b, c, a and z still make four.
    map.removeObjectForKey("absent");
    EXPECT_EQ(map.count(), 4);
    EXPECT_EQ(map.objectForKey("c"), 3);
    // An absent key reads as a default int. The key z also holds 0, so the value alone does not
    // tell whether a key is present.
    EXPECT_EQ(map["absent"], 0);
    map.removeAllObjects();
    EXPECT_EQ(map.count(), 0);
    EXPECT_TRUE(map.map().isEmpty());
}

TEST(QBOrderedMap, RemovingAKeyKeepsOtherKeysWithEqualObjects)
{
    QBOrderedMap<QString, int> map;
    map.addObject(7, "first");
    map.addObject(7, "second");
    map.addObject(8, "third");
    // Both keys hold 7, so removal has to find the entry by key; searching the objects for 7 would
    // hit "first" instead.
    map.removeObjectForKey("second");
    EXPECT_EQ(map.keys(), QStringList({"first", "third"}));
    EXPECT_EQ(map.objects(), QList<int>({7, 8}));
    // Keys, objects and the lookup map must still agree at each index after the removal.
    for (qsizetype i = 0; i < map.count(); ++i)
        EXPECT_EQ(map.map().value(map.keys()[i]), map.objects()[i]);
}

TEST(QBOrderedMap, FromListWithLaterDuplicatesLast)
{
    const auto map = QBOrderedMap<QString, Item>::orderedMapWithArray<Item>(
        items({"k1", "k2", "k1"}), [](const Item& item) { return item.id.left(2); });
    // The second k1 replaces the first and takes its own place at the end, as a repeated addObject
    // does.
    EXPECT_EQ(map.keys(), QStringList({"k2", "k1"}));
}

namespace {
QVariantMap node(const QString& name, const QVariantList& children = {}, bool hasChildren = false)
{
    QVariantMap map {{"name", name}};
    // A leaf made with the defaults has no "children" key at all, rather than an empty list.
    if (hasChildren || !children.isEmpty())
        map.insert("children", children);
    return map;
}
} // namespace

TEST(QBArrayKeyPaths, CommonValue)
{
    EXPECT_FALSE(QB::objectsValueForKeyPath({}, "name").isValid());
    // The path "self" stands for the element itself.
    EXPECT_EQ(QB::objectsValueForKeyPath({"x", "x"}, "self"), QVariant("x"));
    EXPECT_FALSE(QB::objectsValueForKeyPath({"x", "y"}, "self").isValid());
    EXPECT_EQ(QB::objectsValueForKeyPath({node("a"), node("a")}, "name"), QVariant("a"));
    EXPECT_FALSE(QB::objectsValueForKeyPath({node("a"), node("b")}, "name").isValid());
    // A missing name counts as a difference, so the "a" of the second element is not reported as
    // common to both.
    EXPECT_FALSE(QB::objectsValueForKeyPath({QVariantMap {}, node("a")}, "name").isValid());
}

TEST(QBArrayKeyPaths, FlatteningListsEachObjectOnceGroupsFirst)
{
    const QVariantMap shared = node("Shared");
    const QVariantMap a = node("A", {shared, node("A1")});
    const QVariantMap b = node("B", {shared});
    const QVariantList tree {a, b};

    QStringList names;
    // Without the last argument only leaves are listed, so A and B are missing. Shared sits under
    // both but appears once, where A's children are walked.
    for (const QVariant& v : QB::flatArrayWithChildrenKeyPath(tree, "children", QString()))
        names << v.toMap().value("name").toString();
    EXPECT_EQ(names, QStringList({"Shared", "A1"}));

    names.clear();
    // With true, each group comes just before its children; B adds only itself because Shared is
    // already listed.
    for (const QVariant& v : QB::flatArrayWithChildrenKeyPath(tree, "children", QString(), true))
        names << v.toMap().value("name").toString();
    EXPECT_EQ(names, QStringList({"A", "Shared", "A1", "B"}));

    EXPECT_EQ(QB::flatArrayWithChildrenKeyPath(tree, QString(), QString()).size(), 2); // every element a leaf
}

TEST(QBArrayKeyPaths, ObjectPathsMap)
{
    const QVariantMap checking = node("Checking");
    const QVariantList tree {node("Bank", {checking, node("Sub", {node("Deep")})}), node(""), node("Cash")};
    const QVariantMap paths = QB::objectPathsMapWithKeyPath(tree, "name", "children", QString());
    // QVariantMap sorts its keys, so this order is alphabetical and says nothing about the walk.
    // The node with the empty name gets no entry.
    EXPECT_EQ(paths.keys(), QStringList({"Bank", "Bank : Checking", "Bank : Sub", "Bank : Sub : Deep", "Cash"}));
    EXPECT_EQ(paths.value("Bank : Checking"), QVariant(checking));
    EXPECT_EQ(QB::objectPathsMapWithKeyPath(tree, "name", QString(), QString()).keys(), QStringList({"Bank", "Cash"}));
}

TEST(QBArrayKeyPaths, GroupsByObjectPath)
{
    const QVariantMap ab {{"path", "A : B"}};
    const QVariantMap a {{"path", "A"}};
    const QVariantMap c {{"path", "C"}};
    // "A : B" comes first, so group A has to exist before its own object is seen; the later
    // element with path "A" then fills it in. The element without a path joins no group.
    const auto groups = QB::groupsForKeyPath({ab, a, c, QVariantMap {}}, "path");
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].name, "A");
    EXPECT_EQ(groups[0].object, QVariant(a));
    ASSERT_EQ(groups[0].subgroups.size(), 1);
    EXPECT_EQ(groups[0].subgroups[0].name, "B");
    EXPECT_EQ(groups[0].subgroups[0].object, QVariant(ab));
    EXPECT_EQ(groups[1].name, "C");
    EXPECT_TRUE(groups[1].subgroups.isEmpty());
}

TEST(QBArrayKeyPaths, OrderByIDs)
{
    const QVariantList list {QVariantMap {{"ID", "A"}}, QVariantMap {{"ID", "C"}}};
    // No accessor is passed here: the IDs are read from the "ID" entry of each element. B belongs
    // after A, hence 1.
    EXPECT_EQ(QB::indexToInsertObject(list, QVariantMap {{"ID", "B"}}, {"A", "B", "C"}), 1);
    const QVariantList reordered = QB::reorderedArrayWithIDs(list, {"C", "A"});
    EXPECT_EQ(reordered.first().toMap().value("ID"), QVariant("C"));
}

namespace {
// Nodes hold plain pointers to their children and delete none of them, so nodes on the stack may
// point at each other.
class TreeNode : public QBRuntimeObject {
    QB_RUNTIME_CLASS(TreeNode)
public:
    explicit TreeNode(QString name = {}) : name_(std::move(name)) {}
    const QString& name() const { return name_; }
    QList<TreeNode*> children() const { return children_; }
    void insertChild(TreeNode* child, qsizetype index) { children_.insert(index, child); }
    void removeChildAt(qsizetype index) { children_.removeAt(index); }

private:
    QString name_;
    QList<TreeNode*> children_;
};
} // namespace

// Registering both members lets key paths reach them by name. Objects are needed for the cycle
// test because a QVariantMap holds its children by value and cannot contain itself.
QB_DEFINE_RUNTIME_CLASS(TreeNode, QBRuntimeObject, [](QBClassBuilder<TreeNode>& c) {
    c.property("name", &TreeNode::name);
    c.list("children", &TreeNode::children).insert(&TreeNode::insertChild).removeAt(&TreeNode::removeChildAt);
})

// Stored parent links can form a cycle; the walks must end.
TEST(QBArrayKeyPaths, WalksStopAtCycles)
{
    TreeNode a("A"), b("B"), leaf("Leaf");
    a.insertChild(&b, 0);
    b.insertChild(&a, 0);
    b.insertChild(&leaf, 1);
    const QVariantList top {qbWrap(&a)};
    const QVariantList flat = QB::flatArrayWithChildrenKeyPath(top, "children", QString(), true);
    // A is met again as B's first child; it is not listed twice, and the walk still goes on to
    // Leaf.
    EXPECT_EQ(flat, QVariantList({qbWrap(&a), qbWrap(&b), qbWrap(&leaf)}));
    const QVariantMap paths = QB::objectPathsMapWithKeyPath(top, "name", "children", QString());
    EXPECT_EQ(paths.value("A : B : Leaf"), qbWrap(&leaf));
    EXPECT_EQ(QB::objectsValueForKeyPath({qbWrap(&a), qbWrap(&a)}, "self"), qbWrap(&a));
}

TEST(QBArrayKeyPaths, OrderedMapByKeyPath)
{
    const QVariantMap first {{"name", "Rent"}, {"n", 1}}, second {{"name", "Fuel"}}, again {{"name", "Rent"}, {"n", 2}};
    const auto map = QB::orderedMapWithArray(QVariantList {first, second, again}, "name");
    // The second Rent replaces the first and moves behind Fuel; n shows which of the two was kept.
    EXPECT_EQ(map.keys(), QStringList({"Fuel", "Rent"}));
    EXPECT_EQ(map.objectForKey("Rent"), QVariant(again));
}

