/*
 * Keeps an account's checkbooks and cards as two sets whose members each point back to this info.
 * Editing operations change set and back links together, register the inverse operation for undo
 * and then announce the change. Reading rows, copying and unarchiving fill the sets directly
 * instead, without undo. A copied member finds its info through infoForCopiedMember, which can
 * postpone the joining until the info is available.
 */
#include "accounts/ZVCheckingAccountInfo.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCard.h"
#include "accounts/ZVCheckbook.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVCheckingAccountInfo, ZVAccountInfo, [](QBStoredClassBuilder<ZVCheckingAccountInfo>& c) {
    c.table(QStringLiteral("ZVCheckingAccountInfo"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.property(QStringLiteral("checkbooks"), &ZVCheckingAccountInfo::checkbooks);
    c.property(QStringLiteral("cards"), &ZVCheckingAccountInfo::cards);
    c.creatable();
})

using namespace ZVModelSupport;

ZVCheckingAccountInfo::ZVCheckingAccountInfo() = default;
ZVCheckingAccountInfo::~ZVCheckingAccountInfo() = default;

void ZVCheckingAccountInfo::numberCompletionsDidChange() const
{
    // An info without an account has nobody to tell, so nothing is announced.
    if (ZVAccount* owner = account())
        owner->didChangeValueForKey(u"numberCompletions");
}

ZVCheckbook* ZVCheckingAccountInfo::checkbookNamed(const QString& name) const
{
    for (ZVCheckbook* checkbook : checkbooks_) {
        // Deleted checkbooks are passed over even if still in the set. Set order is unspecified,
        // so of two checkbooks with the same name either may be returned.
        if (!checkbook->isDeleted() && checkbook->name() == name)
            return checkbook;
    }
    return nullptr;
}

// Replaces the whole set. The members must not be null, since each is dereferenced; addCheckbooks,
// by contrast, drops a null itself.
void ZVCheckingAccountInfo::setCheckbooks(const QSet<ZVCheckbook*>& checkbooks)
{
    if (checkbooks == checkbooks_)
        return;
    const QSet<ZVCheckbook*> old = checkbooks_;
    // The inverse is this same method with the old set, so running the undo registers the redo in
    // turn.
    registerUndo([this, old] { setCheckbooks(old); });
    // Old links are cleared before new ones are set. A checkbook in both sets goes to nullptr and
    // back to this; in the reverse order it would end up without its info.
    for (ZVCheckbook* checkbook : old)
        checkbook->setCheckingAccountInfo(nullptr);
    checkbooks_ = checkbooks;
    for (ZVCheckbook* checkbook : checkbooks_)
        checkbook->setCheckingAccountInfo(this);
    // Reaches the account's "numberCompletions" through its dependency.
    didChangeValueForKey(u"checkbooks");
}

void ZVCheckingAccountInfo::addCheckbooks(const QSet<ZVCheckbook*>& checkbooks)
{
    // Only real newcomers count. If the set holds A and B and the call brings B and C, just C is
    // linked, and undo removes just C, leaving B in place.
    QSet<ZVCheckbook*> added = checkbooks - checkbooks_;
    added.remove(nullptr);
    if (added.isEmpty())
        return;
    registerUndo([this, added] { removeCheckbooks(added); });
    checkbooks_ += added;
    for (ZVCheckbook* checkbook : added)
        checkbook->setCheckingAccountInfo(this);
    // Reaches the account's "numberCompletions" through its dependency.
    didChangeValueForKey(u"checkbooks");
}

void ZVCheckingAccountInfo::removeCheckbooks(const QSet<ZVCheckbook*>& checkbooks)
{
    // Checkbooks that are not members are ignored, so a foreign checkbook keeps its own link and
    // undo adds back only what was taken out.
    const QSet<ZVCheckbook*> removed = checkbooks & checkbooks_;
    if (removed.isEmpty())
        return;
    registerUndo([this, removed] { addCheckbooks(removed); });
    checkbooks_ -= removed;
    for (ZVCheckbook* checkbook : removed)
        checkbook->setCheckingAccountInfo(nullptr);
    // Reaches the account's "numberCompletions" through its dependency.
    didChangeValueForKey(u"checkbooks");
}

void ZVCheckingAccountInfo::setCards(const QSet<ZVCard*>& cards)
{
    if (cards == cards_)
        return;
    const QSet<ZVCard*> old = cards_;
    registerUndo([this, old] { setCards(old); });
    // As with checkbooks, clearing comes first so that a card present in both sets keeps its link
    // at the end.
    for (ZVCard* card : old)
        card->setCheckingAccountInfo(nullptr);
    cards_ = cards;
    for (ZVCard* card : cards_)
        card->setCheckingAccountInfo(this);
    didChangeValueForKey(u"cards");
    // The card operations announce the completions themselves, where the checkbook operations rely
    // on the dependency of "checkbooks".
    numberCompletionsDidChange();
}

void ZVCheckingAccountInfo::addCards(const QSet<ZVCard*>& cards)
{
    // Cards already held and a null are dropped, so undo removes exactly the cards this call
    // brought in.
    QSet<ZVCard*> added = cards - cards_;
    added.remove(nullptr);
    if (added.isEmpty())
        return;
    registerUndo([this, added] { removeCards(added); });
    cards_ += added;
    for (ZVCard* card : added)
        card->setCheckingAccountInfo(this);
    didChangeValueForKey(u"cards");
    numberCompletionsDidChange();
}

void ZVCheckingAccountInfo::removeCards(const QSet<ZVCard*>& cards)
{
    // Limited to actual members, so that undo cannot add a card that was never here.
    const QSet<ZVCard*> removed = cards & cards_;
    if (removed.isEmpty())
        return;
    registerUndo([this, removed] { addCards(removed); });
    cards_ -= removed;
    for (ZVCard* card : removed)
        card->setCheckingAccountInfo(nullptr);
    didChangeValueForKey(u"cards");
    numberCompletionsDidChange();
}

void ZVCheckingAccountInfo::readColumns(QBDatabaseResultSet& row)
{
    ZVAccountInfo::readColumns(row);
    QBDatabaseManager* manager = databaseManager();
    const QString parameter = QStringLiteral("checkingAccountInfo");
    // Members are found by the ID in their own column, as this row holds no list of them. They go
    // straight into the set, because loading is neither an undoable edit nor a change to announce.
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVCheckbook WHERE \"checkingAccountInfo\" = :checkingAccountInfo"),
               parameter, ID(), [&](QBDatabaseResultSet& itemRow) {
                   // A row that yields no object is skipped, so the set never receives a null.
                   if (auto* checkbook = QBDatabaseObject::createFromRow<ZVCheckbook>(manager, itemRow))
                       checkbooks_.insert(checkbook);
               });
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVCard WHERE \"checkingAccountInfo\" = :checkingAccountInfo"),
               parameter, ID(), [&](QBDatabaseResultSet& itemRow) {
                   if (auto* card = QBDatabaseObject::createFromRow<ZVCard>(manager, itemRow))
                       cards_.insert(card);
               });
}

void ZVCheckingAccountInfo::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAccountInfo::takeValuesFrom(source);
    const auto* original = dynamic_cast<const ZVCheckingAccountInfo*>(&source);
    if (!original)
        return;
    QBDatabaseManager* manager = databaseManager();
    const bool importing = isBeingImported();
    const auto bring = [&](QBDatabaseObject* item) {
        // Members travel the same way as their info: imported when it is being imported, copied
        // otherwise.
        return importing ? item->importInDatabaseManager(manager) : item->copyInDatabaseManager(manager);
    };
    for (ZVCheckbook* checkbook : original->checkbooks_) {
        // The result is taken only if it has the expected class and is not deleted.
        if (auto* made = dynamic_cast<ZVCheckbook*>(bring(checkbook)); made && !made->isDeleted()) {
            checkbooks_.insert(made);
            // Does nothing when the member already found this info in its own takeValuesFrom, as
            // the setter returns early for an equal link.
            made->setCheckingAccountInfo(this);
        }
    }
    for (ZVCard* card : original->cards_) {
        if (auto* made = dynamic_cast<ZVCard*>(bring(card)); made && !made->isDeleted()) {
            cards_.insert(made);
            made->setCheckingAccountInfo(this);
        }
    }
}

void ZVCheckingAccountInfo::deleteOwnedObjects(bool recordTombstone)
{
    const QString parentKeyPath = QStringLiteral("checkingAccountInfo");
    // Loops over a copy, because a checkbook being deleted calls removeCheckbooks and so changes
    // the member set during the loop.
    for (ZVCheckbook* checkbook : QSet<ZVCheckbook*>(checkbooks_))
        deleteChild(checkbook, parentKeyPath);
    for (ZVCard* card : QSet<ZVCard*>(cards_))
        deleteChild(card, parentKeyPath);
    // The base class runs last, after the children that depend on this info have been dealt with.
    ZVAccountInfo::deleteOwnedObjects(recordTombstone);
}

void ZVCheckingAccountInfo::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAccountInfo::encodeWithCoder(coder);
    QVariantList checkbooks;
    for (const ZVCheckbook* checkbook : checkbooks_)
        checkbooks.append(qbWrap(static_cast<const QBRuntimeObject*>(checkbook)));
    coder.encodeObject(QVariant(checkbooks), QStringLiteral("checkbooks"));
    QVariantList cards;
    for (const ZVCard* card : cards_)
        cards.append(qbWrap(static_cast<const QBRuntimeObject*>(card)));
    coder.encodeObject(QVariant(cards), QStringLiteral("cards"));
}

void ZVCheckingAccountInfo::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAccountInfo::initWithCoder(coder);
    for (ZVCheckbook* checkbook : coder.decodeArrayOfObjects<ZVCheckbook>(QStringLiteral("checkbooks"))) {
        if (checkbook && !checkbook->isDeleted()) {
            checkbooks_.insert(checkbook);
            // The setter counts a modification unless the checkbook is loading values, so this
            // scope keeps unarchiving from marking it as edited.
            QBDatabaseObject::LoadingScope loading(checkbook);
            checkbook->setCheckingAccountInfo(this);
        }
    }
    for (ZVCard* card : coder.decodeArrayOfObjects<ZVCard>(QStringLiteral("cards"))) {
        if (card && !card->isDeleted()) {
            cards_.insert(card);
            QBDatabaseObject::LoadingScope loading(card);
            card->setCheckingAccountInfo(this);
        }
    }
}

template <class Member>
ZVCheckingAccountInfo* ZVCheckingAccountInfo::infoForCopiedMember(Member* member, const QString& infoID,
                                                                  void (ZVCheckingAccountInfo::*join)(const QSet<Member*>&))
{
    QBDatabaseManager* manager = member->databaseManager();
    auto* info = infoID.isEmpty() ? nullptr : manager->objectWithID<ZVCheckingAccountInfo>(infoID);
    // An ordinary copy takes whatever the lookup gave, even nullptr. An imported member links at
    // once only to an info that is itself being imported, since that info collects its members in
    // takeValuesFrom. An info that was already here does no such collecting, so the member has to
    // join its set through the request below.
    if (!member->isBeingImported() || (info && info->isBeingImported()))
        return info;
    // The answer may come after the member is gone, so the callback holds it weakly and checks
    // before use.
    QBWeakPointer<Member> self(member);
    manager->requestObjectWithID(infoID, [self, join](QBDatabaseObject* found) {
        Member* joining = self.get();
        if (!joining)
            return;
        if (auto* target = dynamic_cast<ZVCheckingAccountInfo*>(found))
            (target->*join)({joining});
        else if (!joining->isDeleted())
            joining->deleteObject(true);
    });
    return nullptr;
}

// The template's body is visible only in this source, so both member types are instantiated here
// for the callers elsewhere to link. A further member type needs its own line.
template ZVCheckingAccountInfo* ZVCheckingAccountInfo::infoForCopiedMember<ZVCard>(
    ZVCard*, const QString&, void (ZVCheckingAccountInfo::*)(const QSet<ZVCard*>&));
template ZVCheckingAccountInfo* ZVCheckingAccountInfo::infoForCopiedMember<ZVCheckbook>(
    ZVCheckbook*, const QString&, void (ZVCheckingAccountInfo::*)(const QSet<ZVCheckbook*>&));
