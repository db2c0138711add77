/*
 * Checks how a tree list data source hands its objects to the clipboard, drags, CSV files and
 * printed pages, and how it takes them back. A fixture builds a list of four items, A to D, over
 * an in-memory container, and most tests read the container afterwards, because it shows the
 * outcome without waiting for the nodes to be updated. Drags are mostly simulated: dragOf() makes
 * the data and info() describes the drop, which goes to validateDrop() and acceptDrop(). The
 * clipboard, the error presenter and the drawing margin are shared by the whole process, so what a
 * test sets there has to be put back. Nodes exist only after the observer's makeUpdates(), which
 * must therefore follow changes whose rows a test wants to look up.
 */
#include "WindowTestSupport.h"
#include "ZVTestEnvironment.h"

#include "controls/QBPrintInfo.h"
#include "controls/QBTablePrintView.h"
#include "foundation/QBCSVReader.h"
#include "platform/QBClass.h"
#include "window/QBGraphicsDrawing.h"
#include "window/QBOutlineView.h"
#include "window/QBPasteboardType.h"
#include "window/QBSingleDataSourceSectionsController.h"
#include "window/QBTablePrintViewColumns.h"
#include "window/QBTreeNode.h"

#include <QClipboard>
#include <QApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A list that exports its name and rank columns and records the printed cells.
class ExportingDataSource : public QBTreeNodesDataSource {
public:
    using QBTreeNodesDataSource::QBTreeNodesDataSource;

    bool canExportToCSV() const override { return exports; }
    QString fileNameForExporting() const override { return exportName; }
    QRectF drawObject(QPainter* painter, QBRuntimeObject* object, const QRectF& rect,
                      const QBTableColumn* column) const override
    {
        // Notes the cell and then draws it as usual, so the printed pages stay real. The cast
        // relies on the lists of these tests holding ListItem objects when they print.
        printed.append({static_cast<ListItem*>(object)->name(), column->identifier(), rect.top()});
        return QBTreeNodesDataSource::drawObject(painter, object, rect, column);
    }

    // One drawn cell; top is in the print view's coordinates, which run on through all pages, so
    // dividing it by the line height gives a line number.
    struct Cell {
        QString name;
        QString column;
        double top;
    };
    void setSelectedNodes(const QList<QBTreeNode*>& nodes) override
    {
        QBTreeNodesDataSource::setSelectedNodes(nodes);
        // Called after the base has taken the nodes, so selectedObjects() already answers with the
        // new selection.
        if (onSelection)
            onSelection(selectedObjects());
    }

    bool exports = true;
    QString exportName = QStringLiteral("Checking");
    std::function<void(const QList<QBRuntimeObject*>&)> onSelection;
    // Mutable because drawObject() is const and still has to record.
    mutable QList<Cell> printed;
};

// A controller that shows name and rank columns.
class ColumnsController : public RecordingController {
public:
    using RecordingController::RecordingController;
    QBTableColumnList visibleTableColumns() override { return columns; }
    QBTableColumnList columns;
};

std::shared_ptr<QBTableColumn> column(const QString& identifier, const QString& title, double width = 100)
{
    auto made = std::make_shared<QBTableColumn>(identifier, title);
    made->setWidth(width);
    return made;
}

class PasteboardTest : public ::testing::Test {
protected:
    // The error presenter is static and captures this fixture, so the destructor must replace it
    // before the fixture is gone.
    PasteboardTest()
    {
        for (const char* name : {"A", "B", "C", "D"})
            fixture.add(QString::fromLatin1(name));
        list = make(fixture, QStringLiteral("Items"));
        controller = std::make_unique<ColumnsController>(list.get());
        controller->columns = {column("name", "Name"), column("rank", "Rank")};
        QBTreeNodesDataSource::setErrorPresenter([this](const QBError& error) { errors << error.message(); });
    }
    ~PasteboardTest() override
    {
        QBTreeNodesDataSource::setErrorPresenter([](const QBError&) {});
        // The clipboard outlives the test, and data left on it could be pasted by the next one.
        QGuiApplication::clipboard()->clear();
    }

    // Builds an editable list over the root of the given fixture and makes its first update, so
    // its nodes can be looked up at once. No sort is set and ordering stays off, so a test that
    // drops at an index has to call setCanBeOrdered(true) itself.
    static std::unique_ptr<ExportingDataSource> make(ListFixture& in, const QString& name)
    {
        auto dataSource = std::make_unique<ExportingDataSource>(name);
        auto observer = std::make_unique<QBObserver>(QStringLiteral("items"), QStringLiteral("items"),
                                                     QStringLiteral("leaf"));
        dataSource->setObserver(std::move(observer));
        dataSource->setDatabaseManager(in.manager.get());
        dataSource->setObjectsClass(&ListItem::staticClass());
        dataSource->observer()->setObservedObject(in.root);
        dataSource->setCanEdit(true);
        dataSource->observer()->makeUpdates();
        return dataSource;
    }

    // Reads the container and not the list's nodes, so it shows a drop or paste without a
    // makeUpdates() in between.
    QStringList rootNames(const ListFixture& in) const
    {
        QStringList names;
        for (ListItem* item : in.root->items())
            names << item->name();
        return names;
    }

    // Returns the first registered node whose object has the name, or null. After a paste two
    // objects can share a name, and then which of them comes back depends on the order of the
    // nodes.
    QBTreeNode* node(const QString& name, QBTreeNodesDataSource* in = nullptr) const
    {
        for (QBTreeNode* candidate : (in ? in : list.get())->registeredNodes())
            if (static_cast<ListItem*>(candidate->representedObject())->name() == name)
                return candidate;
        return nullptr;
    }

    // A drag of the named rows of the list, as the list's own view would carry it.
    std::unique_ptr<QMimeData> dragOf(const QStringList& names, QBTreeNodesDataSource* from = nullptr)
    {
        QList<QBTreeNode*> nodes;
        for (const QString& name : names)
            nodes << node(name, from);
        return (from ? from : list.get())->mimeDataForItems(nodes);
    }

    // Full IDs resolve through the given data sources, as the source view's controller would.
    QBDraggingInfo info(const QMimeData* data, bool sameView, Qt::DropActions mask = Qt::MoveAction | Qt::CopyAction,
                        QList<QBTreeNodesDataSource*> sources = {})
    {
        // Without sources the drag is taken to come from the fixture's own list.
        if (sources.isEmpty())
            sources = {list.get()};
        QBDraggingInfo drag;
        drag.data = data;
        drag.sourceOperationMask = mask;
        // The drop only needs to know whether both views are the same, so the addresses of two
        // ints serve as views and are never used as real ones.
        drag.sourceView = &sourceView;
        drag.destinationView = sameView ? &sourceView : &otherView;
        // Splits a full ID into list name and node ID. The first source with that name gives the
        // answer, even if it has no such node; an unknown name gives null.
        drag.resolveFullID = [sources](const QString& fullID) -> QBTreeNode* {
            const auto [name, ID] = QBTreeNode::splitFullID(fullID);
            for (QBTreeNodesDataSource* dataSource : sources)
                if (dataSource->name() == name)
                    return dataSource->nodeWithID(ID);
            return nullptr;
        };
        return drag;
    }

    // Declared first and so destroyed last: the list and the controller refer to its objects and
    // manager. The controller comes after the list for the same reason, and tests that replace the
    // list reset the controller first.
    ListFixture fixture;
    std::unique_ptr<ExportingDataSource> list;
    std::unique_ptr<ColumnsController> controller;
    QStringList errors;
    int sourceView = 0;
    int otherView = 0;
};

// The objects type is built from the application identifier and the class name, so lists of the
// same class understand each other's data. Plain text is offered only while the list can export,
// and it is never accepted for pasting.
TEST_F(PasteboardTest, EveryTypeIsNamedByOneRule)
{
    const QString objects = list->objectsPasteboardType();
    EXPECT_EQ(objects, QBPasteboardType::mimeTypeForType(QBPasteboardType::applicationIdentifier() + ".ListItem"));
    EXPECT_TRUE(objects.startsWith("application/x-")) << objects.toStdString();
    EXPECT_TRUE(objects.endsWith(".ListItem"));
    EXPECT_EQ(list->copyPasteboardTypes(), (QStringList{objects, "text/plain"}));
    list->exports = false;
    EXPECT_EQ(list->copyPasteboardTypes(), QStringList{objects});
    EXPECT_EQ(list->pastePasteboardTypes(), QStringList{objects});
    EXPECT_EQ(QBPasteboardType::frameworkType(".QBSortDescriptorsController.keyPath"),
              "application/x-org.zelvano.QBAdditions.QBSortDescriptorsController.keyPath");

    // Without an objects class there is no type to name, so such a list takes part in no drag at
    // all.
    QBTreeNodesDataSource plain(QStringLiteral("Plain"));
    EXPECT_TRUE(plain.objectsPasteboardType().isEmpty());
    EXPECT_TRUE(plain.dragPasteboardTypes().isEmpty());
    // The details list's type joins the drag types.
    ExportingDataSource details(QStringLiteral("Details"));
    // Any class other than ListItem would do here; it just has to give the details list a type of
    // its own.
    details.setObjectsClass(&QBTreeNodesDataSource::staticClass());
    list->setDetailsDataSource(&details);
    EXPECT_EQ(list->dragPasteboardTypes(), (QStringList{objects, details.objectsPasteboardType()}));
    // The details list is a local that goes before the fixture's list, so it is detached while it
    // still exists.
    list->setDetailsDataSource(nullptr);
}

TEST_F(PasteboardTest, CSVQuotesWhatTheSeparatorWouldBreakAndWritesNumbersInTheCLocale)
{
    // German groups digits with a point, so a number written in the user's locale could come out
    // as -12.345 and not read back as the same value.
    ZVTestEnvironment::ScopedLocale german(QStringLiteral("de_DE"));
    ListItem* a = static_cast<ListItem*>(node("A")->representedObject());
    // One name with all the troublesome characters: both separators, quotes and a line break.
    a->setName(QStringLiteral("Bob; \"Jr\"\tand\nson"));
    a->setRank(-12345);
    const QList<QBRuntimeObject*> objects{a, node("B")->representedObject()};
    for (const QString separator : {QStringLiteral("\t"), QStringLiteral(";")}) {
        const QString text = list->CSVDataForObjects(objects, separator);
        // Reading the text back checks the quoting by its effect, not its exact form. Three rows,
        // the header and two objects, prove that the line break inside the name didn't start a
        // fourth.
        const QVariantList rows = QB::CSVRowsWithSeparator(text, separator, false, false);
        ASSERT_EQ(rows.size(), 3) << text.toStdString();
        EXPECT_EQ(rows.at(0).toStringList(), (QStringList{"Name", "Rank"}));
        EXPECT_EQ(rows.at(1).toStringList(), (QStringList{a->name(), "-12345"}));
        EXPECT_EQ(rows.at(2).toStringList(), (QStringList{"B", "0"}));
    }
    // The header line is written even when there are no objects.
    EXPECT_TRUE(list->CSVDataForObjects({}, ";").startsWith("Name;Rank\n"));
}

// The pasted rows go to the end of the list as new objects with the same names, and they replace
// the selection.
TEST_F(PasteboardTest, CopyThenPasteAddsSelectedCopies)
{
    QBRuntimeObject* a = node("A")->representedObject();
    list->copyObjectsToPasteboard({a, node("C")->representedObject()});
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data->hasFormat(list->objectsPasteboardType()));
    // Tabs separate the fields on the clipboard, while export files use semicolons.
    EXPECT_EQ(data->text(), "Name\tRank\nA\t0\nC\t0\n");
    list->pasteObjectsFromPasteboard();
    EXPECT_EQ(rootNames(fixture), (QStringList{"A", "B", "C", "D", "A", "C"}));
    // The fifth item has A's name but must be another object, or the container would hold A twice.
    EXPECT_NE(fixture.root->items().at(4), a);
    EXPECT_EQ(namesOf(list->selectedObjects()), (QStringList{"A", "C"}));
}

TEST_F(PasteboardTest, DamagedOrForeignClipboardDataAddsNothing)
{
    // A well-framed archive, later read by a list whose classes do not include ListItem.
    const QByteArray wrongClass = list->archivedDataWithObjects({node("A")->representedObject()});
    QByteArray hugeCount;
    {
        // The stream version is fixed so that the bytes don't depend on the Qt release in use.
        QDataStream stream(&hugeCount, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_0);
        // The count claims two billion objects and nothing follows it; reading must end with no
        // objects.
        stream << quint32(0x51424f31) << qint32(2000000000);
    }
    QByteArray truncated = list->archivedDataWithObjects({node("B")->representedObject()});
    // The start stays whole and the last bytes are missing, so the damage shows only once reading
    // is under way.
    truncated.chop(7);
    QByteArray garbageInside;
    {
        QDataStream stream(&garbageInside, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_0);
        // The framing is right, one entry of the stated length, but its content is no archive, so
        // the failure comes when the entry itself is decoded.
        stream << quint32(0x51424f31) << qint32(1) << QByteArray("bplist00 not really");
    }
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"no archive at all", "hello"}, {"empty", {}},           {"huge count", hugeCount},
        {"truncated", truncated},       {"garbage archive", garbageInside},
    };
    for (const auto& c : cases) {
        // Made anew for each case, because the clipboard takes ownership of the data it is given.
        auto* data = new QMimeData;
        data->setData(list->objectsPasteboardType(), c.bytes);
        QGuiApplication::clipboard()->setMimeData(data);
        list->pasteObjectsFromPasteboard();
        EXPECT_EQ(rootNames(fixture), (QStringList{"A", "B", "C", "D"})) << c.what;
    }
    // Only the list's own classes decode.
    list->setObjectsClass(&QBTreeNodesDataSource::staticClass());
    // These bytes were archived while the class was ListItem and are whole; they are turned down
    // for their class alone.
    EXPECT_TRUE(list->objectsFromArchivedData(wrongClass).isEmpty());
    // No objects type on the clipboard: nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("A\t1"));
    // The class goes back to ListItem first, so the list looks for its usual type again and finds
    // only text.
    list->setObjectsClass(&ListItem::staticClass());
    list->pasteObjectsFromPasteboard();
    EXPECT_EQ(rootNames(fixture), (QStringList{"A", "B", "C", "D"}));
}

TEST_F(PasteboardTest, DragsCarryFullIDsCSVAndAnExportFile)
{
    // The name tries to climb out of the folder and ends in a control character. The file must
    // still be a plain "Sav;ings.csv" in the drag's own folder; the semicolon may stay, as it is
    // no path separator.
    list->exportName = QStringLiteral("../Sav;ings/\x01");
    auto data = dragOf({"B", "C"});
    ASSERT_TRUE(data);
    const QJsonArray ids = QJsonDocument::fromJson(data->data(list->objectsPasteboardType())).array();
    // Within the process a drag carries references and not copies: a JSON array of full IDs in the
    // order of the dragged rows.
    EXPECT_EQ(ids, (QJsonArray{node("B")->fullID(), node("C")->fullID()}));
    EXPECT_EQ(data->text(), "Name\tRank\nB\t0\nC\t0\n");
    ASSERT_EQ(data->urls().size(), 1);
    const QString path = data->urls().first().toLocalFile();
    EXPECT_EQ(QFileInfo(path).fileName(), "Sav;ings.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Name;Rank\nB;0\nC;0\n");
    // The next drag's folder replaces this one.
    auto next = dragOf({"A"});
    // The first file is gone although its mime data still exists, so a drag's URL is only good
    // until the next drag is made.
    EXPECT_FALSE(QFileInfo::exists(path));

    // With export off neither text nor file is offered.
    list->exports = false;
    auto plain = dragOf({"A"});
    EXPECT_FALSE(plain->hasText());
    EXPECT_FALSE(plain->hasUrls());
}

TEST_F(PasteboardTest, ExportNamesBecomeOneSafeComponent)
{
    // Slashes, control characters and leading dots are dropped, and "Export" stands in when
    // nothing is left. "../../etc/passwd" loses its slashes to become "....etcpasswd" and then its
    // dots to become "etcpasswd". The name with a null inside needs its length given, or it would
    // end at the "a".
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {"Checking", "Checking"},    {"../../etc/passwd", "etcpasswd"}, {"..", "Export"},
        {"", "Export"},              {QString::fromLatin1("a\0b", 3), "ab"},        {"\x1b[31mRed", "[31mRed"},
        {".hidden", "hidden"},       {"Épargne ; 2024", "Épargne ; 2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBTreeNodesDataSource::safeExportFileName(c.name), c.expected) << c.name.toStdString();
}

// A taken name gets a number, starting at 2, so earlier exports stay as they are.
TEST_F(PasteboardTest, ExportFilesNeverOverwriteAndFailuresAnswerNoName)
{
    QTemporaryDir folder;
    const QList<QBTreeNode*> nodes{node("A")};
    EXPECT_EQ(list->writeExportFileForItems(folder.path(), nodes), "Checking.csv");
    EXPECT_EQ(list->writeExportFileForItems(folder.path(), nodes), "Checking 2.csv");
    EXPECT_EQ(list->writeExportFileForItems(folder.path(), nodes), "Checking 3.csv");
    EXPECT_TRUE(errors.isEmpty());
    // The folder doesn't exist, so writing fails: the answer is an empty name and the user is told
    // once through the error presenter.
    EXPECT_EQ(list->writeExportFileForItems(folder.filePath("missing/deeper"), nodes), QString());
    EXPECT_EQ(errors.size(), 1);
    list->exportName.clear();
    // An empty export name writes nothing here, although safeExportFileName() alone would turn it
    // into "Export".
    EXPECT_EQ(list->writeExportFileForItems(folder.path(), nodes), QString());
}

// The drop index counts the rows as they stand before the dragged ones leave, so it must be
// lowered by the dragged rows in front of it. For A and D dropped at 2, A is in front, so the
// index becomes 1; B and C remain, and inserting at 1 gives B, A, D, C. For B and C dropped at 3
// it becomes 1 as well, which restores the old order.
TEST_F(PasteboardTest, ReorderingByMoveCorrectsTheIndexForRowsThatLeave)
{
    list->setCanBeOrdered(true);
    const struct {
        QStringList dragged;
        qint64 index;
        QStringList expected;
    } cases[] = {
        {{"B", "C"}, 3, {"A", "B", "C", "D"}},
        {{"A"}, 4, {"B", "C", "D", "A"}},
        {{"D"}, 0, {"D", "A", "B", "C"}},
        {{"A", "D"}, 2, {"B", "A", "D", "C"}},
    };
    for (const auto& c : cases) {
        ListFixture local;
        for (const char* name : {"A", "B", "C", "D"})
            local.add(QString::fromLatin1(name));
        // The controller was given the list that is replaced on the next line, so it goes first.
        controller.reset();
        list = make(local, QStringLiteral("Items"));
        list->setCanBeOrdered(true);
        auto data = dragOf(c.dragged);
        // Only a move is offered, so the list can't answer with a copy.
        const QBDraggingInfo drag = info(data.get(), true, Qt::MoveAction);
        ASSERT_EQ(list->validateDrop(drag, nullptr, c.index), Qt::MoveAction);
        ASSERT_TRUE(list->acceptDrop(drag, nullptr, c.index));
        EXPECT_EQ(rootNames(local), c.expected) << c.dragged.join(",").toStdString() << " at " << c.index;
        // Moving takes the objects out of the container and puts them back, which must not count
        // as deleting them.
        for (ListItem* item : local.root->items())
            EXPECT_FALSE(item->isDeleted());
    }
}

// A row moved below itself would cut its subtree off from the root, so the check has to cover the
// dragged row and everything under it.
TEST_F(PasteboardTest, MovesIntoTheOwnSubtreeOrUnorderedListsAreRefused)
{
    ListItem* b1 = fixture.add("b1", static_cast<ListItem*>(node("B")->representedObject()));
    Q_UNUSED(b1);
    // Gives b1 a node, without which node("b1") would be null and stand for the root.
    list->observer()->makeUpdates();
    list->setCanBeOrdered(true);
    auto data = dragOf({"B"});
    const QBDraggingInfo drag = info(data.get(), true, Qt::MoveAction);
    EXPECT_EQ(list->validateDrop(drag, node("B"), 0), Qt::IgnoreAction) << "onto itself";
    EXPECT_EQ(list->validateDrop(drag, node("b1"), 0), Qt::IgnoreAction) << "into its subtree";
    EXPECT_EQ(list->validateDrop(drag, node("C"), 0), Qt::MoveAction);
    list->setCanBeOrdered(false);
    // Within one view a move to the same container could only change the order, and this list
    // keeps none.
    EXPECT_EQ(list->validateDrop(drag, nullptr, 1), Qt::IgnoreAction) << "no order inside one view";
}

TEST_F(PasteboardTest, DropsWithoutALocalSourceOrWithVanishedIDsAreRefused)
{
    list->setCanBeOrdered(true);
    auto data = dragOf({"A"});
    QBDraggingInfo foreign = info(data.get(), false);
    // Full IDs mean something only with a resolver, and without one even IDs that exist here must
    // not be looked up.
    foreign.resolveFullID = nullptr; // another process
    EXPECT_EQ(list->validateDrop(foreign, nullptr, 0), Qt::IgnoreAction);
    EXPECT_FALSE(list->acceptDrop(foreign, nullptr, 0));

    auto vanished = std::make_unique<QMimeData>();
    // A well-formed array with an ID that no longer exists, a number and an object; none of them
    // names a node.
    vanished->setData(list->objectsPasteboardType(), R"(["Items.nothing", 7, {"x": 1}])");
    EXPECT_EQ(list->validateDrop(info(vanished.get(), true), nullptr, 0), Qt::IgnoreAction);
    auto notJSON = std::make_unique<QMimeData>();
    // Bytes that aren't JSON must end in a refusal and not in an empty but accepted drop.
    notJSON->setData(list->objectsPasteboardType(), "\xff\xfe not json");
    EXPECT_FALSE(list->acceptDrop(info(notJSON.get(), true), nullptr, 0));
    auto noType = std::make_unique<QMimeData>();
    // Text alone, without the list's own type, offers nothing to drop.
    noType->setText("A");
    EXPECT_EQ(list->validateDrop(info(noType.get(), true), nullptr, 0), Qt::IgnoreAction);
    EXPECT_EQ(rootNames(fixture), (QStringList{"A", "B", "C", "D"}));
}

TEST_F(PasteboardTest, AMoveBetweenListsOfOneDocumentNeverDeletes)
{
    // A second list of the same document, over another container.
    ListItem* other = ListItem::make(fixture.manager.get(), QStringLiteral("other"));
    // Set up by hand because make() always observes the fixture's root, and this list needs
    // another container under the same manager.
    auto target = std::make_unique<ExportingDataSource>(QStringLiteral("Target"));
    target->setObserver(std::make_unique<QBObserver>(QStringLiteral("items"), QStringLiteral("items"),
                                                     QStringLiteral("leaf")));
    target->setDatabaseManager(fixture.manager.get());
    target->setObjectsClass(&ListItem::staticClass());
    target->observer()->setObservedObject(other);
    target->setCanEdit(true);
    target->setCanBeOrdered(true);
    // This list normally deletes what is removed from it. In a move within one document the object
    // lives on in the other list, so the setting must not take effect.
    list->setDeleteObjectsOnRemove(true);

    auto data = dragOf({"B"});
    QBTreeNodesDataSource* sources[] = {list.get()};
    const QBDraggingInfo drag = info(data.get(), false, Qt::MoveAction, {sources[0]});
    ListItem* b = static_cast<ListItem*>(node("B")->representedObject());
    ASSERT_EQ(target->validateDrop(drag, nullptr, 0), Qt::MoveAction);
    ASSERT_TRUE(target->acceptDrop(drag, nullptr, 0));
    // The source container has changed at once, before its list has made any update.
    EXPECT_EQ(rootNames(fixture), (QStringList{"A", "C", "D"}));
    ASSERT_EQ(other->items().size(), 1);
    EXPECT_EQ(other->items().first(), b) << "the same object moved";
    EXPECT_FALSE(b->isDeleted());

    // A copy duplicates.
    list->observer()->makeUpdates();
    // The drag is made after the source's update, so its nodes match the container without B.
    auto copyData = dragOf({"A"});
    // An index of -1 names no position, and the copy goes to the end.
    ASSERT_TRUE(target->acceptDrop(info(copyData.get(), false, Qt::CopyAction), nullptr, -1));
    ASSERT_EQ(other->items().size(), 2);
    EXPECT_EQ(other->items().last()->name(), "A");
    EXPECT_NE(other->items().last(), node("A")->representedObject());
    EXPECT_EQ(rootNames(fixture), (QStringList{"A", "C", "D"}));
}

// An object belongs to one database manager and can't change over, so the move becomes a copy in
// the target document and a removal in the source.
TEST_F(PasteboardTest, AMoveIntoAnotherDocumentDuplicatesThereAndDeletesHere)
{
    ListFixture otherDocument;
    auto target = make(otherDocument, QStringLiteral("Target"));
    list->setDeleteObjectsOnRemove(true);
    auto data = dragOf({"B"});
    ListItem* b = static_cast<ListItem*>(node("B")->representedObject());
    // The IDs still resolve through the source list, as the target knows nothing about its nodes.
    const QBDraggingInfo drag = info(data.get(), false, Qt::MoveAction);
    ASSERT_EQ(target->validateDrop(drag, nullptr, -1), Qt::MoveAction);
    ASSERT_TRUE(target->acceptDrop(drag, nullptr, -1));
    ASSERT_EQ(otherDocument.root->items().size(), 1);
    ListItem* copy = otherDocument.root->items().first();
    EXPECT_NE(copy, b);
    EXPECT_EQ(copy->name(), "B");
    EXPECT_EQ(copy->databaseManager(), otherDocument.manager.get());
    EXPECT_EQ(rootNames(fixture), (QStringList{"A", "C", "D"}));
    // Here the removal is final, because what lives on is the copy; the delete setting therefore
    // takes effect, unlike in a move within one document.
    EXPECT_TRUE(b->isDeleted()) << "this list deletes what it removes";
}

// Dropping on C selects C, and the selection callback then points the details list at C in the
// middle of the drop. The move must still take t1 out of A, where it was when the drag began, and
// not out of whatever the details list shows by then.
TEST_F(PasteboardTest, DetailsDroppedOnALeafRowGoIntoItsObject)
{
    // Accounts (leaf rows) with their transactions as the details list.
    ListItem* a = static_cast<ListItem*>(node("A")->representedObject());
    ListItem* c = static_cast<ListItem*>(node("C")->representedObject());
    for (const char* name : {"t1", "t2"})
        a->append(ListItem::make(fixture.manager.get(), QString::fromLatin1(name)));
    // Made leaves after the transactions are added, so these don't appear as child rows in the
    // accounts list.
    for (ListItem* account : {a, c})
        account->setLeaf(true);
    list->observer()->makeUpdates();
    auto details = make(fixture, QStringLiteral("Transactions"));
    details->observer()->setObservedObject(a);
    details->observer()->makeUpdates();
    list->setDetailsDataSource(details.get());
    // The screen keeps the details list on the selected account.
    list->onSelection = [&](const QList<QBRuntimeObject*>& selected) {
        if (selected.size() == 1)
            details->observer()->setObservedObject(selected.first());
    };

    // The first node of the details list is t1, because A received t1 before t2.
    QList<QBTreeNode*> dragged{details->nodes().first()};
    auto data = details->mimeDataForItems(dragged);
    const QBDraggingInfo drag = info(data.get(), false, Qt::MoveAction, {details.get()});
    // Index -1 on a row means onto the row itself and not between its children.
    ASSERT_EQ(list->validateDrop(drag, node("C"), -1), Qt::MoveAction);
    ASSERT_TRUE(list->acceptDrop(drag, node("C"), -1));
    EXPECT_EQ(namesOf(list->selectedObjects()), QStringList{"C"});
    ASSERT_EQ(c->items().size(), 1);
    EXPECT_EQ(c->items().first()->name(), "t1");
    ASSERT_EQ(a->items().size(), 1) << "moved out of the first account";
    EXPECT_FALSE(c->items().first()->isDeleted());
    // The callback holds a reference to the local details list, so both the callback and the link
    // to that list are cleared before the list goes.
    list->onSelection = nullptr;
    list->setDetailsDataSource(nullptr);
}

// A list without an order of its own has no place between two rows, so a drop there is shown on
// the whole section and the objects are appended.
TEST_F(PasteboardTest, UnorderedListsTakeDropsOnTheirWholeSection)
{
    ListItem* other = ListItem::make(fixture.manager.get(), QStringLiteral("other"));
    for (const char* name : {"x", "y"})
        other->append(ListItem::make(fixture.manager.get(), QString::fromLatin1(name)));
    auto target = std::make_unique<ExportingDataSource>(QStringLiteral("Target"));
    target->setObserver(std::make_unique<QBObserver>(QStringLiteral("items"), QStringLiteral("items"),
                                                     QStringLiteral("leaf")));
    target->setDatabaseManager(fixture.manager.get());
    target->setObjectsClass(&ListItem::staticClass());
    target->observer()->setObservedObject(other);
    target->setCanEdit(true);
    target->observer()->makeUpdates();
    RecordingController targetController(target.get());

    auto data = dragOf({"A"});
    const QBDraggingInfo drag = info(data.get(), false, Qt::CopyAction);
    ASSERT_EQ(target->validateDrop(drag, nullptr, 0), Qt::CopyAction);
    // validateDrop() writes the new target into the drag it was given; a null item together with
    // retargeted set is an answer, not a missing one.
    EXPECT_TRUE(drag.retargeted);
    EXPECT_EQ(drag.retargetItem, nullptr) << "the section item of the data source";
    // A new drag description is used, so acceptDrop() can't lean on the retargeting that
    // validateDrop() left in the first one.
    ASSERT_TRUE(target->acceptDrop(info(data.get(), false, Qt::CopyAction), nullptr, 0));
    QStringList names;
    for (ListItem* item : other->items())
        names << item->name();
    EXPECT_EQ(names, (QStringList{"x", "y", "A"})) << "appended, not at index 0";
}

TEST_F(PasteboardTest, TheViewDragsFullIDsAndRefusesDropsFromOutsideTheProcess)
{
    controller.reset();
    auto owned = make(fixture, QStringLiteral("Shown"));
    // Kept because the list itself is moved into the sections controller a few lines further on.
    ExportingDataSource* shown = owned.get();
    shown->setCanBeOrdered(true);
    QBSingleDataSourceSectionsController sections;
    sections.setDataSource(std::move(owned));
    auto* view = new QBOutlineView;
    sections.setTreeView(view);
    sections.loadSections();
    view->resize(300, 200);
    // Shown so that the rows are laid out; the drop position below is taken from their rectangles.
    view->show();
    ASSERT_EQ(view->numberOfRows(), 4);
    ASSERT_TRUE(sections.registeredDraggedTypes().contains(shown->objectsPasteboardType()));

    // Asks the model as a starting drag would, which checks the path from an index to its node and
    // on to the full ID.
    std::unique_ptr<QMimeData> data(sections.model()->mimeData({view->indexForRow(0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(QJsonDocument::fromJson(data->data(shown->objectsPasteboardType())).array(),
              QJsonArray{node("A", shown)->fullID()});
    // A real drop event without a drag of this process: no source, so the IDs name nothing.
    const QPoint below = view->visualRect(view->indexForRow(3)).bottomLeft() + QPoint(5, 2);
    // The drag enters before it drops, as Qt would deliver it. The position is just under the last
    // row, within the view's own coordinates.
    QDragEnterEvent enter(below, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDropEvent drop(below, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    // The data holds an ID that is valid in this list, and still nothing may move, because the
    // event has no source view here.
    EXPECT_EQ(rootNames(fixture), (QStringList{"A", "B", "C", "D"}));
    // The same refusal asked for directly, at index 4, the place after the last row.
    EXPECT_EQ(sections.validateDrop(sections.draggingInfoForData(data.get()), nullptr, 4), Qt::IgnoreAction);
}

// Columns that don't fit side by side are printed as separate sets, each over pages of its own. A
// set takes one header line and 100 rows, 101 lines at 40 a page, so 3 pages, and the two sets
// make 6.
TEST_F(PasteboardTest, EachColumnSetPrintsFromANewPage)
{
    ListFixture many;
    for (int i = 0; i < 100; ++i)
        many.add(QStringLiteral("row%1").arg(i));
    controller.reset();
    list = make(many, QStringLiteral("Many"));
    controller = std::make_unique<ColumnsController>(list.get());
    auto name = column("name", "Name", 200);
    auto rank = column("rank", "Rank", 200);
    // Each column may shrink from 200 to 150 but no further, which is too wide for both to share
    // the 300-point paper.
    name->setMinWidth(150);
    rank->setMinWidth(150);
    controller->columns = {name, rank};

    std::unique_ptr<QBTablePrintView> view = list->makePrintView();
    QBPrintInfo printInfo;
    printInfo.setPaperSize({300, 736}); // 640 points inside the 48-point header and footer: 40 lines
    view->setPrintInfo(&printInfo);
    ASSERT_EQ(view->numberOfLinesPerPage(), 40u);
    ASSERT_EQ(view->numberOfColumnsSets(), 2u);
    EXPECT_EQ(view->numberOfPages(), 6);

    // All pages are drawn one below the other into a single image, so a line's position in it is
    // its number times 16.
    QImage canvas(300, int(view->viewSize().height()), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    view->drawRect(&painter, QRectF(QPointF(0, 0), view->viewSize()));
    painter.end();
    // The rule on a line's top edge, right of the text: none on a page's first line.
    const auto ruled = [&](int line) {
        // A thin line on the boundary may fall on the pixel row above or below it, so both are
        // looked at.
        const int y = line * 16;
        return canvas.pixelColor(295, y) != QColor(Qt::white) || canvas.pixelColor(295, y - 1) != QColor(Qt::white);
    };
    EXPECT_TRUE(ruled(2));
    EXPECT_TRUE(ruled(41));
    EXPECT_FALSE(ruled(40)) << "first line of page 2";
    EXPECT_FALSE(ruled(80));
    EXPECT_TRUE(ruled(1)) << "the first row under the header";
    QList<double> nameLines, rankLines;
    // Drawing order is kept within each column, so first() and last() are the first and the last
    // printed row.
    for (const auto& cell : std::as_const(list->printed))
        (cell.column == "name" ? nameLines : rankLines).append(cell.top / view->lineHeight());
    ASSERT_EQ(nameLines.size(), 100);
    ASSERT_EQ(rankLines.size(), 100);
    EXPECT_EQ(nameLines.first(), 1) << "after the header on line 0";
    EXPECT_EQ(nameLines.last(), 100);
    EXPECT_EQ(rankLines.first(), 121) << "the second set's header on line 120, page 4";
    EXPECT_EQ(QBGraphicsGetMargin(), 10) << "fields 10 points apart while printing";
    // The margin is a setting of the whole process, so it is put back for the tests that follow.
    QBGraphicsSetMargin(8);
}

// Runs the whole way from the list to a paint device, where the test before only drew into an
// image.
TEST_F(PasteboardTest, PrintingWritesAPDF)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("list.pdf");
    QPdfWriter writer(path);
    QBError error;
    ASSERT_TRUE(list->print(&writer, &error)) << error.message().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The writer still exists while the file is read, so print() must have finished its painting
    // by the time it returns.
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    QBGraphicsSetMargin(8);
}

} // namespace
