/*
 * Fills the sidebar tree with the library's top-level reports and turns the selection into a
 * report screen. A change to the library's reports runs updateTopLevel, which replaces the
 * observer's children. A new selection or a changed report type runs updateGraphController, which
 * builds a screen and hands it to setGraphController, where the sidebar's callback is told. Edits
 * to the tree go through each report's parent, and the add actions end in addNewObject inside one
 * undo group.
 */
#include "ZVReportsDataSource.h"

#include "ZVBarChartController.h"
#include "ZVComparativeReportController.h"
#include "ZVPieChartController.h"
#include "ZVSplitsReportController.h"
#include "ZVTaxesReportController.h"
#include "document/QBLibraryController.h"
#include "foundation/QBObserver.h"
#include "sync/http/QBAnalytics.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBPredicate.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "reports/ZVReportsGroup.h"

QB_DEFINE_RUNTIME_CLASS(ZVReportsDataSource, QBTreeNodesDataSource, [](QBClassBuilder<ZVReportsDataSource>&) {})

namespace {

// The type is kept as a function, so it is looked up when an action is handled and not while
// static data is being initialised.
struct AddAction {
    const char* action;
    const ZVReportType* (*type)();
};

const AddAction addActions[] = {
    {"addSplitsReport:", &ZVReportType::splitsReport}, {"addComparativeReport:", &ZVReportType::comparativeReport},
    {"addTaxesReport:", &ZVReportType::taxesReport},   {"addPieChart:", &ZVReportType::pieChart},
    {"addBarChart:", &ZVReportType::barChart},
};

// The whole name must match, including the trailing colon. Null means the action isn't one of
// these, and the callers then turn to the base class.
const ZVReportType* typeOfAction(const QString& action)
{
    for (const AddAction& add : addActions)
        if (action == QLatin1String(add.action))
            return add.type();
    return nullptr;
}

} // namespace

ZVReportsDataSource::ZVReportsDataSource()
    : QBTreeNodesDataSource(QStringLiteral("Reports"))
{
    setObjectsClass(&ZVReport::staticClass());
    setGroupsClass(&ZVReportsGroup::staticClass());
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setCanBeOrdered(true);
    // The library's part holds the top level, which no property of the library reads:
    // the observer gets it as its children, again on each announced change.
    auto observer = std::make_unique<QBObserver>(QList<QBRuntimeObject*>{});
    observer->setChildrenKeyPath(QStringLiteral("reports"));
    observer->setLeafKeyPath(QStringLiteral("leaf"));
    observer->setUpdateKeyPaths({QStringLiteral("name")});
    // Changes of "type" are asked for here because observerRepresentedObjectDidChangeValue
    // replaces the screen on them.
    observer->setDelegateKeyPaths({QStringLiteral("type")});
    setObserver(std::move(observer));
}

ZVReportsDataSource::~ZVReportsDataSource() = default;

void ZVReportsDataSource::setGraphController(std::unique_ptr<ZVReportGraphController> controller)
{
    // The assignment destroys the previous controller, so the callback already sees the new one,
    // or null, and must not use a pointer it kept to the old one.
    graphController_ = std::move(controller);
    if (graphControllerObserver_)
        graphControllerObserver_();
}

// Types are compared by address, so this relies on each ZVReportType accessor returning the same
// object every time.
std::unique_ptr<ZVReportGraphController> ZVReportsDataSource::makeGraphController(const ZVReportType* type)
{
    if (!type)
        return nullptr;
    if (type == ZVReportType::taxesReport())
        return std::make_unique<ZVTaxesReportController>();
    if (type == ZVReportType::pieChart())
        return std::make_unique<ZVPieChartController>();
    if (type == ZVReportType::comparativeReport())
        return std::make_unique<ZVComparativeReportController>();
    if (type == ZVReportType::barChart())
        return std::make_unique<ZVBarChartController>();
    // Reached by the splits type and by any other type not matched above.
    return std::make_unique<ZVSplitsReportController>();
}

void ZVReportsDataSource::updateGraphController()
{
    const QList<QBRuntimeObject*> selected = selectedObjects();
    // Only the first selected object counts. An empty selection gives null, and so does a group in
    // first place, even when a report is selected after it.
    auto* report = dynamic_cast<ZVReport*>(selected.value(0, nullptr));
    if (!report) {
        // With no screen to remove, the callback isn't called.
        if (graphController_)
            setGraphController(nullptr);
        return;
    }
    // A report without a type gets no new screen; if one is already there it stays and receives
    // the report below.
    if (const ZVReportType* type = report->type()) {
        (analytics_ ? analytics_ : QBAnalytics::sharedInstance())
            ->track(QStringLiteral("View"), {{QStringLiteral("name"), type->name()}});
        // Drop the old screen first: its view leaves the window before the new one comes.
        graphController_.reset();
        std::unique_ptr<ZVReportGraphController> screen = makeGraphController(type);
        // The handler is copied in when the screen is built, so a later setShowTransactions
        // reaches only screens made after it.
        screen->setShowTransactions(showTransactions_);
        // The callback runs inside this call, before the screen has received its database manager
        // and report.
        setGraphController(std::move(screen));
    }
    if (graphController_) {
        graphController_->setDatabaseManager(databaseManager());
        graphController_->setReport(report);
    }
}

void ZVReportsDataSource::setDatabaseManager(QBDatabaseManager* manager)
{
    QBTreeNodesDataSource::setDatabaseManager(manager);
    ZVLibrary* library = manager ? ZVLibrary::libraryOf(manager) : nullptr;
    // The old library's observation ends before a new one starts; without a manager none follows.
    topLevelObservation_.reset();
    if (library)
        topLevelObservation_ = library->observe(QStringLiteral("reports"),
                                                [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                    updateTopLevel();
                                                });
    // Fills the list right away instead of waiting for the first change, and empties it when there
    // is no library.
    updateTopLevel();
    if (graphController_)
        graphController_->setDatabaseManager(manager);
}

void ZVReportsDataSource::updateTopLevel()
{
    ZVLibrary* library = databaseManager() ? ZVLibrary::libraryOf(databaseManager()) : nullptr;
    QList<QBRuntimeObject*> children;
    if (library)
        for (ZVAbstractReport* report : ZVLibraryReports::of(library).reports())
            children << report;
    observer()->setChildren(children);
}

void ZVReportsDataSource::setSelectedNodes(const QList<QBTreeNode*>& nodes)
{
    // The base class has to store the nodes first, because updateGraphController reads the
    // selection back through selectedObjects.
    QBTreeNodesDataSource::setSelectedNodes(nodes);
    updateGraphController();
}

bool ZVReportsDataSource::canAdd() const
{
    return canEdit() && databaseManager() && ZVLibrary::libraryOf(databaseManager());
}

void ZVReportsDataSource::addNewObject(QBRuntimeObject* object)
{
    QBTreeNodesDataSource::addNewObject(object);
    // Only groups are named here; a new report gets its action name in addReportOfType.
    if (dynamic_cast<ZVReportsGroup*>(object) && databaseManager())
        databaseManager()->undoManager()->setActionName(QBLocalizedString(QStringLiteral("NewReportsGroup")));
}

std::unique_ptr<QBTreeNode> ZVReportsDataSource::createNodeWithRepresentedObject(QBRuntimeObject* object)
{
    return createNodeWithViewIdentifier(object, QBLibraryController::ItemViewIdentifier);
}

void ZVReportsDataSource::updateFilterPredicate()
{
    if (!observer())
        return;
    // An empty search sets a default filter instead of a comparison with an empty text.
    if (searchString().isEmpty()) {
        observer()->setFilterPredicate(QBObserverFilter());
        return;
    }
    // Matches any part of the name, ignoring case and accents: "cafe" finds "My Café costs".
    observer()->setFilterPredicate(QBObserverFilter(QBPredicate::comparisonPredicate(
        QBExpression::expressionForKeyPath(QStringLiteral("name")), QBExpression::expressionForConstantValue(searchString()),
        QBPredicate::DirectPredicateModifier, QBPredicate::ContainsPredicateOperatorType,
        QBPredicate::CaseInsensitivePredicateOption | QBPredicate::DiacriticInsensitivePredicateOption)));
}

void ZVReportsDataSource::observerRepresentedObjectDidChangeValue(QBObserver* observer, QBRuntimeObject* object,
                                                                  const QVariant& associatedObject, const QString& keyPath)
{
    QBTreeNodesDataSource::observerRepresentedObjectDidChangeValue(observer, object, associatedObject, keyPath);
    if (keyPath == QLatin1String("type"))
        updateGraphController();
}

void ZVReportsDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                        const std::optional<QList<qint64>>& indexes)
{
    // No parent means the library's top level, which needs a database manager to be set. A parent
    // that can't hold reports ends the call with nothing inserted.
    ZVAbstractReportParent* holder = parent ? dynamic_cast<ZVAbstractReportParent*>(parent)
                                            : &ZVLibraryReports::of(ZVLibrary::libraryOf(databaseManager()));
    if (!holder)
        return;
    QList<ZVAbstractReport*> reports = qbObjectsOfType<ZVAbstractReport>(objects);
    if (reports.isEmpty())
        return;
    // Positions are used only when there is one for each report left after filtering. With three
    // objects and three indexes but only two reports, the counts differ and addReports is used
    // instead.
    if (!indexes || indexes->size() != reports.size())
        holder->addReports(reports);
    else
        holder->insertReports(reports, QList<qsizetype>(indexes->cbegin(), indexes->cend()));
}

void ZVReportsDataSource::removeObjects(const QList<QBRuntimeObject*>& objects, bool forMoving)
{
    QList<ZVAbstractReport*> removed;
    for (QBRuntimeObject* object : objects) {
        auto* report = dynamic_cast<ZVAbstractReport*>(object);
        ZVAbstractReportParent* holder = report ? report->reportParent() : nullptr;
        // Objects that aren't reports, or that have no parent, are skipped, so they aren't deleted
        // below either.
        if (!holder)
            continue;
        // Each report leaves its own parent, so one call can take reports out of several groups.
        holder->removeReports({report});
        removed << report;
    }
    // A move leaves the objects alive so that they can be inserted again elsewhere.
    if (forMoving || !deleteObjectsOnRemove())
        return;
    // Deletion starts only after all the collected reports have left their parents.
    for (ZVAbstractReport* report : removed)
        report->deleteObject();
}

bool ZVReportsDataSource::respondsToAction(const QString& action) const
{
    return typeOfAction(action) || QBTreeNodesDataSource::respondsToAction(action);
}

void ZVReportsDataSource::performAction(const QString& action)
{
    if (const ZVReportType* type = typeOfAction(action))
        addReportOfType(type);
    else
        QBTreeNodesDataSource::performAction(action);
}

void ZVReportsDataSource::addReportOfType(const ZVReportType* type)
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager || !type)
        return;
    // One undo step, named after the command.
    QBUndoManager* undo = manager->undoManager();
    undo->beginUndoGrouping();
    // The default report is created after the group has been opened, so undo steps registered
    // while creating it land in the same group as its insertion.
    addNewObject(ZVReport::createDefaultReport(type, manager));
    // The key is "New" joined to the type's name, so each type name needs a matching localised
    // string. It is set after the insertion, so that it follows any name set during addNewObject.
    undo->setActionName(QBLocalizedString(QStringLiteral("New") + type->name()));
    undo->endUndoGrouping();
}
