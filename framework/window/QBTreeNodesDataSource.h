#pragma once

#include "foundation/QBObserver.h"
#include "platform/QBRuntimeObject.h"
#include "window/QBColumnsSetDelegate.h"
#include "window/QBFiltersBar.h"
#include "window/QBTreeNode.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QBClass;
class QBColumn;
class QBDatabaseManager;
class QBSection;
class QBSectionsControllerProtocol;
class QMimeData;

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

    QBTreeNode* nodeWithID(const QString& ID) const { return map_.value(ID, nullptr); }
    QList<QBTreeNode*> registeredNodes() const { return map_.values(); }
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
    void setDetailsDataSource(QBTreeNodesDataSource* dataSource) { detailsDataSource_ = dataSource; }
    const DoubleClickHandler& doubleClickHandler() const { return doubleClickHandler_; }
    void setDoubleClickHandler(DoubleClickHandler handler) { doubleClickHandler_ = std::move(handler); }

    // Observer ------------------------------------------------------------
    QBObserver* observer() const { return observer_.get(); }
    // Becomes the new observer's delegate (which reports its whole tree as
    // additions at once); set it once, before the list shows anything.
    void setObserver(std::unique_ptr<QBObserver> observer);
    virtual void observedObjectsDidChange();

    void observerWillBeginUpdates(QBObserver* observer) override;
    QVariantList observerDidAddChildren(QBObserver* observer, QBRuntimeObject* parent,
                                        const QVariant& parentAssociatedObject,
                                        const QList<QBRuntimeObject*>& children,
                                        const QList<qint64>& indexes) override;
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
    bool canAdd() const;
    bool canAddGroup() const;
    bool canRemove() const;
    bool canOrder() const;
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
    // Opens the sort-order editor; does nothing until the editor exists.
    virtual void editSortDescriptors(QWidget* sender) { Q_UNUSED(sender); }
    const QString& searchString() const { return searchString_; }
    void setSearchString(const QString& searchString);
    QBFiltersBar* filtersBar() const { return filtersBar_; }
    void setFiltersBar(QBFiltersBar* bar);
    // The filters bar's predicate into the observer; subclasses combine the
    // search string with it (as predicate constants, never predicate text).
    virtual void updateFilterPredicate();

    // Pasteboard and drops (answered by the subclasses that copy, paste or
    // take drops); the sections controller routes to them.
    virtual QStringList copyPasteboardTypes() const { return {}; }
    virtual QStringList pastePasteboardTypes() const { return {}; }
    virtual QStringList dragPasteboardTypes() const { return {}; }
    virtual bool canExportToCSV() const { return false; }
    virtual void copyObjectsToPasteboard(const QList<QBRuntimeObject*>& objects) { Q_UNUSED(objects); }
    virtual void pasteObjectsFromPasteboard() {}
    // A drop onto the node (nullptr: the top level) at the child index (-1: onto it).
    virtual bool validateDrop(const QMimeData* data, QBTreeNode* node, qint64 index) const
    {
        Q_UNUSED(data); Q_UNUSED(node); Q_UNUSED(index);
        return false;
    }
    virtual bool acceptDrop(const QMimeData* data, QBTreeNode* node, qint64 index)
    {
        Q_UNUSED(data); Q_UNUSED(node); Q_UNUSED(index);
        return false;
    }
    // Commands beyond the standard ones that the data source answers ("print:" ...).
    virtual bool respondsToAction(const QString& action) const { Q_UNUSED(action); return false; }
    virtual void performAction(const QString& action) { Q_UNUSED(action); }

protected:
    // Removal once the user confirmed: only the captured objects still registered.
    void removeConfirmedObjects(const QList<QBRuntimeObject*>& objects);
    QBTreeNode* adoptTopLevelNode(std::unique_ptr<QBTreeNode> node);

private:
    struct Owner;
    // Incremental: each change announced; Reset: a rebuild inside one reload;
    // Mass: an incremental burst too large to announce, finished inside one reload.
    enum class Burst { None, Incremental, Reset, Mass };

    bool isOwnObserver(const QBObserver* observer) const { return observer && observer == observer_.get(); }
    // The node and its ancestors belong to this data source (nullptr: the top level).
    bool isInOutline(const QBTreeNode* node) const;
    void* outlineParent(QBTreeNode* parentNode);
    QList<qint64> outlineIndexes(QBTreeNode* parentNode, const QList<qint64>& indexes);
    void insertNodesAnnounced(QBTreeNode* parentNode, const QList<QBTreeNode*>& nodes, const QList<qint64>& indexes);
    void removeNodesAnnounced(QBTreeNode* parentNode, const QList<qint64>& indexes);
    bool announcesChanges() const { return controller_ && burst_ == Burst::Incremental; }
    void noteUnannouncedChange();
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
    QHash<QString, QBTreeNode*> map_;
    qint64 disableTreeViewUpdatesCount_ = 0;
    quint64 rowsGeneration_ = 0;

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
    void moveWithinList(QList<QBTreeNode*>& list, qint64 from, qint64 to);
    void finishReorderings();
    struct PendingRemoval {
        QBTreeNode* parent = nullptr;
        qint64 first = 0;
        QList<QBTreeNode*> nodes;
        bool active = false;
    };
    void flushPendingRemovals();
    qsizetype listSize(const QList<QBTreeNode*>& list) const;
    Reordering& reorderingOf(QList<QBTreeNode*>& list, qsizetype front);
    void finishReordering(QList<QBTreeNode*>& list);
    void noteAnnouncedRun();
    PendingRun pendingRun_;
    PendingRemoval pendingRemoval_;
    int announcedRuns_ = 0;
    std::unordered_map<QList<QBTreeNode*>*, std::unique_ptr<Reordering>> reorderings_;
    Burst burst_ = Burst::None;
    bool resetOpen_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
