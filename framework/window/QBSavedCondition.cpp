/*
 * Stores a named condition that sits at an index in a filters bar's list. The condition is an
 * owned child, deleted and copied along with this object, and each path that brings one in calls
 * setOwner on it. The filters bar is the owner and is saved as an ID only. The name travels
 * through the declared field, while the owner and the index are bound by hand in prepareBlock and
 * read back in readColumns, so those two must stay in step.
 */
#include "window/QBSavedCondition.h"

#include "controls/QBImageExtensions.h"
#include "foundation/QBArrayExtensions.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBRulesSupport.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "window/QBFiltersBarData.h"

QB_DEFINE_STORED_CLASS(QBSavedCondition, QBDatabaseObject, [](QBStoredClassBuilder<QBSavedCondition>& c) {
    c.table(QStringLiteral("QBSavedCondition"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // The place in the owner's list: kept by the owner's list operations.
    c.customColumns({QStringLiteral("filtersBarData"), QStringLiteral("index")});
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &QBSavedCondition::name, &QBSavedCondition::setName)
        .synchronizedAs(QStringLiteral("SavedCondition.name"))
        .archivedAs(QStringLiteral("name"));
    // An owned child: only its ID is bound generically.
    c.field({QStringLiteral("condition"), QBColumnEncoding::Reference}, &QBSavedCondition::condition,
            &QBSavedCondition::setCondition)
        .byClass(QBStoredAspect::All & ~QBStoredAspects(QBStoredAspect::Bind));
    c.property(QStringLiteral("filtersBarData"), &QBSavedCondition::filtersBarData);
    c.property(QStringLiteral("index"), &QBSavedCondition::index);
    c.property(QStringLiteral("icon"), &QBSavedCondition::icon);
    c.creatable();
})

QBSavedCondition::QBSavedCondition() = default;
QBSavedCondition::~QBSavedCondition() = default;

QString QBSavedCondition::defaultName()
{
    return QBFrameworkLocalizedString(QStringLiteral("NewSavedCondition"));
}

void QBSavedCondition::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    name_ = defaultName();
}

// Changes this side of the link only: the owner's list is not touched, and no undo is registered
// here, unlike in setCondition.
void QBSavedCondition::setFiltersBarData(QBFiltersBarData* data)
{
    if (filtersBarData_ == data)
        return;
    filtersBarData_ = data;
    didChangeValueForKey(u"filtersBarData");
    addModification();
}

void QBSavedCondition::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

void QBSavedCondition::setName(const QString& name)
{
    // An empty name is replaced before it is stored, so clearing the name brings back the default.
    // Loading and decoding apply the same rule.
    setStoredValue<&QBSavedCondition::setName>(name_, name.isEmpty() ? defaultName() : name);
}

void QBSavedCondition::setCondition(QBCompoundCondition* condition)
{
    QBCompoundCondition* old = condition_;
    if (old == condition)
        return;
    // Registered before the change, while the old pointer is at hand. The undo runs this same
    // setter, which registers the opposite step in turn.
    registerUndo([this, old] { setCondition(old); });
    if (old) {
        // The old condition is detached from this object before it is deleted, so it no longer
        // names an owner that is about to hold another one.
        old->setOwner(nullptr);
        old->deleteObject(true);
    }
    condition_ = condition;
    if (condition_)
        condition_->setOwner(this);
    didChangeValueForKey(u"condition");
    addModification();
}

QImage QBSavedCondition::icon() const
{
    return QB::libraryImageNamed(QStringLiteral("NSFolderSmart"));
}

QString QBSavedCondition::synchronizationDescription() const
{
    return QBRulesSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("SavedCondition")),
                                      {name_, filtersBarData_ ? filtersBarData_->synchronizationDescription() : QString()});
}

QString QBSavedCondition::synchronizationParentID() const
{
    return QBRulesSupport::IDOf(filtersBarData_);
}

QBDatabaseBinder QBSavedCondition::prepareBlock() const
{
    QBDatabaseBinder base = QBDatabaseObject::prepareBlock();
    // The ID and index are copied into locals so that the binder captures values, not this object:
    // it writes the state of this moment even if it runs after a later change.
    const QString ownerID = QBRulesSupport::IDOf(filtersBarData_);
    const qint64 index = index_;
    return [=](QBDatabaseQuery& query) {
        base(query);
        query.setString(ownerID, QStringLiteral("filtersBarData"));
        query.setInt64(index, QStringLiteral("index"));
    };
}

void QBSavedCondition::deleteOwnedObjects(bool recordTombstone)
{
    // Leaves the owner's list first, so the list does not keep an entry whose condition is already
    // deleted.
    if (filtersBarData_)
        filtersBarData_->removeSavedConditions({this});
    if (condition_)
        condition_->deleteObject(recordTombstone);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void QBSavedCondition::readColumns(QBDatabaseResultSet& row)
{
    // The base goes first because it reads the name, which is checked for emptiness below.
    QBDatabaseObject::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    if (!row.isNullForColumn(QStringLiteral("filtersBarData")))
        filtersBarData_ = manager->objectWithID<QBFiltersBarData>(row.stringForColumn(QStringLiteral("filtersBarData")));
    index_ = row.int64ForColumn(QStringLiteral("index"));
    if (name_.isEmpty())
        name_ = defaultName();
    // The declared field takes part in binding only, so the child is loaded here from its ID. A
    // null column leaves the pointer as it was.
    if (!row.isNullForColumn(QStringLiteral("condition")))
        condition_ = QBRulesSupport::loadObjectWithID<QBCompoundCondition>(manager, QStringLiteral("QBCondition"),
                                                                          row.stringForColumn(QStringLiteral("condition")));
    if (condition_)
        condition_->setOwner(this);
}

// Works in two ways. A plain copy takes the owner, the index and a copy of the condition at once;
// an import takes the condition, then asks for the owner and gets its place from the order of its
// siblings, so the source's index is not taken over.
void QBSavedCondition::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* saved = dynamic_cast<const QBSavedCondition*>(&source);
    if (!saved)
        return;
    QBDatabaseManager* manager = databaseManager();
    if (!isBeingImported()) {
        // The owner is looked up by the same ID in this object's manager, never copied, since the
        // source's pointer may belong to another manager.
        filtersBarData_ = saved->filtersBarData_ ? manager->objectWithID<QBFiltersBarData>(saved->filtersBarData_->ID())
                                                 : nullptr;
        index_ = saved->index_;
        condition_ = saved->condition_
                         ? dynamic_cast<QBCompoundCondition*>(saved->condition_->copyInDatabaseManager(manager))
                         : nullptr;
        if (condition_)
            condition_->setOwner(this);
        return;
    }
    condition_ = saved->condition_
                     ? dynamic_cast<QBCompoundCondition*>(saved->condition_->importInDatabaseManager(manager))
                     : nullptr;
    if (condition_)
        condition_->setOwner(this);
    // Without an owner in the source there is no list to join, and the imported object is kept as
    // it is.
    if (!saved->filtersBarData_)
        return;
    // The order is gathered as plain IDs before the request, so the callback needs nothing from
    // the source, however late it runs.
    QStringList siblingIDs;
    for (const QBSavedCondition* sibling : saved->filtersBarData_->savedConditions())
        siblingIDs.append(sibling->ID());
    // Held weakly because the imported object may be gone by the time the owner is found; the
    // callback then does nothing.
    QBWeakPointer<QBSavedCondition> self(this);
    manager->requestObjectWithID(saved->filtersBarData_->ID(), [self, siblingIDs](QBDatabaseObject* found) {
        QBSavedCondition* imported = self.get();
        if (!imported)
            return;
        auto* owner = dynamic_cast<QBFiltersBarData*>(found);
        // An owner that is missing, of another class or deleted leaves the import without a list,
        // so it is deleted instead of staying behind unreachable.
        if (owner && !owner->isDeleted())
            owner->insertSavedConditionKeepingOrder(imported, siblingIDs);
        else
            imported->deleteObject(true);
    });
}

QBSynchronizationChangeList QBSavedCondition::compareWithObject(QBDatabaseObject* other)
{
    // The base compares the declared name with its "SavedCondition.name" title.
    return QBDatabaseObject::compareWithObject(other);
}

void QBSavedCondition::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    // The owner goes in as a conditional reference and the condition outright, which follows
    // ownership: this object owns its condition but not the bar.
    coder.encodeConditionalObject(filtersBarData_, QStringLiteral("filtersBarData"));
    coder.encodeInt64(index_, QStringLiteral("index"));
    coder.encodeObject(condition_, QStringLiteral("condition"));
}

void QBSavedCondition::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    filtersBarData_ = coder.decodeObjectOfClass<QBFiltersBarData>(QStringLiteral("filtersBarData"));
    index_ = coder.decodeInt64(QStringLiteral("index"));
    if (name_.isEmpty())
        name_ = defaultName();
    condition_ = coder.decodeObjectOfClass<QBCompoundCondition>(QStringLiteral("condition"));
    // The decoded condition gets its owner here, as after loading from the database; an archive
    // without one leaves the pointer null.
    if (condition_)
        condition_->setOwner(this);
}
