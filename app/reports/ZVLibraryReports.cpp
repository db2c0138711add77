/*
 * Plugs the top level of the report tree and the inline report into the library as one feature.
 * Static initialisers register the feature, its announced key and the starting content of a new
 * document; the library's hooks then create, load, copy, compare and synchronise. A collection
 * hook gets the stage just finished and acts on a single one. The top level sits in the list
 * inherited from the tree base, while the inline report is held apart in its own pointer, so
 * whatever must reach it has to name it separately.
 */
#include "reports/ZVLibraryReports.h"

#include "library/ZVDatabaseManager.h"
#include "library/ZVInitialDataContribution.h"
#include "library/ZVLibrary.h"
#include "library/ZVLibraryCollections.h"
#include "platform/QBKeyDeclarations.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "rules/QBCompoundCondition.h"
#include "store/QBDatabaseResultSet.h"

namespace {

// Compared before the budgets after the accounts.
constexpr int Rank = 30;

// The returned slot is the key by which of() finds this part again, so the factory registered here
// must keep making a ZVLibraryReports.
const int Slot = ZVLibraryFeature::registerFeature(
    Rank, [](ZVLibrary& library) { return std::make_unique<ZVLibraryReports>(library); });

// The part announces its collection on the library, where no property reads it.
const bool AnnouncedKey = [] {
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVLibrary"), {QStringLiteral("reports")});
    return true;
}();

// A new document's inline report counts in its first currency, and the
// document starts with the four default reports, in the sidebar's order.
const bool InitialData = ZVInitialDataContribution::add(ZVInitialDataContribution::Point::FirstCurrency,
                                                        [](const ZVInitialDataContribution::Context& context) {
                                                            if (ZVReport* report = ZVLibraryReports::of(context.library).inlineReport())
                                                                report->setCurrency(context.currency);
                                                        })
    && ZVInitialDataContribution::add(ZVInitialDataContribution::Point::Accounts,
                                      [](const ZVInitialDataContribution::Context& context) {
                                          // Added one at a time, so the list ends up in the order
                                          // written here; a report that could not be made is left
                                          // out.
                                          for (const ZVReportType* type :
                                               {ZVReportType::splitsReport(), ZVReportType::comparativeReport(),
                                                ZVReportType::pieChart(), ZVReportType::barChart()}) {
                                              if (ZVReport* report = ZVReport::createDefaultReport(type, &context.manager))
                                                  ZVLibraryReports::of(context.library).addReports({report});
                                          }
                                      });

// The children's rows name their compound by ID: they are written again.
void takeConditionID(QBCompoundCondition* own, const QBCompoundCondition* theirs)
{
    if (!own || !theirs || own->ID() == theirs->ID())
        return;
    own->setID(theirs->ID());
    for (QBCondition* child : own->conditions())
        child->addModification();
}

} // namespace

ZVLibraryReports::ZVLibraryReports(ZVLibrary& library)
    : ZVLibraryFeature(library)
{
}

ZVLibraryReports& ZVLibraryReports::of(const ZVLibrary& library)
{
    // The cast is unchecked and rests on Slot coming from the factory above.
    return static_cast<ZVLibraryReports&>(library.feature(Slot));
}

ZVAbstractReportParent* ZVLibraryReports::holderOf(QBDatabaseObject* parent)
{
    // The holder for a library is its part, so the library is tried first; a group is reached by
    // casting across to its holder base. A null parent fails both casts and gives nullptr.
    if (auto* library = dynamic_cast<ZVLibrary*>(parent))
        return &of(*library);
    return dynamic_cast<ZVAbstractReportParent*>(parent);
}

QBDatabaseObject* ZVLibraryReports::reportParentObject()
{
    // Nodes get the library as parent, not this part; holderOf leads back from there to the part.
    return &library();
}

QList<ZVReport*> ZVLibraryReports::flatReports() const
{
    QList<ZVAbstractReport*> nodes;
    ZVLibraryCollections::flattenTree(
        reports(), false, [](ZVAbstractReport* node) { return node->childReports(); }, nodes);
    QList<ZVReport*> leaves;
    for (ZVAbstractReport* node : std::as_const(nodes)) {
        // A group fails the cast, so reports inside nested groups are kept and the groups
        // themselves are not.
        if (auto* report = dynamic_cast<ZVReport*>(node))
            leaves.append(report);
    }
    return leaves;
}

void ZVLibraryReports::loadCollectionsAfter(ZVLibraryCollection collection)
{
    if (collection != ZVLibraryCollection::FreeSchedules)
        return;
    if (ZVLibraryCollections::hasTable(ZVReport::staticClass()))
        loadReports();
    loadInlineReport();
}

void ZVLibraryReports::loadInlineReport()
{
    if (!ZVLibraryCollections::hasTable(ZVReport::staticClass()))
        return;
    // The report made with the library has the lowest row id; a report taken
    // out of the tree has no parent either and must not replace it.
    QBDatabaseManager* manager = library().databaseManager();
    bool first = true;
    ZVLibraryCollections::forEachRowOf(
        manager, QStringLiteral("SELECT * FROM ZVReport WHERE \"parent\" IS NULL ORDER BY \"sqlID\" LIMIT 1"),
        [&](QBDatabaseResultSet& row) {
            if (!first)
                return;
            first = false;
            // The table holds groups as well as reports, so the row itself decides the class to
            // create.
            const QBClass* cls = ZVModelSupport::classForRow(row, ZVReport::staticClass());
            if (cls)
                inlineReport_ = dynamic_cast<ZVReport*>(QBDatabaseObject::createFromRow(*cls, manager, row));
        });
}

void ZVLibraryReports::libraryDidAwakeFromCreation()
{
    // Made once the report has its table, like every other report.
    if (ZVLibraryCollections::hasTable(ZVReport::staticClass()) && library().databaseManager())
        inlineReport_ = QBDatabaseObject::create<ZVReport>(library().databaseManager());
}

void ZVLibraryReports::takeCollectionsAfter(ZVLibraryCollection collection, const ZVLibraryFeature& source)
{
    if (collection != ZVLibraryCollection::FreeSchedules)
        return;
    const auto& sourceReports = static_cast<const ZVLibraryReports&>(source);
    QBDatabaseManager* manager = library().databaseManager();
    // This is the list without upkeep: copying registers no undo and announces no change.
    storedReports() = ZVLibraryCollections::counterparts(sourceReports.reports(), manager);
    // A source without an inline report leaves this library's own in place.
    if (sourceReports.inlineReport_) {
        const QList<ZVReport*> inlineCopy
            = ZVLibraryCollections::counterparts(QList<ZVReport*>{sourceReports.inlineReport_}, manager);
        inlineReport_ = inlineCopy.isEmpty() ? nullptr : inlineCopy.first();
    }
}

void ZVLibraryReports::compareCollectionsAfter(ZVLibraryCollection collection, ZVLibraryFeature& other,
                                               QBSynchronizationChangeList& changes)
{
    if (collection != ZVLibraryCollection::Accounts)
        return;
    auto& theirs = static_cast<ZVLibraryReports&>(other);
    ZVLibraryCollections::compareOrder(changes, &library(), ZVModelSupport::storedObjects(reports()), &theirs.library(),
                                       ZVModelSupport::storedObjects(theirs.reports()), "Library.reports",
                                       [](QBDatabaseObject* target, const QStringList& IDs) {
                                           // The order may be applied to either library, so the
                                           // part is looked up from the target instead of using
                                           // this one. setReports makes it an undoable step.
                                           if (auto* library = dynamic_cast<ZVLibrary*>(target)) {
                                               ZVLibraryReports& part = of(*library);
                                               part.setReports(ZVLibraryCollections::reorderedWithIDs(part.reports(), IDs));
                                           }
                                       });
}

void ZVLibraryReports::libraryIDDidChange()
{
    // The rows of the top level name the library as parent by its ID and must be written again.
    // Nested nodes name their group, and the inline report has no parent, so neither is touched.
    for (ZVAbstractReport* report : reports())
        report->addModification();
}

void ZVLibraryReports::prepareSynchronizationStep(int step, ZVLibraryFeature* theirs)
{
    if (step != 2 || !theirs)
        return;
    // Both documents made their inline report and its conditions on their own.
    ZVReport* theirReport = static_cast<ZVLibraryReports&>(*theirs).inlineReport();
    if (!inlineReport_ || !theirReport)
        return;
    // Taking over their IDs makes the two inline reports, and the compounds of their conditions,
    // count as the same objects when the libraries are compared, instead of as one deleted and one
    // added. Their contents stay as they are here.
    inlineReport_->setID(theirReport->ID());
    takeConditionID(inlineReport_->transactionsCondition(), theirReport->transactionsCondition());
    takeConditionID(inlineReport_->splitsCondition(), theirReport->splitsCondition());
}
