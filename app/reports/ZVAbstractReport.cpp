/*
 * Implements what the nodes of the report tree share: the link to the parent, the index among
 * siblings and a name that is unique under its holder. The parent is kept as a plain database
 * object, and ZVLibraryReports::holderOf turns it into the holder whose list contains the report.
 * Its column is declared Custom, so reading, binding, copying, comparing and archiving each let
 * the base class do its part and then handle the parent here. Loading, plain copying and decoding
 * write parent_ directly, while setParent also notifies, counts a modification and checks the name
 * again.
 */
#include "reports/ZVAbstractReport.h"

#include <QSet>

#include "foundation/QBArrayExtensions.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "reports/ZVAbstractReportParent.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReportsGroup.h"
#include "reports/ZVReportsLogging.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAbstractReport, QBLibraryObject, [](QBStoredClassBuilder<ZVAbstractReport>& c) {
    c.table(QStringLiteral("ZVReport"));
    // The place in the tree: kept by the holder's list operations.
    c.column({QStringLiteral("parent"), QBColumnEncoding::Custom});
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVAbstractReport::index, &ZVAbstractReport::setIndex)
        .archivedAs(QStringLiteral("index"));
    c.property(QStringLiteral("parent"), &ZVAbstractReport::parent);
    // Depending on the parent's full name carries a renamed group down level by level to
    // everything beneath it.
    c.property(QStringLiteral("fullName"), &ZVAbstractReport::fullName)
        .dependsOn({QStringLiteral("name"), QStringLiteral("parent.fullName")});
    c.property(QStringLiteral("leaf"), &ZVAbstractReport::isLeaf);
})

namespace {
// Limit for walks up the parent chain. fullName adds at most this many group names, and
// initWithCoder drops the parent of a report with more ancestors than this.
constexpr int MaxDepth = 1000;
} // namespace

ZVAbstractReport::ZVAbstractReport() = default;
ZVAbstractReport::~ZVAbstractReport() = default;

ZVAbstractReportParent* ZVAbstractReport::reportParent() const
{
    return ZVLibraryReports::holderOf(parent_);
}

void ZVAbstractReport::setParent(QBDatabaseObject* parent)
{
    if (parent_ != parent) {
        parent_ = parent;
        didChangeValueForKey(u"parent");
        addModification();
    }
    // Setting the name again, even to the same text, runs the uniqueness check against the new
    // siblings: a "Sales" moved beside another "Sales" has to change. Undo, redo and loading bring
    // back names that must stay as they were.
    if (!ZVModelSupport::isUndoingOrRedoing(this) && !isLoadingValues())
        setName(name());
}

void ZVAbstractReport::setIndex(qint64 index)
{
    // Without this return, renumbering a list would mark reports as modified whose place did not
    // change.
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

// Fits a name into the tree: an empty one becomes the default name, colons become slashes, and a
// name already used by a sibling is made unique. An import is not exempt as other loading is,
// since the target document may use the name already.
void ZVAbstractReport::setName(const QString& name)
{
    // Read, copied and decoded names are kept as they were stored.
    if (isLoadingValues() && !isBeingImported()) {
        QBLibraryObject::setName(name);
        return;
    }
    QString value = name;
    // fullName separates levels with " : ", so a colon inside a name could be taken for a level:
    // "Q1: Sales" is stored as "Q1/ Sales".
    if (value.isEmpty())
        value = defaultName();
    else
        value.replace(u':', u'/');
    // A report without a holder has no siblings to clash with; setParent calls this method again
    // once there is one.
    if (const ZVAbstractReportParent* holder = reportParent(); holder && !ZVModelSupport::isUndoingOrRedoing(this)) {
        QSet<QString> siblings;
        for (const ZVAbstractReport* sibling : holder->reports()) {
            // The report's own name is left out, or setting an unchanged name would clash with
            // itself.
            if (sibling != this && !sibling->name().isNull())
                siblings.insert(sibling->name());
        }
        // The pattern separates a trailing number from the name, so "Sales 2" is read as "Sales"
        // and "2", and the format joins such parts again.
        value = QB::uniqueValue(siblings, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    QBLibraryObject::setName(value);
}

QString ZVAbstractReport::fullName() const
{
    QStringList names{name()};
    // The walk ends at the first parent that is not a ZVReportsGroup, whose name is not included.
    // A report "Food" in group "Costs", itself in group "2025", gives "2025 : Costs : Food".
    const auto* group = dynamic_cast<const ZVReportsGroup*>(parent_);
    for (int depth = 0; group && depth < MaxDepth; ++depth) {
        names.prepend(group->name());
        group = dynamic_cast<const ZVReportsGroup*>(group->parent());
    }
    return names.join(QStringLiteral(" : "));
}

QString ZVAbstractReport::synchronizationDescription() const
{
    return ZVModelSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("AbstractReport")), {fullName()});
}

QBDatabaseBinder ZVAbstractReport::prepareBlock() const
{
    QBDatabaseBinder base = QBLibraryObject::prepareBlock();
    // The parent's ID is captured as text, so the binder does not follow parent_ later: a change
    // of parent after this call needs a new binder.
    const QString parentID = ZVModelSupport::IDOf(parent_);
    return [base, parentID](QBDatabaseQuery& query) {
        base(query);
        query.setString(parentID, QStringLiteral("parent"));
    };
}

void ZVAbstractReport::deleteOwnedObjects(bool recordTombstone)
{
    // The report leaves its holder's list first, while parent_ still leads to that holder.
    if (ZVAbstractReportParent* holder = reportParent())
        holder->removeReports({this});
    QBLibraryObject::deleteOwnedObjects(recordTombstone);
}

void ZVAbstractReport::readColumns(QBDatabaseResultSet& row)
{
    QBLibraryObject::readColumns(row);
    // Assigning parent_ directly avoids the modification and the renaming that setParent would
    // cause. A null column leaves it untouched.
    if (!row.isNullForColumn(QStringLiteral("parent")))
        parent_ = databaseManager()->objectWithID(row.stringForColumn(QStringLiteral("parent")));
}

void ZVAbstractReport::takeValuesFrom(const QBDatabaseObject& source)
{
    QBLibraryObject::takeValuesFrom(source);
    const auto* node = dynamic_cast<const ZVAbstractReport*>(&source);
    if (!node)
        return;
    QBDatabaseManager* manager = databaseManager();
    if (!isBeingImported()) {
        // The source's parent pointer belongs to the source, so the parent is looked up by its ID
        // in this report's own manager.
        parent_ = node->parent_ ? manager->objectWithID(node->parent_->ID()) : nullptr;
        return;
    }
    // The order of the siblings is noted as IDs now, so the callback below needs nothing from the
    // source object.
    QStringList siblingIDs;
    if (const ZVAbstractReportParent* holder = node->reportParent())
        siblingIDs = ZVModelSupport::IDsOf(holder->reports());
    // The answer may arrive when this report no longer exists; the weak pointer then yields null
    // and the callback does nothing.
    QBWeakPointer<ZVAbstractReport> self(this);
    manager->requestObjectWithID(ZVModelSupport::IDOf(node->parent_), [self, siblingIDs](QBDatabaseObject* found) {
        ZVAbstractReport* imported = self.get();
        if (!imported)
            return;
        auto* holder = ZVLibraryReports::holderOf(found);
        // A report whose parent cannot hold it or is deleted in the target has no place in the
        // tree, so it is deleted instead of being left without a holder.
        if (holder && !found->isDeleted())
            holder->insertReportKeepingOrder(imported, siblingIDs);
        else
            imported->deleteObject(true);
    });
}

QBSynchronizationChangeList ZVAbstractReport::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBLibraryObject::compareWithObject(other);
    const auto* node = dynamic_cast<const ZVAbstractReport*>(other);
    if (!node)
        return changes;
    const auto siblingsOf = [](const ZVAbstractReport* item) {
        const ZVAbstractReportParent* holder = item->reportParent();
        return holder ? ZVModelSupport::storedObjects(holder->reports()) : QList<QBDatabaseObject*>();
    };
    ZVModelSupport::addChange(
        changes, QBSynchronizationChange::compareParent(
                     parent_, this, siblingsOf(this), node->parent_, other, siblingsOf(node),
                     QStringLiteral("AbstractReport.parent"),
                     [](QBDatabaseObject* target, QBDatabaseObject* parent, const QStringList& siblingIDs) {
                         auto* item = dynamic_cast<ZVAbstractReport*>(target);
                         if (!item)
                             return;
                         auto* holder = ZVLibraryReports::holderOf(parent);
                         // The holder is tested first, so parent is dereferenced only after it has
                         // led to one. As with an import, a report without a usable parent is
                         // deleted.
                         if (!holder || parent->isDeleted()) {
                             item->deleteObject(true);
                             return;
                         }
                         // Leaving the present holder before the insertion keeps the report from
                         // standing in two lists, or twice in one when only its order changes.
                         if (ZVAbstractReportParent* current = item->reportParent())
                             current->removeReports({item});
                         holder->insertReportKeepingOrder(item, siblingIDs);
                     }));
    return changes;
}

void ZVAbstractReport::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBLibraryObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(parent_, QStringLiteral("parent"));
}

void ZVAbstractReport::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBLibraryObject::initWithCoder(coder);
    parent_ = coder.decodeObjectOfClass<QBDatabaseObject>(QStringLiteral("parent"));
    // A parent chain that loops (a hostile archive) is cut here.
    QList<const QBDatabaseObject*> seen{this};
    // The list starts with this report, so a loop back to it is noticed: with A under B and B
    // under A, the walk from A meets B, then A again, and A loses its parent. Only this report's
    // link is cut. The walk ends normally at a null parent or at an object that is not a report
    // node.
    for (const QBDatabaseObject* at = parent_; at;) {
        if (seen.contains(at) || seen.size() > MaxDepth) {
            qCWarning(lcZVReports) << "Dropping the looping parent of a decoded report";
            parent_ = nullptr;
            break;
        }
        seen.append(at);
        const auto* node = dynamic_cast<const ZVAbstractReport*>(at);
        at = node ? node->parent_ : nullptr;
    }
}
