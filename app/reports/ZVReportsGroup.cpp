/*
 * Implements a report node that holds an ordered list of other report nodes, and carries that list
 * through deletion, loading, copying, synchronization and archiving. Each override but deletion
 * lets the base class do its part first and then deals with the children; deletion removes the
 * children before the base class clears up. Copying and decoding fill the stored list directly,
 * while a merged order goes through the setter.
 */
#include "reports/ZVReportsGroup.h"

#include "foundation/QBArrayExtensions.h"
#include "library/ZVApplicationResources.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "reports/ZVReportsLogging.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVReportsGroup, ZVAbstractReport, [](QBStoredClassBuilder<ZVReportsGroup>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.list(QStringLiteral("reports"), &ZVReportsGroup::reports, &ZVReportsGroup::setReports);
    c.creatable();
})

ZVReportsGroup::ZVReportsGroup() = default;
ZVReportsGroup::~ZVReportsGroup() = default;

QString ZVReportsGroup::defaultName() const
{
    return QBFrameworkLocalizedString(QStringLiteral("NewGroup"));
}

QImage ZVReportsGroup::defaultIcon() const
{
    return ZVTemplateImageNamed(QStringLiteral("Group"));
}

void ZVReportsGroup::deleteOwnedObjects(bool recordTombstone)
{
    // The loop runs over its own list value, so it stays valid whatever deleting a child does to
    // the group's list.
    const QList<ZVAbstractReport*> children = reports();
    for (ZVAbstractReport* child : children)
        deleteChild(child, QStringLiteral("parent"));
    ZVAbstractReport::deleteOwnedObjects(recordTombstone);
}

void ZVReportsGroup::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractReport::readColumns(row);
    loadReports();
}

void ZVReportsGroup::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractReport::takeValuesFrom(source);
    const auto* group = dynamic_cast<const ZVReportsGroup*>(&source);
    // An imported group's children import themselves and find it as their parent.
    if (!group || isBeingImported())
        return;
    for (ZVAbstractReport* child : group->reports()) {
        // A child that the target manager already holds under the same ID is reused; only an
        // absent one is copied. This keeps one object per ID and preserves the source's order.
        QBDatabaseObject* copy = databaseManager()->objectWithID(child->ID());
        if (!copy)
            copy = child->copyInDatabaseManager(databaseManager());
        if (auto* node = dynamic_cast<ZVAbstractReport*>(copy))
            storedReports().append(node);
    }
}

QBSynchronizationChangeList ZVReportsGroup::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = ZVAbstractReport::compareWithObject(other);
    const auto* group = dynamic_cast<const ZVReportsGroup*>(other);
    if (!group)
        return changes;
    ZVModelSupport::addChange(
        changes, QBSynchronizationChange::compareOrderBetweenArray(
                     ZVModelSupport::storedObjects(reports()), this, ZVModelSupport::storedObjects(group->reports()),
                     other, QStringLiteral("ReportsGroup.reports"),
                     [](QBDatabaseObject* target, const QStringList& IDs) {
                         // The closure captures nothing and works on the target it is given, so
                         // the same change can be applied to either of the two compared groups.
                         auto* item = dynamic_cast<ZVReportsGroup*>(target);
                         if (!item)
                             return;
                         item->setReports(QB::reorderedArrayWithIDs<ZVAbstractReport*>(
                             item->reports(), IDs, [](ZVAbstractReport* const& node) { return node->ID(); }));
                     }));
    return changes;
}

void ZVReportsGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractReport::encodeWithCoder(coder);
    coder.encodeObject(QVariant(qbWrapList(reports())), QStringLiteral("reports"));
}

void ZVReportsGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAbstractReport::initWithCoder(coder);
    QList<ZVAbstractReport*> decoded = coder.decodeArrayOfObjects<ZVAbstractReport>(QStringLiteral("reports"));
    // A hostile archive may name this group or an ancestor among its children.
    for (ZVAbstractReport* child : decoded) {
        bool loops = child == this;
        const QBDatabaseObject* at = parent();
        // Climbs from this group's parent towards the top, looking for the child. The step limit
        // ends the walk even if the parent links themselves form a ring. For a group with parent P
        // and decoded children A, P, A, the first A is kept, P is dropped as an ancestor and the
        // second A as a duplicate.
        for (int depth = 0; at && !loops && depth < 1000; ++depth) {
            loops = at == child;
            const auto* node = dynamic_cast<const ZVAbstractReport*>(at);
            at = node ? node->parent() : nullptr;
        }
        if (loops || storedReports().contains(child)) {
            qCWarning(lcZVReports) << "Dropping a decoded report group child that loops";
            continue;
        }
        storedReports().append(child);
    }
}
