#pragma once

#include "foundation/QBObjectSlab.h"
#include "foundation/QBObserver.h"
#include "platform/QBError.h"
#include "platform/QBRuntimeObject.h"
#include "window/QBColumnsSetDelegate.h"
#include "window/QBDraggingInfo.h"
#include "window/QBFiltersBar.h"
#include "window/QBTableColumn.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodeRegistry.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class QBClass;
class QBColumn;
class QBDatabaseManager;
class QBSection;
class QBSectionsControllerProtocol;
class QBTablePrintView;
class QMimeData;
class QPagedPaintDevice;
class QPainter;

// The generic data source behind every list: its tree observer reports each
// burst of model changes, which become QBTreeNode objects and incremental
// changes of the outline (or, in rebuild mode, one reload that keeps the
// visible rows in place). It keeps the registry of nodes by ID, the lazily
// computed flat list of visible rows with their sibling links, the
// selection, and edits the model through the owners' to-many properties.
//
// It never calls the toolkit: every outline change goes to its controller
// (QBSectionsControllerProtocol). Subclasses override the virtual functions
// below; overriders of the observer callbacks call the inherited ones first.
// Owns its nodes and its observer. Main thread only.
class QBTreeNodesDataSource : public QBRuntimeObject, public QBObserverDelegate, public QBColumnsSetDelegate {
    QB_RUNTIME_CLASS(QBTreeNodesDataSource)
public:
    using DoubleClickHandler = std::function<void(QBTreeNodesDataSource*, QBTreeNode*, QBRuntimeObject*)>;

    // Defaults read by the data sources.
    static inline const QString SuppressRemoveConfirmationKey = QStringLiteral("QBSuppressRemoveConfirmation");

    explicit QBTreeNodesDataSource(const QString& name);
    ~QBTreeNodesDataSource() override;
    QBTreeNodesDataSource(const QBTreeNodesDataSource&) = delete;
    QBTreeNodesDataSource& operator=(const QBTreeNodesDataSource&) = delete;

    // A data source of class T named by the node's ID, holding the node
    // (registered and appended to its top-level list).
    template <class T = QBTreeNodesDataSource>
    static std::unique_ptr<T> dataSourceWithNode(std::unique_ptr<QBTreeNode> node)
    {
        auto dataSource = std::make_unique<T>(node->ID());
        dataSource->adoptTopLevelNode(std::move(node));
        return dataSource;
    }

    // Nodes ---------------------------------------------------------------
    // A new node (of the subclass's node class) for the object: the
    // observer's leaf flag, the object's ID, the data source's name as view
    // identifier. Not registered; adopt it to keep it.
    virtual std::unique_ptr<QBTreeNode> createNodeWithRepresentedObject(QBRuntimeObject* object);
    // The data source takes ownership; the node is neither registered nor inserted.
    QBTreeNode* adoptNode(std::unique_ptr<QBTreeNode> node);
    // The object's ID: a stored object's, else its "ID" value as text.
    static QString IDOfObject(const QBRuntimeObject* object);
    // Whether objects are stored objects, remembered for the last C++ class asked about:
    // the answer follows from the C++ class (a stored object's runtime class descends from
    // QBDatabaseObject's exactly when the object is one, which IDOfObject's cast relies on),
    // and a list's rows are nearly all of one class, so one question per class replaces a
    // virtual call and a walk of the class's bases per row.
    class StoredObjectTest {
    public:
        bool operator()(const QBRuntimeObject& object);

    private:
        const std::type_info* type_ = nullptr;
        bool stored_ = false;
    };
    // Asks for the memory IDOfObject will read, once the object itself is at hand: the
    // stored object's ID, to be read later without asking the object again; nullptr when
    // IDOfObject reads it otherwise.
    static const QString* fetchIDOfObject(const QBRuntimeObject* object, StoredObjectTest& isStored);

    QBTreeNode* nodeWithID(const QString& ID) const { return registry().find(ID); }
    QList<QBTreeNode*> registeredNodes() const { return registry().values(); }
    // A later node under the same ID replaces the earlier in the registry.
    void registerNodes(const QList<QBTreeNode*>& nodes);
    void unregisterNodes(const QList<QBTreeNode*>& nodes);
    const QList<QBTreeNode*>& nodes() const { return nodes_; }
    // The top-level list; invalidates the rows (parent nodes stay untouched).
    void insertNodes(const QList<QBTreeNode*>& nodes, const QList<qint64>& indexes);
    void removeNodesAtIndexes(const QList<qint64>& indexes);

    // Rows ----------------------------------------------------------------
    // The visible rows: each top-level node followed by its visible descendants.
    const QList<QBTreeNode*>& rows();
    bool hasValidRows() const { return rows_.has_value(); }
    // Changes whenever the rows are set: lets a controller cache row positions.
    quint64 rowsGeneration() const { return rowsGeneration_; }
    virtual void computeRows();
    // True when the rows were valid.
    virtual bool invalidateRows();
    // The same list (shared data) does nothing.
    void setRows(const std::optional<QList<QBTreeNode*>>& rows);
    virtual bool updatesSiblings() const { return true; }

    // Configuration ---------------------------------------------------------
    const QString& name() const { return name_; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool canSelect() const { return canSelect_; }
    void setCanSelect(bool value) { canSelect_ = value; }
    bool canSelectMultipleNodes() const { return canSelectMultipleNodes_; }
    void setCanSelectMultipleNodes(bool value) { canSelectMultipleNodes_ = value; }
    bool canEdit() const { return canEdit_; }
    void setCanEdit(bool value);
    bool deleteObjectsOnRemove() const { return deleteObjectsOnRemove_; }
    void setDeleteObjectsOnRemove(bool value) { deleteObjectsOnRemove_ = value; }
    bool showsRemoveConfirmation() const { return showsRemoveConfirmation_; }
    void setShowsRemoveConfirmation(bool value) { showsRemoveConfirmation_ = value; }
    bool canBeOrdered() const { return canBeOrdered_; }
    void setCanBeOrdered(bool value) { canBeOrdered_ = value; }
    bool callDoubleClickHandlerOnAddNewObject() const { return callDoubleClickHandlerOnAddNewObject_; }
    void setCallDoubleClickHandlerOnAddNewObject(bool value) { callDoubleClickHandlerOnAddNewObject_ = value; }
    QBSection* section() const { return section_; }
    virtual void setSection(QBSection* section) { section_ = section; }
    QBSectionsControllerProtocol* controller() const { return controller_; }
    virtual void setController(QBSectionsControllerProtocol* controller) { controller_ = controller; }
    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    // Also gives the manager to the filters bar.
    virtual void setDatabaseManager(QBDatabaseManager* manager);
    const QBClass* objectsClass() const { return objectsClass_; }
    void setObjectsClass(const QBClass* cls) { objectsClass_ = cls; }
    const QBClass* groupsClass() const { return groupsClass_; }
    void setGroupsClass(const QBClass* cls);
    QBTreeNodesDataSource* detailsDataSource() const { return detailsDataSource_; }
    // A change registers the controller's drag types again (they include the details' type).
    void setDetailsDataSource(QBTreeNodesDataSource* dataSource);
    const DoubleClickHandler& doubleClickHandler() const { return doubleClickHandler_; }
    void setDoubleClickHandler(DoubleClickHandler handler) { doubleClickHandler_ = std::move(handler); }

    // Observer ------------------------------------------------------------
    QBObserver* observer() const { return observer_.get(); }
    // Becomes the new observer's delegate (which reports its whole tree as
    // additions at once); set it once, before the list shows anything.
    void setObserver(std::unique_ptr<QBObserver> observer);
    virtual void observedObjectsDidChange();

    void observerWillBeginUpdates(QBObserver* observer) override;
    QVariant observerDidAddChild(QBObserver* observer, QBRuntimeObject* parent, const QVariant& parentAssociatedObject,
                                 QBRuntimeObject* child, qint64 index) override;
    void observerDidRemoveChildren(QBObserver* observer, QBRuntimeObject* parent,
                                   const QVariant& parentAssociatedObject, const QList<qint64>& indexes) override;
    void observerDidMoveChild(QBObserver* observer, qint64 oldIndex, QBRuntimeObject* oldParent,
                              const QVariant& oldParentAssociatedObject, qint64 newIndex, QBRuntimeObject* newParent,
                              const QVariant& newParentAssociatedObject) override;
    // Consecutive additions under one parent are announced as one run: their
    // nodes are registered at once and join their list when the run ends
    // (at the next other callback, or at the end of the burst).
    void observerDidEndUpdates(QBObserver* observer) override;
    // The node an observer callback names by its associated object.
    static QBTreeNode* nodeOfAssociatedObject(const QVariant& associatedObject);

    // Outline suspension ------------------------------------------------------
    void disableTreeViewUpdates() { ++disableTreeViewUpdatesCount_; }
    void enableTreeViewUpdates() { --disableTreeViewUpdatesCount_; }
    qint64 disableTreeViewUpdatesCount() const { return disableTreeViewUpdatesCount_; }
    bool shouldUpdateTreeView() const { return disableTreeViewUpdatesCount_ == 0; }

    // Selection ---------------------------------------------------------------
    const QList<QBTreeNode*>& selectedNodes() const { return selectedNodes_; }
    virtual void setSelectedNodes(const QList<QBTreeNode*>& nodes);
    // The represented objects of selectedNodes, in that order.
    QList<QBRuntimeObject*> selectedObjects() const;
    void setSelectedObjects(const QList<QBRuntimeObject*>& objects) { setSelectedObjects(objects, true); }
    // Expands each object's ancestors (top-level first) and selects exactly
    // the rows of the objects found.
    void setSelectedObjects(const QList<QBRuntimeObject*>& objects, bool updateScrollLocation);
    void selectAllNodes();

    // Outline hooks -----------------------------------------------------------
    virtual QBRuntimeObject* objectForItem(QBTreeNode* node) const;
    virtual double heightOfRowByItem(QBTreeNode* node) const;
    // The node's own view for the node column (empty or "QBTreeNode"); the
    // outline view makes the others from its prototypes.
    virtual QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const;
    virtual QWidget* rowViewForItem(QBTreeNode* node) const;
    virtual bool shouldShowOutlineCellForItem(QBTreeNode* node) const;
    // False for clicks that must select the row first (an observer pop-up
    // button, a button inside a text field).
    virtual bool validateProposedFirstResponder(QWidget* responder, QWidget* view, QBTreeNode* node,
                                                const QString& columnIdentifier) const;
    // Reloads the rows of the shown top-level nodes.
    virtual void reloadData();
    virtual QWidget* previewViewControllerForObjects(const QList<QBRuntimeObject*>& objects) const;

    // Editing -----------------------------------------------------------------
    virtual bool canAdd() const;
    bool canAddGroup() const;
    virtual bool canRemove() const;
    virtual bool canOrder() const;
    // A new stored object of the objects (groups) class in the manager; none without one.
    virtual QBRuntimeObject* newObject();
    virtual QBRuntimeObject* newGroup();
    void add();
    void addGroup();
    // Adds, makes the observer's pass now, selects the object and hands it
    // to the double-click handler (when asked to).
    virtual void addNewObject(QBRuntimeObject* object);
    void addObjects(const QList<QBRuntimeObject*>& objects) { insertObjects(objects, nullptr, std::nullopt); }
    // Through the owner's to-many mutators; indexes count shown children.
    virtual void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                               const std::optional<QList<qint64>>& indexes);
    virtual void removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving);
    // Removes the selection, after confirmation unless suppressed.
    virtual void remove();
    virtual void duplicateSelectedObjects();
    // The command names of the menu items: "add:", "remove:", "print:", others.
    virtual bool validateMenuItem(const QString& action) const;
    // Answered by subclasses that export (an empty name disables printing).
    virtual QString fileNameForExporting() const { return {}; }
    // The classes duplication may decode: the objects and groups classes by default.
    virtual QList<const QBClass*> archivedClasses() const;

    // Sorting and filtering -----------------------------------------------------
    // The key paths the user may sort on; none disables column sorting and
    // keeps every restored descriptor.
    virtual std::optional<QStringList> sortKeyPaths() const { return std::nullopt; }
    // The column's name with the first letter of every component lower-cased.
    virtual QString keyPathForColumn(const QBColumn* column) const;
    virtual QString sortKeyPathForColumn(const QBColumn* column) const { return keyPathForColumn(column); }
    virtual void updateSortDescriptors(const QList<QBSortDescriptor>& descriptors);
    // Under "QBTreeNodesDataSource <autosave name> <name>", as a plain list of
    // {"key", "ascending", "comparison"}; nothing without an autosave name.
    virtual void saveSortDescriptors();
    virtual void restoreSortDescriptors();
    virtual void sortDescriptorsDidChange() {}
    QString sortDescriptorsDefaultsKey() const;
    void columnsSetColumnWasClicked(QBColumnsSet* set, QBColumn* column) override;
    // Opens the sort-order editor in a popover under the sender; its order is applied
    // when the popover closes (nothing when the data source is gone by then).
    virtual void editSortDescriptors(QWidget* sender);
    const QString& searchString() const { return searchString_; }
    void setSearchString(const QString& searchString);
    QBFiltersBar* filtersBar() const { return filtersBar_; }
    void setFiltersBar(QBFiltersBar* bar);
    // The filters bar's predicate into the observer; subclasses combine the
    // search string with it (as predicate constants, never predicate text).
    virtual void updateFilterPredicate();

    // Pasteboard, drag and drop, CSV export and printing ---------------------------
    // The MIME type of the objects class ("application/x-<app id>.<class>"); none
    // without an objects class.
    virtual QString objectsPasteboardType() const;
    // The objects type, then plain text when the list exports CSV.
    virtual QStringList copyPasteboardTypes() const;
    virtual QStringList pastePasteboardTypes() const;
    // The objects type, then the details data source's.
    virtual QStringList dragPasteboardTypes() const;
    virtual bool canExportToCSV() const { return false; }
    // The columns exported and printed: the outline view's visible ones.
    virtual QBTableColumnList tableColumnsForExporting() const;
    virtual QString keyPathForTableColumn(const QBTableColumn* column) const;
    virtual QVariant valueForObject(QBRuntimeObject* object, const QBTableColumn* column) const;
    // The text a column shows for an object, where the plain value's text won't do (amounts
    // in their currency, ratios as percentages); none leaves the value's own text.
    virtual std::optional<QString> displayTextForObject(const QBRuntimeObject* object, const QBTableColumn* column) const
    {
        Q_UNUSED(object);
        Q_UNUSED(column);
        return std::nullopt;
    }
    // A header line of the column titles, then one line per object.
    QString CSVDataForObjects(const QList<QBRuntimeObject*>& objects, const QString& separator) const;
    // The objects' archives under the objects type, tab CSV under plain text.
    virtual void copyObjectsToPasteboard(const QList<QBRuntimeObject*>& objects);
    // Decodes only the archived classes, adds, makes the pass, selects.
    virtual void pasteObjectsFromPasteboard();
    // The archives of the objects as one clipboard value, and back (only the allowed
    // classes, nothing for a damaged value).
    QByteArray archivedDataWithObjects(const QList<QBRuntimeObject*>& objects) const;
    QList<QBRuntimeObject*> objectsFromArchivedData(const QByteArray& data) const;
    // A drag's contents: the nodes' fullIDs (a JSON array of texts) under the objects
    // type; with CSV export, the tab CSV and the export file as a URI list.
    virtual std::unique_ptr<QMimeData> mimeDataForItems(const QList<QBTreeNode*>& nodes);
    // The dragged nodes the drop's source resolves, in order.
    QList<QBTreeNode*> draggedItems(const QBDraggingInfo& info) const;
    // A drop onto the node (nullptr: the top level) at the child index (-1: onto it).
    virtual Qt::DropAction validateDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) const;
    virtual bool acceptDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index);
    // Writes the CSV (";", UTF-8) of the nodes' objects into the folder under the
    // export name made safe, never over an existing file; the file's name, or none
    // (after showing the error) when nothing was written.
    QString writeExportFileForItems(const QString& folder, const QList<QBTreeNode*>& nodes);
    // One file-name component from a name out of the data; "Export" when nothing is left.
    static QString safeExportFileName(const QString& name);
    // Printing: every column set on new pages; handed to the print operation by print().
    virtual bool repeatsFirstTableColumnWhenPrinting() const { return false; }
    std::unique_ptr<QBTablePrintView> makePrintView();
    virtual QRectF drawObject(QPainter* painter, QBRuntimeObject* object, const QRectF& rect,
                              const QBTableColumn* column) const;
    // Prints onto the device (a QPrinter the print panel set up, or a QPdfWriter).
    virtual bool print(QPagedPaintDevice* device, QBError* error = nullptr);
    // Shows an error of the pasteboard or the export (an alert; tests replace it).
    using ErrorPresenter = std::function<void(const QBError& error)>;
    static void setErrorPresenter(ErrorPresenter presenter);
    // Commands beyond the standard ones that the data source answers ("print:" ...).
    virtual bool respondsToAction(const QString& action) const { Q_UNUSED(action); return false; }
    virtual void performAction(const QString& action) { Q_UNUSED(action); }

protected:
    // The node createNodeWithRepresentedObject() makes, with another view identifier than
    // the data source's name (a subclass naming its rows' cells names each once).
    std::unique_ptr<QBTreeNode> createNodeWithViewIdentifier(QBRuntimeObject* object, const QString& viewIdentifier);
    // Lets go of the top-level list and the rows without touching their nodes (nodes
    // owned elsewhere that are about to go).
    void forgetTopLevelNodes();
    // The top-level list becomes these nodes (held elsewhere) at once, with the rows that
    // inserting them one by one at the end would leave.
    void setTopLevelNodes(const QList<QBTreeNode*>& nodes);
    // The same when `nodes` are the current ones, in their order, less those no longer
    // registered with any data source and with others among them: only the rows that came
    // or went are linked again. False (nothing changed) when they are not.
    bool spliceTopLevelNodes(const QList<QBTreeNode*>& nodes);
    // Removal once the user confirmed: only the captured objects still registered.
    void removeConfirmedObjects(const QList<QBRuntimeObject*>& objects);
    // The removal of the list's command: one undo step named "Delete" unless the
    // list names it itself.
    void removeNamed(const QList<QBRuntimeObject*>& objects);
    QBTreeNode* adoptTopLevelNode(std::unique_ptr<QBTreeNode> node);
    // Whether incremental bursts reach the controller change by change; a list shown
    // through others (a master shown in its groups) answers false and tells the
    // controller itself at the end of the burst.
    virtual bool announcesIncrementalBursts() const { return true; }
    // Applies the burst's deferred insertions, removals and reorderings to the lists now.
    void finishPendingChanges();
    // The places of removals heard one by one, each at its place in the list as it stood
    // then, from the end (descending) or from the front (each at or past the one before):
    // their places in the list before the first, ascending; none for any other order.
    static std::optional<std::vector<qsizetype>> placesOfRemovals(const std::vector<qsizetype>& heard);

private:
    struct Owner;
    // Incremental: each change announced; Reset: a rebuild inside one reload;
    // Mass: an incremental burst too large to announce, finished inside one reload;
    // Quiet: an incremental burst the subclass announces itself.
    enum class Burst { None, Incremental, Reset, Mass, Quiet };

    bool isOwnObserver(const QBObserver* observer) const { return observer && observer == observer_.get(); }
    // The node and its ancestors belong to this data source (nullptr: the top level).
    bool isInOutline(const QBTreeNode* node) const;
    void* outlineParent(QBTreeNode* parentNode);
    QList<qint64> outlineIndexes(QBTreeNode* parentNode, const QList<qint64>& indexes);
    void insertNodesAnnounced(QBTreeNode* parentNode, const QList<QBTreeNode*>& nodes, const QList<qint64>& indexes);
    void removeNodesAnnounced(QBTreeNode* parentNode, const QList<qint64>& indexes);
    bool announcesChanges() const { return controller_ && burst_ == Burst::Incremental; }
    void noteUnannouncedChange();
    bool insertTopLevelRow(qsizetype at, QBTreeNode* node);
    void insertTopLevelNode(qint64 index, QBTreeNode* node);
    // A rebuild's addition of one top-level object: its new node, registered later.
    QBTreeNode* addRebuiltTopLevelNode(QBRuntimeObject* object, qint64 index);
    // The same in a quiet burst: the node joins the list with the batch's other splices.
    QBTreeNode* addQuietTopLevelNode(QBRuntimeObject* object, qint64 index);
    // Owns the node, which joins the registry with the others made before it is next read.
    QBTreeNode* adoptNodeRegisteredLater(std::unique_ptr<QBTreeNode> made);
    // A burst's new top-level node for the object, registered later, that knows its place
    // at index in the list the burst makes.
    QBTreeNode* adoptTopLevelNodeAt(QBRuntimeObject* object, qint64 index);
    void linkInsertedRow(qsizetype at);
    bool releaseRowsSharedWithNodes();
    bool removeTopLevelRow(qsizetype at, QBTreeNode* node);
    // Joins a row's neighbours (either may be none) as it leaves the rows.
    void unlinkRemovedRow(QBTreeNode* node, QBTreeNode* previous, QBTreeNode* next);
    void destroyNode(QBTreeNode* node);
    void destroyRemovedNodes();
    void destroyAllNodes();
    void observerPropertyChanged(const QString& keyPath);
    QList<Owner> ownersOf(const QList<QBRuntimeObject*>& objects) const;
    static QString capitalized(const QString& key);

    bool hidden_ = false;
    bool canSelect_ = true;
    bool canSelectMultipleNodes_ = false;
    bool canEdit_ = false;
    bool deleteObjectsOnRemove_ = false;
    bool showsRemoveConfirmation_ = true;
    bool canBeOrdered_ = false;
    bool callDoubleClickHandlerOnAddNewObject_ = true;
    std::optional<QList<QBTreeNode*>> rows_ = QList<QBTreeNode*>();
    QBSection* section_ = nullptr;
    QBSectionsControllerProtocol* controller_ = nullptr;
    QString name_;
    QList<QBTreeNode*> nodes_;
    std::unique_ptr<QBObserver> observer_;
    std::vector<QBObservation> observerObservations_;
    QBDatabaseManager* databaseManager_ = nullptr;
    const QBClass* objectsClass_ = nullptr;
    const QBClass* groupsClass_ = nullptr;
    QList<QBTreeNode*> selectedNodes_;
    QBTreeNodesDataSource* detailsDataSource_ = nullptr;
    DoubleClickHandler doubleClickHandler_;
    QString searchString_;
    QPointer<QBFiltersBar> filtersBar_;
    // The registry, with the nodes a rebuild made since it was last read.
    const QBTreeNodeRegistry& registry() const;
    QBTreeNodeRegistry& registry() { return const_cast<QBTreeNodeRegistry&>(std::as_const(*this).registry()); }

    mutable QBTreeNodeRegistry map_;
    // A rebuild's nodes, one per call of the observer, are the last ownedNodes_: registered
    // together when the registry is next read, so that their probes overlap.
    mutable size_t unregisteredNodes_ = 0;
    // The last of those, made in the current burst: their IDs are read at its end (the
    // earlier ones took theirs at the end of their own).
    mutable size_t unreadIDs_ = 0;
    qint64 disableTreeViewUpdatesCount_ = 0;
    quint64 rowsGeneration_ = 0;
    bool rowsAreTopLevel_ = false; // the rows are nodes_, as computed and patched since

    // Every node this data source made or adopted; a node knows its slot.
    std::vector<std::unique_ptr<QBTreeNode>> ownedNodes_;
    // Nodes removed during the burst: their children's removals still name
    // them, so they go at its end.
    QList<QBTreeNode*> removedNodes_;
    struct PendingRun {
        QBTreeNode* parent = nullptr;
        qint64 first = 0;
        QList<QBTreeNode*> nodes;
        bool active = false;
    };
    struct Reordering;
    void flushPendingInsertions();
    // Ends the deferred moves and the pending addition run.
    void flushDeferredChanges();
    // Whether flushDeferredChanges or finishReorderings has anything to do.
    bool hasDeferredChanges() const;
    void moveWithinList(QList<QBTreeNode*>& list, qint64 from, qint64 to);
    void finishReorderings();
    struct PendingRemoval {
        QBTreeNode* parent = nullptr;
        qint64 first = 0;
        QList<QBTreeNode*> nodes;
        bool active = false;
    };
    void flushPendingRemovals();
    // An announced run of moves within one list. While their sum is one row moved (or
    // none), the list waits and the toolkit hears that one row move when the run ends: a
    // row that passes n others arrives as n moves of its neighbours, and a change of layout
    // would make the toolkit lay out every row again. Past that, the burst's moves reach the
    // list one by one inside one change of layout, as before.
    struct PendingMoves {
        QBTreeNode* parent = nullptr;
        qsizetype from = 0; // the run's sum: the row at `from` goes to `to`
        qsizetype to = 0;
        bool active = false;
    };
    // False when the move does not belong to the run (the run was ended).
    bool takeMove(QBTreeNode* parent, qsizetype from, qsizetype to);
    void flushPendingMoves();
    // The run's summed move told to the view: as one row move when asked and the controller
    // takes it, else inside a change of layout.
    void announceSummedMove(const PendingMoves& sum, bool asRowMove);
    // Moves the row of a list to its new place at once, keeping the rows when they are the list.
    void moveOneRow(QList<QBTreeNode*>& list, QBTreeNode* parent, qsizetype from, qsizetype to);
    // A quiet burst's top-level removals and additions, as the observer reports a batch of
    // them (removals from the end or from the front, then additions in list order), wait
    // and join the list in one pass: one at a time, each would move the rest of the list.
    struct TopLevelSplices {
        std::vector<qsizetype> removed;                       // places in nodes_, ascending once applied
        std::vector<std::pair<qsizetype, QBTreeNode*>> added; // places in the list they make, ascending
        qsizetype last = -1;                                  // the last removal's place as heard
        bool fromTheFront = false;                            // each removal at or after the one before
        qsizetype size = 0;                                   // the list's size with them applied
    };
    bool takeTopLevelRemoval(qint64 index);
    bool takeTopLevelAddition(qint64 index, QBTreeNode* node);
    void applyTopLevelSplices();
    // Around a change of the top-level list that removes the nodes at `removed` (current
    // places) and adds others at `added` (new places), both ascending: whether the rows,
    // being that list, follow it (the removed rows are unlinked from their neighbours first),
    // then the rows of the new list (the added rows linked in), or rows to compute again.
    bool beginSplicingRows(const std::vector<qsizetype>& removed, const std::vector<qsizetype>& added,
                           const std::function<QBTreeNode*(qsizetype)>& addedNode);
    void endSplicingRows(bool rowsFollow, const std::vector<qsizetype>& added);
    qsizetype listSize(const QList<QBTreeNode*>& list) const;
    Reordering& reorderingOf(QList<QBTreeNode*>& list, qsizetype front);
    void finishReordering(QList<QBTreeNode*>& list);
    void noteAnnouncedRun();
    PendingRun pendingRun_;
    PendingRemoval pendingRemoval_;
    TopLevelSplices topLevelSplices_;
    int announcedRuns_ = 0;
    PendingMoves pendingMoves_;
    // Row moves told to the toolkit one by one in this burst; past a few, the moves that
    // are left go inside one change of layout.
    int rowMovesLeft_ = 0;
    std::unordered_map<QList<QBTreeNode*>*, std::unique_ptr<Reordering>> reorderings_;
    Burst burst_ = Burst::None;
    // A burst that remakes every node takes their slots a block at a time.
    std::optional<QBObjectSlab::Batch> nodeSlots_;
    bool resetOpen_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
