/*
 * Drives a sections controller with an outline view and data sources attached, and checks what
 * ends up in the rows, the selection, the pasteboard calls, the drop answers and the saved state.
 * Most tests start with load(), which turns a small table of layouts into sections, and then read
 * the result back as the names of the visible rows. The data sources record what reaches them, and
 * tests set their public fields to choose how they answer. Changes to a container show up once its
 * observer has run its updates. Expansion is kept in the standard user defaults, which the fixture
 * clears around each test.
 */
#include "WindowTestSupport.h"

#include "foundation/QBObserver.h"
#include "platform/QBPredicate.h"
#include "platform/QBUserDefaults.h"
#include "window/QBOutlineModel.h"
#include "window/QBOutlineView.h"
#include "window/QBSectionsController.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTableCellView.h"
#include "window/QBTreeNodesDataSource.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sources copy and drag this type from the start, but accept it for pasting only after a test puts
// it in pasteTypes, which begins empty.
const QString TestType = QStringLiteral("application/x-zelvano-test");

// A data source over one container's items that records what reaches it.
class RecordingDataSource : public QBTreeNodesDataSource {
public:
    using QBTreeNodesDataSource::QBTreeNodesDataSource;

    QStringList pastePasteboardTypes() const override { return pasteTypes; }
    QStringList copyPasteboardTypes() const override { return {TestType}; }
    QStringList dragPasteboardTypes() const override { return {TestType}; }
    bool canExportToCSV() const override { return exportsCSV; }
    // Replaces the earlier record, so copied holds the names from the latest copy alone, while
    // pastes counts up over the whole test.
    void copyObjectsToPasteboard(const QList<QBRuntimeObject*>& objects) override { copied = namesOf(objects); }
    void pasteObjectsFromPasteboard() override { ++pastes; }
    bool respondsToAction(const QString& action) const override { return actions.contains(action); }
    Qt::DropAction validateDrop(const QBDraggingInfo&, QBTreeNode*, qint64 index) const override
    {
        // Logged before the answer is worked out, so refused offers are recorded too. An offer to
        // c at its second position reads "c@1".
        asked.append(QStringLiteral("%1@%2").arg(name()).arg(index));
        return acceptsDropAt.contains(index) ? Qt::MoveAction : Qt::IgnoreAction;
    }

    QStringList pasteTypes;
    QStringList actions;
    // Positions are counted within this source, not within its section. An empty list refuses
    // every drop, and -1 can be listed like any other value.
    QList<qint64> acceptsDropAt;
    bool exportsCSV = false;
    QStringList copied;
    int pastes = 0;
    // Mutable because validateDrop() is const and still has to log the question.
    mutable QStringList asked;
};

// Sections built from a table: each section a list of (data source name, node count, hidden).
struct SourceLayout {
    QString name;
    int count;
    bool hidden = false;
};
// Hiding a section is separate from hiding its sources: a visible section may hold nothing but
// hidden sources.
struct SectionLayout {
    QString name;
    QList<SourceLayout> sources;
    bool hidden = false;
};

// Builds its sections from the stored table whenever createSections() runs, so a rebuild makes new
// containers and sources. Source names must be unique across all sections, because both source()
// and containers look them up by name alone.
class TableController : public QBSectionsController {
public:
    // Keeps a reference to the fixture and uses its manager for each item it makes, so the fixture
    // must outlive the controller.
    TableController(ListFixture& fixture, QList<SectionLayout> layouts) : fixture_(fixture), layouts_(std::move(layouts)) {}

    void createSections() override
    {
        QBSectionsController::createSections();
        for (const SectionLayout& layout : std::as_const(layouts_)) {
            QBSection* section = addSectionNamed(layout.name);
            // Sources are added and the hidden flag is set between this call and
            // enableTreeViewUpdates(). Keep the two calls paired around both steps.
            section->disableTreeViewUpdates();
            for (const SourceLayout& source : layout.sources)
                section->addDataSource(makeSource(source));
            section->setHidden(layout.hidden);
            section->enableTreeViewUpdates();
        }
    }

    RecordingDataSource* source(const QString& name) const
    {
        // The cast is unchecked. It holds because createSections() adds only sources that come
        // from makeSource().
        return static_cast<RecordingDataSource*>(dataSourceNamed(name));
    }

    // Makes a container with count leaf items, numbered from zero, and a source that observes
    // them: {"c", 3} gives c0, c1 and c2. The caller receives ownership of the source, while
    // containers keeps a plain pointer to the container. It needs no section, so the single-source
    // test calls it directly.
    std::unique_ptr<RecordingDataSource> makeSource(const SourceLayout& layout)
    {
        ListItem* container = ListItem::make(fixture_.manager.get(), layout.name);
        for (int i = 0; i < layout.count; ++i)
        {
            ListItem* item = ListItem::make(fixture_.manager.get(), QStringLiteral("%1%2").arg(layout.name).arg(i));
            item->setLeaf(true);
            container->append(item);
        }
        auto dataSource = std::make_unique<RecordingDataSource>(layout.name);
        auto observer = std::make_unique<QBObserver>(QStringLiteral("items"), QStringLiteral("items"), QStringLiteral("leaf"));
        dataSource->setObserver(std::move(observer));
        dataSource->setObjectsClass(&ListItem::staticClass());
        // The container is set first and the update is then run by hand, so that the nodes are
        // there before the source joins a section. Tests make the same makeUpdates() call after
        // they change a container.
        dataSource->observer()->setObservedObject(container);
        dataSource->observer()->makeUpdates();
        // Needed by the tests that select several rows of one source, such as c0 and c2 together.
        dataSource->setCanSelectMultipleNodes(true);
        dataSource->setHidden(layout.hidden);
        containers.insert(layout.name, container);
        return dataSource;
    }

    // Containers by source name, so a test can insert or remove items behind a source's back. A
    // second source of the same name would replace the first one's entry.
    QHash<QString, ListItem*> containers;

private:
    ListFixture& fixture_;
    QList<SectionLayout> layouts_;
};

class SectionsControllerTest : public ::testing::Test {
protected:
    // User defaults outlive a single test. Without this, expansion saved earlier would be restored
    // and the test would not begin as a first launch.
    void SetUp() override { defaults()->removeObjectForKey(QStringLiteral("NSOutlineView Items Test")); }
    void TearDown() override
    {
        // The controller goes first, so anything stored while it is still alive is removed by the
        // next line.
        controller.reset();
        defaults()->removeObjectForKey(QStringLiteral("NSOutlineView Items Test"));
    }
    static QBUserDefaults* defaults() { return QBUserDefaults::standardUserDefaults(); }

    // Replaces the controller, which tests use to imitate a later launch: expansion can then come
    // only from the user defaults. Pointers to the earlier view, sections, sources and nodes must
    // not be used after a second call.
    void load(QList<SectionLayout> layouts, const QString& autosave = QStringLiteral("Test"))
    {
        controller = std::make_unique<TableController>(fixture, std::move(layouts));
        view = new QBOutlineView;
        // Set before loadSections(), because the saved expansion is found under a key that ends in
        // this name.
        view->setAutosaveName(autosave);
        controller->setTreeView(view);
        // Attached while the model has not yet loaded its sections, so the tester also follows the
        // loading itself. In this mode it logs broken model rules as warnings and does not fail
        // the test by itself.
        tester = std::make_unique<QAbstractItemModelTester>(controller->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        controller->loadSections();
        view->resize(300, 600);
    }
    // Lists rows as the view shows them, from top to bottom. Items under a collapsed section are
    // absent, which lets tests read expansion from the names.
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < view->numberOfRows(); ++row)
            names << view->indexForRow(row).data().toString();
        return names;
    }
    // Gives the first match, or -1 when the name is not visible. Section and item names must
    // therefore differ within a layout. With TwoFiveThree fully open, c1 is row 4.
    int rowOf(const QString& name) const { return int(rowNames().indexOf(name)); }

    ListFixture fixture;
    std::unique_ptr<TableController> controller;
    QBOutlineView* view = nullptr; // owned by the controller
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Plays the full sequence of a double click: press, release, double-click event, release. The
// event is sent straight to the viewport, which is where item views receive their mouse input.
void doubleClick(QAbstractItemView* view, const QPoint& point)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    QMouseEvent event(QEvent::MouseButtonDblClick, point, view->viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, point);
}

// The hidden b sits between two visible sources, so positions that wrongly counted it would show.
// Section "first" has 2 + 3 = 5 visible nodes: a takes 0 and 1, c takes 2 to 4. Fully open, the
// view has eight rows, two of them section titles.
const QList<SectionLayout> TwoFiveThree = {
    {QStringLiteral("first"), {{"a", 2}, {"b", 5, true}, {"c", 3}}},
    {QStringLiteral("second"), {{"d", 1}}},
};

TEST_F(SectionsControllerTest, HiddenDataSourcesAreSkippedByIndexesAndRows)
{
    load(TwoFiveThree);
    QBSection* first = controller->sectionNamed(QStringLiteral("first"));
    // Index 3 passes over a's two nodes and b's hidden ones and lands on c's node 1. Index 5 is
    // one past the end and gives null.
    EXPECT_EQ(first->numberOfNodes(), 5);
    EXPECT_EQ(first->nodeAtIndex(3)->fullID(), controller->source("c")->nodes().at(1)->fullID());
    EXPECT_EQ(first->nodeAtIndex(5), nullptr);
    // Positions in c are shifted by a's two visible nodes, so 0 and 2 become 2 and 4. A hidden
    // source has no positions in the section, so its list comes back empty.
    EXPECT_EQ(controller->convertIndexes({0, 2}, controller->source("c")), (QList<qint64>{2, 4}));
    EXPECT_TRUE(controller->convertIndexes({0}, controller->source("b")).isEmpty());
    EXPECT_EQ(rowNames(), (QStringList{"first", "a0", "a1", "c0", "c1", "c2", "second", "d0"}));
    EXPECT_TRUE(view->isFirstColumnSpanned(0, QModelIndex()));
}

TEST_F(SectionsControllerTest, SectionTitlesAndTheirRowsKeepTheirOwnHeights)
{
    load({{QStringLiteral("first"), {{QStringLiteral("a"), 2}}}});
    // The inner lambda copies height, since the view calls it after cellOfHeight() has returned
    // and its parameter is gone.
    const auto cellOfHeight = [](int height) {
        return [height] {
            auto cell = std::make_unique<QBTableCellView>();
            cell->resize(100, height);
            return cell;
        };
    };
    // Title rows take the cell registered as "QBSection", item rows the one registered under their
    // data source's name.
    view->registerCellView(QStringLiteral("QBSection"), cellOfHeight(14));
    view->registerCellView(QStringLiteral("a"), cellOfHeight(30));
    view->expandAll();
    // Lays the rows out at once, so the rectangles read below reflect the cells that were just
    // registered.
    view->doItemsLayout();
    EXPECT_EQ(view->visualRect(view->indexForRow(rowOf("first"))).height(), 14);
    EXPECT_EQ(view->visualRect(view->indexForRow(rowOf("a0"))).height(), 30);
    EXPECT_EQ(view->visualRect(view->indexForRow(rowOf("a1"))).height(), 30);
}

TEST_F(SectionsControllerTest, HiddenSectionsShowNothingAndEmptyOnesStayExpandable)
{
    load({{QStringLiteral("empty"), {{"a", 2, true}}}, {QStringLiteral("gone"), {{"b", 1}}, true}, {QStringLiteral("last"), {{"c", 1}}}});
    EXPECT_EQ(rowNames(), (QStringList{"empty", "last", "c0"}));
    // The section reports children although its row count is 0, and that is what keeps it
    // expandable while its only source is hidden.
    EXPECT_TRUE(controller->model()->hasChildren(view->indexForRow(0)));
    EXPECT_EQ(controller->model()->rowCount(view->indexForRow(0)), 0);

    QBSection* last = controller->sectionNamed(QStringLiteral("last"));
    last->setHidden(true);
    // The repeated call must change nothing; a second removal of the same row would upset the
    // model.
    last->setHidden(true);
    EXPECT_EQ(rowNames(), (QStringList{"empty"}));
    // Shown again, it comes back as saved: it was never expanded.
    controller->sectionNamed(QStringLiteral("gone"))->setHidden(false);
    EXPECT_EQ(rowNames(), (QStringList{"empty", "gone"}));
    // The item is in the model even though the section is collapsed, so it is missing from
    // rowNames() but counted here.
    EXPECT_EQ(controller->model()->rowCount(view->indexForRow(1)), 1);
}

TEST_F(SectionsControllerTest, ModelFollowsChangesOfItsDataSources)
{
    load(TwoFiveThree);
    ListItem* c = controller->containers.value("c");
    // Position 0 is relative to c's container. In the view the new row follows a1, after the items
    // of the visible source before it.
    c->insertItem(ListItem::make(fixture.manager.get(), QStringLiteral("cNew")), 0);
    controller->source("c")->observer()->makeUpdates();
    EXPECT_EQ(rowNames(), (QStringList{"first", "a0", "a1", "cNew", "c0", "c1", "c2", "second", "d0"}));
    // The container now holds cNew, c0, c1, c2, so index 2 removes c1.
    c->removeItemAt(2);
    controller->source("c")->observer()->makeUpdates();
    EXPECT_EQ(rowNames(), (QStringList{"first", "a0", "a1", "cNew", "c0", "c2", "second", "d0"}));
    // A source shown again takes its place in the order it was added, between a and c, and not at
    // the end.
    controller->source("b")->setHidden(false);
    EXPECT_EQ(rowNames().mid(0, 5), (QStringList{"first", "a0", "a1", "b0", "b1"}));
    controller->source("a")->setHidden(true);
    EXPECT_EQ(rowNames().mid(0, 3), (QStringList{"first", "b0", "b1"}));
}

// One proposed selection: the rows the user's gesture asks for, the rows selected before it,
// whether the sources allow several rows, and the rows that should remain.
struct ProposalCase {
    const char* what;
    QList<qint64> proposed;
    QList<qint64> selected;
    bool multiple;
    QList<qint64> expected;
};

TEST(SectionsControllerProposal, KeepsOneDataSource)
{
    // Rows: 0 section, 1-3 data source A, 4 section, 5-7 data source B, 8 unselectable.
    RecordingDataSource a(QStringLiteral("A")), b(QStringLiteral("B")), locked(QStringLiteral("L"));
    const ProposalCase cases[] = {
        {"fresh over two sources keeps the last row's", {2, 3, 4, 5, 6}, {}, true, {5, 6}},
        {"extending into another source keeps the selected one's", {2, 3, 5, 6}, {2}, true, {2, 3}},
        {"upwards without the selection keeps the first row's", {1, 2, 5}, {6}, true, {1, 2}},
        {"sections and unselectable rows drop out", {0, 4, 8}, {}, true, {}},
        {"single selection keeps the selected row", {1, 2, 3}, {2}, false, {2}},
        {"single selection without one keeps the anchor", {1, 2, 3}, {}, false, {3}},
    };
    // The two sources are shared by all cases, so their flags are set again for each one.
    for (const ProposalCase& c : cases) {
        a.setCanSelectMultipleNodes(c.multiple);
        b.setCanSelectMultipleNodes(c.multiple);
        locked.setCanSelect(false);
        // Rows 0, 4 and 8 belong to no source here, and the null answer is what makes them drop
        // out of a proposal.
        const auto dataSourceOfRow = [&](qint64 row) -> QBTreeNodesDataSource* {
            if (row >= 1 && row <= 3)
                return &a;
            if (row >= 5 && row <= 7)
                return &b;
            return nullptr;
        };
        // A static function, so no view or controller is needed. For the proposal 2 to 6 with
        // nothing selected, the last row, 6, belongs to B, so A's rows 2 and 3 and title row 4 are
        // dropped and 5 and 6 stay. With row 2 already selected and still proposed, A wins
        // instead.
        EXPECT_EQ(QBSectionsController::selectionIndexesForProposedSelection(c.proposed, c.selected, dataSourceOfRow),
                  c.expected)
            << c.what;
    }
}

TEST_F(SectionsControllerTest, SelectionIsRoutedToOneDataSource)
{
    load(TwoFiveThree);
    view->show();
    QBTreeNodesDataSource* a = controller->source("a");
    QBTreeNodesDataSource* c = controller->source("c");
    // The click passes through the view's own selection handling, so this covers the path from a
    // mouse event to the source's selectedNodes().
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->indexForRow(rowOf("a1"))).center());
    EXPECT_EQ(controller->selectedDataSource(), a);
    EXPECT_EQ(namesOf(a->selectedNodes()), QStringList{"a1"});

    // Shift-extending into c keeps a's rows.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view->visualRect(view->indexForRow(rowOf("c1"))).center());
    // The gesture runs from row 2 to row 4, but only row 2 belongs to a, so the selection does not
    // grow.
    EXPECT_EQ(view->selectedRowIndexes(), (QList<qint64>{rowOf("a1")}));
    EXPECT_EQ(controller->selectedDataSource(), a);

    // A plain click moves the selection to c; a gets an empty selection.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->indexForRow(rowOf("c2"))).center());
    EXPECT_EQ(controller->selectedDataSource(), c);
    // The source that loses the selection must be told as well, or it would go on reporting a1 as
    // selected.
    EXPECT_TRUE(a->selectedNodes().isEmpty());
    EXPECT_EQ(namesOf(c->selectedNodes()), QStringList{"c2"});

    // A section row cannot be selected; clearing leaves no selected data source.
    view->selectionModel()->clearSelection();
    EXPECT_EQ(controller->selectedDataSource(), nullptr);
    EXPECT_TRUE(c->selectedNodes().isEmpty());
}

TEST_F(SectionsControllerTest, DataSourcesSelectAndFindTheirRows)
{
    load(TwoFiveThree);
    QBTreeNodesDataSource* c = controller->source("c");
    // Here the selection travels the other way, from the source to the view, with objects in place
    // of rows.
    c->setSelectedObjects({controller->containers.value("c")->items().at(2)});
    EXPECT_EQ(view->selectedRowIndexes(), (QList<qint64>{rowOf("c2")}));
    EXPECT_EQ(controller->selectedDataSource(), c);
    EXPECT_EQ(controller->rowForItem(c->nodes().at(0)), rowOf("c0"));
}

TEST_F(SectionsControllerTest, NodesAndSectionsResolveFromTheirPersistentTexts)
{
    load(TwoFiveThree);
    QBTreeNode* node = controller->source("c")->nodes().at(1);
    // A node's full ID starts with its source's name and a dot. The source name alone, or an ID
    // whose source is unknown, finds nothing.
    EXPECT_EQ(controller->nodeWithID(node->fullID()), node);
    EXPECT_EQ(controller->nodeWithID(QStringLiteral("c")), nullptr);
    EXPECT_EQ(controller->nodeWithID(QStringLiteral("missing.x")), nullptr);
    const QModelIndex nodeIndex = controller->indexForItem(node);
    // A node is stored as its full ID and a section as its plain name, and both lead back to the
    // same model index. A value that is not text, or names nothing present, gives an invalid
    // index.
    EXPECT_EQ(controller->persistentObjectForItem(view, nodeIndex).toString(), node->fullID());
    EXPECT_EQ(controller->itemForPersistentObject(view, node->fullID()), nodeIndex);
    EXPECT_EQ(controller->itemForPersistentObject(view, QStringLiteral("second")),
              controller->indexForItem(controller->sectionNamed(QStringLiteral("second"))));
    EXPECT_FALSE(controller->itemForPersistentObject(view, 42).isValid());
    EXPECT_FALSE(controller->itemForPersistentObject(view, QStringLiteral("gone.section")).isValid());
}

TEST_F(SectionsControllerTest, ExpansionIsSavedAndRestoredUnderTheAutosaveName)
{
    load(TwoFiveThree);
    // First launch: everything open.
    EXPECT_TRUE(view->isExpanded(view->indexForRow(0)));
    // Collapsing saves straight away. The stored list names what is still expanded, so "first"
    // drops out and "second" remains.
    view->collapse(controller->indexForItem(controller->sectionNamed(QStringLiteral("first"))));
    EXPECT_EQ(defaults()->stringArrayForKey(QStringLiteral("NSOutlineView Items Test")), QStringList{"second"});

    // A later launch restores exactly that; a vanished entry and a non-text are ignored.
    defaults()->setObject(QVariantList{QStringLiteral("second"), QStringLiteral("nowhere.1"), 7},
                          QStringLiteral("NSOutlineView Items Test"));
    load(TwoFiveThree);
    // "first" is missing from the saved list and so stays closed, which hides a's and c's rows.
    EXPECT_EQ(rowNames(), (QStringList{"first", "second", "d0"}));
    // Another shape is ignored: nothing restored, nothing expanded.
    defaults()->setObject(QStringLiteral("second"), QStringLiteral("NSOutlineView Items Test"));
    load(TwoFiveThree);
    // Eight rows are the two titles plus 2 + 3 + 1 items, so both sections are open, as on a first
    // launch.
    EXPECT_EQ(rowNames().size(), 8);
}

TEST_F(SectionsControllerTest, SavedSelectionRestoresTheNodesThatStillExist)
{
    load(TwoFiveThree);
    controller->source("c")->setSelectedObjects({controller->containers.value("c")->items().at(0),
                                                 controller->containers.value("c")->items().at(2)});
    QVariantMap state;
    controller->encodeRestorableState(state);
    // The selection is stored as a list of node IDs in row order, so entry 1 stands for c2.
    const QStringList saved = state.value(QStringLiteral("selectedNodes")).toStringList();
    ASSERT_EQ(saved.size(), 2);

    view->selectionModel()->clearSelection();
    // One ID still resolves and the other does not. The known row is selected and the unknown one
    // is passed over without spoiling the rest.
    controller->restoreState({{QStringLiteral("selectedNodes"), QStringList{saved.at(1), QStringLiteral("x.y")}}});
    EXPECT_EQ(view->selectedRowIndexes(), (QList<qint64>{rowOf("c2")}));
    // A value that is not a list leaves the current selection as it was, rather than clearing it.
    controller->restoreState({{QStringLiteral("selectedNodes"), QStringLiteral("not a list")}});
    EXPECT_EQ(view->selectedRowIndexes(), (QList<qint64>{rowOf("c2")}));
}

TEST_F(SectionsControllerTest, PasteReachesTheFirstAcceptingDataSourceOfEverySection)
{
    load({{QStringLiteral("one"), {{"a", 1}, {"b", 1}}}, {QStringLiteral("two"), {{"c", 1, true}, {"d", 1}}}});
    for (const char* name : {"a", "b", "c", "d"})
        controller->source(name)->pasteTypes = {TestType};
    // The clipboard takes ownership in setMimeData(), so the data is not deleted here.
    auto* data = new QMimeData;
    data->setData(TestType, "x");
    QGuiApplication::clipboard()->setMimeData(data);
    controller->paste();
    // One paste per section: a and b both accept the type, but a comes first. In "two" the hidden
    // c comes before d and receives it.
    EXPECT_EQ(controller->source("a")->pastes, 1);
    EXPECT_EQ(controller->source("b")->pastes, 0);
    EXPECT_EQ(controller->source("c")->pastes, 1); // hidden ones count
    EXPECT_EQ(controller->source("d")->pastes, 0);

    // Foreign data reaches nobody.
    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    EXPECT_FALSE(controller->validateMenuItem(QStringLiteral("paste:")));
    controller->paste();
    EXPECT_EQ(controller->source("a")->pastes, 1);
}

TEST_F(SectionsControllerTest, CommandsAreValidatedAgainstTheSelectedDataSource)
{
    load(TwoFiveThree);
    // Nothing is selected yet, so there is no source to carry out these commands and their actions
    // are disabled.
    for (const char* command : {"delete:", "copy:", "cut:", "duplicate:"})
        EXPECT_FALSE(controller->action(QString::fromLatin1(command))->isEnabled()) << command;
    // Selecting through the source is enough to enable the action, and triggering it hands c the
    // selected object to copy.
    controller->source("c")->setSelectedObjects({controller->containers.value("c")->items().at(1)});
    EXPECT_TRUE(controller->action(QStringLiteral("copy:"))->isEnabled());
    controller->action(QStringLiteral("copy:"))->trigger();
    EXPECT_EQ(controller->source("c")->copied, QStringList{"c1"});
    EXPECT_TRUE(controller->validateMenuItem(QStringLiteral("print:")) == false);
}

TEST_F(SectionsControllerTest, SupplementalTargetComesFromTheLastSectionThatResponds)
{
    load(TwoFiveThree);
    // Within a section the first source that responds is chosen, even a hidden one, so b is
    // returned before c. Between sections the later one wins, so d replaces b once it responds.
    controller->source("b")->actions = {QStringLiteral("print:")};
    controller->source("c")->actions = {QStringLiteral("print:")};
    EXPECT_EQ(controller->supplementalTargetForAction(QStringLiteral("print:")), controller->source("b"));
    controller->source("d")->actions = {QStringLiteral("print:")};
    EXPECT_EQ(controller->supplementalTargetForAction(QStringLiteral("print:")), controller->source("d"));
    EXPECT_EQ(controller->supplementalTargetForAction(QStringLiteral("export:")), nullptr);
}

TEST_F(SectionsControllerTest, DropsAtSectionBoundariesAreOfferedToTheEarlierDataSourceFirst)
{
    load(TwoFiveThree);
    const QBSection* first = controller->sectionNamed(QStringLiteral("first"));
    // Offers one drop and returns whether it was accepted, together with what a and c were asked.
    // The logs are cleared first so that each offer is judged alone.
    const auto offer = [&](qint64 index) {
        controller->source("a")->asked.clear();
        controller->source("c")->asked.clear();
        const bool accepted = controller->validateDrop(QBDraggingInfo(), first, index) != Qt::IgnoreAction;
        return std::make_pair(accepted, controller->source("a")->asked + controller->source("c")->asked);
    };
    // With b hidden, index 2 is both the end of a and the start of c, so it is offered as a's 2
    // and c's 0. Both refuse, and so does the section.
    EXPECT_EQ(offer(2), std::make_pair(false, QStringList{"a@2", "c@0"}));
    controller->source("c")->acceptsDropAt = {-1, 1};
    // Index 3 lies inside c, at 3 - 2 = 1, so a is not asked at all.
    EXPECT_EQ(offer(3), std::make_pair(true, QStringList{"c@1"}));
    // -1 is passed on unchanged instead of being converted to a position. a refuses it, and c then
    // accepts.
    EXPECT_EQ(offer(-1), std::make_pair(true, QStringList{"a@-1", "c@-1"}));
    EXPECT_EQ(controller->validateDrop(QBDraggingInfo(), nullptr, 0), Qt::IgnoreAction);
}

TEST_F(SectionsControllerTest, DoubleClickCallsTheDataSourcesHandler)
{
    load(TwoFiveThree);
    view->show();
    QStringList handled;
    controller->source("a")->setDoubleClickHandler([&](QBTreeNodesDataSource* dataSource, QBTreeNode* node, QBRuntimeObject*) {
        // Keeps the part of the ID before the first dot, which is the source's name, so a double
        // click on a0 is recorded as "a:a".
        handled << dataSource->name() + ":" + node->fullID().section(u'.', 0, 0);
    });
    const QPoint point = view->visualRect(view->indexForRow(rowOf("a0"))).center();
    doubleClick(view, point);
    // Row 0 is a section title with no data source, so this double click must add nothing to
    // handled.
    doubleClick(view, view->visualRect(view->indexForRow(0)).center());
    EXPECT_EQ(handled, QStringList{"a:a"});
}

TEST_F(SectionsControllerTest, SingleDataSourceShowsItsNodesAtTheRootAndCopiesEverything)
{
    // Serves only as a factory for the source: it is given no view, and its sections are never
    // loaded.
    TableController maker(fixture, {});
    auto dataSource = maker.makeSource({QStringLiteral("only"), 3});
    // Ownership moves to the controller below, so this plain pointer is kept for changing and
    // reading the source.
    RecordingDataSource* only = dataSource.get();
    only->exportsCSV = true;
    QBSingleDataSourceSectionsController single;
    single.setDataSource(std::move(dataSource));
    auto* outline = new QBOutlineView;
    single.setTreeView(outline);
    QAbstractItemModelTester check(single.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    single.loadSections();
    ASSERT_EQ(outline->numberOfRows(), 3);
    EXPECT_EQ(outline->indexForRow(0).data().toString(), QStringLiteral("only0"));
    // An invalid parent shows that the nodes are top-level rows, with no section title above them.
    EXPECT_FALSE(outline->indexForRow(0).parent().isValid());
    // Nothing is selected, yet copy: is valid and takes all three objects. The source was set to
    // allow CSV export above.
    EXPECT_TRUE(single.validateMenuItem(QStringLiteral("copy:")));
    single.action(QStringLiteral("copy:"))->trigger();
    EXPECT_EQ(only->copied, (QStringList{"only0", "only1", "only2"}));

    // A rebuild keeps the data source.
    single.loadSections();
    EXPECT_EQ(single.dataSource(), only);
    EXPECT_EQ(outline->numberOfRows(), 3);
}

} // namespace

namespace {

TEST_F(SectionsControllerTest, TheEditedRowIsEditedAgainAfterAReload)
{
    load(TwoFiveThree);
    view->show();
    // The editor is found through the application's focus widget, which needs an active window.
    QApplication::setActiveWindow(view);
    // Has to come before edit(), since the row belongs to a source that decides whether it can be
    // edited.
    controller->source("c")->setCanEdit(true);
    const QModelIndex c1 = view->indexForRow(rowOf("c1"));
    view->setCurrentIndex(c1);
    view->edit(c1);
    ASSERT_TRUE(view->isEditing());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    editor->setProperty("qbTag", 0);

    // The two calls belong together: the first comes before the rows are reloaded, the second
    // brings the editing state back.
    controller->willReloadData();
    controller->didReloadData(true);
    // The edited row is remembered by its node's full ID rather than by its row number, so it can
    // be found again after the rows change.
    EXPECT_EQ(view->editedItem().toString(), controller->source("c")->nodes().at(1)->fullID());
    EXPECT_TRUE(view->isEditing());
    EXPECT_EQ(view->rowForIndex(view->currentIndex()), rowOf("c1"));
    EXPECT_EQ(view->selectedRowIndexes(), (QList<qint64>{rowOf("c1")}));
}

// A filter that narrows the list and widens it again leaves the user on the rows they were
// reading: the row at the top stays at the top, not the row with its number.
TEST_F(SectionsControllerTest, AFilterAndBackKeepTheTopRow)
{
    load({{QStringLiteral("s"), {{"a", 300}}}});
    // A low viewport, so that the 301 rows have to scroll.
    view->resize(300, 100);
    view->show();
    view->doItemsLayout();
    // Finishes the layout before looking, as a reload may leave it pending, and reads the row just
    // inside the top left corner.
    const auto topRow = [&] {
        view->doItemsLayout();
        return view->indexAt(QPoint(2, 2)).data().toString();
    };
    view->scrollTo(view->indexForRow(rowOf("a257")), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(topRow(), QStringLiteral("a257"));
    // A filter change reaches the list as one reload, as in a grouped list.
    QBObserver* observer = controller->source("a")->observer();
    observer->setProvidesIncrementalUpdates(false);

    observer->setFilterPredicate(*QBPredicate::comparisonPredicate("name", "ENDSWITH", QStringLiteral("7")));
    observer->makeUpdates();
    // Of a0 to a299, thirty names end in 7, and the section title makes 31 rows.
    ASSERT_EQ(view->numberOfRows(), 31);
    // a257 was row 258 and is now row 26, so keeping the old scroll position would show a
    // different row at the top.
    EXPECT_EQ(topRow(), QStringLiteral("a257"));

    observer->setFilterPredicate(QBObserverFilter());
    observer->makeUpdates();
    ASSERT_EQ(view->numberOfRows(), 301);
    EXPECT_EQ(topRow(), QStringLiteral("a257"));

    // A top row the filter hides leaves the scroll at its number, as far as the list reaches.
    view->scrollTo(view->indexForRow(rowOf("a120")), QAbstractItemView::PositionAtTop);
    ASSERT_EQ(topRow(), QStringLiteral("a120"));
    observer->setFilterPredicate(*QBPredicate::comparisonPredicate("name", "ENDSWITH", QStringLiteral("7")));
    observer->makeUpdates();
    view->doItemsLayout();
    // a120 was at row 121, well past the 31 rows that remain, so the scroll stops at its end.
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

// A run of changed values reaches the view for the rows it shows: every row on screen
// hears it, and rows far off screen do not (they are read when they are shown).
TEST_F(SectionsControllerTest, ReloadedRunsReachTheRowsOnScreen)
{
    // With 122 rows in a view 600 pixels high, part of the list has to be off screen at each
    // scroll position.
    load({{QStringLiteral("first"), {{"a", 60}}}, {QStringLiteral("second"), {{"b", 60}}}});
    view->expandAll();
    view->doItemsLayout();
    // One entry per dataChanged signal: the parent's internal pointer, then the first and last
    // row. The pointer serves only to tell the sections apart and is not followed.
    QList<std::pair<const void*, std::pair<int, int>>> heard;
    QObject::connect(controller->model(), &QAbstractItemModel::dataChanged, view,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         heard.append({from.parent().internalPointer(), {from.row(), to.row()}});
                     });
    // The middle position puts the boundary between the sections in view, so rows of both have to
    // be reached at once.
    const struct {
        const char* where;
        std::function<void()> scroll;
    } cases[] = {
        {"top", [&] { view->scrollToTop(); }},
        {"across both", [&] { view->scrollTo(view->indexForRow(rowOf("b0")), QAbstractItemView::PositionAtCenter); }},
        {"bottom", [&] { view->scrollToBottom(); }},
    };
    for (const auto& scrolled : cases) {
        SCOPED_TRACE(scrolled.where);
        scrolled.scroll();
        qint64 shown = 0;
        qint64 reached = 0;
        for (const QString& name : {QStringLiteral("first"), QStringLiteral("second")}) {
            QBSection* section = controller->sectionNamed(name);
            // Cleared for each section, so a row counts as covered only by the reload of its own
            // section. shown and reached go on adding up over both.
            heard.clear();
            controller->reloadItems(section, 0, section->numberOfNodes() - 1);
            // Both ends of a run are included, so rows 10 to 12 count as three.
            for (const auto& [parent, rows] : heard)
                reached += rows.second - rows.first + 1;
            const QModelIndex under = controller->indexForItem(section);
            for (int row = 0; row < controller->model()->rowCount(under); ++row) {
                // Rows outside the viewport are not required to hear the change; they matter only
                // for the upper limit checked after both sections.
                if (!view->visualRect(controller->model()->index(row, 0, under)).intersects(view->viewport()->rect()))
                    continue;
                ++shown;
                const bool covered = std::any_of(heard.cbegin(), heard.cend(), [&](const auto& run) {
                    return run.first == controller->indexForItem(section).internalPointer() && run.second.first <= row
                        && row <= run.second.second;
                });
                EXPECT_TRUE(covered) << qPrintable(name) << " row " << row;
            }
        }
        // Without a visible row the loop above would check nothing and still pass.
        EXPECT_GT(shown, 0);
        // Allows two extra rows over both sections together. With 30 rows on screen, 32 may be
        // reported, while announcing all 120 items would fail.
        EXPECT_LE(reached, shown + 2) << "rows off screen heard the run";
    }
}

} // namespace
