// Moves through the real model and view, offscreen: a burst that moves one row within its
// parent reaches the view as that one row move, and every burst of moves leaves the model,
// the view's rows, the nodes, the selection and the expansion as they should be, the
// structure held to a fresh build over the same items.
#include "WindowTestSupport.h"

#include "foundation/QBObserver.h"
#include "platform/QBSortDescriptor.h"
#include "window/QBOutlineView.h"
#include "window/QBSection.h"
#include "window/QBSectionsController.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTreeNode.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <random>

namespace {

// The items' list second in one section, after another list: its top-level rows are
// offset in the section's children.
class SecondInASectionController : public QBSectionsController {
public:
    SecondInASectionController(std::unique_ptr<QBTreeNodesDataSource> before, std::unique_ptr<QBTreeNodesDataSource> items)
        : before_(std::move(before))
        , items_(std::move(items))
    {
    }
    // Both lists are moved out of the members here, so a second call would add null lists. The
    // order of the two addDataSource() calls is what gives the items their offset: with three rows
    // in the first list, the items' first row should be the section's fourth.
    void createSections() override
    {
        QBSectionsController::createSections();
        QBSection* section = addSectionNamed(QStringLiteral("Section"));
        section->addDataSource(std::move(before_));
        section->addDataSource(std::move(items_));
    }

private:
    std::unique_ptr<QBTreeNodesDataSource> before_;
    std::unique_ptr<QBTreeNodesDataSource> items_;
};

// Returns a list whose first update is already made, so its nodes exist before a controller or
// view sees it. The sort by rank is set before the observed object, which makes a rank change
// alone enough to move a row later on.
std::unique_ptr<QBTreeNodesDataSource> rankedList(ListFixture& fixture, const QString& name, ListItem* observed)
{
    auto dataSource = fixture.makeDataSource(name);
    dataSource->setCanSelectMultipleNodes(true);
    dataSource->observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
    dataSource->observer()->setObservedObject(observed);
    dataSource->observer()->makeUpdates();
    return dataSource;
}

// One shown list: its controller, view and the model's checker.
struct ShownList {
    ShownList(ListFixture& fixture, ListItem* observed, bool inASection)
    {
        auto items = rankedList(fixture, QStringLiteral("Items"), observed);
        // The raw pointer is taken before the list is moved into a controller. From then on the
        // controller's side owns the list, so the pointer is good only while the controller lives.
        dataSource = items.get();
        if (inASection) {
            // The three extra rows hang under an item of their own and not under the fixture's
            // root, so the random moves can't touch them.
            ListItem* others = ListItem::make(fixture.manager.get(), QStringLiteral("others"));
            for (int i = 0; i < 3; ++i) {
                ListItem* other = ListItem::make(fixture.manager.get(), QStringLiteral("other%1").arg(i), i);
                other->setLeaf(true);
                others->append(other);
            }
            controller = std::make_unique<SecondInASectionController>(rankedList(fixture, QStringLiteral("Others"), others),
                                                                      std::move(items));
        } else {
            auto single = std::make_unique<QBSingleDataSourceSectionsController>();
            single->setDataSource(std::move(items));
            controller = std::move(single);
        }
        view = new QBOutlineView;
        view->resize(300, 400);
        // Expansion has to come from the test alone. A fresh ShownList is built over the same
        // items in each round, and a saved expansion could carry over from one to the other.
        view->setAutosaveExpandedItems(false);
        controller->setTreeView(view);
        // Attached before loadSections(), so the checker also follows the signals of the first
        // load. In Warning mode it logs a failure instead of aborting, and countModelWarnings()
        // picks that up.
        tester = std::make_unique<QAbstractItemModelTester>(controller->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        controller->loadSections();
    }
    // Every item's name under the index, nested in brackets, in the model's order.
    QString tree(const QModelIndex& parent = {}) const
    {
        // Recursive text form of the model, made so that two models with different nodes can be
        // compared. A group g0 holding n1 and n2, followed by a leaf n7, gives "g0[n1 n2] n7".
        QStringList parts;
        const QAbstractItemModel* model = controller->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            // index() and parent() must agree at each level, or a view walking upwards would land
            // in another place than one walking down.
            EXPECT_EQ(index.parent(), parent);
            const QString children = tree(index);
            parts << index.data().toString() + (children.isEmpty() ? QString() : "[" + children + "]");
        }
        return parts.join(u' ');
    }
    // The rows a walk of the model through the view's expansion shows.
    QStringList shownRows(const QModelIndex& parent = {}) const
    {
        // Walks depth first, a row before its children, and goes down only where the view says the
        // row is expanded. That is the order in which viewRows() must find the same names.
        QStringList rows;
        const QAbstractItemModel* model = controller->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            rows << index.data().toString();
            if (view->isExpanded(index))
                rows += shownRows(index);
        }
        return rows;
    }
    QStringList viewRows() const
    {
        // Asks the view for its own row numbering instead of walking the model. A difference from
        // shownRows() means the view's rows no longer match the model after a move.
        QStringList rows;
        for (int row = 0; row < view->numberOfRows(); ++row)
            rows << view->indexForRow(row).data().toString();
        return rows;
    }
    QSet<QString> selectedNames() const
    {
        // Names are enough to compare by, because the test gives each item a name of its own. A
        // set leaves out the order, which a move may change.
        QSet<QString> names;
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            names.insert(index.data().toString());
        return names;
    }
    QSet<QString> expandedNames(const QModelIndex& parent = {}) const
    {
        // Unlike shownRows(), this also goes down into collapsed rows, so an expanded row hidden
        // under a collapsed one would still be counted.
        QSet<QString> names;
        const QAbstractItemModel* model = controller->model();
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (view->isExpanded(index))
                names.insert(index.data().toString());
            names += expandedNames(index);
        }
        return names;
    }

    // Members are destroyed from the last to the first, so the checker goes before the controller
    // whose model it watches.
    std::unique_ptr<QBSectionsController> controller;
    QBTreeNodesDataSource* dataSource = nullptr;
    QBOutlineView* view = nullptr; // the controller's
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// What the view hears from its model during one burst.
struct Heard {
    // The slots capture this, so a Heard must stay where it was made. It counts from its
    // construction on, which is why it is made right before the burst.
    explicit Heard(QAbstractItemModel* model)
    {
        connections << QObject::connect(model, &QAbstractItemModel::rowsMoved, [this] { ++moves; });
        connections << QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
        connections << QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        connections << QObject::connect(model, &QAbstractItemModel::rowsInserted, [this] { ++others; });
        connections << QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this] { ++others; });
    }
    ~Heard()
    {
        // The model outlives this object, and a slot left connected would count into a dead one at
        // the next round's signals.
        for (const QMetaObject::Connection& connection : std::as_const(connections))
            QObject::disconnect(connection);
    }
    QList<QMetaObject::Connection> connections;
    // Inserted and removed rows share the one count in others, as the test only asks whether there
    // were any.
    int moves = 0, layouts = 0, resets = 0, others = 0;
};

// The model checker reports through warnings: each one fails the test.
int modelWarnings = 0;
// The checker's failure messages contain "FAIL"; other warnings don't count. Nothing is passed on
// to the earlier handler, so Qt messages are silent while this one is installed.
void countModelWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(u"FAIL"))
        ++modelWarnings;
}

// Runs 80 random bursts against one long-lived list, once at the root and once offset in a
// section. The list is never rebuilt, so an error left behind by one round can still show up in a
// later one.
TEST(TreeNodesDataSourceMoves, RandomMovesReachTheViewAsAFreshBuildShowsThem)
{
    const QtMessageHandler previous = qInstallMessageHandler(countModelWarnings);
    for (const bool inASection : {false, true}) {
        SCOPED_TRACE(inASection ? "second in a section" : "alone at the root");
        ListFixture fixture;
        // Fixed seeds, one for each arrangement, make a failing round come back in the next run.
        std::mt19937 random(inASection ? 31 : 17);
        QList<ListItem*> groups;
        QList<ListItem*> leaves;
        int names = 0;
        QSet<int> ranks; // ties would leave the order to each build
        const auto distinctRank = [&] {
            int rank = 0;
            do
                rank = int(random() % 100000);
            while (ranks.contains(rank));
            ranks.insert(rank);
            return rank;
        };
        // Gives 4 groups of 6 leaves, n0 to n23, and 30 more leaves at the root, n24 to n53. The
        // root thus starts with 34 rows in which groups and leaves mix by rank.
        for (int g = 0; g < 4; ++g) {
            ListItem* group = fixture.add(QStringLiteral("g%1").arg(g), nullptr, distinctRank());
            groups << group;
            for (int i = 0; i < 6; ++i) {
                leaves << fixture.add(QStringLiteral("n%1").arg(names++), group, distinctRank());
                leaves.last()->setLeaf(true);
            }
        }
        for (int i = 0; i < 30; ++i) {
            leaves << fixture.add(QStringLiteral("n%1").arg(names++), nullptr, distinctRank());
            leaves.last()->setLeaf(true);
        }
        ShownList shown(fixture, fixture.root, inASection);
        // Filled once, before the first round, and never refreshed. The later lookups therefore
        // prove that a node survives all the moves and isn't replaced by an equal one.
        QHash<ListItem*, QBTreeNode*> nodes;
        for (ListItem* item : groups + leaves)
            nodes.insert(item, shown.dataSource->nodeWithID(item->ID()));
        // Searches the groups, since a leaf's parent changes over the rounds; a leaf found in no
        // group is at the root.
        const auto parentOf = [&](ListItem* leaf) {
            for (ListItem* group : std::as_const(groups))
                if (group->items().contains(leaf))
                    return group;
            return fixture.root;
        };

        for (int round = 0; round < 80; ++round) {
            SCOPED_TRACE(round);
            // A new selection and expansion, made as a user would make them.
            QList<QBRuntimeObject*> selected;
            // Picks none to three leaves. The same leaf may be picked twice, which leaves fewer
            // rows selected than count says.
            for (int k = 0, count = int(random() % 4); k < count; ++k)
                selected << leaves.at(qsizetype(random() % leaves.size()));
            shown.dataSource->setSelectedObjects(selected, false);
            for (ListItem* group : std::as_const(groups)) {
                // Looked up anew in each round, because the groups themselves move.
                const QModelIndex index = shown.controller->indexForItem(nodes.value(group));
                // Two groups in three keep the state they had, so expansion builds up over the
                // rounds; the rest are expanded or collapsed with equal chance.
                if (random() % 3 == 0)
                    random() % 2 ? shown.view->expand(index) : shown.view->collapse(index);
            }
            // Taken after the changes above and before the burst, so that whatever differs
            // afterwards was done by the burst.
            const QSet<QString> selectedBefore = shown.selectedNames();
            const QSet<QString> expandedBefore = shown.expandedNames();

            // One leaf re-ranked within its parent, one group re-ranked, a leaf into
            // another parent, or several ranks at once.
            const int kind = int(random() % 4);
            if (kind == 0) {
                leaves.at(qsizetype(random() % leaves.size()))->setRank(distinctRank());
            } else if (kind == 1) {
                groups.at(qsizetype(random() % groups.size()))->setRank(distinctRank());
            } else if (kind == 2) {
                ListItem* leaf = leaves.at(qsizetype(random() % leaves.size()));
                ListItem* from = parentOf(leaf);
                // The target may turn out to be the leaf's present parent; then nothing changes
                // and the round checks a burst without moves.
                ListItem* to = random() % 3 == 0 ? fixture.root : groups.at(qsizetype(random() % groups.size()));
                if (to != from) {
                    // Removal and append both come before makeUpdates(), so the list meets them as
                    // one burst and must keep the leaf's node.
                    from->removeItemAt(from->items().indexOf(leaf));
                    to->append(leaf);
                }
            } else {
                // Changes 2 to 6 ranks, about one in five of them a group's. The same item can be
                // hit more than once.
                for (int k = 0, count = 2 + int(random() % 5); k < count; ++k)
                    (random() % 5 == 0 ? groups.at(qsizetype(random() % groups.size()))
                                       : leaves.at(qsizetype(random() % leaves.size())))
                        ->setRank(distinctRank());
            }
            // Every row's persistent index follows its row through what the view hears.
            QList<std::pair<QPersistentModelIndex, QBTreeNode*>> persistent;
            for (QBTreeNode* node : std::as_const(nodes))
                persistent.append({QPersistentModelIndex(shown.controller->indexForItem(node)), node});
            Heard heard(shown.controller->model());
            // The changes made above reach the model and the view here, in one go.
            shown.dataSource->observer()->makeUpdates();
            for (const auto& [index, node] : std::as_const(persistent))
                ASSERT_EQ(QModelIndex(index), shown.controller->indexForItem(node)) << qPrintable(static_cast<ListItem*>(node->representedObject())->name());

            if (kind <= 1) {
                // None is right too: with ranks 10, 20 and 30, changing 20 to 25 leaves the row in
                // place, while changing it to 40 moves it once.
                EXPECT_LE(heard.moves, 1);
                EXPECT_EQ(heard.layouts + heard.resets + heard.others, 0) << "one row moved, heard as more";
            }
            // Holds for all kinds of burst, because a reset would drop the view's selection and
            // expansion. Layout changes, inserts and removals are allowed for kinds 2 and 3.
            EXPECT_EQ(heard.resets, 0);
            ShownList fresh(fixture, fixture.root, inASection);
            ASSERT_EQ(shown.tree(), fresh.tree());
            ASSERT_EQ(shown.viewRows().join(' ').toStdString(), shown.shownRows().join(' ').toStdString()) << "kind " << kind << " moves " << heard.moves << " layouts " << heard.layouts;
            EXPECT_EQ(shown.selectedNames(), selectedBefore);
            EXPECT_EQ(shown.expandedNames(), expandedBefore);
            // The moved rows keep their nodes; the flat rows are linked as computed afresh.
            for (auto node = nodes.cbegin(); node != nodes.cend(); ++node)
                ASSERT_EQ(shown.dataSource->nodeWithID(node.key()->ID()), node.value());
            // A copy of the list, kept so that the rows computed after invalidateRows() can be
            // compared with those left by the burst.
            const QList<QBTreeNode*> rows = shown.dataSource->rows();
            for (qsizetype k = 0; k < rows.size(); ++k) {
                ASSERT_EQ(rows[k]->previousNode(), k > 0 ? rows[k - 1] : nullptr);
                ASSERT_EQ(rows[k]->nextNode(), k + 1 < rows.size() ? rows[k + 1] : nullptr);
            }
            shown.dataSource->invalidateRows();
            ASSERT_EQ(namesOf(shown.dataSource->rows()), namesOf(rows));
        }
    }
    // Put back before the final check; the count covers both arrangements together.
    qInstallMessageHandler(previous);
    EXPECT_EQ(modelWarnings, 0) << "the model checker failed";
}

} // namespace
