/*
 * Feeds the rules outline from the library and keeps the two editors in step with the selection.
 * Changing the database manager repoints the observer and both editors; selecting a node pushes
 * its rule, or null, into them. Name changes and resizes of the name column meet in
 * noteHeightOfRowsChanged, which merges them into one deferred request, after which heights are
 * computed from the current column width. Insertions and removals go to the group or library that
 * holds the rule. Callbacks that may run later check the shared alive_ flag before they touch the
 * object.
 */
#include "ZVRulesDataSource.h"

#include "editors/QBActionsController.h"
#include "editors/QBConditionsController.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBStringDrawingExtensions.h"
#include "library/ZVLibrary.h"
#include "rules/QBActionTemplate.h"
#include "rules/QBComparisonConditionTemplate.h"
#include "rules/QBRule.h"
#include "rules/QBRulesGroup.h"
#include "transactions/ZVTransaction.h"
#include "window/QBOutlineView.h"
#include "window/QBSectionsController.h"
#include "window/QBStandardTableCellView.h"

#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

QB_DEFINE_RUNTIME_CLASS(ZVRulesDataSource, QBTreeNodesDataSource, [](QBClassBuilder<ZVRulesDataSource>&) {})

namespace {

// A rule's or group's name after its image.
class ZVRuleCell : public QBStandardTableCellView {
public:
    using QBStandardTableCellView::QBStandardTableCellView;
    // The image is cleared when there is none, because one cell serves many rows and would
    // otherwise keep the previous row's icon.
    void setObjectValue(QBRuntimeObject* object) override
    {
        QBStandardTableCellView::setObjectValue(object);
        const QImage image = ZVRulesDataSource::imageForObject(object);
        if (image.isNull())
            imageView()->clear();
        else
            imageView()->setPixmap(QPixmap::fromImage(image));
    }
};

QBConditionsController::TemplateMap conditionTemplates()
{
    return QBConditionsController::comparisonTemplates(ZVTransaction::conditionTemplatesForRules());
}

// Copies only the entries that really are QBActionTemplate objects; a key with any other kind of
// template is left out of the action editor.
QBActionsController::TemplateMap actionTemplates()
{
    QBActionsController::TemplateMap templates;
    const ZVAbstractTransaction::TemplatesMap& all = ZVTransaction::actionTemplates();
    for (const QString& key : all.keys())
        if (const auto* action = dynamic_cast<const QBActionTemplate*>(all.objectForKey(key)))
            templates.addObject(action, key);
    return templates;
}

// Reuses an existing vertical layout, or creates one without margins so the view fills the
// container. A null container or view is ignored.
void pinInto(QWidget* superview, QWidget* view)
{
    if (!superview || !view)
        return;
    auto* layout = qobject_cast<QVBoxLayout*>(superview->layout());
    if (!layout) {
        layout = new QVBoxLayout(superview);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(view);
}

// Picks where inserted rules go: a group takes them itself, and a null parent means the top level,
// so the library does. Any other object, such as a plain rule, gives null, as does a top-level
// insert without a library.
QBAbstractRuleParent* ruleParentOf(QBRuntimeObject* object, ZVLibrary* library)
{
    if (auto* group = dynamic_cast<QBRulesGroup*>(object))
        return group;
    return object ? nullptr : static_cast<QBAbstractRuleParent*>(library);
}

} // namespace

ZVRulesDataSource::ZVRulesDataSource()
    : QBTreeNodesDataSource(QStringLiteral("Rules"))
    , conditionsController_(std::make_unique<QBConditionsController>())
    , actionsController_(std::make_unique<QBActionsController>())
    , cellsOwner_(std::make_unique<QWidget>())
{
    conditionsController_->setConditionTemplates(conditionTemplates());
    actionsController_->setActionTemplates(actionTemplates());
    setObjectsClass(&QBRule::staticClass());
    setGroupsClass(&QBRulesGroup::staticClass());
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setCanBeOrdered(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("rules"), QStringLiteral("rules"), QStringLiteral("leaf"));
    // Name changes must be delivered to this object, as observerRepresentedObjectDidChangeValue
    // uses them to have the rows measured again.
    observer->setDelegateKeyPaths({NameColumn});
    setObserver(std::move(observer));
}

// Pending callbacks hold only a weak reference to alive_, so they see false or an expired pointer
// and return without using this object.
ZVRulesDataSource::~ZVRulesDataSource()
{
    *alive_ = false;
    QObject::disconnect(columnDidResizeConnection_);
}

void ZVRulesDataSource::setEditorsSuperviews(QWidget* conditionsSuperview, QWidget* actionsSuperview)
{
    pinInto(conditionsSuperview, conditionsController_->view());
    pinInto(actionsSuperview, actionsController_->view());
}

void ZVRulesDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBTreeNodesDataSource::setDatabaseManager(manager);
    observer()->setObservedObject(ZVLibrary::libraryOf(manager));
    conditionsController_->setDatabaseManager(manager);
    actionsController_->setDatabaseManager(manager);
}

void ZVRulesDataSource::setController(QBSectionsControllerProtocol* controller)
{
    // The old header's connection goes first, even if the new controller has no outline; otherwise
    // resizes there would still reach this object.
    QObject::disconnect(columnDidResizeConnection_);
    QBTreeNodesDataSource::setController(controller);
    auto* sections = dynamic_cast<QBSectionsController*>(controller);
    QBOutlineView* outline = sections ? sections->treeView() : nullptr;
    if (!outline || !outline->header())
        return;
    std::weak_ptr<bool> alive = alive_;
    // The outline is the connection's context object, so the connection also ends when the outline
    // is destroyed. The lambda's raw this is covered by the alive check.
    columnDidResizeConnection_ = QObject::connect(outline->header(), &QHeaderView::sectionResized, outline,
                                                  [this, alive](int logicalIndex, int, int) {
                                                      if (!alive.expired() && *alive.lock())
                                                          columnDidResize(logicalIndex);
                                                  });
}

void ZVRulesDataSource::columnDidResize(int logicalIndex)
{
    auto* sections = dynamic_cast<QBSectionsController*>(controller());
    if (!sections)
        return;
    // The header's logical index is used as a position in the controller's column list, hence the
    // bounds check before the identifier is compared. Resizing other columns does not change how
    // names wrap.
    const QBTableColumnList& columns = sections->tableColumns();
    if (logicalIndex >= 0 && logicalIndex < columns.size() && columns.at(logicalIndex)->identifier() == NameColumn)
        noteHeightOfRowsChanged();
}

void ZVRulesDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    QBTreeNodesDataSource::setSelectedNodes(nodes);
    // Only the first selected object counts. With a group selected first and a rule second, rule
    // is null and both editors are emptied.
    const QList<QBRuntimeObject*> selection = selectedObjects();
    auto* rule = selection.isEmpty() ? nullptr : dynamic_cast<QBRule*>(selection.first());
    conditionsController_->setRootCondition(rule ? rule->condition() : nullptr);
    actionsController_->setRule(rule);
}

void ZVRulesDataSource::observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                                const QVariant& associatedObject, const QString& keyPath)
{
    QBTreeNodesDataSource::observerRepresentedObjectDidChangeValue(observer, object, associatedObject, keyPath);
    if (keyPath.startsWith(NameColumn))
        noteHeightOfRowsChanged();
}

// The pending flag folds a burst of calls into one: three resize signals before the deferred block
// runs schedule it once and raise heightsNoted_ by 1.
void ZVRulesDataSource::noteHeightOfRowsChanged()
{
    if (heightsNotePending_)
        return;
    heightsNotePending_ = true;
    std::weak_ptr<bool> alive = alive_;
    QBBufferedCaller::forTarget(this).send(QStringLiteral("noteHeightOfRowsChanged"), [this, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        // Cleared before the outline is told, so that a request arriving while it measures can
        // schedule another pass instead of being dropped.
        heightsNotePending_ = false;
        ++heightsNoted_;
        if (auto* sections = dynamic_cast<QBSectionsController*>(controller()); sections && sections->treeView())
            sections->treeView()->noteHeightOfRowsChanged();
    });
}

// Prefers the live header width and falls back to the column's own width when the outline, its
// header or that section does not exist. Returns 0 without a sections controller or a name column;
// rowHeightForName copes with that.
double ZVRulesDataSource::nameColumnWidth() const
{
    auto* sections = dynamic_cast<QBSectionsController*>(controller());
    if (!sections)
        return 0;
    const QBTableColumnList& columns = sections->tableColumns();
    for (qsizetype index = 0; index < columns.size(); ++index) {
        if (columns.at(index)->identifier() != NameColumn)
            continue;
        // The header holds the width the user dragged to.
        if (QBOutlineView* outline = sections->treeView(); outline && outline->header() && index < outline->header()->count())
            return outline->header()->sectionSize(int(index));
        return columns.at(index)->width();
    }
    return 0;
}

// A column 200 wide leaves 200 - 44 = 156 for the text. If the name wraps to a height of 48, the
// row needs 48 + 8 = 56, which wins over a base of 24; a one-line name of height 14 needs 22 and
// keeps 24.
double ZVRulesDataSource::rowHeightForName(const QString& name, double nameColumnWidth, double baseHeight)
{
    QFont font;
    font.setPointSizeF(QBStandardTableCellView::fontSize());
    // Keeps the wrapping width positive: a column narrower than the inset, or the 0 of an unknown
    // column, would otherwise give a negative width.
    const double width = std::max(1.0, nameColumnWidth - NameInset);
    const QSizeF size = QB::multiLinesSizeWithFont(name, font, QSizeF(width, MaxNameHeight));
    return std::max(baseHeight, size.height() + NameMargin);
}

double ZVRulesDataSource::heightOfRowByItem(QBTreeNode* node) const
{
    const double base = QBTreeNodesDataSource::heightOfRowByItem(node);
    // The abstract type covers rules and groups alike, so long group names grow their rows too;
    // other nodes keep the base height.
    auto* rule = node ? dynamic_cast<QBAbstractRule*>(node->representedObject()) : nullptr;
    if (!rule)
        return base;
    return rowHeightForName(rule->name(), nameColumnWidth(), base);
}

void ZVRulesDataSource::sortAlphabetically()
{
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->sortRulesAlphabetically();
}

void ZVRulesDataSource::performAction(const QString& action)
{
    if (action == u"sortAlphabetically:")
        sortAlphabetically();
}

bool ZVRulesDataSource::validateMenuItem(const QString& action) const
{
    if (action == u"sortAlphabetically:")
        return databaseManager() != nullptr;
    return QBTreeNodesDataSource::validateMenuItem(action);
}

// Places the rules among the given parent's children. Objects that are not rules are filtered out,
// and nothing happens if none remain or the parent cannot hold rules.
void ZVRulesDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                      const std::optional<QList<qint64>>& indexes)
{
    QBAbstractRuleParent* holder = ruleParentOf(parent, ZVLibrary::libraryOf(databaseManager()));
    if (!holder)
        return;
    QList<QBAbstractRule*> rules = qbObjectsOfType<QBAbstractRule>(objects);
    if (rules.isEmpty())
        return;
    // Positions are used only if there is exactly one per remaining rule. With three objects, one
    // of them not a rule, and three indexes, two rules face three positions, so the indexes are
    // ignored and addRules is used.
    if (!indexes || indexes->size() != rules.size()) {
        holder->addRules(rules);
        return;
    }
    holder->insertRules(rules, QList<qsizetype>(indexes->cbegin(), indexes->cend()));
}

// Works in two passes: each rule is first detached from its holder, and only then are the
// collected ones deleted. For a move the second pass is skipped, so the rules survive to be
// inserted elsewhere.
void ZVRulesDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    ZVLibrary* library = ZVLibrary::libraryOf(databaseManager());
    QList<QBAbstractRule*> removed;
    for (QBRuntimeObject* object : objects) {
        auto* rule = dynamic_cast<QBAbstractRule*>(object);
        if (!rule)
            continue;
        // The holder is looked up for each rule, since a selection can span several groups; a rule
        // whose parent is not a group is removed from the library.
        QBAbstractRuleParent* holder = dynamic_cast<QBRulesGroup*>(rule->parent());
        if (!holder)
            holder = library;
        if (holder)
            holder->removeRules({rule});
        removed << rule;
    }
    if (forMoving || !deleteObjectsOnRemove())
        return;
    for (QBAbstractRule* rule : removed)
        rule->deleteObject();
}

QImage ZVRulesDataSource::imageForObject(const QBRuntimeObject* object)
{
    static const QImage rule(QStringLiteral(":/app/images/Rule.png"));
    static const QImage group(QStringLiteral(":/framework/images/Group.png"));
    if (dynamic_cast<const QBRulesGroup*>(object))
        return group;
    if (dynamic_cast<const QBRule*>(object))
        return rule;
    return {};
}

// Returns the one cached cell of the column, whichever node is asked for, so the node's content is
// not set here. The cells are children of cellsOwner_, and the map holds plain pointers to them.
QWidget* ZVRulesDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (!node)
        return nullptr;
    QBStandardTableCellView* cell = cells_.value(columnIdentifier, nullptr);
    if (!cell) {
        cell = new ZVRuleCell(cellsOwner_.get());
        // An empty identifier or the tree's own node column shows the name; any other identifier
        // doubles as the key path of the value to show.
        const bool nodeColumn = columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode";
        cell->setValueKeyPath(nodeColumn ? NameColumn : columnIdentifier);
        // Top alignment keeps the first line of a wrapped name at the top of a row that has grown.
        cell->textField()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        cells_.insert(columnIdentifier, cell);
    }
    return cell;
}
