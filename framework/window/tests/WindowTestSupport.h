/*
 * Declares what the tree data source tests share: a stored row type, a controller that logs what
 * it is told, and a fixture that ties both to a database manager. A test adds items through the
 * fixture, has it make a data source over root's items, and attaches a RecordingController.
 * Changes to the items then show up as short strings in the controller's log, which the test takes
 * and compares.
 */
#pragma once

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "window/QBSectionsControllerProtocol.h"
#include "window/QBTreeNodesDataSource.h"

#include <QSet>
#include <QStringList>

// A stored list row: a name, a rank to sort by, ordered children ("items",
// with insert and remove mutators), a set ("tags"), a reference ("info", for
// dotted key paths) and a plain text ("misc", neither list nor set).
class ListItem : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ListItem)
public:
    static ListItem* make(QBDatabaseManager* manager, const QString& name, int rank = 0);

    const QString& name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    int rank() const { return rank_; }
    void setRank(int rank) { setAndNotify(rank_, rank, u"rank"); }
    bool isLeaf() const { return leaf_; }
    void setLeaf(bool leaf) { setAndNotify(leaf_, leaf, u"leaf"); }
    const QList<ListItem*>& items() const { return items_; }
    void insertItem(ListItem* item, qsizetype index);
    void removeItemAt(qsizetype index);
    // The current size is a valid insertion index, one past the last item.
    void append(ListItem* item) { insertItem(item, items_.size()); }
    // Returns a copy, so changing the result does not touch the item; changes go through addTag
    // and removeTag.
    QSet<ListItem*> tags() const { return tags_; }
    void addTag(ListItem* tag);
    void removeTag(ListItem* tag);
    ListItem* info() const { return info_; }
    void setInfo(ListItem* info) { setAndNotify(info_, info, u"info"); }
    const QString& misc() const { return misc_; }

    // Public so that tests can read or reset them; the class itself only counts up.
    int insertCalls = 0;
    int removeCalls = 0;

private:
    QString name_;
    int rank_ = 0;
    bool leaf_ = false;
    QList<ListItem*> items_;
    QSet<ListItem*> tags_;
    ListItem* info_ = nullptr;
    QString misc_ = QStringLiteral("text");
};

QStringList namesOf(const QList<QBTreeNode*>& nodes);
QStringList namesOf(const QList<QBRuntimeObject*>& objects);

// A controller that writes every call down and keeps selection and
// expansion like an outline view that shows one data source at its root.
class RecordingController : public QBSectionsControllerProtocol {
public:
    // Registers itself at once, so calls are logged from here on. The data source is not owned and
    // must outlive the controller, because the destructor still uses it.
    explicit RecordingController(QBTreeNodesDataSource* dataSource) : dataSource_(dataSource)
    {
        dataSource->setController(this);
    }
    ~RecordingController() override
    {
        // Clears the link only if it is still its own; a controller set later stays in place.
        if (dataSource_->controller() == this)
            dataSource_->setController(nullptr);
    }

    QStringList calls;
    QList<qint64> selected;
    QString autosave;
    bool nodeColumn = false;
    // Keeps the completion of the last confirmation until the test calls it with the two answers,
    // which allows a check of the state in between.
    std::function<void(bool, bool)> pendingConfirmation;

    // Hands out the log and empties it, so the next check sees only what came after this one.
    QStringList take() { return std::exchange(calls, {}); }

    // Null means the data source sits at the top level, which the log writes as "root".
    void* parentForDataSource(QBTreeNodesDataSource*) override { return nullptr; }
    // With a single data source at the top, its indexes and the view's rows are the same.
    QList<qint64> convertIndexes(const QList<qint64>& indexes, QBTreeNodesDataSource*) override { return indexes; }
    void beginUpdates() override { calls << "begin"; }
    void endUpdates() override { calls << "end"; }
    void willInsertItems(void* parent, qint64 first, qint64 last) override { calls << change("insert", parent, first, last); }
    void didInsertItems(void*, qint64, qint64) override { calls << "inserted"; }
    void willRemoveItems(void* parent, qint64 first, qint64 last) override { calls << change("remove", parent, first, last); }
    void didRemoveItems(void*, qint64, qint64) override { calls << "removed"; }
    void willMoveItem(void* oldParent, qint64 oldIndex, void* newParent, qint64 newIndex) override
    {
        // Moving the first top-level item to index 2 reads "move root/0 -> root/2". The matching
        // did call is not logged.
        calls << QStringLiteral("move %1/%2 -> %3/%4").arg(nameOf(oldParent)).arg(oldIndex).arg(nameOf(newParent)).arg(newIndex);
    }
    void didMoveItem(void*, qint64, void*, qint64) override {}
    void willReloadData() override { calls << "willReload"; }
    void didReloadData(bool keepVisibleRect) override { calls << (keepVisibleRect ? "reloadKeepingRect" : "reload"); }
    void reloadItem(QBTreeNode* node) override { calls << "reloadItem " + nameOf(node); }
    void restoreExpandedItems() override { calls << "restoreExpanded"; }
    // A hidden data source has no rows on screen. indexOf also gives -1 for a node that is not
    // among the rows.
    qint64 rowForItem(QBTreeNode* node) override { return dataSource_->isHidden() ? -1 : dataSource_->rows().indexOf(node); }
    QList<qint64> selectedRows() override { return selected; }
    void selectRows(const QList<qint64>& rows) override
    {
        // Kept as well as logged, so selectedRows answers with it afterwards, as a real view
        // would.
        selected = rows;
        calls << "select";
    }
    void scrollRowToVisible(qint64 row) override { calls << QStringLiteral("scroll %1").arg(row); }
    void expandItem(QBTreeNode* node) override
    {
        // The node's own state is changed too, so code that reads it later sees the item as
        // expanded.
        node->setExpanded(true);
        calls << "expand " + nameOf(node);
    }
    void expandDataSource(QBTreeNodesDataSource*) override {}
    QString autosaveName() override { return autosave; }
    double rowHeight() override { return 21; }
    // Only this one identifier can be found, and only after a test has set nodeColumn.
    bool hasColumnWithIdentifier(const QString& identifier) override { return nodeColumn && identifier == u"QBTreeNode"; }
    double rowHeightForViewIdentifier(const QString&) override { return 40; }
    void confirmRemoval(const QString&, const QString&, const QString&, const QString&,
                        std::function<void(bool, bool)> completion) override
    {
        // Nothing is answered here: the removal stays undecided until the test runs the stored
        // completion. A second request replaces the first.
        calls << "confirm";
        pendingConfirmation = std::move(completion);
    }

private:
    static QString nameOf(void* item);
    static QString change(const char* what, void* parent, qint64 first, qint64 last)
    {
        // Items 1 to 2 inserted at the top level read "insert root/1-2".
        return QStringLiteral("%1 %2/%3-%4").arg(QLatin1String(what), nameOf(parent)).arg(first).arg(last);
    }

    QBTreeNodesDataSource* dataSource_;
};

// A manager without file whose objects are ListItems; root is the observed object.
struct ListFixture {
    ListFixture();
    ~ListFixture();

    // A data source over root's items (children "items", leaf key path "leaf").
    std::unique_ptr<QBTreeNodesDataSource> makeDataSource(const QString& name = QStringLiteral("Items"),
                                                          const QString& observedKeyPath = QStringLiteral("items"));
    // Without a parent the item goes under root; in both cases it is appended at the end.
    ListItem* add(const QString& name, ListItem* parent = nullptr, int rank = 0);

    std::unique_ptr<QBDatabaseManager> manager;
    // Made by the constructor with the manager above, so it is set as soon as the fixture exists.
    ListItem* root = nullptr;
};
