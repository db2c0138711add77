/*
 * Keeps one node of the budget tree: where it hangs, its name, its currency and four totals cached
 * together. Place changes start at the holder's list, and setParent then settles the name among
 * the new siblings. Walks to the top go through parentGroup, which is null under the library and
 * so ends them. The totals are filled by the subclass's computeBalances on first read, and
 * invalidateBalances clears them from the node upwards. Loading, copying and decoding write
 * parent_ directly, past setParent and its side effects.
 */
#include "budgets/ZVAbstractBudget.h"

#include <QSet>

#include "accounts/ZVCurrency.h"
#include "budgets/ZVAbstractBudgetParent.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetsGroup.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBSetExtensions.h"
#include "budgets/ZVBudgetChanges.h"
#include "budgets/ZVLibraryBudgets.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "foundation/QBClock.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVAbstractBudget, QBLibraryObject, [](QBStoredClassBuilder<ZVAbstractBudget>& c) {
    c.table(QStringLiteral("ZVBudget"));
    c.synchronizationPriority(80);
    // The place in the tree: kept by the holder's list operations.
    c.column({QStringLiteral("parent"), QBColumnEncoding::Custom});
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVAbstractBudget::index, &ZVAbstractBudget::setIndex)
        .archivedAs(QStringLiteral("index"));
    c.field({QStringLiteral("comment"), QBColumnEncoding::String}, &ZVAbstractBudget::comment,
            &ZVAbstractBudget::setComment)
        .synchronizedAs(QStringLiteral("AbstractBudget.comment"))
        .archivedAs(QStringLiteral("comment"));
    // Archived as the currency's ID, resolved in the decoding manager.
    c.field({QStringLiteral("currency"), QBColumnEncoding::Reference}, &ZVAbstractBudget::currency,
            &ZVAbstractBudget::setCurrency)
        .synchronizedAs(QStringLiteral("AbstractBudget.currency"))
        .archivedAs(QStringLiteral("currency"))
        .byClass(QBStoredAspect::Decode);
    c.property(QStringLiteral("parent"), &ZVAbstractBudget::parent);
    c.property(QStringLiteral("fullName"), &ZVAbstractBudget::fullName)
        .dependsOn({QStringLiteral("name"), QStringLiteral("parent.fullName")});
    c.property(QStringLiteral("started"), &ZVAbstractBudget::hasStarted);
    // Cached totals: announced only by their invalidation.
    c.property(QStringLiteral("budgetedExpense"), &ZVAbstractBudget::budgetedExpense);
    c.property(QStringLiteral("expense"), &ZVAbstractBudget::expense);
    c.property(QStringLiteral("budgetedIncome"), &ZVAbstractBudget::budgetedIncome);
    c.property(QStringLiteral("income"), &ZVAbstractBudget::income);
    c.property(QStringLiteral("ended"), &ZVAbstractBudget::hasEnded);
})

using namespace ZVModelSupport;

namespace {

ZVAbstractBudget* asNode(QBDatabaseObject* object)
{
    return dynamic_cast<ZVAbstractBudget*>(object);
}

QList<QBDatabaseObject*> siblingsOf(const ZVAbstractBudget* node)
{
    const ZVAbstractBudgetParent* holder = node->budgetParent();
    return holder ? storedObjects(holder->budgetNodes()) : QList<QBDatabaseObject*>();
}

} // namespace

ZVAbstractBudget::ZVAbstractBudget() = default;
ZVAbstractBudget::~ZVAbstractBudget() = default;

ZVLibrary* ZVAbstractBudget::library() const
{
    return ZVLibrary::libraryOf(databaseManager());
}

ZVAbstractBudgetParent* ZVAbstractBudget::budgetParent() const
{
    return ZVLibraryBudgets::holderOf(parent_);
}

ZVBudgetsGroup* ZVAbstractBudget::parentGroup() const
{
    return dynamic_cast<ZVBudgetsGroup*>(parent_);
}

void ZVAbstractBudget::awakeFromCreation()
{
    QBLibraryObject::awakeFromCreation();
    // The empty name makes setName take defaultName(), and the null currency makes setCurrency
    // take the library's first, so a new node starts with both filled in.
    setName(QString());
    setCurrency(nullptr);
}

// The link changes before the name, because setName finds the siblings through the new parent_.
// Moving "Rent" into a group that already has a "Rent" makes it "Rent 2"; detaching leaves no
// holder, so nothing is made unique.
void ZVAbstractBudget::setParent(QBDatabaseObject* parent)
{
    if (parent_ == parent)
        return;
    parent_ = parent;
    didChangeValueForKey(u"parent");
    ZVBudgetChanges::budgetNodeDidMove(this);
    if (!isUndoingOrRedoing(this))
        setName(name());
    addModification();
}

void ZVAbstractBudget::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

void ZVAbstractBudget::setComment(const QString& comment)
{
    setStoredValue<&ZVAbstractBudget::setComment>(comment_, comment);
}

void ZVAbstractBudget::setCurrency(ZVCurrency* currency)
{
    // Also for rows and imports whose currency is missing: every amount needs one.
    if (!currency) {
        if (const ZVLibrary* root = library())
            currency = root->firstCurrency();
    }
    if (setStoredValue<&ZVAbstractBudget::setCurrency>(currency_, currency) && !isLoadingValues())
        currencyDidChange();
}

void ZVAbstractBudget::setName(const QString& name)
{
    // Colons are replaced before the uniqueness test, so "A:B" and "A/B" count as the same name,
    // and the " : " that fullName puts between names cannot occur within one.
    QString value = name.isEmpty() ? defaultName() : name;
    value.replace(u':', u'/');
    // Undo and redo give back the name as it was; only new names are made unique.
    if (const ZVAbstractBudgetParent* holder = budgetParent(); holder && !isLoadingValues() && !isUndoingOrRedoing(this)) {
        QSet<QString> taken;
        for (const ZVAbstractBudget* sibling : holder->budgetNodes()) {
            // The node itself is left out, or setting its present name again would clash with
            // itself and gain a number.
            if (sibling != this && !sibling->name().isNull())
                taken.insert(sibling->name());
        }
        value = QB::uniqueValue(taken, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    // Compared before the base class stores the value, since afterwards name() would already equal
    // it.
    const bool changed = value != this->name();
    QBLibraryObject::setName(value);
    if (changed && !isLoadingValues())
        nameDidChange();
}

QString ZVAbstractBudget::fullName() const
{
    // A budget "Food" in "Home" in "Family" gives "Family : Home : Food". The seen list and
    // MaxDepth end the walk on looping or overlong parent links; with the node itself counted, at
    // most 512 names are joined.
    QStringList names{name()};
    QList<const ZVAbstractBudget*> seen{this};
    for (const ZVAbstractBudget* at = parentGroup(); at && !seen.contains(at) && seen.size() < MaxDepth;
         at = at->parentGroup()) {
        seen.append(at);
        names.prepend(at->name());
    }
    return names.join(QStringLiteral(" : "));
}

// Positions are looked up in the holders' lists rather than taken from index_: the second node of
// the first top-level group gives [0, 1]. A node without a holder contributes its index_, and the
// walk ends there.
QList<qsizetype> ZVAbstractBudget::indexPath() const
{
    QList<qsizetype> path;
    QList<const ZVAbstractBudget*> seen;
    for (const ZVAbstractBudget* node = this; node && !seen.contains(node) && seen.size() < MaxDepth;
         node = node->parentGroup()) {
        seen.append(node);
        const ZVAbstractBudgetParent* holder = node->budgetParent();
        path.prepend(holder ? holder->budgetNodes().indexOf(const_cast<ZVAbstractBudget*>(node)) : node->index_);
        if (!holder)
            break;
    }
    return path;
}

bool ZVAbstractBudget::hasStarted() const
{
    const QDateTime now = QBClock::now();
    for (const ZVBudgetItem* item : items()) {
        if (item->startDate().isValid() && item->startDate() <= now)
            return true;
    }
    return false;
}

bool ZVAbstractBudget::hasEnded() const
{
    const QList<ZVBudgetItem*> all = items();
    if (all.isEmpty())
        return false;
    const QDateTime now = QBClock::now();
    for (const ZVBudgetItem* item : all) {
        // The end date's own day still counts: an item ending on 31 March has not ended at noon
        // that day. An item without an end date keeps the node open.
        if (!item->endDate().isValid() || !(QB::endOfDay(item->endDate()) < now))
            return false;
    }
    return true;
}

// The four getters copy a member out of the returned reference, which holds good only until the
// next invalidation. The day is checked as well as the cache, since items start, end and change
// period as time passes, without any edit that would invalidate.
const ZVAbstractBudget::Balances& ZVAbstractBudget::balances() const
{
    const QDateTime today = QB::today();
    // Not a plain reset: the groups above must drop their stale totals too, and observers must
    // hear of it.
    if (balances_ && balancesDay_ != today)
        const_cast<ZVAbstractBudget*>(this)->invalidateBalances();
    if (!balances_) {
        balances_ = computeBalances();
        balancesDay_ = today;
    }
    return *balances_;
}

QBDecimal ZVAbstractBudget::budgetedExpense() const
{
    return balances().budgetedExpense;
}

QBDecimal ZVAbstractBudget::expense() const
{
    return balances().expense;
}

QBDecimal ZVAbstractBudget::budgetedIncome() const
{
    return balances().budgetedIncome;
}

QBDecimal ZVAbstractBudget::income() const
{
    return balances().income;
}

// Climbs through the groups and stops at the first node with nothing cached, so of several edits
// without a read in between, the later ones cost almost nothing.
void ZVAbstractBudget::invalidateBalances()
{
    // A node without cached totals has no ancestor with cached totals.
    QList<ZVAbstractBudget*> seen;
    for (ZVAbstractBudget* node = this; node && node->balances_ && !seen.contains(node) && seen.size() < MaxDepth;
         node = node->parentGroup()) {
        seen.append(node);
        // Cleared before the keys are announced, so an observer that reads a total at once gets a
        // newly computed one.
        node->balances_.reset();
        for (const char16_t* key : {u"budgetedExpense", u"expense", u"budgetedIncome", u"income"})
            node->didChangeValueForKey(QStringView(key));
    }
}

QString ZVAbstractBudget::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("AbstractBudget")), {fullName()});
}

QBSynchronizationChangeList ZVAbstractBudget::compareWithObject(QBDatabaseObject* other)
{
    const ZVAbstractBudget* node = asNode(other);
    if (!node)
        return QBLibraryObject::compareWithObject(other);
    QBSynchronizationChangeList changes = QBLibraryObject::compareWithObject(other);
    addChange(changes, QBSynchronizationChange::compareParent(
                           parent_, this, siblingsOf(this), node->parent_, other, siblingsOf(node),
                           QStringLiteral("AbstractBudget.parent"),
                           [](QBDatabaseObject* target, QBDatabaseObject* parent, const QStringList& siblingIDs) {
                               ZVAbstractBudget* item = asNode(target);
                               if (!item)
                                   return;
                               auto* holder = ZVLibraryBudgets::holderOf(parent);
                               // A node whose new parent is gone or cannot hold budgets has no
                               // place in the tree, so it is deleted.
                               if (!holder || parent->isDeleted()) {
                                   item->deleteObject(true);
                                   return;
                               }
                               // Leaves its present list first, so that the node is not a member
                               // of two; siblingIDs then give its place in the new one.
                               if (ZVAbstractBudgetParent* current = item->budgetParent())
                                   current->removeBudgets({item});
                               holder->insertBudgetKeepingOrder(item, siblingIDs);
                           }));
    return changes;
}

QBDatabaseBinder ZVAbstractBudget::prepareBlock() const
{
    QBDatabaseBinder base = QBLibraryObject::prepareBlock();
    // The ID is read now and captured by value, so a later move of the node does not reach the
    // query.
    const QString parentID = IDOf(parent_);
    return [base, parentID](QBDatabaseQuery& query) {
        base(query);
        query.setString(parentID, QStringLiteral("parent"));
    };
}

void ZVAbstractBudget::readColumns(QBDatabaseResultSet& row)
{
    // The holder that loads the row sets the parent (adoptLoadedParent).
    QBLibraryObject::readColumns(row);
    // LoadingScope lets the setter fill in the first currency without calling currencyDidChange.
    if (!currency_) {
        qCWarning(lcZVModel) << "A budget node without a currency takes the first one:" << ID();
        LoadingScope loading(this);
        setCurrency(nullptr);
    }
}

// A plain copy links to the object with the parent's ID in this manager, or stays detached if
// there is none, and leaves the holder's list alone. An import waits for the parent to be found
// and then joins its list where the source's sibling order puts it.
void ZVAbstractBudget::takeValuesFrom(const QBDatabaseObject& source)
{
    QBLibraryObject::takeValuesFrom(source);
    const ZVAbstractBudget* node = dynamic_cast<const ZVAbstractBudget*>(&source);
    if (!node)
        return;
    QBDatabaseManager* manager = databaseManager();
    if (!isBeingImported()) {
        parent_ = node->parent_ ? manager->objectWithID(node->parent_->ID()) : nullptr;
        return;
    }
    QStringList siblingIDs;
    if (const ZVAbstractBudgetParent* holder = node->budgetParent())
        siblingIDs = IDsOf(holder->budgetNodes());
    // The request may be answered after this node is destroyed, so the callback holds it weakly.
    // The sibling IDs are copied beforehand, as the source may be gone by then too.
    QBWeakPointer<ZVAbstractBudget> self(this);
    manager->requestObjectWithID(IDOf(node->parent_), [self, siblingIDs](QBDatabaseObject* found) {
        ZVAbstractBudget* imported = self.get();
        if (!imported)
            return;
        auto* holder = ZVLibraryBudgets::holderOf(found);
        if (holder && !found->isDeleted())
            holder->insertBudgetKeepingOrder(imported, siblingIDs);
        else
            imported->deleteObject(true);
    });
}

void ZVAbstractBudget::deleteOwnedObjects(bool recordTombstone)
{
    if (ZVAbstractBudgetParent* holder = budgetParent())
        holder->removeBudgets({this});
    QBLibraryObject::deleteOwnedObjects(recordTombstone);
}

void ZVAbstractBudget::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBLibraryObject::encodeWithCoder(coder);
    coder.encodeConditionalObject(parent_, QStringLiteral("parent"));
}

void ZVAbstractBudget::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBLibraryObject::initWithCoder(coder);
    // Written directly, because setParent would rename the node and count a modification while
    // decoding.
    parent_ = coder.decodeObjectOfClass<QBDatabaseObject>(QStringLiteral("parent"));
    // A damaged archive can make the parent links lead back to this node. Cutting the link leaves
    // it detached instead of below itself.
    if (parent_
        && isSelfOrAncestor<ZVAbstractBudget>(
            this, parent_, [](const ZVAbstractBudget* node) -> const QBDatabaseObject* { return node->parent_; })) {
        qCWarning(lcZVModel) << "Dropping the looping parent of a decoded budget node";
        parent_ = nullptr;
    }
    const QString currencyID = coder.decodeString(QStringLiteral("currency"));
    QBDatabaseManager* manager = databaseManager();
    // A missing or unknown currency ID ends as null, which setCurrency turns into the library's
    // first currency.
    setCurrency(manager && !currencyID.isEmpty() ? manager->objectWithID<ZVCurrency>(currencyID) : nullptr);
}
