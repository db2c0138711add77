/*
 * Exercises key-value observing through a small runtime class, `KvoNode`, whose setters and list
 * edits announce changes by key. Observers are registered per object with `observe` or
 * `observeKeyPaths`, or for many objects at once with `QBObservationSet`, and the tests record
 * what each callback receives. The tests cover chained paths, dependent keys, edits or destruction
 * during a dispatch, and how observation state is released. Several of them compare two ways of
 * registering against each other, or against a simple model, instead of listing expected notices
 * by hand. Callbacks hold references to locals, so recorders have to stay in place while
 * registrations that use them can still fire.
 */
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"
#include "platform/QBWeakPointer.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The observed test object. Writes go through setters or list edits that announce their key, while
// `title` and `nextTitle` are computed on demand and never announced here; observers hear of those
// only through the dependencies declared with the class definition.
class KvoNode : public QBRuntimeObject {
    QB_RUNTIME_CLASS(KvoNode)
public:
    explicit KvoNode(QString name = {}) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    void setName(const QString& name)
    {
        const QString old = name_;
        // An observer may delete this node while the call runs, so nothing after it may read a
        // member. One test does exactly that.
        if (setAndNotify(name_, name, u"name"))
            (void)old;
    }
    int amount() const { return amount_; }
    void setAmount(int amount) { setAndNotify(amount_, amount, u"amount"); }
    KvoNode* next() const { return next_; }
    void setNext(KvoNode* next) { setAndNotify(next_, next, u"next"); }
    QList<KvoNode*> children() const { return children_; }
    // The list is edited before the announcement, so an observer that reads `children` sees the
    // new state. `index` must lie between 0 and the current size, and is the child's position
    // after the insertion.
    void insertChild(KvoNode* child, qsizetype index)
    {
        children_.insert(index, child);
        didChangeValueForKey(u"children", QBKeyValueChange::insertion({index}));
    }
    // `index` must name an existing child. The announced index is its position before the removal:
    // taking index 1 out of two children reports 1, although only index 0 is left.
    void removeChildAt(qsizetype index)
    {
        children_.removeAt(index);
        didChangeValueForKey(u"children", QBKeyValueChange::removal({index}));
    }
    // Name and amount run together: name "n" with amount 0 gives "n0". Any new input read here
    // also has to be added to the `dependsOn` list of "title", or its changes go unheard.
    QString title() const { return name_ + QString::number(amount_); }
    // Depends on a chained path: the name of the next node.
    QString nextTitle() const { return next_ ? next_->title() : QString(); }

private:
    QString name_;
    int amount_ = 0;
    // Not owned. `nextTitle` and chained paths follow this pointer, so a node has to be alive
    // whenever it is read through here. The same holds for the entries of `children_`.
    KvoNode* next_ = nullptr;
    QList<KvoNode*> children_;
};

// Records notices in arrival order; the entries of `paths` and `changes` at the same position
// belong to one notice.
struct Heard {
    QStringList paths;
    QList<QBKeyValueChange> changes;
    // The returned callback captures `this`, so this object must neither move nor die while the
    // registration can fire. The tests declare it before its token, which makes the token go first
    // at scope end.
    QBObserverCallback callback()
    {
        return [this](QBRuntimeObject*, const QString& keyPath, const QBKeyValueChange& change) {
            paths << keyPath;
            changes << change;
        };
    }
};

} // namespace

// Ties key strings to accessors. "title" and "nextTitle" have no setter, so their notices come
// from the keys they depend on. "nextTitle" names "next.title", itself a dependent key, so a
// change of the next node's amount travels through two levels: amount to title, then to the first
// node's nextTitle.
QB_DEFINE_RUNTIME_CLASS(KvoNode, QBRuntimeObject, [](QBClassBuilder<KvoNode>& c) {
    c.property("name", &KvoNode::name, &KvoNode::setName);
    c.property("amount", &KvoNode::amount, &KvoNode::setAmount);
    c.property("next", &KvoNode::next, &KvoNode::setNext);
    c.list("children", &KvoNode::children).insert(&KvoNode::insertChild).removeAt(&KvoNode::removeChildAt);
    c.property("title", &KvoNode::title).dependsOn({"name", "amount"});
    c.property("nextTitle", &KvoNode::nextTitle).dependsOn({"next.title"});
})

TEST(KeyValueObserving, StateExistsOnlyWhileObserved)
{
    KvoNode node;
    EXPECT_FALSE(node.isObserved());
    Heard heard;
    {
        QBObservation token = node.observe("name", heard.callback());
        EXPECT_TRUE(node.isObserved());
        EXPECT_TRUE(token.isActive());
        node.setName("a");
        node.setName("a"); // unchanged: no announcement
        node.setAmount(3); // another key
    }
    // The token went out of scope, which ended the observation; the rename below must therefore
    // add nothing to the one notice already heard.
    EXPECT_FALSE(node.isObserved());
    node.setName("b");
    EXPECT_EQ(heard.paths, QStringList{"name"});
    // Two pointers is the whole budget of the base object. A per-object field added for observing
    // would break this, so unobserved objects pay nothing extra.
    EXPECT_EQ(sizeof(QBRuntimeObject), 2 * sizeof(void*));
}

// The list goes from [a] to [b, a], and removing index 1 takes out a. The expected indexes are
// thus 0 for the second insertion and 1 for the removal.
TEST(KeyValueObserving, ToManyChangesCarryKindAndIndexes)
{
    KvoNode parent, a, b;
    Heard heard;
    QBObservation token = parent.observe("children", heard.callback());
    // The keyed insertion goes through the registered `insertChild`, which announces by itself.
    // Exactly three changes for three edits shows that the keyed route adds no second notice.
    parent.insertValueForKey("children", qbWrap(&a), 0);
    parent.insertChild(&b, 0);
    parent.removeChildAt(1);
    ASSERT_EQ(heard.changes.size(), 3);
    EXPECT_EQ(heard.changes[0].kind, QBKeyValueChange::Insertion);
    EXPECT_EQ(heard.changes[1].indexes, QList<qsizetype>{0});
    EXPECT_EQ(heard.changes[2].kind, QBKeyValueChange::Removal);
    EXPECT_EQ(heard.changes[2].indexes, QList<qsizetype>{1});
}

TEST(KeyValueObserving, ChainedPathFollowsReplacedMiddleObject)
{
    KvoNode root("root"), first("first"), second("second"), third("third");
    root.setNext(&first);
    first.setNext(&third);
    second.setNext(&third);
    Heard heard;
    QBObservation token = root.observe("next.next.name", heard.callback());

    third.setName("third*"); // the end of the path
    EXPECT_EQ(heard.paths.size(), 1);
    // Both `first` and `second` lead to `third`, so the value at the end of the path is the same
    // before and after. The notice comes from the replaced link, not from a comparison of end
    // values.
    root.setNext(&second); // the middle is replaced
    EXPECT_EQ(heard.paths.size(), 2);
    first.setNext(nullptr); // the old middle no longer matters
    first.setName("x");
    EXPECT_EQ(heard.paths.size(), 2);
    // `first` was the middle and now becomes the end of the path, so its name counts again while
    // that of `third` stops counting.
    second.setNext(&first); // the new middle's link
    EXPECT_EQ(heard.paths.size(), 3);
    first.setName("first*"); // now at the end of the path
    third.setName("ignored");
    EXPECT_EQ(heard.paths.size(), 4);
    EXPECT_EQ(root.valueForKeyPath("next.next.name"), QVariant(QStringLiteral("first*")));
    EXPECT_EQ(heard.paths.last(), QStringLiteral("next.next.name"));

    // Breaking the path is itself a change and brings the count to 5. The two renames that follow
    // are on detached nodes and add nothing.
    root.setNext(nullptr); // the path breaks, and can be joined again
    second.setName("y");
    first.setName("z");
    EXPECT_EQ(heard.paths.size(), 5);
    // Joining again counts once and the rename of the end counts once more, which takes the total
    // from 5 to 7.
    root.setNext(&second);
    first.setName("w");
    EXPECT_EQ(heard.paths.size(), 7);
}

TEST(KeyValueObserving, DependentKeysIncludingChainedOnes)
{
    KvoNode node("n"), other("o");
    Heard title, nextTitle;
    QBObservation t1 = node.observe("title", title.callback());
    QBObservation t2 = node.observe("nextTitle", nextTitle.callback());
    node.setName("m");
    node.setAmount(2);
    // One notice for the name and one for the amount. `nextTitle` stays at 0 because the next node
    // is still null and the node's own title is not among its inputs.
    EXPECT_EQ(title.paths.size(), 2);
    EXPECT_EQ(nextTitle.paths.size(), 0);
    node.setNext(&other);
    other.setAmount(5); // other.title changes, so node.nextTitle does
    // The first notice is for the new link, the second for the amount of `other`. The title of
    // `node` reads neither, so its count stays at 2.
    EXPECT_EQ(nextTitle.paths.size(), 2);
    EXPECT_EQ(title.paths.size(), 2);
    // A dependent path through an object observes the key's dependents too.
    Heard deep;
    QBObservation t3 = node.observe("next.title", deep.callback());
    other.setName("p");
    EXPECT_EQ(deep.paths, QStringList{"next.title"});
}

TEST(KeyValueObserving, RemovalDuringCallback)
{
    KvoNode node;
    QBObservation first, second, third;
    int firstCount = 0, secondCount = 0, thirdCount = 0;
    first = node.observe("name", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        ++firstCount;
        // Ending a registration takes effect inside the running dispatch: `second` was due for
        // this same change and must not be called any more, while `third` still is.
        first.reset();  // itself
        second.reset(); // a later one, same dispatch
    });
    second = node.observe("name", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++secondCount; });
    third = node.observe("name", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        ++thirdCount;
        // Adding during a dispatch: heard from the next change on.
        static QBObservation added;
        // The check keeps this to one extra registration, since the callback runs again on the
        // next change and would otherwise replace it.
        if (!added.isActive())
            added = node.observe("name", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++thirdCount; });
    });
    node.setName("a");
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(secondCount, 0);
    EXPECT_EQ(thirdCount, 1);
    node.setName("b");
    EXPECT_EQ(firstCount, 1);
    // The first change gave 1. On the second, `third` and the observer added during the first
    // dispatch each count once, which makes 3.
    EXPECT_EQ(thirdCount, 3);
}

// Tokens and weak pointers may outlive the object they refer to. Its destruction makes the token
// inactive and the weak pointer null, and resetting such a token is allowed.
TEST(KeyValueObserving, ObservedObjectDestroyedFirstOrDuringCallback)
{
    Heard heard;
    QBObservation token;
    QBWeakPointer<KvoNode> weak;
    {
        KvoNode node;
        weak = &node;
        token = node.observe("name", heard.callback());
        EXPECT_TRUE(weak);
    }
    EXPECT_FALSE(token.isActive());
    EXPECT_EQ(weak.get(), nullptr);
    token.reset(); // harmless

    // The middle of a chain goes away: the chain goes quiet until re-linked.
    KvoNode root;
    auto middle = std::make_unique<KvoNode>();
    KvoNode end;
    root.setNext(middle.get());
    middle->setNext(&end);
    QBObservation chain = root.observe("next.next.name", heard.callback());
    // Destroying the middle object announces nothing on the chain, and the hook on `end` goes too,
    // so the rename below is not heard.
    middle.reset();
    end.setName("x");
    EXPECT_TRUE(heard.paths.isEmpty());
    KvoNode replacement;
    replacement.setNext(&end);
    root.setNext(&replacement);
    end.setName("y");
    // One notice for linking the replacement and one for renaming `end`, which is reachable again.
    EXPECT_EQ(heard.paths.size(), 2);

    // An object deleted by one of its own observers.
    auto doomed = std::make_unique<KvoNode>();
    int later = 0;
    // The callback frees the object whose setter is still on the stack. The dispatch has to stop
    // there: `after` is registered on the same key but is not called, and its token turns
    // inactive.
    QBObservation killer = doomed->observe("name", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        doomed.reset();
    });
    QBObservation after = doomed->observe("name", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++later; });
    doomed->setName("boom");
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(after.isActive());
}

TEST(KeyValueObserving, ManyObserversOnManyObjects)
{
    std::vector<std::unique_ptr<KvoNode>> nodes;
    std::vector<QBObservation> tokens;
    int count = 0;
    for (int i = 0; i < 1000; ++i) {
        nodes.push_back(std::make_unique<KvoNode>());
        // Observes the dependent key while the loop below edits only the amount, so each object's
        // single notice has to come through the dependency.
        tokens.push_back(nodes.back()->observe("title", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            ++count;
        }));
    }
    for (auto& node : nodes)
        node->setAmount(1);
    EXPECT_EQ(count, 1000);
    tokens.clear();
    for (auto& node : nodes)
        EXPECT_FALSE(node->isObserved());
}

TEST(KeyValueObserving, StatesOfManyObjectsComeAndGoInAnyOrder)
{
    // Enough objects for many blocks of states, their observations dropped out of order,
    // some objects dying on another thread, then observed again: every object hears its
    // own changes only, and the state goes with the last observation.
    constexpr int count = 3000;
    std::vector<std::unique_ptr<KvoNode>> nodes;
    // Both vectors get their full size up front, so tokens can be dropped and made again by index
    // and the counters keep their addresses.
    std::vector<QBObservation> tokens(count);
    std::vector<int> heard(count, 0);
    const auto observe = [&](int i) {
        tokens[size_t(i)] = nodes[size_t(i)]->observe("amount", [&heard, &nodes, i](QBRuntimeObject* object, const QString&,
                                                                                      const QBKeyValueChange&) {
            EXPECT_EQ(object, nodes[size_t(i)].get());
            ++heard[size_t(i)];
        });
    };
    for (int i = 0; i < count; ++i) {
        nodes.push_back(std::make_unique<KvoNode>());
        observe(i);
    }
    for (int i = 0; i < count; i += 2)
        tokens[size_t(i)].reset();
    // Joined at once, so the two threads never touch the nodes at the same time; what differs is
    // only the thread on which the objects die. Indexes 1, 7, 13 and so on go, all of them still
    // observed.
    std::thread([&] {
        for (int i = 1; i < count; i += 6)
            nodes[size_t(i)].reset();
    }).join();
    for (int i = 0; i < count; i += 2) {
        EXPECT_FALSE(nodes[size_t(i)]->isObserved());
        if (i % 4 == 0)
            observe(i);
    }
    for (int i = 0; i < count; ++i)
        if (nodes[size_t(i)])
            nodes[size_t(i)]->setAmount(1);
    for (int i = 0; i < count; ++i) {
        // Odd survivors kept their first observation and multiples of 4 got a new one. So 3 and 4
        // hear one change, 2 was dropped for good, and 7 no longer exists.
        const bool observed = nodes[size_t(i)] && (i % 2 == 1 || i % 4 == 0);
        EXPECT_EQ(heard[size_t(i)], observed ? 1 : 0) << "object " << i;
        if (nodes[size_t(i)])
            EXPECT_EQ(nodes[size_t(i)]->isObserved(), observed) << "object " << i;
    }
    // Some of these tokens belong to objects already destroyed on the other thread; clearing has
    // to cope with both sorts.
    tokens.clear();
    for (const auto& node : nodes)
        EXPECT_TRUE(!node || !node->isObserved());
}

// Runs each edit against one group registration and one separate token per path, then compares
// what both sides heard. The separate tokens serve as the reference, so a new path or edit needs
// no hand-written expectation.
TEST(KeyValueObserving, KeyPathListHearsWhatSeparateObservationsHear)
{
    // Plain keys, dependents (plain and through another object), a chain, a
    // "self" step and a bare "self" (never observed), in one registration.
    const QStringList paths{"name", "title", "nextTitle", "next.name", "self.amount", "self", "children"};
    KvoNode node("n"), other("o"), third("t");
    node.setNext(&other);
    Heard together;
    // Sized before any callback is taken, because each callback keeps the address of its element.
    std::vector<Heard> apart(size_t(paths.size()));
    QBObservation group = node.observeKeyPaths(paths, together.callback());
    std::vector<QBObservation> tokens;
    for (qsizetype i = 0; i < paths.size(); ++i)
        tokens.push_back(node.observe(paths[i], apart[size_t(i)].callback()));
    EXPECT_TRUE(group.isActive());

    // The order matters, as each edit builds on the links left by the earlier ones. The first
    // rename reaches name and title. Renaming `other` to "p" reaches next.name and nextTitle, but
    // renaming it to "q" reaches nothing, since `node` has moved on to `third`.
    const std::vector<std::function<void()>> edits{
        [&] { node.setName("m"); },      [&] { node.setAmount(4); },     [&] { other.setName("p"); },
        [&] { other.setAmount(7); },     [&] { node.setNext(&third); },  [&] { other.setName("q"); },
        [&] { third.setName("u"); },     [&] { node.insertChild(&other, 0); },
        [&] { node.setNext(nullptr); },  [&] { third.setAmount(1); },
    };
    for (size_t e = 0; e < edits.size(); ++e) {
        together.paths.clear();
        together.changes.clear();
        for (Heard& heard : apart) {
            heard.paths.clear();
            heard.changes.clear();
        }
        edits[e]();
        QStringList expected;
        QList<QBKeyValueChange::Kind> expectedKinds;
        for (const Heard& heard : apart) {
            expected += heard.paths;
            for (const QBKeyValueChange& change : heard.changes)
                expectedKinds << change.kind;
        }
        QStringList heardPaths = together.paths;
        QList<QBKeyValueChange::Kind> heardKinds;
        for (const QBKeyValueChange& change : together.changes)
            heardKinds << change.kind;
        // Separate tokens are collected path by path while the group records in dispatch order, so
        // both sides are sorted first. Paths and kinds are sorted independently: duplicates and
        // omissions show up, the pairing of a path with its kind does not.
        expected.sort();
        heardPaths.sort();
        std::sort(expectedKinds.begin(), expectedKinds.end());
        std::sort(heardKinds.begin(), heardKinds.end());
        EXPECT_EQ(heardPaths, expected) << "edit " << e;
        EXPECT_EQ(heardKinds, expectedKinds) << "edit " << e;
    }

    // Dropping the registrations must also release the hooks that chained paths placed on `other`
    // and `third`, not just those on `node`.
    group.reset();
    tokens.clear();
    EXPECT_FALSE(node.isObserved());
    EXPECT_FALSE(other.isObserved());
    EXPECT_FALSE(third.isObserved());
}

TEST(KeyValueObserving, KeyPathListRemovedOrOutlivedDuringCallback)
{
    auto node = std::make_unique<KvoNode>();
    QBObservation group, later;
    int groupCount = 0, laterCount = 0;
    group = node->observeKeyPaths({"name", "title"}, [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        ++groupCount;
        group.reset(); // its own registration, while its other key's notice is pending
    });
    later = node->observe("name", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++laterCount; });
    node->setName("a"); // "name" and "title" both change: heard once, then gone
    EXPECT_EQ(groupCount, 1);
    EXPECT_EQ(laterCount, 1);
    EXPECT_FALSE(group.isActive());

    // One registration with a plain key and a path whose link is null. It counts as active even
    // so, and the death of the root object ends it as a whole.
    QBObservation outliving = node->observeKeyPaths({"name", "next.name"}, [](QBRuntimeObject*, const QString&,
                                                                              const QBKeyValueChange&) {});
    EXPECT_TRUE(outliving.isActive());
    node.reset();
    EXPECT_FALSE(outliving.isActive());
    EXPECT_FALSE(later.isActive());
    outliving.reset();

    KvoNode quiet;
    // With nothing in the list to observe, the token is inactive from the start and the object
    // gets no observation state.
    EXPECT_FALSE(quiet.observeKeyPaths({"self", ""}, {}).isActive());
    EXPECT_FALSE(quiet.isObserved());
}

TEST(KeyValueObserving, ReplacedMiddleObjectIsQuietAtOnce)
{
    // The old middle object changes later in the same dispatch that replaced it:
    // the path no longer goes through it, so nothing is heard from it.
    KvoNode root, oldNext("a"), newNext("b");
    root.setNext(&oldNext);
    Heard heard;
    // Registered before `meddler`, so it hears the new link first. The rename of `oldNext` then
    // happens inside the same dispatch, and the count has to stay at 1.
    QBObservation chain = root.observe("next.name", heard.callback());
    QBObservation meddler = root.observe("next", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        oldNext.setName("a*");
    });
    root.setNext(&newNext);
    EXPECT_EQ(heard.paths, QStringList{"next.name"});
    newNext.setName("b*");
    EXPECT_EQ(heard.paths.size(), 2);
}

namespace {

// One notice as a recorder saw it.
struct Notice {
    // Compared as an address only and never followed, since the object may be gone by the time the
    // logs are compared.
    const QBRuntimeObject* object;
    QString keyPath;
    QBKeyValueChange::Kind kind;
    QList<qsizetype> indexes;
    friend bool operator==(const Notice&, const Notice&) = default;
};

} // namespace

// The set and the tokens see the same edits, and their logs must match notice by notice, order
// included. The fixed seed makes a failing step repeatable.
TEST(KeyValueObserving, SetHearsWhatEachObjectsOwnRegistrationHears)
{
    // Random observing, unobserving, edits and deaths (an address may come back as a
    // new object) against one observeKeyPaths token per object: plain keys with
    // dependents (one plan per class), and paths through other objects (a binding per
    // member).
    const std::vector<QStringList> pathLists{{"name", "title", "children"},
                                             {"title", "next.name", "nextTitle", "amount"}};
    for (const QStringList& paths : pathLists) {
        QRandomGenerator random(11);
        std::vector<std::unique_ptr<KvoNode>> nodes;
        for (int i = 0; i < 8; ++i)
            nodes.push_back(std::make_unique<KvoNode>(QString::number(i)));
        std::vector<Notice> bySet, byTokens;
        const auto recorder = [](std::vector<Notice>& notices) {
            return [&notices](QBRuntimeObject* object, const QString& keyPath, const QBKeyValueChange& change) {
                notices.push_back({object, keyPath, change.kind, change.indexes});
            };
        };
        QBObservationSet set(paths, recorder(bySet));
        std::vector<QBObservation> tokens(nodes.size());
        for (int step = 0; step < 2000; ++step) {
            const size_t k = random.bounded(quint32(nodes.size()));
            KvoNode& node = *nodes[k];
            switch (random.bounded(8)) {
            case 0:
                // Adding an object that is already a member also returns true and must not double
                // its notices. The token side mirrors this by registering only when no active
                // token exists.
                EXPECT_EQ(set.add(&node), true);
                if (!tokens[k].isActive())
                    tokens[k] = node.observeKeyPaths(paths, recorder(byTokens));
                break;
            case 1:
                set.remove(&node);
                tokens[k].reset();
                break;
            case 2:
                node.setName(QString::number(random.bounded(3)));
                break;
            case 3:
                node.setAmount(int(random.bounded(3)));
                break;
            case 4:
                node.setNext(random.bounded(3) == 0 ? nullptr : nodes[random.bounded(quint32(nodes.size()))].get());
                break;
            case 5:
                node.insertChild(nodes[random.bounded(quint32(nodes.size()))].get(), 0);
                break;
            case 6:
                if (!node.children().isEmpty())
                    node.removeChildAt(node.children().size() - 1);
                break;
            // The new node is built before the old one is freed, so an address can come back only
            // in a later step. The old token turns inactive with its object, which lets case 0
            // register the new one. Clearing the links first also covers a node that points to
            // itself.
            case 7:
                // Others forget it first, as owners of a dying object's neighbours do.
                for (auto& other : nodes) {
                    if (other->next() == &node)
                        other->setNext(nullptr);
                    while (other->children().contains(&node))
                        other->removeChildAt(other->children().indexOf(&node));
                }
                nodes[k] = std::make_unique<KvoNode>(QStringLiteral("new"));
                break;
            }
            // The whole logs are compared after each step, so the test stops at the first one
            // where they part.
            ASSERT_EQ(bySet, byTokens) << "step " << step;
        }
        // Two empty logs would also be equal; this makes sure that something was heard.
        EXPECT_FALSE(bySet.empty());
        set.clear();
        tokens.clear();
        for (const auto& node : nodes)
            EXPECT_FALSE(node->isObserved());
    }
}

namespace {

// A class whose title depends on the next node too; and one with KvoNode's own class table.
class NextTitledNode : public KvoNode {
    QB_RUNTIME_CLASS(NextTitledNode)
};
class PlainNode : public KvoNode {};

} // namespace

// Adds to what the base class declared: name and amount still change the title here, and "next"
// now does too.
QB_DEFINE_RUNTIME_CLASS(NextTitledNode, KvoNode, [](QBClassBuilder<NextTitledNode>& c) {
    c.dependent("title", {"next"});
})

TEST(KeyValueObserving, SetMembersOfSeveralClassesHearByTheirOwnClass)
{
    // Members of three C++ classes added in turn: each hears the keys its own class makes
    // its paths depend on, however often the class changes from one member to the next.
    enum Kind { Node, NextTitled, Plain };
    std::vector<std::unique_ptr<KvoNode>> nodes;
    std::vector<Kind> kinds;
    for (int i = 0; i < 30; ++i) {
        // The tests apply from left to right: 11 is `Plain` through i % 5 even though it is a
        // multiple of 11, while 0 and 22 become `NextTitled`. The mix makes the class change often
        // between neighbouring members.
        const Kind kind = Kind(i % 7 == 3 ? NextTitled : i % 5 == 1 ? Plain : i % 11 == 0 ? NextTitled : Node);
        nodes.push_back(kind == NextTitled ? std::make_unique<NextTitledNode>()
                        : kind == Plain    ? std::make_unique<PlainNode>()
                                           : std::make_unique<KvoNode>());
        kinds.push_back(kind);
    }
    std::vector<const QBRuntimeObject*> heard;
    QBObservationSet set({"title"}, [&heard](QBRuntimeObject* object, const QString&, const QBKeyValueChange&) {
        heard.push_back(object);
    });
    for (const auto& node : nodes)
        ASSERT_TRUE(set.add(node.get()));
    const struct {
        const char* change;
        bool heardByNode, heardByNextTitled;
    } cases[] = {{"name", true, true}, {"next", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        for (size_t i = 0; i < nodes.size(); ++i) {
            // Cleared before each edit, so the log must hold exactly the edited node or nothing. A
            // notice from a neighbour or a duplicate fails as well.
            heard.clear();
            if (QByteArray(c.change) == "name")
                nodes[i]->setName(nodes[i]->name() + QLatin1Char('x'));
            else
                nodes[i]->setNext(nodes[(i + 1) % nodes.size()].get());
            const bool expected = kinds[i] == NextTitled ? c.heardByNextTitled : c.heardByNode;
            EXPECT_EQ(heard, expected ? std::vector<const QBRuntimeObject*>{nodes[i].get()}
                                      : std::vector<const QBRuntimeObject*>{})
                << "member " << i;
        }
    }
}

TEST(KeyValueObserving, ObserversOfOneObjectHearInTheOrderTheyRegistered)
{
    // Two sets' memberships and three tokens on one object, dropped and made again at
    // random: each change is heard in the order of the registrations still alive, a
    // registration made again counting as the newest (as a row hidden and shown again).
    QRandomGenerator random(23);
    KvoNode node;
    std::vector<int> heard;
    const auto hearing = [&heard](int who) {
        return [&heard, who](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { heard.push_back(who); };
    };
    // Numbers 0 and 1 are the sets, 2 to 4 the tokens. The second set also lists "amount", but
    // only the name is edited, so each registration is heard once per change.
    QBObservationSet sets[2] = {{{"name"}, hearing(0)}, {{"name", "amount"}, hearing(1)}};
    QBObservation tokens[3];
    std::vector<int> alive; // the model: registrations, oldest first
    for (int step = 0; step < 400; ++step) {
        const int who = int(random.bounded(5));
        const bool registered = std::find(alive.cbegin(), alive.cend(), who) != alive.cend();
        if (registered) {
            alive.erase(std::find(alive.cbegin(), alive.cend(), who));
            if (who < 2)
                sets[who].remove(&node);
            else
                tokens[who - 2].reset();
        } else {
            // A registration made again goes to the back: with 0, 3, 1 alive, dropping and adding
            // 0 gives 3, 1, 0.
            alive.push_back(who);
            if (who < 2)
                ASSERT_TRUE(sets[who].add(&node));
            else
                tokens[who - 2] = node.observe(QStringLiteral("name"), hearing(who));
        }
        heard.clear();
        // The step number differs each time, so the setter always has a change to announce.
        node.setName(QString::number(step));
        ASSERT_EQ(heard, alive) << "step " << step;
    }
}

TEST(KeyValueObserving, SetChangedDuringItsOwnCallback)
{
    // "name" reaches the set twice (itself and through "title"); each way of ending
    // the registration inside the first notice leaves it at one, and an observer
    // registered after the set still hears the change.
    enum class Ending { RemoveMember, Clear, ReplaceSet, DestroyObject };
    for (const Ending ending : {Ending::RemoveMember, Ending::Clear, Ending::ReplaceSet, Ending::DestroyObject}) {
        auto node = std::make_unique<KvoNode>();
        KvoNode* observed = node.get();
        int heard = 0, later = 0;
        // Created empty and filled by assignment, because the callback refers to `set` itself.
        auto set = std::make_unique<QBObservationSet>();
        *set = QBObservationSet({"name", "title"}, [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            // Captured values are read before the branch that ends the registration; nothing
            // captured is used after it.
            ++heard;
            switch (ending) {
            case Ending::RemoveMember:
                set->remove(observed);
                break;
            case Ending::Clear:
                set->clear();
                break;
            case Ending::ReplaceSet:
                *set = QBObservationSet({"name"}, {});
                break;
            case Ending::DestroyObject:
                node.reset();
                break;
            }
        });
        ASSERT_TRUE(set->add(observed));
        QBObservation after = observed->observe("name", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
            ++later;
        });
        observed->setName("a");
        EXPECT_EQ(heard, 1) << int(ending);
        // The later observer belongs to a registration of its own, so it loses its notice only
        // when the object itself dies.
        EXPECT_EQ(later, ending == Ending::DestroyObject ? 0 : 1) << int(ending);
        if (node) {
            node->setName("b");
            EXPECT_EQ(heard, 1) << int(ending);
        }
        set.reset();
        after.reset();
        EXPECT_TRUE(!node || !node->isObserved()) << int(ending);
    }

    // A set outlives its members and can take new ones at their addresses.
    QBObservationSet set({"name"}, [](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {});
    {
        KvoNode gone;
        EXPECT_TRUE(set.add(&gone));
        EXPECT_EQ(set.count(), 1);
    }
    // The dead member left the set without a call to `remove`.
    EXPECT_EQ(set.count(), 0);
    KvoNode quiet;
    // `add` reports false when the set's paths give nothing to observe, and the object stays
    // unobserved.
    EXPECT_FALSE(QBObservationSet({"self", ""}, {}).add(&quiet));
    EXPECT_FALSE(quiet.isObserved());
}
