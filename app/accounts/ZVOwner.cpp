/*
 * Stores one person's share and keeps three sides consistent: the owner, its holder and the
 * person's list of referring owners. Changes by the user go through setPerson and setRatio, which
 * register undo and count a modification that also reaches the holder. Loading and plain copying
 * go through adoptPerson, which updates only the links. The person may be delivered later by the
 * database manager, so those paths finish in a callback.
 */
#include "accounts/ZVOwner.h"

#include "accounts/ZVOwnerParent.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBPercentageFormatter.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVOwner, QBDatabaseObject, [](QBStoredClassBuilder<ZVOwner>& c) {
    c.table(QStringLiteral("ZVOwner"));
    // No priority of its own: owners come after every holder, so committing an
    // in-memory copy rebuilds each changed list before the copy's new rows
    // would be imported as rows outside any list.
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    // Looked up at once: the holder is registered while it loads its rows.
    c.column({QStringLiteral("parent"), QBColumnEncoding::Custom});
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVOwner::index, &ZVOwner::setIndex)
        .archivedAs(QStringLiteral("index"));
    // Resolved by request, keeping the person's referringOwners.
    c.column({QStringLiteral("person"), QBColumnEncoding::Custom});
    c.field({QStringLiteral("ratio"), QBColumnEncoding::Decimal}, &ZVOwner::ratio, &ZVOwner::setRatio)
        .archivedAs(QStringLiteral("ratio"));
    c.property(QStringLiteral("parent"), &ZVOwner::parent);
    c.property(QStringLiteral("person"), &ZVOwner::person);
    c.property(QStringLiteral("description"), &ZVOwner::description)
        .dependsOn({QStringLiteral("person"), QStringLiteral("ratio"), QStringLiteral("person.fullName")});
    c.creatable();
})

using namespace ZVModelSupport;

ZVOwner::ZVOwner() = default;
ZVOwner::~ZVOwner() = default;

ZVOwnerParent* ZVOwner::ownerParent() const
{
    // The parent is kept as a plain database object, which is enough for its ID and its
    // modification count. The list operations need this cast, which gives null for a missing
    // parent or one that is no holder.
    return dynamic_cast<ZVOwnerParent*>(parent_);
}

void ZVOwner::setParent(QBDatabaseObject* parent)
{
    if (parent_ == parent)
        return;
    parent_ = parent;
    didChangeValueForKey(u"parent");
    if (!isLoadingValues())
        addModification();
}

void ZVOwner::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    if (!isLoadingValues())
        addModification();
}

void ZVOwner::adoptPerson(ZVPerson* person)
{
    if (person_ == person)
        return;
    // The old person lets go before the new one takes the owner, so the owner is never listed with
    // two persons. Assigning person_ elsewhere would leave a referringOwners list out of step.
    if (person_)
        person_->removeReferringOwner(this);
    person_ = person;
    if (person_)
        person_->addReferringOwner(this);
    didChangeValueForKey(u"person");
}

void ZVOwner::setPerson(ZVPerson* person)
{
    if (person_ == person)
        return;
    ZVPerson* old = person_;
    // The undo step calls this same setter, which registers the opposite step in turn; that is how
    // redo comes about.
    registerUndo([this, old] { setPerson(old); });
    adoptPerson(person);
    addModification();
}

void ZVOwner::setRatio(const QBDecimal& ratio)
{
    const QBDecimal value = ratio.isNaN() ? QBDecimal::zero() : ratio;
    // Compared by value, so replacing 0.5 with 0.50 creates no undo step and no modification. The
    // check for not-a-number comes first because such a ratio cannot be compared meaningfully.
    if (!ratio_.isNaN() && value.compare(ratio_) == 0)
        return;
    // A ratio that is being loaded is announced to observers but leaves no undo step and does not
    // mark the owner or its holder as changed.
    if (isLoadingValues()) {
        ratio_ = value;
        didChangeValueForKey(u"ratio");
        return;
    }
    const QBDecimal old = ratio_;
    registerUndo([this, old] { setRatio(old); });
    ratio_ = value;
    didChangeValueForKey(u"ratio");
    addModification();
}

QString ZVOwner::description() const
{
    // Without a person the name is empty and the text starts with the separator, as in " : 50%".
    const QString name = person_ ? person_->fullName() : QString();
    return fillFormat(QStringLiteral("%@ : %@"), {name, QBPercentageFormatter::formatValue(ratio_, 2)});
}

void ZVOwner::addModification()
{
    QBDatabaseObject::addModification();
    if (parent_)
        parent_->addModification();
}

QBDatabaseBinder ZVOwner::prepareBlock() const
{
    QBDatabaseBinder base = QBDatabaseObject::prepareBlock();
    // The IDs are taken now and captured by value, so the returned block does not touch this owner
    // or its relations when it runs. A missing parent or person is written as NULL, not as an
    // empty string.
    const QString parentID = IDOf(parent_);
    const QString personID = IDOf(person_);
    return [base, parentID, personID](QBDatabaseQuery& query) {
        base(query);
        if (parentID.isNull())
            query.setNull(QStringLiteral("parent"));
        else
            query.setString(parentID, QStringLiteral("parent"));
        if (personID.isNull())
            query.setNull(QStringLiteral("person"));
        else
            query.setString(personID, QStringLiteral("person"));
    };
}

void ZVOwner::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    const QString parentID = row.stringForColumn(QStringLiteral("parent"));
    // A row whose holder is unknown stays detached.
    parent_ = parentID.isEmpty() ? nullptr : manager->objectWithID(parentID);
    const QString personID = row.stringForColumn(QStringLiteral("person"));
    if (personID.isEmpty())
        return;
    // The answer may come after this owner is gone, so the callback holds it weakly and does
    // nothing in that case. A found object that is not a person counts as none.
    QBWeakPointer<ZVOwner> self(this);
    manager->requestObjectWithID(personID, [self](QBDatabaseObject* found) {
        if (ZVOwner* owner = self.get())
            owner->adoptPerson(dynamic_cast<ZVPerson*>(found));
    });
}

void ZVOwner::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVOwner*>(&source);
    if (!original)
        return;
    QBDatabaseManager* manager = databaseManager();
    // The source can belong to another database manager, so the parent is looked up again by ID in
    // this one and is none if it is unknown here.
    parent_ = original->parent_ ? manager->objectWithID(original->parent_->ID()) : nullptr;
    const bool importing = isBeingImported();
    // An imported row waits for its holder to place it.
    if (importing)
        index_ = 0;
    QBWeakPointer<ZVOwner> self(this);
    // A plain copy adopts whatever is found, even none. An import sets the person as a user's
    // change would, with undo and a modification; if the person does not exist here, the owner
    // deletes itself, since a share without a person has no meaning. The importing flag is
    // captured beforehand because the state may have changed by the time the answer arrives.
    manager->requestObjectWithID(IDOf(original->person_), [self, importing](QBDatabaseObject* found) {
        ZVOwner* owner = self.get();
        if (!owner)
            return;
        auto* person = dynamic_cast<ZVPerson*>(found);
        if (!importing)
            owner->adoptPerson(person);
        else if (person)
            owner->setPerson(person);
        else if (!owner->isDeleted())
            owner->deleteObject(true);
    });
}

void ZVOwner::deleteOwnedObjects(bool recordTombstone)
{
    // A detached owner has no holder and skips this step.
    if (ZVOwnerParent* holder = ownerParent())
        holder->removeOwners({this});
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

void ZVOwner::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(parent_, QStringLiteral("parent"));
    // Only the person's ID is archived, so decoding depends on that person existing in the
    // receiving database.
    coder.encodeObject(QVariant(IDOf(person_)), QStringLiteral("person"));
}

void ZVOwner::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    parent_ = coder.decodeObjectOfClass<QBDatabaseObject>(QStringLiteral("parent"));
    // A decoded parent that cannot hold owners is dropped, leaving the owner detached.
    if (parent_ && !dynamic_cast<ZVOwnerParent*>(parent_))
        parent_ = nullptr;
    const QString personID = coder.decodeString(QStringLiteral("person"));
    QBDatabaseManager* manager = databaseManager();
    // Unlike in readColumns, the person is looked up at once, so the owner's fate is settled
    // before decoding returns. No manager, no ID and an unknown person all lead to the deletion
    // below.
    ZVPerson* person = manager && !personID.isEmpty() ? manager->objectWithID<ZVPerson>(personID) : nullptr;
    // Holders drop decoded owners that deleted themselves.
    if (person)
        adoptPerson(person);
    else
        deleteObject(true);
}
