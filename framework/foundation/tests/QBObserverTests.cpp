/*
 * Drives QBObserver with small trees of Item objects and checks both the calls its delegate hears
 * and the tree it holds. An Item setter stores its value and then announces the change; the
 * observer answers in a later pass, which a test starts by running the event loop or by calling
 * makeUpdates. Recorder writes the delegate calls as text lines, while Mirror replays them on its
 * own tree, which is compared with the observer's through renderShown. The longer tests make
 * random changes from fixed seeds and compare the result with a fresh sort, a plainly written rule
 * or a twin observer.
 */
#include "foundation/QBObserver.h"
#include "foundation/QBObserverCollections.h"
#include "foundation/QBObserverIndexTracker.h"
#include "platform/QBClass.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

namespace {

// A node of a test model: a name, a group flag, a rank to sort by and
// ordered children.
class Item : public QBRuntimeObject {
    // The getters and setters are bound to key names in the registration after the anonymous
    // namespace. The names announced by the setters below must match those, since the observer
    // follows changes by key.
    QB_RUNTIME_CLASS(Item)
public:
    // An item is a leaf unless asked otherwise: without the group flag the registered "items"
    // getter gives no list at all, whatever items_ holds.
    explicit Item(QString name = {}, bool group = false) : name_(std::move(name)), group_(group) {}

    const QString& name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    bool isGroup() const { return group_; }
    // Flipping the flag also counts as a change of "items", because the registration declares that
    // key dependent on "isGroup". That is how an observer that only follows "items" learns that a
    // leaf became a group.
    void setGroup(bool group) { setAndNotify(group_, group, u"isGroup"); }
    int rank() const { return rank_; }
    void setRank(int rank) { setAndNotify(rank_, rank, u"rank"); }
    // A value of any type to sort by.
    const QVariant& key() const { return key_; }
    // Announces the change without comparing, so setting an equal key is still reported as a
    // change.
    void setKey(const QVariant& key)
    {
        key_ = key;
        didChangeValueForKey(u"key");
    }
    const QList<Item*>& items() const { return items_; }
    // Gives no detail of what changed, in contrast to insertItem and removeItemAt, so an observer
    // hearing it has to work out the difference from the list itself.
    void setItems(const QList<Item*>& items)
    {
        items_ = items;
        didChangeValueForKey(u"items");
    }
    // The list is changed before the announcement, so whoever reads "items" on hearing it sees the
    // new content. The announced index is the item's place in the new list; it may equal the old
    // size, which is how append uses it.
    void insertItem(Item* item, qsizetype index)
    {
        items_.insert(index, item);
        didChangeValueForKey(u"items", QBKeyValueChange::insertion({index}));
    }
    // The announced index is the place the item had before it left. It must be a valid index of
    // the list.
    void removeItemAt(qsizetype index)
    {
        items_.removeAt(index);
        didChangeValueForKey(u"items", QBKeyValueChange::removal({index}));
    }
    void append(Item* item) { insertItem(item, items_.size()); }
    // Takes out the first occurrence only. The item must be in the list, since indexOf gives -1
    // otherwise, which removeAt doesn't accept; the random tests ask contains or look up the
    // holder first.
    void remove(Item* item) { removeItemAt(items_.indexOf(item)); }
    // An unordered collection: its changes name the objects.
    const QSet<Item*>& members() const { return members_; }
    // Replaces the set without naming the objects that came or went, while addMember and
    // removeMember name theirs.
    void setMembers(const QSet<Item*>& members)
    {
        members_ = members;
        didChangeValueForKey(u"members");
    }
    // Announces an insertion even when the item is already a member, so callers that want true
    // changes test membership first.
    void addMember(Item* item)
    {
        members_.insert(item);
        didChangeValueForKey(u"members", QBKeyValueChange::insertionOfObjects({qbWrap(item)}));
    }
    void removeMember(Item* item)
    {
        members_.remove(item);
        didChangeValueForKey(u"members", QBKeyValueChange::removalOfObjects({qbWrap(item)}));
    }

private:
    QString name_;
    bool group_ = false;
    int rank_ = 0;
    QVariant key_;
    // Plain pointers without ownership: the items live in the fixture's pool, and taking one out
    // of a list or set leaves it alive to be inserted again.
    QList<Item*> items_;
    QSet<Item*> members_;
};

// The null object is written "-", which is how the top level appears in recorded lines: the
// delegate gets a null parent there, not the observed root. The cast relies on these tests
// observing nothing but Item objects.
QString nameOf(const QBRuntimeObject* object)
{
    return object ? static_cast<const Item*>(object)->name() : QStringLiteral("-");
}

// Writes every call down as one line; associated objects are "<name>#<n>".
class Recorder : public QBObserverDelegate {
public:
    QStringList lines;
    // Numbers the additions from 1 and is not reset by take(), so the number in an associated
    // object tells a second addition of an item from its first: "B#2" becomes "B#3" when B is
    // removed and added again.
    int added = 0;

    void observerWillBeginUpdates(QBObserver*) override { lines << "begin"; }
    // The returned text is what the observer keeps as the child's associated object and hands back
    // in later calls, as the expectations on associatedObject and the "value" lines show.
    QVariant observerDidAddChild(QBObserver*, QBRuntimeObject* parent, const QVariant&, QBRuntimeObject* child,
                                 qint64 index) override
    {
        lines << QStringLiteral("add %1/%2 %3").arg(nameOf(parent)).arg(index).arg(nameOf(child));
        return QStringLiteral("%1#%2").arg(nameOf(child)).arg(++added);
    }
    void observerDidRemoveChildren(QBObserver*, QBRuntimeObject* parent, const QVariant&,
                                   const QList<qint64>& indexes) override
    {
        // Writes the first index alone; the expected batches have one such line for each child
        // removed.
        lines << QStringLiteral("remove %1/%2").arg(nameOf(parent)).arg(indexes.value(0));
    }
    void observerDidMoveChild(QBObserver*, qint64 oldIndex, QBRuntimeObject* oldParent, const QVariant&,
                              qint64 newIndex, QBRuntimeObject* newParent, const QVariant&) override
    {
        lines << QStringLiteral("move %1/%2 -> %3/%4").arg(nameOf(oldParent)).arg(oldIndex).arg(nameOf(newParent)).arg(newIndex);
    }
    void observerDidEndUpdates(QBObserver*) override { lines << "end"; }
    void observerRepresentedObjectDidChangeState(QBObserver*, QBRuntimeObject* object, const QVariant&) override
    {
        lines << "state " + nameOf(object);
    }
    void observerRepresentedObjectDidChangeValue(QBObserver*, QBRuntimeObject* object, const QVariant& associated,
                                                 const QString& keyPath) override
    {
        lines << QStringLiteral("value %1 %2 %3").arg(nameOf(object), associated.toString(), keyPath);
    }
    void observerObservedObjectDidChangeValue(QBObserver*, QBRuntimeObject* object, const QString& keyPath) override
    {
        lines << QStringLiteral("observed %1 %2").arg(nameOf(object), keyPath);
    }
    // Hands over the lines and leaves the list empty, so the next call returns just what was heard
    // in between. Tests use it without looking at the result to drop the batch of the first pass.
    QStringList take() { return std::exchange(lines, {}); }
};

// Applies every call to its own copy of the tree, as a list's data source does.
class Mirror : public QBObserverDelegate {
public:
    struct Node {
        QBRuntimeObject* object = nullptr;
        QList<Node*> children;
    };
    // Addresses of these nodes serve as associated objects, so they must not move: a deque keeps
    // its elements in place when it grows at the end. Nodes that left the tree stay here too,
    // because a removed group is still named as the parent when its children are removed after it.
    std::deque<Node> nodes;
    Node root;
    // Stays set once a step didn't fit the copied tree, so a test can check it once after a whole
    // batch.
    bool failed = false;

    // An invalid variant means the top level, whose children have no parent object to carry an
    // associated one.
    Node* nodeOf(const QVariant& associated) { return associated.isValid() ? associated.value<Node*>() : &root; }

    void observerWillBeginUpdates(QBObserver* observer) override
    {
        // Without incremental updates the batch repeats the whole tree as additions, so the old
        // children must go first or every object would appear twice. Clearing the root is enough:
        // the additions create new nodes, and the old ones are no longer reachable from it.
        if (!observer->providesIncrementalUpdates())
            root.children.clear();
    }
    QVariant observerDidAddChild(QBObserver*, QBRuntimeObject*, const QVariant& parent, QBRuntimeObject* child,
                                 qint64 index) override
    {
        Node* into = nodeOf(parent);
        Node& added = nodes.emplace_back();
        added.object = child;
        // An index equal to the size is an append. A larger one marks the mirror as failed and the
        // insertion below is clamped to the end, so the test reports a wrong step instead of
        // breaking a precondition of QList.
        check(index <= into->children.size());
        into->children.insert(std::min<qsizetype>(index, into->children.size()), &added);
        return QVariant::fromValue(&added);
    }
    void observerDidRemoveChildren(QBObserver*, QBRuntimeObject*, const QVariant& parent,
                                   const QList<qint64>& indexes) override
    {
        Node* from = nodeOf(parent);
        if (check(indexes.value(0) < from->children.size()))
            from->children.removeAt(indexes.value(0));
    }
    // The child is taken out before it is inserted, so the new index counts the siblings without
    // it: in A,B,C a move from 0 to 2 gives B,C,A. The node itself is kept, so its children travel
    // with it and its associated object stays valid.
    void observerDidMoveChild(QBObserver*, qint64 oldIndex, QBRuntimeObject*, const QVariant& oldParent,
                              qint64 newIndex, QBRuntimeObject*, const QVariant& newParent) override
    {
        Node* from = nodeOf(oldParent);
        if (!check(oldIndex < from->children.size()))
            return;
        Node* moved = from->children.takeAt(oldIndex);
        Node* into = nodeOf(newParent);
        check(newIndex <= into->children.size());
        into->children.insert(std::min<qsizetype>(newIndex, into->children.size()), moved);
    }
    void observerDidEndUpdates(QBObserver*) override {}

    // Returns the condition so that callers can also use it as the guard of the access that
    // depends on it.
    bool check(bool condition)
    {
        failed = failed || !condition;
        return condition;
    }
    // Children follow their parent in parentheses, as in "A,G(B)". An empty group is written like
    // a leaf, so a comparison of two such texts doesn't tell these apart.
    static QString render(const QList<Node*>& children)
    {
        QStringList parts;
        for (const Node* child : children)
            parts << nameOf(child->object) + (child->children.isEmpty() ? QString() : "(" + render(child->children) + ")");
        return parts.join(',');
    }
    QString render() const { return render(root.children); }
};

// The shown tree as the observer holds it, in the form Mirror::render uses.
QString renderShown(const QBObserver& observer, const QBRuntimeObject* parent = nullptr)
{
    // Collects the shown objects whose parent is the given one, in the observer's order, then
    // descends into each. A null parent stands for the top level, where the level must be 0 as
    // well. The whole list is scanned again for each object, so the cost grows with the square of
    // its length; the test with thousands of rows compares joined names instead.
    QStringList parts;
    for (QBRuntimeObject* object : observer.objects()) {
        if (observer.parent(object) != parent || (!parent && observer.level(object) != 0))
            continue;
        const QString below = renderShown(observer, object);
        parts << nameOf(object) + (below.isEmpty() ? QString() : "(" + below + ")");
    }
    return parts.join(',');
}

// Lets a pass that was only scheduled take place. The second round gives events queued while the
// first one ran a chance to be handled. Tests that expect silence call it too, since a recorder
// that is empty before the loop has run proves nothing.
void runLoop()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class ObserverTest : public testing::Test {
public:
    // Owns the items of a test. Growing a deque at its end leaves existing elements in place, so
    // the pointers given out by make stay valid. Tests that clear it between cases do so when the
    // previous case's observer, local to the loop body, is already gone.
    std::deque<Item> pool;
    Item* make(const QString& name, bool group = false) { return &pool.emplace_back(name, group); }
    // "A,B(C,D),E" under a new root; a name followed by "()" is an empty group.
    Item* tree(const QString& text)
    {
        // The root must be a group, or its "items" would read as no value and the tree would look
        // like a single leaf.
        Item* root = make("root", true);
        QList<Item*> stack{root};
        QString name;
        // Adds the collected name as a leaf of the innermost open group. The name is empty after a
        // closing parenthesis, so the comma in "B(C,D),E" adds nothing: C goes to B at the first
        // comma, D at the parenthesis, and E to the root at the end of the text.
        auto flush = [&] {
            if (!name.isEmpty())
                stack.last()->append(make(name.trimmed()));
            name.clear();
        };
        for (const QChar c : text) {
            if (c == '(') {
                Item* group = make(name.trimmed(), true);
                name.clear();
                stack.last()->append(group);
                stack << group;
            } else if (c == ')') {
                flush();
                // Closes the innermost group, so parentheses must balance: one too many would take
                // the root off the stack and leave no parent for what follows.
                stack.removeLast();
            } else if (c == ',') {
                flush();
            } else {
                name += c;
            }
        }
        flush();
        return root;
    }
    // Searches by present name in order of creation. A renamed item is no longer found under its
    // old name, and of several items sharing a name the oldest is returned.
    Item* find(const QString& name)
    {
        for (Item& item : pool)
            if (item.name() == name)
                return &item;
        return nullptr;
    }
    std::unique_ptr<QBObserver> observe(Item* root, Recorder& recorder)
    {
        // Leaves are the items whose children are none.
        auto observer = std::make_unique<QBObserver>("items", "items", QString());
        // The delegate comes first so that it hears the pass made when the observed object is set;
        // callers read that batch without running the event loop. The recorder is declared before
        // the observer in the tests and so outlives it.
        observer->setDelegate(&recorder);
        observer->setObservedObject(root);
        return observer;
    }
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(Item, QBRuntimeObject, [](QBClassBuilder<Item>& c) {
    // Key names with their accessors; these are the names that key paths, sort descriptors and
    // predicates in the tests refer to.
    c.property("name", &Item::name, &Item::setName);
    c.property("isGroup", &Item::isGroup, &Item::setGroup);
    c.property("rank", &Item::rank, &Item::setRank);
    c.property("key", &Item::key, &Item::setKey);
    // No value and an empty list mean different things here: an item without a value is shown as a
    // leaf, while an empty group is one whose children may still come.
    c.list("items", [](const Item& item) -> QVariant {
         // Leaves have no children at all, groups a list (possibly empty).
         return item.isGroup() ? qbWrapList(item.items()) : QVariant();
     })
        .insert(&Item::insertItem)
        .removeAt(&Item::removeItemAt)
        .dependsOn({"isGroup"});
    c.set("members", &Item::members);
    // Observers of a set read it through its getter; those of the list, whose getter
    // gives a QVariant, through key-value coding.
    QBObserverCollections::registerCollectionsOf<Item>();
})

TEST_F(ObserverTest, FirstPassAddsParentsBeforeChildren)
{
    Item* root = tree("A,B(C,D),E");
    Recorder recorder;
    auto observer = observe(root, recorder);
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "add -/0 A", "add -/1 B", "add B/0 C", "add B/1 D",
                                            "add -/2 E", "end"}));
    // Additions are numbered in the order heard, parents first: A is 1, B is 2 and C is 3.
    EXPECT_EQ(observer->associatedObject(find("C")), QVariant("C#3"));
    EXPECT_EQ(observer->level(find("B")), 0);
    EXPECT_EQ(observer->level(find("D")), 1);
    // The observed root is known to the observer but isn't part of the shown tree, which starts at
    // level 0; hence the level -1 and the invalid associated object below.
    EXPECT_EQ(observer->level(root), -1);
    EXPECT_EQ(observer->parent(find("D")), find("B"));
    EXPECT_EQ(observer->parent(find("B")), nullptr);
    EXPECT_FALSE(observer->isLeaf(find("B")));
    EXPECT_TRUE(observer->isLeaf(find("A")));
    EXPECT_FALSE(observer->isLeaf(root));
    EXPECT_EQ(observer->associatedObject(root), QVariant());
}

// Each case: the tree before, a change, and the batch the delegate hears.
struct BatchCase {
    const char* name;
    QString before;
    std::function<void(ObserverTest&, Item* root)> change;
    // An empty list means that no pass ran at all, whereas a pass that finds nothing to do still
    // gives "begin" and "end".
    QStringList batch;
};

// GoogleTest finds this function through the argument's type and prints the case's name for a
// parameter, in place of the raw bytes of the struct.
void PrintTo(const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

class ObserverBatchTest : public ObserverTest, public testing::WithParamInterface<BatchCase> {};

TEST_P(ObserverBatchTest, ReportsTheSteps)
{
    const BatchCase& c = GetParam();
    Item* root = tree(c.before);
    Recorder recorder;
    auto observer = observe(root, recorder);
    // Drops the additions of the first pass, so that just the batch caused by the change is
    // compared.
    recorder.take();
    c.change(*this, root);
    runLoop();
    EXPECT_EQ(recorder.take(), c.batch);
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores. The expected steps are relative to the list as the earlier steps left it, not to
// the list before the batch.
INSTANTIATE_TEST_SUITE_P(
    Batches, ObserverBatchTest,
    testing::Values(
        BatchCase{"MoveThenRemove", "K,L,M",
                  [](ObserverTest&, Item* root) {
                      // Both pointers are read before the list is replaced. Moving M from 2 to 0
                      // turns K,L,M into M,K,L; K then already stands at 1 and needs no step, and
                      // L is removed from 2.
                      Item* k = root->items()[0];
                      Item* m = root->items()[2];
                      root->setItems({m, k});
                  },
                  {"begin", "move -/2 -> -/0", "remove -/2", "end"}},
        BatchCase{"UnobservedChangeStartsNoPass", "A,B(C)",
                  [](ObserverTest& t, Item*) { t.find("A")->setRank(1); t.find("A")->setGroup(false); },
                  {}},
        BatchCase{"InsertionShiftsLaterOldIndexes", "A,B,C",
                  [](ObserverTest& t, Item* root) { root->insertItem(t.make("N"), 0); },
                  {"begin", "add -/0 N", "end"}},
        BatchCase{"MoveBetweenGroups", "G(X,Y),H(Z)",
                  [](ObserverTest& t, Item*) {
                      // Y is placed first: moving it from 1 to 0 in G turns X,Y into Y,X. X has
                      // thereby slipped to index 1, and that is the old index its move to H
                      // reports, although it started at 0.
                      Item* x = t.find("X");
                      t.find("G")->remove(x);
                      t.find("H")->insertItem(x, 0);
                  },
                  {"begin", "move G/1 -> G/0", "move G/1 -> H/0", "end"}},
        BatchCase{"RemovedGroupBeforeItsChildren", "A,G(X,Y)",
                  [](ObserverTest&, Item* root) { root->removeItemAt(1); },
                  {"begin", "remove -/1", "remove G/0", "remove G/0", "end"}},
        BatchCase{"LeafBecomesGroup", "A,B,C",
                  [](ObserverTest& t, Item*) { t.find("B")->setGroup(true); },
                  {"begin", "remove -/1", "add -/1 B", "end"}},
        BatchCase{"TopLevelAdditionAndRemoval", "A,B",
                  [](ObserverTest& t, Item* root) {
                      // From A,B the wanted list is B,C. Moving B to 0 gives B,A, adding C at 1
                      // gives B,C,A, and A is then removed from 2. The removal comes last, so its
                      // index already counts the addition.
                      root->removeItemAt(0);
                      root->append(t.make("C"));
                  },
                  {"begin", "move -/1 -> -/0", "add -/1 C", "remove -/2", "end"}}),
    [](const testing::TestParamInfo<BatchCase>& info) { return std::string(info.param.name); });

TEST_F(ObserverTest, BurstOfChangesGivesOneBatch)
{
    Item* root = tree("A");
    Recorder recorder;
    auto observer = observe(root, recorder);
    recorder.take();
    for (int i = 0; i < 5; ++i)
        root->append(make(QString::number(i)));
    // A change only schedules a pass: nothing may be heard before the event loop runs, and the
    // five insertions then share one batch.
    EXPECT_EQ(recorder.lines, QStringList());
    runLoop();
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "add -/1 0", "add -/2 1", "add -/3 2", "add -/4 3",
                                            "add -/5 4", "end"}));
}

TEST_F(ObserverTest, UnchangedTreeGivesAnEmptyBatch)
{
    Item* root = tree("A,B(C)");
    Recorder recorder;
    auto observer = observe(root, recorder);
    recorder.take();
    // A direct call makes a pass at once even though nothing changed, so the delegate hears an
    // empty pair of calls.
    observer->makeUpdates();
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "end"}));
}

TEST_F(ObserverTest, FilteredGroupWithMatchingChildStaysShown)
{
    Item* root = tree("G(X,Y),Z");
    Recorder recorder;
    auto observer = observe(root, recorder);
    // G itself doesn't contain "X" but its child X does. G therefore stays as the way to that
    // child and is reported by a state call, while Y and Z are removed.
    observer->setFilterPredicate(*QBPredicate::comparisonPredicate("name", "CONTAINS", "X"));
    recorder.take();
    runLoop();
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "state G", "remove G/1", "remove -/1", "end"}));
    // Filtered means that the object fails the predicate, hidden that it isn't shown. G is the
    // first without the second, which is why filteredObjects, listing Y and Z, leaves it out.
    EXPECT_TRUE(observer->isFiltered(find("G")));
    EXPECT_FALSE(observer->isHidden(find("G")));
    EXPECT_TRUE(observer->isHidden(find("Z")));
    EXPECT_EQ(observer->objects(), (QList<QBRuntimeObject*>{find("G"), find("X")}));
    EXPECT_EQ(observer->filteredObjects(), (QList<QBRuntimeObject*>{find("Y"), find("Z")}));

    // The group now matches by itself: a state call and no move.
    find("G")->setName("GX");
    // The tree stays as it is, since G was shown before; the only thing to report is that it no
    // longer fails the predicate.
    observer->makeUpdates();
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "state GX", "end"}));

    // An equal predicate again starts no pass.
    observer->setFilterPredicate(*QBPredicate::comparisonPredicate("name", "CONTAINS", "X"));
    runLoop();
    EXPECT_EQ(recorder.lines, QStringList());
}

TEST_F(ObserverTest, FilteredLeafLeavesAndSiblingsCloseTheGap)
{
    Item* root = tree("A,B,C,D");
    Recorder recorder;
    auto observer = observe(root, recorder);
    observer->setFilterPredicate(QBObserverFilter([](const QBRuntimeObject* object) { return nameOf(object) != "B"; }));
    recorder.take();
    runLoop();
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "remove -/1", "end"}));
    // Indexes count shown siblings, so D goes from 3 to 2 when B is hidden. B keeps its entry in
    // the map, and the lookup there succeeds, but it has no index.
    EXPECT_EQ(observer->indexOf(*observer->objectsMap().objectForKey(find("D"))), 2);
    EXPECT_EQ(observer->indexOf(*observer->objectsMap().objectForKey(find("B"))), QBObserver::notFound);
}

TEST_F(ObserverTest, LeafFlipGetsNewAssociatedObject)
{
    Item* root = tree("A,B");
    Recorder recorder;
    auto observer = observe(root, recorder);
    EXPECT_EQ(observer->associatedObject(find("B")), QVariant("B#2"));
    // The flip is reported as a removal and a new addition, so B receives a new associated object.
    // Whatever a delegate had tied to the old one must not be expected to carry over.
    find("B")->setGroup(true);
    runLoop();
    EXPECT_EQ(observer->associatedObject(find("B")), QVariant("B#3"));
    EXPECT_FALSE(observer->isLeaf(find("B")));
}

TEST_F(ObserverTest, SortDescriptorsOrderSiblings)
{
    Item* root = tree("A,B(D,C),E");
    find("A")->setRank(3);
    find("B")->setRank(1);
    find("E")->setRank(2);
    Recorder recorder;
    auto observer = observe(root, recorder);
    // The ranks put B (1) before E (2) before A (3). C and D both have rank 0, so the name decides
    // between them.
    const QList<QBSortDescriptor> byRank{QBSortDescriptor("rank"), QBSortDescriptor("name")};
    observer->setSortDescriptors(byRank);
    recorder.take();
    runLoop();
    EXPECT_EQ(renderShown(*observer), "B(C,D),E,A");
    // Steps run depth-first. B moves to the front, giving B,A,E; C moves before D inside B; then E
    // moves from 2 to 1. A ends up last without a step of its own.
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "move -/1 -> -/0", "move B/1 -> B/0", "move -/2 -> -/1", "end"}));

    // A copy with equal descriptors: the comparison is by value, so setting it again must not
    // start a pass.
    observer->setSortDescriptors(QList<QBSortDescriptor>(byRank));
    runLoop();
    EXPECT_EQ(recorder.lines, QStringList());

    // A sorted key that changes needs the key among the update key paths.
    observer->setUpdateKeyPaths({"rank"});
    find("A")->setRank(0);
    runLoop();
    EXPECT_EQ(renderShown(*observer), "A,B(C,D),E");
}

TEST_F(ObserverTest, ATieBreakOrdersEqualObjectsWhateverTheCollectionsOrderAndStaysOutOfTheDescriptors)
{
    Item* root = tree("D,B,C,A");
    find("B")->setRank(1);
    Mirror mirror;
    QBObserver observer("items", QString(), QString());
    observer.setDelegate(&mirror);
    observer.setUpdateKeyPaths({"rank"});
    observer.setObservedObject(root);
    observer.setSortDescriptors({QBSortDescriptor("rank")});
    observer.setTieBreakKeyPath("name");
    runLoop();
    // D, C and A share rank 0 and follow the name; B has rank 1 and comes last although its name
    // would place it second.
    EXPECT_EQ(renderShown(observer), "A,C,D,B");
    EXPECT_EQ(observer.sortDescriptors(), QList<QBSortDescriptor>{QBSortDescriptor("rank")}) << "never shown or stored";
    // The collection in another order, then a changed object placed among its equals.
    root->setItems({find("C"), find("A"), find("B"), find("D")});
    runLoop();
    EXPECT_EQ(renderShown(observer), "A,C,D,B");
    // Now all four ranks are 0, so the name alone gives the order and B moves between A and C.
    find("B")->setRank(0);
    runLoop();
    EXPECT_EQ(renderShown(observer), "A,B,C,D");
    EXPECT_FALSE(mirror.failed);
    EXPECT_EQ(mirror.render(), renderShown(observer));
}

TEST_F(ObserverTest, NewDelegateHearsEveryShownObjectAsAddition)
{
    Item* root = tree("A,G(X)");
    Recorder first;
    auto observer = observe(root, first);
    Recorder second;
    observer->setDelegate(&second);
    // No event loop runs here: setting a delegate on an observer that already has its tree reports
    // that tree at once, as additions to an empty one.
    EXPECT_EQ(second.take(), (QStringList{"begin", "add -/0 A", "add -/1 G", "add G/0 X", "end"}));
    EXPECT_EQ(first.lines.size(), 5); // its own first batch only

    // Without a delegate the observer lets go of its tree, and the change made afterwards must
    // reach neither of the two recorders.
    observer->setDelegate(nullptr);
    EXPECT_TRUE(observer->allObjects().isEmpty());
    root->append(make("B"));
    runLoop();
    EXPECT_EQ(second.lines, QStringList());
}

TEST_F(ObserverTest, WholeTreeModeReportsOnlyAdditions)
{
    Item* root = tree("K,L,M");
    Recorder recorder;
    auto observer = observe(root, recorder);
    observer->setProvidesIncrementalUpdates(false);
    recorder.take();
    // M,K would take a move and a removal in incremental mode. Here the delegate hears just the
    // new tree and no removals, so it has to empty its own copy when the batch begins.
    root->setItems({find("M"), find("K")});
    runLoop();
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "add -/0 M", "add -/1 K", "end"}));
}

TEST_F(ObserverTest, DisabledUpdatesWaitForTheNextPass)
{
    Item* root = tree("A");
    Recorder recorder;
    auto observer = observe(root, recorder);
    recorder.take();
    observer->disableUpdates();
    root->append(make("B"));
    runLoop();
    EXPECT_EQ(recorder.lines, QStringList());
    // Enabling updates doesn't make up for the pass missed in between. The change isn't lost,
    // though: the next pass, started by hand below, finds B.
    observer->enableUpdates();
    runLoop();
    EXPECT_EQ(recorder.lines, QStringList());
    observer->makeUpdates();
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "add -/1 B", "end"}));
}

TEST_F(ObserverTest, DelegateKeyPathsAreForwarded)
{
    Item* root = tree("A");
    Recorder recorder;
    auto observer = observe(root, recorder);
    // The two settings cover different objects: the first the key paths of the listed items, the
    // second those of the observed root. Neither concerns the tree, so the calls come without
    // "begin" and "end".
    observer->setDelegateKeyPaths({"rank"});
    observer->setObservedObjectsDelegateKeyPaths({"name"});
    recorder.take();
    find("A")->setRank(4);
    root->setName("top");
    find("A")->setName("renamed"); // not forwarded, no pass
    runLoop();
    // The line still says "A" although the item is renamed before the loop runs, which shows that
    // the call came during setRank and not in a later pass.
    EXPECT_EQ(recorder.take(), (QStringList{"value A A#1 rank", "observed top name"}));
}

TEST_F(ObserverTest, DepartedObjectsAreNoLongerObserved)
{
    Item* root = tree("A,B");
    Recorder recorder;
    auto observer = observe(root, recorder);
    Item* a = find("A");
    EXPECT_TRUE(a->isObserved());
    root->removeItemAt(0);
    runLoop();
    EXPECT_FALSE(a->isObserved());
    // Destroying the observer must end the observation of the root and of the items still listed,
    // just as a pass ends it for an item that left, so that no item stays registered with an
    // observer that is gone.
    observer.reset();
    EXPECT_FALSE(root->isObserved());
    EXPECT_FALSE(find("B")->isObserved());
}

TEST_F(ObserverTest, RepeatedObjectKeepsItsFirstPlace)
{
    Item* root = tree("A,G(B)");
    Item* a = find("A");
    find("G")->append(a);
    // An object already placed isn't entered again, which also keeps the descent finite when a
    // group contains itself. A stays at the top level, where it is met first, and is skipped
    // inside G.
    find("G")->append(find("G")); // a cycle
    Recorder recorder;
    auto observer = observe(root, recorder);
    EXPECT_EQ(renderShown(*observer), "A,G(B)");
    EXPECT_EQ(observer->allObjects().size(), 3);
}

TEST_F(ObserverTest, ChildrenListWithoutObservedObjects)
{
    // Children given directly instead of through key paths on an observed object.
    QBObserver observer(QList<QBRuntimeObject*>{make("A"), make("B")});
    Recorder recorder;
    observer.setDelegate(&recorder);
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "add -/0 A", "add -/1 B", "end"}));
    QList<QBRuntimeObject*> list{find("B")};
    // Takes effect at once, without the event loop. B moves to 0, which pushes A to 1, where it is
    // then removed. Setting an equal list afterwards makes no pass, not even an empty one.
    observer.setChildren(list);
    EXPECT_EQ(recorder.take(), (QStringList{"begin", "move -/1 -> -/0", "remove -/1", "end"}));
    observer.setChildren(observer.children());
    EXPECT_EQ(recorder.lines, QStringList());
}

// A delegate that applies every step to its own copy must end with the
// observer's tree, whatever the changes; a random walk over trees.
TEST_F(ObserverTest, MirrorFollowsRandomChanges)
{
    // A fixed seed makes each run repeat the same changes, so the round named in a failure can be
    // reached again.
    QRandomGenerator random(7);
    Item* root = tree("A,B,C(D,E,F),G(H),I,J()");
    // Spare items outside the tree, every fourth a group, which the walk brings in later. They are
    // made before the list of candidates is collected, as nothing is created during the walk.
    for (int i = 0; i < 30; ++i)
        make(QStringLiteral("n%1").arg(i), i % 4 == 0);
    Mirror mirror;
    auto observer = std::make_unique<QBObserver>("items", "items", QString());
    observer->setDelegate(&mirror);
    observer->setObservedObject(root);
    observer->setUpdateKeyPaths({"rank", "name"});
    QList<Item*> all;
    for (Item& item : pool)
        if (&item != root)
            all << &item;
    auto groups = [&] {
        QList<Item*> list{root};
        for (Item* item : all)
            if (item->isGroup())
                list << item;
        return list;
    };
    // The group an item is listed in, or null when it is outside the tree or a direct part of no
    // group. An item is in at most one list here, because the walk takes it out before inserting
    // it elsewhere.
    auto holder = [&](Item* item) -> Item* {
        for (Item* group : groups())
            if (group->items().contains(item))
                return group;
        return nullptr;
    };
    // Climbs from the second item through its holders, starting with that item itself, so it is
    // also true when both are the same. The walk uses it to refuse putting a group into itself or
    // into one of its descendants.
    auto isAncestor = [&](Item* item, Item* of) {
        for (Item* p = of; p; p = holder(p))
            if (p == item)
                return true;
        return false;
    };
    for (int round = 0; round < 300; ++round) {
        const int changes = 1 + int(random.bounded(4));
        for (int k = 0; k < changes; ++k) {
            Item* item = all[random.bounded(int(all.size()))];
            switch (random.bounded(6)) {
            case 0: { // move somewhere else
                Item* into = groups()[random.bounded(int(groups().size()))];
                if (isAncestor(item, into))
                    break;
                if (Item* from = holder(item))
                    from->remove(item);
                // The index is drawn after the removal: when the item moves within one group the
                // list is one shorter by now, and the extra 1 allows a place at its end.
                into->insertItem(item, random.bounded(int(into->items().size()) + 1));
                break;
            }
            case 1:
                if (Item* from = holder(item))
                    from->remove(item);
                break;
            case 2:
                item->setRank(int(random.bounded(5)));
                break;
            case 3:
                // A group that still holds items isn't turned into a leaf, because its list would
                // then read as no value while the items remained in it.
                if (!item->isGroup() || item->items().isEmpty())
                    item->setGroup(!item->isGroup());
                break;
            case 4:
                // One time in three the filter is taken away, otherwise it hides one of the five
                // ranks. The rank is drawn when the filter is made and kept in it, so the filter
                // gives the same answers throughout a pass.
                observer->setFilterPredicate(random.bounded(3) == 0
                                                 ? QBObserverFilter()
                                                 : QBObserverFilter([r = int(random.bounded(5))](const QBRuntimeObject* o) {
                                                       return static_cast<const Item*>(o)->rank() != r;
                                                   }));
                break;
            default:
                observer->setSortDescriptors(random.bounded(2) ? QList<QBSortDescriptor>{QBSortDescriptor("rank", random.bounded(2))}
                                                                : QList<QBSortDescriptor>{});
                break;
            }
        }
        runLoop();
        ASSERT_FALSE(mirror.failed) << "round " << round;
        // The mirror was built from the delegate's calls alone, so equality means that the steps,
        // applied in their order, lead to exactly the shown tree.
        ASSERT_EQ(mirror.render(), renderShown(*observer)) << "round " << round;
    }
}

// A list re-sorted from the last pass's order, flat or with groups, must give what a
// full stable sort of the listed items gives, ties (ranks repeat) in list order
// included, whatever the kinds of the values sorted on (a key of mixed kinds, which
// need not order, is sorted in full again).
TEST_F(ObserverTest, ResortFromLastOrderMatchesFullSort)
{
    struct Case {
        const char* name;
        bool groups;        // the top level holds groups, whose items sort too
        bool tieBreak;      // names break ties
        bool mixedKeys;     // keys are now and then doubles or null among integers
        bool texts;         // and texts, which compare equal to every number: no order
        quint32 seed;
    };
    // Texts among numbers in a flat list only: a tree's shortcuts assume an order.
    const QList<Case> cases{
        {"flat", false, false, false, false, 6},
        {"groups", true, false, false, false, 11},
        {"groups, tie-break", true, true, false, false, 11},
        {"flat, mixed keys", false, false, true, true, 25},
        {"groups, mixed keys", true, false, true, false, 11},
    };
    for (const Case& test : cases) {
        pool.clear();
        QRandomGenerator random(test.seed);
        Item* root = make("root", true);
        QList<Item*> all;
        QList<Item*> groups;
        // Integers from 0 to 19, except that with mixed keys about one draw in 25 gives another
        // kind. The doubles can match an integer in value, as 1.5 * 2 does with 3, so ties also
        // occur between kinds.
        const auto randomKey = [&]() -> QVariant {
            if (test.mixedKeys && random.bounded(25) == 0) {
                switch (random.bounded(3)) {
                case 0:
                    if (test.texts)
                        return QStringLiteral("k%1").arg(random.bounded(5));
                    return 1.5 * random.bounded(8);
                case 1: return 2.5 * random.bounded(8);
                default: return QVariant();
                }
            }
            return int(random.bounded(20));
        };
        for (int i = 0; i < 160; ++i) {
            // 160 items with 60 different names, so names alone leave ties too. In the cases with
            // groups every sixteenth item is one, ten in all, and each gets six children with
            // ranks from 0 to 3, so that at least two of them tie.
            Item* item = make(QStringLiteral("n%1").arg(i % 60), test.groups && i % 16 == 0); // names repeat
            item->setRank(int(random.bounded(20)));
            item->setKey(randomKey());
            all << item;
            if (item->isGroup()) {
                groups << item;
                for (int j = 0; j < 6; ++j) {
                    Item* child = make(QStringLiteral("c%1").arg(j));
                    child->setRank(int(random.bounded(4)));
                    child->setKey(randomKey());
                    item->append(child);
                }
            }
            // The last 40 items start outside the list and are brought in by the random
            // insertions.
            if (i < 120)
                root->append(item);
        }
        Mirror mirror;
        QBObserver observer("items", test.groups ? "items" : QString(), QString());
        observer.setDelegate(&mirror);
        observer.setUpdateKeyPaths({"rank", "name", "key"});
        if (test.tieBreak)
            observer.setTieBreakKeyPath("name");
        observer.setObservedObject(root);
        const QList<QList<QBSortDescriptor>> sorts{
            {QBSortDescriptor("rank")},
            {QBSortDescriptor("rank", false), QBSortDescriptor("name")},
            {QBSortDescriptor("name"), QBSortDescriptor("rank")},
            {QBSortDescriptor("key")},
            {QBSortDescriptor("key", false), QBSortDescriptor("rank")},
        };
        // The test's own record of the sorting in force. It has to change together with the
        // observer's descriptors, since the expected order is computed from it.
        QList<QBSortDescriptor> sort = sorts.first();
        observer.setSortDescriptors(sort);
        // The reference order: a complete sort of the list as it stands. The name is added as last
        // descriptor only if the case breaks ties and the name isn't sorted on already, so an
        // explicit direction for the name is left alone.
        const auto sortedItems = [&](const QList<Item*>& items) {
            QList<QBSortDescriptor> sorting = sort;
            if (test.tieBreak && std::none_of(sort.cbegin(), sort.cend(), [](const QBSortDescriptor& d) { return d.key() == "name"; }))
                sorting << QBSortDescriptor("name");
            return qbSortedArrayUsingDescriptors(items, sorting);
        };
        for (int round = 0; round < 250; ++round) {
            // Happens in rounds 30, 90, 150 and 210, so that passes over an orderable key follow
            // passes over a mixed one. Children of groups aren't in this list and keep the keys
            // they were made with.
            if (round % 60 == 30) // keys of one kind again
                for (Item* item : all)
                    item->setKey(int(random.bounded(20)));
            if (round % 20 == 10) { // without repeats
                QList<Item*> once;
                for (Item* item : root->items())
                    if (!once.contains(item))
                        once << item;
                root->setItems(once);
            }
            // The large rounds are 0, 50, 100, 150 and 200; the others make one to three changes,
            // the small batches for which reusing the last order is of interest.
            const int changes = round % 50 == 0 ? 40 : 1 + int(random.bounded(3)); // now and then past the limit
            for (int k = 0; k < changes; ++k) {
                Item* item = all[random.bounded(int(all.size()))];
                switch (random.bounded(10)) {
                case 0:
                    // If the item is listed more than once, the removal takes its first
                    // occurrence, and the item must then appear from its next place in the list.
                    if (root->items().contains(item))
                        root->remove(item);
                    else
                        root->insertItem(item, random.bounded(int(root->items().size()) + 1));
                    break;
                case 1: // a repeat keeps its first place (now and then: they last until a clean-up)
                    if (random.bounded(4) == 0)
                        root->insertItem(item, random.bounded(int(root->items().size()) + 1));
                    break;
                case 2:
                    item->setName(QStringLiteral("n%1").arg(random.bounded(60)));
                    break;
                case 3: { // an unchanged list order of equal items changes the tie order
                    QList<Item*> items = root->items();
                    // Both positions may be the same. The list is then set again unchanged, which
                    // is announced like any other replacement.
                    if (items.size() > 1)
                        items.swapItemsAt(random.bounded(int(items.size())), random.bounded(int(items.size())));
                    root->setItems(items);
                    break;
                }
                case 4:
                    if (random.bounded(10) == 0) {
                        sort = sorts[random.bounded(int(sorts.size()))];
                        observer.setSortDescriptors(sort);
                    }
                    break;
                case 5:
                    if (!groups.isEmpty()) { // an item of a group
                        Item* group = groups[random.bounded(int(groups.size()))];
                        group->items()[random.bounded(int(group->items().size()))]->setRank(int(random.bounded(4)));
                    }
                    break;
                case 6:
                    item->setKey(randomKey());
                    break;
                default:
                    item->setRank(int(random.bounded(20)));
                    break;
                }
            }
            runLoop();
            // Builds the expected tree from scratch. Items repeated in the list count once, at
            // their first place after sorting; children need no such check, because each was made
            // for a single group and appended to it once.
            QList<QBRuntimeObject*> expected; // depth-first
            QSet<Item*> seen;
            for (Item* item : sortedItems(root->items())) {
                if (seen.contains(item))
                    continue;
                seen.insert(item);
                expected << item;
                if (item->isGroup())
                    for (Item* child : sortedItems(item->items()))
                        expected << child;
            }
            const QString where = QStringLiteral("%1, round %2").arg(test.name).arg(round);
            ASSERT_EQ(observer.allObjects(), expected) << qPrintable(where);
            ASSERT_FALSE(mirror.failed) << qPrintable(where);
            ASSERT_EQ(mirror.render(), renderShown(observer)) << qPrintable(where);
        }
    }
}

// A rebuilding observer's delegate that takes small batches as changes.
class TakingRecorder : public Recorder {
public:
    // With the default of 0 a batch with any step in it is refused, and the rebuilding observer
    // then reports its whole list.
    qsizetype mostSteps = 0;
    bool observerTakesIncrementalBatch(QBObserver*, qsizetype steps) override { return steps <= mostSteps; }
};

struct ChangedRanksCase {
    const char* name;
    QList<std::pair<int, int>> ranks; // item (its rank before), new rank
    QStringList calls;
};

// A flat sorted list where only edited objects moved hears one move per moved
// object, whatever the distance, and a rebuilding observer's delegate may take
// that batch as changes while the observer still reports its mode.
TEST_F(ObserverTest, EditedObjectsMoveAlone)
{
    // Items a to j have the ranks 0, 2, up to 18. In the fourth case a gets 5 and b gets 3, so the
    // order begins b,c,a,d: b moves from 1 to 0, which pushes a to 1, and a moves on to 2. Items
    // that weren't edited get no step, though their indexes shift.
    const QList<ChangedRanksCase> cases{
        {"first to last", {{0, 20}}, {"begin", "move -/0 -> -/9", "end"}},
        {"last to first", {{9, -1}}, {"begin", "move -/9 -> -/0", "end"}},
        {"both ends swap", {{0, 20}, {9, -1}}, {"begin", "move -/9 -> -/0", "move -/1 -> -/9", "end"}},
        {"moves past each other", {{0, 5}, {1, 3}}, {"begin", "move -/1 -> -/0", "move -/1 -> -/2", "end"}},
        {"in place", {{4, 4}}, {"begin", "end"}},
    };
    for (const ChangedRanksCase& test : cases) {
        for (const bool rebuilding : {false, true}) {
            pool.clear();
            Item* root = make("root", true);
            QList<Item*> items;
            for (int i = 0; i < 10; ++i) {
                items << make(QString(QChar('a' + i)));
                // Even ranks leave a gap between neighbours, so an odd new rank falls between two
                // items without a tie.
                items.last()->setRank(i * 2);
                root->append(items.last());
            }
            TakingRecorder recorder;
            recorder.mostSteps = 4;
            QBObserver observer("items", QString(), QString());
            observer.setProvidesIncrementalUpdates(!rebuilding);
            observer.setUpdateKeyPaths({"rank"});
            observer.setSortDescriptors({QBSortDescriptor("rank")});
            observer.setObservedObject(root);
            // Set after everything else, so that its first batch holds the finished sorted list;
            // that batch is dropped on the next line.
            observer.setDelegate(&recorder);
            recorder.take();
            // The pair {4, 4} gives the fifth item its own rank 8 again, a change to an equal
            // value that must produce no step. In the other pairs the two numbers differ and the
            // rank is used as written.
            for (const auto& [item, rank] : test.ranks)
                items[item]->setRank(rank == item ? item * 2 : rank);
            observer.makeUpdates();
            EXPECT_EQ(recorder.take(), test.calls) << test.name << (rebuilding ? " (rebuilding)" : "");
            // Tells how the last batch was reported, which can differ from the observer's mode: a
            // rebuilding observer reports changes when its delegate takes them, and its mode stays
            // what was set.
            EXPECT_TRUE(observer.batchIsIncremental()) << test.name;
            EXPECT_EQ(observer.providesIncrementalUpdates(), !rebuilding) << test.name;

            if (!rebuilding)
                continue;
            recorder.mostSteps = 0; // too many now: every object comes again as an addition
            // Picks a rank the item doesn't have, 1 if it stands at 20 and 20 otherwise, so that
            // the pass has a real move to report whatever the case did before.
            items[0]->setRank(items[0]->rank() == 20 ? 1 : 20);
            observer.makeUpdates();
            const QStringList calls = recorder.take();
            // "begin", ten additions and "end".
            EXPECT_EQ(calls.size(), 12) << test.name;
            EXPECT_FALSE(observer.batchIsIncremental()) << test.name;
        }
    }
}

struct SplicesCase {
    const char* name;
    QList<int> removed;             // ranks of the items taken out
    QList<std::pair<QString, int>> added; // new items with their rank
    QStringList calls;
};

// A rebuilding observer's delegate that takes small batches hears a few additions and
// removals of a flat sorted list as just those (removals from the end first, then the
// additions in list order), not as index shifts of the rows after them; a delegate
// applying them in order ends with the observer's list.
TEST_F(ObserverTest, FewAdditionsAndRemovalsComeAlone)
{
    // In the third case the removal at 9 comes before the one at 0, so neither shifts the other.
    // Eight items remain; "first" goes in at 0, making nine, and "last" follows at 9. That case
    // takes four steps, exactly the most the recorder accepts.
    const QList<SplicesCase> cases{
        {"one added in the middle", {}, {{"m", 9}}, {"begin", "add -/5 m", "end"}},
        {"one removed in the middle", {8}, {}, {"begin", "remove -/4", "end"}},
        {"removed at both ends, added at both ends", {0, 18}, {{"first", -1}, {"last", 30}},
         {"begin", "remove -/9", "remove -/0", "add -/0 first", "add -/9 last", "end"}},
        {"removed and added at the same place", {6}, {{"n", 6}}, {"begin", "remove -/3", "add -/3 n", "end"}},
    };
    for (const SplicesCase& test : cases) {
        pool.clear();
        Item* root = make("root", true);
        QList<Item*> items;
        for (int i = 0; i < 10; ++i) {
            items << make(QString(QChar('a' + i)));
            items.last()->setRank(i * 2);
            root->append(items.last());
        }
        TakingRecorder recorder;
        recorder.mostSteps = 4;
        QBObserver observer("items", QString(), QString());
        observer.setProvidesIncrementalUpdates(false);
        observer.setUpdateKeyPaths({"rank"});
        observer.setSortDescriptors({QBSortDescriptor("rank")});
        observer.setObservedObject(root);
        observer.setDelegate(&recorder);
        recorder.take();
        // Ranks are twice the item's number, so half the rank finds the item.
        for (const int rank : test.removed)
            root->remove(items[rank / 2]);
        for (const auto& [name, rank] : test.added) {
            Item* item = make(name);
            item->setRank(rank);
            // Appended at the end of the unsorted list; the place in the expected call comes from
            // the rank alone.
            root->append(item);
        }
        observer.makeUpdates();
        const QStringList calls = recorder.take();
        EXPECT_EQ(calls, test.calls) << test.name;
        EXPECT_TRUE(observer.batchIsIncremental()) << test.name;
        // The same calls applied to the list as it was give the observer's list.
        QStringList list;
        for (int i = 0; i < 10; ++i)
            list << QString(QChar('a' + i));
        for (const QString& call : calls) {
            // A call such as "add -/5 m" splits into the verb, the place and the name; skipping
            // the two characters "-/" leaves the index. "begin" and "end" match neither verb and
            // are passed over.
            const QStringList parts = call.split(' ');
            if (parts.first() == u"remove")
                list.removeAt(parts.at(1).mid(2).toInt());
            else if (parts.first() == u"add")
                list.insert(parts.at(1).mid(2).toInt(), parts.at(2));
        }
        EXPECT_EQ(list.join(','), renderShown(observer)) << test.name;
    }
}

// After a pass the observer tells which objects had an update key path change before
// it (other keys do not count) and how many passes it made.
TEST_F(ObserverTest, APassTellsWhichObjectsChangedBeforeIt)
{
    Item* root = make("root", true);
    QList<Item*> items;
    for (int i = 0; i < 4; ++i) {
        items << make(QString(QChar('a' + i)));
        items.last()->setRank(i);
        root->append(items.last());
    }
    QBObserver observer("items", QString(), QString());
    observer.setUpdateKeyPaths({"rank"});
    observer.setSortDescriptors({QBSortDescriptor("rank")});
    observer.setObservedObject(root);
    // No delegate is set in this test: passes are made, counted and remembered all the same.
    observer.makeUpdates();
    const quint64 passes = observer.passCount();
    EXPECT_TRUE(observer.lastPassChangedObjects().isEmpty());

    items[1]->setRank(10);
    items[3]->setRank(-1);
    items[2]->setName("renamed"); // not an update key path
    observer.makeUpdates();
    EXPECT_EQ(observer.passCount(), passes + 1);
    EXPECT_EQ(observer.lastPassChangedObjects(), (QSet<QBRuntimeObject*>{items[1], items[3]}));

    // A pass with nothing to do counts as well, and it clears the objects remembered from the one
    // before.
    observer.makeUpdates();
    EXPECT_EQ(observer.passCount(), passes + 2);
    EXPECT_TRUE(observer.lastPassChangedObjects().isEmpty()) << "each pass tells its own changes";
}

// A batch that empties one parent from its first child on, with hidden objects among
// its steps (a list hidden whole); spoilt: two steps out of order, another parent's
// child among them, or a step entering a parent, so that it is no longer one.
std::vector<QBObserverIndexTracker::Step> emptyingSteps(QRandomGenerator& random, const void* const* parents)
{
    constexpr qint64 none = QBObserverIndexTracker::notFound;
    std::vector<QBObserverIndexTracker::Step> steps;
    // The parent at 0 is null, the top level, so one batch in four on average empties that one.
    const int p = int(random.bounded(4));
    const void* parent = parents[p];
    const int count = 1 + int(random.bounded(12));
    for (int i = 0; i < count; ++i) {
        // A step with neither an old nor a new index stands for a hidden object. Such steps may
        // stand anywhere in the batch and must not shift the indexes of the others.
        if (random.bounded(4) == 0)
            steps.push_back({nullptr, none, nullptr, none});
        steps.push_back({parent, i, nullptr, none});
    }
    const size_t spoilt = random.bounded(int(steps.size()));
    // Two of the five outcomes leave the batch as it is, and so does a swap chosen at the last
    // step, which has no successor. Plain and spoilt batches thus both occur.
    switch (random.bounded(5)) {
    case 0:
        if (spoilt + 1 < steps.size())
            std::swap(steps[spoilt], steps[spoilt + 1]);
        break;
    case 1:
        // Adding 1 to 3 modulo 4 always picks a parent other than the emptied one.
        steps.insert(steps.begin() + qsizetype(spoilt), {parents[(p + 1 + int(random.bounded(3))) % 4], 0, nullptr, none});
        break;
    case 2:
        steps[spoilt].currentParent = parents[random.bounded(4)];
        steps[spoilt].currentIndex = random.bounded(4);
        break;
    default:
        break;
    }
    return steps;
}

// The tracker against the plain rule: for every step, every later step's old
// index moves down when the step left the same parent below it, and up when
// the step entered that parent at or below it.
TEST(ObserverIndexTracker, MatchesThePlainRule)
{
    QRandomGenerator random(11);
    // Provides distinct addresses to stand for parents; the values are never read. The first
    // element isn't used, since the first parent is null.
    int parentsStorage[4];
    const void* parents[] = {nullptr, &parentsStorage[1], &parentsStorage[2], &parentsStorage[3]};
    // Steps of every parent in a random order, a few new objects among them, most entering a parent.
    const auto mixedSteps = [&] {
        std::vector<QBObserverIndexTracker::Step> steps;
        for (const void* parent : parents) {
            const int count = int(random.bounded(12));
            // Inserting each number at a random place gives a random order of 0 to count - 1, so
            // each old index of a parent occurs exactly once.
            QList<int> order;
            for (int i = 0; i < count; ++i)
                order.insert(random.bounded(order.size() + 1), i);
            for (int index : order)
                steps.push_back({parent, index, nullptr, QBObserverIndexTracker::notFound});
        }
        for (int extra = int(random.bounded(8)); extra > 0; --extra)
            steps.push_back({nullptr, QBObserverIndexTracker::notFound, nullptr, 0});
        for (auto& step : steps) {
            // Four steps in five enter some parent; the rest are removals. An added object that
            // falls among the rest ends up with no place before or after.
            if (random.bounded(5) != 0) {
                step.currentParent = parents[random.bounded(4)];
                step.currentIndex = random.bounded(14);
            } else {
                step.currentIndex = QBObserverIndexTracker::notFound;
            }
        }
        // Shuffles the steps of all parents together, so that leaving one parent alternates with
        // leaving and entering others.
        for (size_t i = steps.size(); i > 1; --i)
            std::swap(steps[i - 1], steps[random.bounded(int(i))]);
        return steps;
    };
    for (int round = 0; round < 800; ++round) {
        const std::vector<QBObserverIndexTracker::Step> steps = round % 2 == 0 ? mixedSteps() : emptyingSteps(random, parents);

        std::vector<qint64> plain;
        std::vector<QBObserverIndexTracker::Step> working = steps;
        for (size_t i = 0; i < working.size(); ++i) {
            const auto& s = working[i];
            // By now the earlier steps have adjusted this index, so it is the place the object has
            // at the moment of its step, and that is what advance must return.
            plain.push_back(s.oldIndex);
            for (size_t j = i + 1; j < working.size(); ++j) {
                auto& l = working[j];
                // An object that had no place before has nothing to shift and keeps notFound.
                if (l.oldIndex == QBObserverIndexTracker::notFound)
                    continue;
                // The removal is applied before the insertion, as in a delegate that takes out and
                // then inserts. If a step goes from 0 to 2 in one parent, a later old index 2
                // first becomes 1 and then stays; the other order would give 2.
                if (s.oldIndex != QBObserverIndexTracker::notFound && l.oldParent == s.oldParent && l.oldIndex > s.oldIndex)
                    --l.oldIndex;
                if (s.currentIndex != QBObserverIndexTracker::notFound && l.oldParent == s.currentParent
                    && l.oldIndex >= s.currentIndex)
                    ++l.oldIndex;
            }
        }
        QBObserverIndexTracker tracker(steps);
        // Called once per step, in the order of the steps: the answer depends on how many steps
        // have already been passed.
        for (size_t i = 0; i < steps.size(); ++i)
            ASSERT_EQ(tracker.advance(), plain[i]) << "round " << round << " step " << i;
    }
}

// A flat sorted list passed incrementally must end each pass as a full rebuild would:
// the same order (hidden objects included), the same shown list, indexes and hidden
// flags, and a delegate applying the steps (or hearing a rebuild when it refuses the
// batch) must hold that list. Unchanged objects keep their nodes: nothing was rebuilt.
struct IncrementalCase {
    const char* name;
    QList<QBSortDescriptor> sort;
    bool filtered;        // a predicate on a recorded key path, changed now and then
    bool rebuilding;      // the delegate takes batches of at most 3 steps, else hears a rebuild
    int collectionWeight; // of 10 changes, how many add or remove objects
    // Settles equal values of the sort descriptors when not empty. The test appends it to its own
    // expected order, while the observer gets it separately.
    QString tieBreak = {};
    bool unordered = false; // the collection is a set, now and then replaced whole
    bool listedInOrder = false; // the first list comes in sort order, ties included
};

class TakingMirror : public Mirror {
public:
    qsizetype mostSteps = 3;
    void observerWillBeginUpdates(QBObserver* observer) override
    {
        // Asks about this batch and not about the mode: a rebuilding observer may report changes
        // when this delegate takes them. Clearing the copy then would leave those steps without
        // the list they refer to.
        if (!observer->batchIsIncremental())
            root.children.clear();
    }
    bool observerTakesIncrementalBatch(QBObserver*, qsizetype steps) override { return steps <= mostSteps; }
};

TEST_F(ObserverTest, IncrementalPassesMatchAFullRebuild)
{
    const QList<IncrementalCase> cases{
        {"rank edits", {QBSortDescriptor("rank"), QBSortDescriptor("name")}, false, false, 0},
        {"additions and removals, descending", {QBSortDescriptor("rank", false), QBSortDescriptor("name")}, false, false, 6},
        {"everything, filtered", {QBSortDescriptor("rank"), QBSortDescriptor("name", false)}, true, false, 3},
        {"everything, filtered, rebuilding delegate", {QBSortDescriptor("rank"), QBSortDescriptor("name")}, true, true, 3},
        {"everything, equal ranks broken by the name", {QBSortDescriptor("rank", false)}, true, false, 3, "name"},
        {"a set's additions and removals", {QBSortDescriptor("rank"), QBSortDescriptor("name")}, false, false, 6, {}, true},
        {"a set, everything, filtered", {QBSortDescriptor("rank", false), QBSortDescriptor("name")}, true, false, 4, {},
         true},
        {"listed in order", {QBSortDescriptor("rank"), QBSortDescriptor("name")}, false, false, 3, {}, false, true},
        {"listed in order, equal ranks broken by the name", {QBSortDescriptor("rank")}, true, false, 3, "name", false, true},
    };
    for (const IncrementalCase& test : cases) {
        pool.clear();
        QRandomGenerator random(23);
        Item* root = make("root", true);
        QList<Item*> all;
        for (int i = 0; i < 120; ++i) {
            // The padding to three digits makes the order of the names the order of the numbers.
            // Each case sorts or breaks ties by name, so the expected order is complete and
            // doesn't depend on the order in which a set is read.
            all << make(QStringLiteral("n%1").arg(i, 3, 10, QChar('0'))); // unique: no ties
            all.last()->setRank(int(random.bounded(30)));
            if (i < 80 && test.unordered)
                root->addMember(all.last());
            else if (i < 80 && !test.listedInOrder)
                root->append(all.last());
        }
        // The last two cases begin with a list that is already in its final order, ties included;
        // the changes that follow then disturb it.
        if (test.listedInOrder) {
            QList<QBSortDescriptor> order = test.sort;
            if (!test.tieBreak.isEmpty())
                order << QBSortDescriptor(test.tieBreak);
            for (Item* item : qbSortedArrayUsingDescriptors(all.mid(0, 80), order))
                root->append(item);
        }
        const auto listed = [&] {
            return test.unordered ? QList<Item*>(root->members().cbegin(), root->members().cend()) : root->items();
        };
        TakingMirror mirror;
        QBObserver observer(test.unordered ? "members" : "items", QString(), QString());
        observer.setProvidesIncrementalUpdates(!test.rebuilding);
        observer.setUpdateKeyPaths({"rank", "name"});
        observer.setSortDescriptors(test.sort);
        observer.setTieBreakKeyPath(test.tieBreak);
        observer.setObservedObject(root);
        observer.setDelegate(&mirror);
        QList<QBSortDescriptor> order = test.sort;
        if (!test.tieBreak.isEmpty())
            order << QBSortDescriptor(test.tieBreak);
        // A negative value stands for no filter; ranks run from 0 to 29, so it can't be mistaken
        // for a real limit.
        int threshold = -1;
        const auto setFilter = [&](int value) {
            threshold = value;
            observer.setFilterPredicate(value < 0 ? QBObserverFilter()
                                                  : QBObserverFilter(*QBPredicate::comparisonPredicate(
                                                        QStringLiteral("rank"), QStringLiteral(">="), value)));
        };
        if (test.filtered)
            setFilter(10);
        // Makes sure that the tree is built and the first filter applied before the rounds compare
        // nodes.
        observer.makeUpdates();

        for (int round = 0; round < 200; ++round) {
            const int changes = round % 40 == 39 ? 30 : 1 + int(random.bounded(3)); // now and then many
            bool filterChanged = false;
            QSet<Item*> touched;
            for (int k = 0; k < changes; ++k) {
                Item* item = all[random.bounded(int(all.size()))];
                // Remembers the items that may have changed, as only the others are required to
                // keep their nodes.
                touched.insert(item);
                if (test.unordered && random.bounded(40) == 0) {
                    // Takes one member out and puts another in. The one put in needs no entry
                    // among the touched: if it was listed it hasn't changed, and if it wasn't it
                    // had no node to keep.
                    QSet<Item*> members = root->members();
                    members.remove(item);
                    members.insert(all[random.bounded(int(all.size()))]);
                    root->setMembers(members); // no objects named: the list is read again
                } else if (int(random.bounded(10)) < test.collectionWeight && test.unordered) {
                    if (root->members().contains(item))
                        root->removeMember(item);
                    else
                        root->addMember(item);
                } else if (int(random.bounded(10)) < test.collectionWeight) {
                    if (root->items().contains(item))
                        root->remove(item);
                    else
                        root->insertItem(item, random.bounded(int(root->items().size()) + 1));
                } else if (test.filtered && random.bounded(20) == 0) {
                    setFilter(random.bounded(3) == 0 ? -1 : int(random.bounded(30)));
                    filterChanged = true;
                } else {
                    item->setRank(int(random.bounded(30)));
                }
            }
            // The nodes as the previous pass left them, although the items have changed since.
            // They are compared by address with those after the pass.
            QHash<QBRuntimeObject*, const QBObserverObject*> nodesBefore;
            for (QBRuntimeObject* object : observer.allObjects())
                nodesBefore.insert(object, observer.objectsMap().objectForKey(object));
            observer.makeUpdates();
            const QString where = QStringLiteral("%1, round %2").arg(test.name).arg(round);

            // Two lists are expected: all listed objects in order, hidden ones included, and those
            // that pass the filter. The observer has to match both, since a hidden object must
            // keep its place for when it returns.
            QList<QBRuntimeObject*> expected;
            QList<QBRuntimeObject*> expectedShown;
            QSet<Item*> seen;
            for (Item* item : qbSortedArrayUsingDescriptors(listed(), order)) {
                if (seen.contains(item))
                    continue;
                seen.insert(item);
                expected << item;
                if (threshold < 0 || item->rank() >= threshold)
                    expectedShown << item;
            }
ASSERT_EQ(observer.allObjects(), expected) << qPrintable(where);
            ASSERT_EQ(observer.objects(), expectedShown) << qPrintable(where);
            // The index of a node counts shown objects, so it has to equal the place in the shown
            // list and not the one in the full order.
            for (qsizetype i = 0; i < expectedShown.size(); ++i)
                ASSERT_EQ(observer.indexOf(*observer.objectsMap().objectForKey(expectedShown[i])), i) << qPrintable(where);
            // The map holds the tree's objects and no other: a removal leaves no stale entry
            // and cuts no later one off from its probe.
            for (Item* item : all) {
                const QBObserverObject* node = observer.objectsMap().objectForKey(item);
                ASSERT_EQ(node != nullptr, seen.contains(item)) << qPrintable(where);
                if (node)
                    ASSERT_EQ(node->representedObject(), item) << qPrintable(where);
            }
            ASSERT_EQ(observer.filteredObjects().size(), expected.size() - expectedShown.size()) << qPrintable(where);
            ASSERT_FALSE(mirror.failed) << qPrintable(where);
            ASSERT_EQ(mirror.render(), renderShown(observer)) << qPrintable(where);
            // New nodes are acceptable after a filter change or a large round. Normal rounds have
            // at most three changes and large ones 30, so the limit of 8 separates the two.
            if (filterChanged || changes > 8)
                continue;
            for (QBRuntimeObject* object : expected)
                if (!touched.contains(static_cast<Item*>(object)) && nodesBefore.contains(object))
                    ASSERT_EQ(observer.objectsMap().objectForKey(object), nodesBefore.value(object))
                        << qPrintable(where) << ": an unchanged object got a new node";
        }
    }
}

// A long flat list edited a row or two at a time (or only its filter changed), many
// passes in a row: the indexes read
// between passes and from the end of each batch must be those of the list sorted and
// filtered afresh, and a delegate applying the steps must hold that list. Indexes are read
// only now and then, so that most passes start from places the last ones left as they were.
TEST_F(ObserverTest, LongListsPassedRowByRowKeepTheIndexesOfAFullRebuild)
{
    struct Case {
        const char* name;
        bool ascending;
        bool unordered;
    };
    const QList<Case> cases{
        {"a list, descending", false, false},
        {"a set, ascending", true, true},
    };
    // Reads shown objects' indexes when a batch ends, against their places in the mirror.
    class ReadingMirror : public Mirror {
    public:
        bool readAtEnd = false;
        void observerDidEndUpdates(QBObserver* observer) override
        {
            if (!readAtEnd)
                return;
            // Takes every eleventh row, starting at an offset that varies with the length of the
            // list, so that different rows are read in different batches. By the end of the batch
            // the mirror holds the final list, so a row's place there is the index the observer
            // must give.
            for (qsizetype i = root.children.size() % 11; i < root.children.size(); i += 11) {
                const QBObserverObject* node = observer->objectsMap().objectForKey(root.children[i]->object);
                check(node && observer->indexOf(*node) == i);
            }
        }
    };
    // Ranks end in the row's number, so that no two tie; a rank below the threshold filters its row out.
    const auto rankOf = [](int value, qsizetype row) { return value * 4096 + int(row); };
    // Rows go up to 2999, below the factor 4096, so two items can't share a rank, and an item
    // keeps its own row number through each edit. The largest rank, 99999 * 4096 + 2999, still
    // fits a 32-bit integer.
    int threshold = rankOf(20000, 0);
    for (const Case& test : cases) {
        pool.clear();
        QRandomGenerator random(41);
        Item* root = make("root", true);
        QList<Item*> all;
        // 2600 of the 3000 items are listed at first; the others can come in during the rounds.
        // The first threshold hides about a fifth of them.
        for (int i = 0; i < 3000; ++i) {
            all << make(QStringLiteral("n%1").arg(i, 4, 10, QChar('0')));
            all.last()->setRank(rankOf(int(random.bounded(100000)), i));
            if (i < 2600)
                test.unordered ? root->addMember(all.last()) : root->append(all.last());
        }
        const QList<QBSortDescriptor> sort{QBSortDescriptor("rank", test.ascending)};
        ReadingMirror mirror;
        QBObserver observer(test.unordered ? "members" : "items", QString(), QString());
        const auto setThreshold = [&](int value) {
            threshold = value;
            observer.setFilterPredicate(
                *QBPredicate::comparisonPredicate(QStringLiteral("rank"), QStringLiteral(">="), threshold));
        };
        setThreshold(rankOf(20000, 0));
        observer.setUpdateKeyPaths({"rank"});
        observer.setSortDescriptors(sort);
        observer.setObservedObject(root);
        observer.setDelegate(&mirror);
        observer.makeUpdates();
        const auto listed = [&] {
            return test.unordered ? QList<Item*>(root->members().cbegin(), root->members().cend()) : root->items();
        };
        for (int round = 0; round < 300; ++round) {
            // Now and then the filter alone narrows or widens.
            const int changes = round % 9 == 4 ? 0 : round % 100 == 99 ? 40 : 1 + int(random.bounded(2));
            // These rounds change no item at all, so the pass has nothing but the new threshold to
            // work from. It stays below 40000 of the 100000 possible values, so a good part of the
            // list remains shown.
            if (changes == 0)
                setThreshold(rankOf(int(random.bounded(40000)), 0));
            for (int k = 0; k < changes; ++k) {
                const qsizetype row = random.bounded(int(all.size()));
                Item* item = all[row];
                // One change in four adds or removes the item, depending on whether it is listed;
                // the others give it a new rank, which is of no consequence to the list when the
                // item isn't in it.
                const quint32 kind = random.bounded(4);
                const bool isListed = test.unordered ? root->members().contains(item) : root->items().contains(item);
                if (kind == 0 && isListed)
                    test.unordered ? root->removeMember(item) : root->remove(item);
                else if (kind == 0 && test.unordered)
                    root->addMember(item);
                else if (kind == 0)
                    root->insertItem(item, random.bounded(int(root->items().size()) + 1));
                else
                    item->setRank(rankOf(int(random.bounded(100000)), row));
            }
            mirror.readAtEnd = round % 7 == 3;
            observer.makeUpdates();
            const QString where = QStringLiteral("%1, round %2").arg(test.name).arg(round);
            ASSERT_FALSE(mirror.failed) << qPrintable(where);
            // The full comparison is made in every fifth round and after a change of the filter.
            // Skipping it elsewhere matters for the test, since comparing reads indexes, which
            // would bring them up to date before the next pass.
            if (round % 5 != 0 && changes != 0)
                continue;
            QList<QBRuntimeObject*> expected;
            QStringList names;
            for (Item* item : qbSortedArrayUsingDescriptors(listed(), sort))
                if (item->rank() >= threshold) {
                    expected << item;
                    names << item->name();
                }
            ASSERT_EQ(observer.objects(), expected) << qPrintable(where);
            ASSERT_EQ(mirror.render(), names.join(',')) << qPrintable(where);
            // Now and then every index, else a few.
            const qsizetype step = round % 50 == 0 ? 1 : 97;
            // With a step of 1 the start can only be 0, so each index is read. Otherwise the start
            // is random within the first 97 rows and a few rows spread over the list are read.
            for (qsizetype i = qsizetype(random.bounded(int(step))); i < expected.size(); i += step)
                ASSERT_EQ(observer.indexOf(*observer.objectsMap().objectForKey(expected[i])), i) << qPrintable(where);
        }
    }
}

// A tree whose values change and whose objects now and then move between groups, flip
// between leaf and group or are filtered out: a pass that keeps the tree (or moves just
// its top-level objects) must leave it as a full rebuild leaves its twin (whose function
// filter always rebuilds), and both delegates must hear the same calls.
TEST_F(ObserverTest, PassesKeepingTheTreeMatchAFullRebuild)
{
    struct Case {
        const char* name;
        QList<QBSortDescriptor> sort;
        int filterAbove; // ranks above it are filtered out; -1: no filter
        bool rebuilding;
    };
    const QList<Case> cases{
        {"by rank", {QBSortDescriptor("rank")}, -1, false},
        {"by rank descending, then name", {QBSortDescriptor("rank", false), QBSortDescriptor("name")}, -1, false},
        {"unsorted", {}, -1, false},
        {"filtered now and then", {QBSortDescriptor("rank")}, 1500, false},
        {"by rank, rebuilding delegates", {QBSortDescriptor("rank")}, -1, true},
    };
    for (const Case& test : cases) {
        pool.clear();
        QRandomGenerator random(31);
        Item* root = tree("A,B,C(D,E,F),G(H,I(J,K)),L,M()");
        for (int i = 0; i < 40; ++i)
            root->append(make(QStringLiteral("n%1").arg(i), i % 5 == 0));
        QList<Item*> all;
        for (Item& item : pool)
            if (&item != root) {
                // Ranks start below 1000, so the filter at 1500 hides nothing at first. Only an
                // edit that adds 1000, made about once in 200, can carry an item past it.
                item.setRank(int(random.bounded(1000)));
                all << &item;
            }
        const auto holder = [&](Item* item) -> Item* {
            for (Item& group : pool)
                if (group.isGroup() && group.items().contains(item))
                    return &group;
            return nullptr;
        };
        Recorder kept;
        Recorder rebuilt;
        QBObserver observer("items", "items", QString());
        QBObserver twin("items", "items", QString());
        // Both observers watch the same root and get the same settings in the same order, so any
        // difference later comes from how they make their passes.
        for (auto [one, recorder] : {std::pair{&observer, &kept}, std::pair{&twin, &rebuilt}}) {
            one->setProvidesIncrementalUpdates(!test.rebuilding);
            one->setUpdateKeyPaths({"rank", "name"});
            one->setSortDescriptors(test.sort);
            one->setObservedObject(root);
            one->setDelegate(recorder);
        }
        const int above = test.filterAbove;
        if (above >= 0)
            observer.setFilterPredicate(*QBPredicate::comparisonPredicate(QStringLiteral("rank"), QStringLiteral("<="), above));
        // Set even in the cases without a limit, where it lets everything through: having a
        // function as filter is what makes the twin rebuild, not what the function answers.
        twin.setFilterPredicate(QBObserverFilter([above](const QBRuntimeObject* o) {
            return above < 0 || static_cast<const Item*>(o)->rank() <= above;
        }));
        observer.makeUpdates();
        twin.makeUpdates();
        kept.take();
        rebuilt.take();

        int treesKept = 0;
        for (int round = 0; round < 300; ++round) {
            const int changes = round % 50 == 49 ? 70 : 1 + int(random.bounded(3)); // now and then past the limit
            for (int k = 0; k < changes; ++k) {
                Item* item = all[random.bounded(int(all.size()))];
                const quint32 kind = random.bounded(20);
                if (kind == 0) {
                    Item* from = holder(item);
                    // The item goes to the root or back into the group it came from. Neither can
                    // place a group inside itself, so no search for ancestors is needed here.
                    Item* into = random.bounded(2) ? root : from;
                    if (from && into) {
                        from->remove(item);
                        into->insertItem(item, random.bounded(int(into->items().size()) + 1));
                    }
                } else if (kind == 1 && item->items().isEmpty()) {
                    // Only an item without children flips, so a leaf never hides a list that still
                    // has items in it.
                    item->setGroup(!item->isGroup());
                } else if (kind < 8) {
                    item->setName(QStringLiteral("e%1").arg(random.bounded(1000)));
                } else if (kind < 12) {
                    // A small step: mostly still between its siblings, now and then tied or past one.
                    item->setRank(item->rank() + int(random.bounded(7)) - 3);
                } else {
                    // One edit in 200 of this kind lands between 1000 and 1999, and about half of
                    // those exceed the limit of the filtered case. Filtering stays rare, so most
                    // passes have the chance to keep the tree.
                    item->setRank(int(random.bounded(1000)) + (random.bounded(200) == 0 ? 1000 : 0));
                }
            }
            // The first item stays in the tree through all rounds, so finding it with the same
            // node after the pass is taken as the sign that the tree was kept.
            const QBObserverObject* nodeBefore = observer.objectsMap().objectForKey(all.first());
            observer.makeUpdates();
            twin.makeUpdates();
            treesKept += nodeBefore && observer.objectsMap().objectForKey(all.first()) == nodeBefore;
            const QString where = QStringLiteral("%1, round %2").arg(test.name).arg(round);
            ASSERT_EQ(observer.allObjects(), twin.allObjects()) << qPrintable(where);
            ASSERT_EQ(observer.objects(), twin.objects()) << qPrintable(where);
            for (QBRuntimeObject* object : twin.allObjects()) {
                ASSERT_EQ(observer.parent(object), twin.parent(object)) << qPrintable(where);
                ASSERT_EQ(observer.indexOf(*observer.objectsMap().objectForKey(object)),
                          twin.indexOf(*twin.objectsMap().objectForKey(object)))
                    << qPrintable(where);
                ASSERT_EQ(observer.isFiltered(object), twin.isFiltered(object)) << qPrintable(where);
            }
            // Both recorders are emptied in each round, so the comparison is between single
            // batches and a difference shows in the round that caused it.
            ASSERT_EQ(kept.take(), rebuilt.take()) << qPrintable(where);
        }
        // Without this the test would also pass if the observer rebuilt its tree in every round,
        // and the comparison with the twin would then show nothing about passes that keep it.
        EXPECT_GT(treesKept, 30) << test.name << ": the tree was never kept";
    }
}
