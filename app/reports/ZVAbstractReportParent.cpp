#include "reports/ZVAbstractReportParent.h"

#include <QCollator>

#include <algorithm>

#include "foundation/QBArrayExtensions.h"
#include "library/ZVModelSupport.h"
#include "reports/ZVAbstractReport.h"
#include "reports/ZVReportsGroup.h"
#include "reports/ZVReportsLogging.h"
#include "store/QBOrderedChildren.h"

namespace {

QBOrderedChildren<ZVAbstractReport> childrenOf(QBDatabaseObject* holder, QList<ZVAbstractReport*>& list)
{
    return QBOrderedChildren<ZVAbstractReport>(holder, list, QStringLiteral("reports"),
                                               [holder](ZVAbstractReport* child, bool attached, qint64 index) {
                                                   QBDatabaseObject* parent = attached ? holder : nullptr;
                                                   if (child->parent() != parent)
                                                       child->setParent(parent);
                                                   child->setIndex(index);
                                               });
}

// Whether adopting the node would make a group hold itself or an ancestor.
bool isSelfOrAncestor(const ZVAbstractReport* report, QBDatabaseObject* holder)
{
    int depth = 0;
    for (QBDatabaseObject* at = holder; at && depth < 10000; ++depth) {
        if (at == report)
            return true;
        const auto* group = dynamic_cast<const ZVAbstractReport*>(at);
        at = group ? group->parent() : nullptr;
    }
    return false;
}

} // namespace

ZVAbstractReportParent::~ZVAbstractReportParent() = default;

void ZVAbstractReportParent::setReports(const QList<ZVAbstractReport*>& reports)
{
    QBDatabaseObject* holder = reportParentObject();
    QList<ZVAbstractReport*> kept;
    for (ZVAbstractReport* report : reports) {
        if (report && !isSelfOrAncestor(report, holder) && !kept.contains(report))
            kept.append(report);
        else if (report)
            qCWarning(lcZVReports) << "Refusing to put a report node into its own subtree:" << report->ID();
    }
    childrenOf(holder, reports_).set(kept, [this](const QList<ZVAbstractReport*>& old) { setReports(old); });
}

void ZVAbstractReportParent::insertReports(const QList<ZVAbstractReport*>& reports, const QList<qsizetype>& indexes)
{
    if (reports.size() != indexes.size())
        return;
    QBDatabaseObject* holder = reportParentObject();
    QList<ZVAbstractReport*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < reports.size(); ++i) {
        ZVAbstractReport* report = reports[i];
        if (report && !isSelfOrAncestor(report, holder) && !reports_.contains(report) && !kept.contains(report)) {
            kept.append(report);
            keptIndexes.append(indexes[i]);
        } else if (report) {
            qCWarning(lcZVReports) << "Refusing to insert a report node already in this tree:" << report->ID();
        }
    }
    childrenOf(holder, reports_).insert(kept, keptIndexes,
                                        [this](const QList<qsizetype>& placed) { removeReportsAtIndexes(placed); });
}

void ZVAbstractReportParent::removeReportsAtIndexes(const QList<qsizetype>& indexes)
{
    childrenOf(reportParentObject(), reports_)
        .removeAt(indexes, [this](const QList<ZVAbstractReport*>& removed, const QList<qsizetype>& at) {
            insertReports(removed, at);
        });
}

void ZVAbstractReportParent::addReports(const QList<ZVAbstractReport*>& reports)
{
    insertReports(reports, childrenOf(reportParentObject(), reports_).appendIndexes(reports.size()));
}

void ZVAbstractReportParent::removeReports(const QList<ZVAbstractReport*>& reports)
{
    const QList<qsizetype> indexes = childrenOf(reportParentObject(), reports_).indexesOf(reports);
    if (!indexes.isEmpty())
        removeReportsAtIndexes(indexes);
}

void ZVAbstractReportParent::insertReportKeepingOrder(ZVAbstractReport* report, const QStringList& referenceIDs)
{
    if (!report)
        return;
    const qsizetype at = QB::indexToInsertObject<ZVAbstractReport*>(
        reports_, report, referenceIDs, [](ZVAbstractReport* const& item) { return item->ID(); });
    insertReports({report}, {at});
}

void ZVAbstractReportParent::sortReportsAlphabetically()
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<ZVAbstractReport*> sorted = reports_;
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const ZVAbstractReport* a, const ZVAbstractReport* b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    setReports(sorted);
    for (ZVAbstractReport* report : std::as_const(reports_)) {
        if (auto* group = dynamic_cast<ZVReportsGroup*>(report))
            group->sortReportsAlphabetically();
    }
}

void ZVAbstractReportParent::loadReports()
{
    QBDatabaseObject* holder = reportParentObject();
    if (!holder || !holder->databaseManager())
        return;
    ZVModelSupport::loadChildren(holder, QStringLiteral("ZVReport"), ZVAbstractReport::staticClass(), true,
                                 [this](QBDatabaseObject* child) {
                                     if (auto* node = dynamic_cast<ZVAbstractReport*>(child))
                                         reports_.append(node);
                                 });
}
