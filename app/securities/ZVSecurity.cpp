/*
 * Holds a security's name, symbol, currency, hidden flag and price quotes, and derives the latest
 * quote on demand. Edits to the quotes go through addQuotes, removeQuotes and setQuotes, which
 * record undo, point each quote at its owner and end in invalidateLastQuote, from where the
 * investment accounts are told to recompute. Loading, decoding and copying append to the same list
 * directly, without an undo step. A changed symbol, hidden flag or download setting leads to
 * downloadQuotes, and the connection kept here is cancelled on deletion and destruction.
 */
#include "securities/ZVSecurity.h"

#include <QHash>
#include <QSet>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLedgerDependents.h"
#include "foundation/QBSetExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVQuoteDownload.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "sync/http/QBURLConnection.h"
#include "transactions/ZVInvestmentTransactionInfo.h"

QB_DEFINE_STORED_CLASS(ZVSecurity, QBDatabaseObject, [](QBStoredClassBuilder<ZVSecurity>& c) {
    // Announced without a property: a quote of it changed.
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVSecurity"), {QStringLiteral("quotesData")});
    c.table(QStringLiteral("ZVSecurity"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(30);
    // Decoded through the setter, so that it is made unique in the decoding library.
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &ZVSecurity::name, &ZVSecurity::setName)
        .synchronizedAs(QStringLiteral("Security.name"))
        .archivedAs(QStringLiteral("name"))
        .byClass(QBStoredAspect::Decode);
    c.field({QStringLiteral("symbol"), QBColumnEncoding::String}, &ZVSecurity::symbol, &ZVSecurity::setSymbol)
        .synchronizedAs(QStringLiteral("Security.symbol"))
        .archivedAs(QStringLiteral("symbol"));
    // Archived as the currency's ID, resolved in the decoding manager.
    c.field({QStringLiteral("currency"), QBColumnEncoding::Reference}, &ZVSecurity::currency, &ZVSecurity::setCurrency)
        .synchronizedAs(QStringLiteral("Security.currency"))
        .archivedAs(QStringLiteral("currency"))
        .byClass(QBStoredAspect::Decode);
    c.field({QStringLiteral("hidden"), QBColumnEncoding::Bool}, &ZVSecurity::isHidden, &ZVSecurity::setHidden)
        .synchronizedAs(QStringLiteral("Security.hidden"))
        .archivedAs(QStringLiteral("hidden"));
    // Announced by hand: when the cache is dropped, and by each quote's date or value.
    c.property(QStringLiteral("lastQuote"), &ZVSecurity::lastQuote);
    // Quotes have no column in this table. Each ZVQuote row names its security instead, and
    // loadQuotes finds them by that reference.
    c.set(QStringLiteral("quotes"), &ZVSecurity::quotes);
    c.creatable();
})

using namespace ZVModelSupport;

namespace {
// The same text as the key ZVQuoteDownload declares. Both must change together, or the observer
// below would watch a different setting from the one that class names.
const QString DownloadQuotesDefaultsKey = QStringLiteral("ZVDownloadQuotes");

// Holds the accounts' invalidation while many quotes change; one pass at the end.
class InvalidationsHeld {
public:
    // Both references point at members of the security, which must outlive this guard.
    InvalidationsHeld(int& held, bool& pending, std::function<void()> flush)
        : held_(held), pending_(pending), flush_(std::move(flush))
    {
        ++held_;
    }
    ~InvalidationsHeld()
    {
        // Guards can nest: with two open the count goes 2, 1, 0 and just the outermost flushes,
        // and then only if something asked for it. The flag is cleared first, so a hold opened
        // during the flush starts with nothing pending.
        if (--held_ == 0 && pending_) {
            pending_ = false;
            flush_();
        }
    }
    // A copy would lower the count twice for one increase.
    InvalidationsHeld(const InvalidationsHeld&) = delete;
    InvalidationsHeld& operator=(const InvalidationsHeld&) = delete;

private:
    int& held_;
    bool& pending_;
    std::function<void()> flush_;
};
} // namespace

ZVSecurity::ZVSecurity()
{
    observeDownloadDefault();
}

ZVSecurity::~ZVSecurity()
{
    // The observer's lambda captures this object, so it must not outlive it.
    if (defaultsObserverToken_)
        QBUserDefaults::standardUserDefaults()->removeObserver(defaultsObserverToken_);
    cancelDownload();
}

void ZVSecurity::observeDownloadDefault()
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // Remembered before observing, so that the first notification is compared with the value at
    // construction.
    lastDownloadDefault_ = defaults->objectForKey(DownloadQuotesDefaultsKey);
    defaultsObserverToken_ = defaults->addObserver(
        DownloadQuotesDefaultsKey, [this](const QVariant& value) { downloadDefaultChanged(value); });
}

void ZVSecurity::downloadDefaultChanged(const QVariant& value)
{
    // A first value (the default had none before) is no change of the user's choice.
    const bool hadValue = lastDownloadDefault_.isValid() && !lastDownloadDefault_.isNull();
    // Replaced only after hadValue has been read from the old value. Going from unset to true
    // starts nothing; going from true to false calls downloadQuotes, which leaves it to the
    // settings whether a download follows.
    lastDownloadDefault_ = value;
    if (hadValue)
        downloadQuotes();
}

ZVLibrary* ZVSecurity::library() const
{
    return ZVLibrary::libraryOf(databaseManager());
}

// True while values come from storage, a copy, or undo and redo, where a name must return exactly
// as it was. An import also counts as loading but is excluded, because its name can clash with one
// in the receiving library.
bool ZVSecurity::storesRawValues() const
{
    return (isLoadingValues() && !isBeingImported()) || isUndoingOrRedoing(this);
}

void ZVSecurity::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // The empty name and null currency are requests for defaults: the setters turn them into the
    // localized new-security name and, outside loading, the library's first currency.
    setName(QString());
    setCurrency(nullptr);
}

void ZVSecurity::setName(const QString& name)
{
    QString value = name.isEmpty() ? QBLocalizedString(QStringLiteral("NewSecurity")) : name;
    if (!storesRawValues()) {
        // The security's own name is left out, so setting it again is no clash with itself.
        QSet<QString> taken;
        if (const ZVLibrary* root = library()) {
            for (const ZVSecurity* other : ZVLibrarySecurities::of(root).securities()) {
                if (other != this)
                    taken.insert(other->name_);
            }
        }
        // The second pattern recognises a number already at the end: "Fund 2" splits into "Fund"
        // and "2", so the number can be replaced instead of a second one being appended.
        value = QB::uniqueValue(taken, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    setStoredValue<&ZVSecurity::setName>(name_, value);
}

void ZVSecurity::setSymbol(const QString& symbol)
{
    // Null and empty are stored alike, so moving between them does not count as a change and
    // cannot cost the security its quotes.
    const QString value = symbol.isEmpty() ? QString() : symbol;
    if (symbol_.isEmpty() && value.isEmpty())
        return;
    if (!setStoredValue<&ZVSecurity::setSymbol>(symbol_, value))
        return;
    // Loading, copying and undo or redo keep the quotes: undo's own steps restore them.
    if (isLoadingValues() || isUndoingOrRedoing(this))
        return;
    {
        // The prices belonged to the old symbol and go before new ones are fetched. However many
        // invalidations the deletions ask for, the accounts get one pass when this block closes,
        // ahead of the download.
        InvalidationsHeld held(invalidationsHeld_, invalidationPending_, [this] { invalidatePositions(); });
        // Walks a copy, so the loop stays valid when a deletion takes its quote out of quotes_.
        for (ZVQuote* quote : QList<ZVQuote*>(quotes_))
            quote->deleteObject(true);
    }
    downloadQuotes();
}

void ZVSecurity::setCurrency(ZVCurrency* currency)
{
    // While loading, a null currency is kept as it is. It also stays null when there is no library
    // to supply a first currency.
    if (!currency && !isLoadingValues()) {
        if (const ZVLibrary* root = library())
            currency = root->firstCurrency();
    }
    if (setStoredValue<&ZVSecurity::setCurrency>(currency_, currency) && !isLoadingValues())
        invalidateInvestmentAccounts(library());
}

void ZVSecurity::setHidden(bool hidden)
{
    if (setStoredValue<&ZVSecurity::setHidden>(hidden_, hidden) && !isLoadingValues())
        downloadQuotes();
}

void ZVSecurity::adoptQuotes(const QList<ZVQuote*>& quotes)
{
    for (ZVQuote* quote : quotes)
        quote->setSecurity(this);
}

void ZVSecurity::releaseQuotes(const QList<ZVQuote*>& quotes)
{
    for (ZVQuote* quote : quotes) {
        // A quote that already belongs to another security keeps that owner.
        if (quote->security() == this)
            quote->setSecurity(nullptr);
    }
}

// Nulls, quotes already held and repeats within the argument are dropped. If nothing is left, no
// undo step is recorded and nothing is announced.
void ZVSecurity::addQuotes(const QList<ZVQuote*>& quotes)
{
    QList<ZVQuote*> added;
    QSet<ZVQuote*> present(quotes_.cbegin(), quotes_.cend());
    for (ZVQuote* quote : quotes) {
        if (quote && !present.contains(quote)) {
            present.insert(quote);
            added.append(quote);
        }
    }
    if (added.isEmpty())
        return;
    // Undo names just the quotes really added, so those held before survive it. removeQuotes
    // registers the opposite step in turn, which provides redo.
    registerUndo([this, added] { removeQuotes(added); });
    quotes_.append(added);
    adoptQuotes(added);
    didChangeValueForKey(u"quotes");
    invalidateLastQuote();
}

void ZVSecurity::removeQuotes(const QList<ZVQuote*>& quotes)
{
    const QSet<ZVQuote*> leaving(quotes.cbegin(), quotes.cend());
    QList<ZVQuote*> removed;
    QList<ZVQuote*> kept;
    // One pass splits the list and keeps the order of both halves. Given quotes that are not held
    // here are ignored, and do not reach the undo step.
    for (ZVQuote* quote : quotes_)
        (leaving.contains(quote) ? removed : kept).append(quote);
    if (removed.isEmpty())
        return;
    registerUndo([this, removed] { addQuotes(removed); });
    quotes_ = kept;
    releaseQuotes(removed);
    didChangeValueForKey(u"quotes");
    invalidateLastQuote();
}

void ZVSecurity::setQuotes(const QList<ZVQuote*>& quotes)
{
    // Compared as sets: replacing [a, b] with [b, a] is no change and leaves the old order.
    const QSet<ZVQuote*> current(quotes_.cbegin(), quotes_.cend());
    const QSet<ZVQuote*> given(quotes.cbegin(), quotes.cend());
    if (current == given)
        return;
    const QList<ZVQuote*> old = quotes_;
    registerUndo([this, old] { setQuotes(old); });
    // A quote in both lists is released here and adopted again below, so it still ends up owned by
    // this security.
    releaseQuotes(old);
    quotes_.clear();
    for (ZVQuote* quote : quotes) {
        if (quote && !quotes_.contains(quote))
            quotes_.append(quote);
    }
    adoptQuotes(quotes_);
    didChangeValueForKey(u"quotes");
    invalidateLastQuote();
}

// Computed on first use and cached until invalidateLastQuote clears it. The result is never null.
ZVQuote* ZVSecurity::lastQuote() const
{
    if (lastQuote_)
        return lastQuote_;
    // A maximum over dates: the first of equal dates wins.
    for (ZVQuote* quote : quotes_) {
        // The strict comparison keeps the earlier entry on a tie: for 3 May, 5 May, 5 May, the
        // second quote is returned.
        if (!lastQuote_ || lastQuote_->date() < quote->date())
            lastQuote_ = quote;
    }
    // With no quotes, a blank quote owned by this object stands in. It is not part of quotes_, so
    // it is neither archived nor copied with them.
    if (!lastQuote_) {
        if (!placeholderQuote_)
            placeholderQuote_ = std::make_unique<ZVQuote>();
        lastQuote_ = placeholderQuote_.get();
    }
    return lastQuote_;
}

void ZVSecurity::invalidateLastQuote()
{
    // An empty cache means nobody has read the latest quote since the last drop, so there is no
    // stale value to announce.
    if (lastQuote_) {
        lastQuote_ = nullptr;
        didChangeValueForKey(u"lastQuote");
    }
    // A hold delays only the accounts' pass; the lastQuote announcement above is still made at
    // once.
    if (invalidationsHeld_ > 0) {
        invalidationPending_ = true;
        return;
    }
    invalidatePositions();
}

void ZVSecurity::invalidatePositions()
{
    if (!isLoadingValues())
        invalidateInvestmentAccounts(library());
}

void ZVSecurity::invalidateInvestmentAccounts(ZVLibrary* library)
{
    if (!library)
        return;
    for (ZVAbstractAccount* node : library->flatAccounts(false)) {
        // Nodes that are not a ZVAccount fail the cast and are skipped.
        auto* account = dynamic_cast<ZVAccount*>(node);
        if (account && account->type() == ZVAccountType::investmentAccount())
            account->invalidateSecurityInfos();
    }
}

// Gives this security's quotes the IDs of the other's quotes of the same day, so that both sides
// name the same quote alike. Dates and prices are not changed.
void ZVSecurity::matchQuotesWithSecurity(ZVSecurity* other)
{
    if (!other)
        return;
    QHash<QDate, QList<ZVQuote*>> theirs;
    for (ZVQuote* quote : other->quotes_)
        theirs[quote->date().date()].append(quote);
    QHash<QDate, QList<ZVQuote*>> ours;
    // Keeps the days in order of first appearance, as a QHash has no dependable order.
    QList<QDate> dates;
    for (ZVQuote* quote : quotes_) {
        const QDate day = quote->date().date();
        if (!ours.contains(day))
            dates.append(day);
        ours[day].append(quote);
    }
    for (const QDate& day : dates) {
        QList<ZVQuote*> mine = ours.value(day);
        QList<ZVQuote*> others = theirs.value(day);
        // Pairs that already share an ID are set aside first. With ours [A, B] and theirs [B, C],
        // B leaves both lists and A then takes C; without this pass A would take B and two of our
        // quotes would share an ID.
        for (auto it = mine.begin(); it != mine.end();) {
            const auto same = std::find_if(others.begin(), others.end(),
                                           [&](const ZVQuote* quote) { return quote->ID() == (*it)->ID(); });
            if (same == others.end()) {
                ++it;
                continue;
            }
            others.erase(same);
            it = mine.erase(it);
        }
        for (ZVQuote* quote : mine) {
            // Surplus quotes of ours on that day keep their own IDs.
            if (others.isEmpty())
                break;
            quote->setID(others.takeFirst()->ID());
        }
    }
}

void ZVSecurity::setDownloadQuotesConnection(std::shared_ptr<QBURLConnection> connection)
{
    downloadQuotesConnection_ = std::move(connection);
}

void ZVSecurity::cancelDownload()
{
    // Cancelled before the pointer is dropped, because another holder of the shared pointer could
    // keep the connection alive.
    if (downloadQuotesConnection_)
        downloadQuotesConnection_->cancel();
    downloadQuotesConnection_.reset();
}

void ZVSecurity::downloadQuotes()
{
    ZVQuoteDownload::start(this);
}

QString ZVSecurity::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Security")), {name_});
}

void ZVSecurity::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    // The quotes are archived whole inside the security, as the class definition lists them
    // without an archive key.
    QVariantList quotes;
    for (const ZVQuote* quote : quotes_)
        quotes.append(qbWrap(quote));
    coder.encodeObject(QVariant(quotes), QStringLiteral("quotes"));
}

void ZVSecurity::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    // Name and currency are marked byClass for decoding, so they are read here through their
    // setters.
    setName(coder.decodeString(QStringLiteral("name")));
    const QString currencyID = coder.decodeString(QStringLiteral("currency"));
    QBDatabaseManager* manager = databaseManager();
    setCurrency(manager && !currencyID.isEmpty() ? manager->objectWithID<ZVCurrency>(currencyID) : nullptr);
    for (ZVQuote* quote : coder.decodeArrayOfObjects<ZVQuote>(QStringLiteral("quotes"))) {
        if (quote && !quotes_.contains(quote)) {
            // Appended directly, not through addQuotes, so decoding records no undo step for the
            // list.
            quotes_.append(quote);
            quote->setSecurity(this);
        }
    }
}

void ZVSecurity::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    loadQuotes();
}

void ZVSecurity::loadQuotes()
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return;
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVQuote WHERE \"security\" = :security"),
               QStringLiteral("security"), ID(), [&](QBDatabaseResultSet& row) {
                   const QString ID = row.stringForColumn(QStringLiteral("ID"));
                   // A row without a readable day or price would stand for a false quote.
                   if (!row.dateForColumn(QStringLiteral("date")).isValid()
                       || !row.decimalNumberForColumn(QStringLiteral("value"))) {
                       qCWarning(lcZVModel) << "Skipping the unreadable quote row" << ID;
                       return;
                   }
                   // An object with this ID already exists in the manager, and a second one must
                   // not be made for the same row.
                   if (manager->objectWithID(ID))
                       return;
                   if (auto* quote = QBDatabaseObject::createFromRow<ZVQuote>(manager, row)) {
                       quotes_.append(quote);
                       // Marks the quote as loading while it is linked, so the link is treated as
                       // a stored value and not as an edit.
                       LoadingScope loading(quote);
                       quote->setSecurity(this);
                   }
               });
}

void ZVSecurity::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* security = dynamic_cast<const ZVSecurity*>(&source);
    if (!security)
        return;
    QBDatabaseManager* manager = databaseManager();
    // A plain copy mirrors the source: a quote with the same ID in this manager is reused,
    // otherwise one is copied. An import, handled further down, works like an edit, with setters,
    // undo and entry into the library.
    if (!isBeingImported()) {
        // Looked up in a set: a long price history would cost the square of its length.
        QSet<const ZVQuote*> held(quotes_.cbegin(), quotes_.cend());
        quotes_.reserve(quotes_.size() + security->quotes_.size());
        for (ZVQuote* quote : security->quotes_) {
            auto* copy = manager->objectWithID<ZVQuote>(quote->ID());
            if (!copy)
                copy = dynamic_cast<ZVQuote*>(quote->copyInDatabaseManager(manager));
            if (copy && !held.contains(copy)) {
                held.insert(copy);
                quotes_.append(copy);
                LoadingScope loading(copy);
                copy->setSecurity(this);
            }
        }
        return;
    }
    // During an import storesRawValues is false, so a name already taken in this library gets a
    // number.
    setName(security->name_);
    // The source's currency object belongs to its own manager, so its counterpart here is looked
    // up by ID.
    setCurrency(security->currency_ ? manager->objectWithID<ZVCurrency>(security->currency_->ID()) : nullptr);
    QList<ZVQuote*> imported;
    for (ZVQuote* quote : security->quotes_) {
        if (auto* copy = dynamic_cast<ZVQuote*>(quote->importInDatabaseManager(manager)))
            imported.append(copy);
    }
    // Collected first and added together, which makes one undo step and one announcement for the
    // whole history.
    addQuotes(imported);
    if (ZVLibrary* root = library())
        ZVLibrarySecurities::of(root).addSecurities({this});
}

void ZVSecurity::deleteOwnedObjects(bool recordTombstone)
{
    if (ZVLibrary* root = library(); root && !isDeleted())
        ZVLibrarySecurities::of(root).removeSecurities({this});
    // Stops a late answer from adding quotes to a security that is being deleted.
    cancelDownload();
    {
        InvalidationsHeld held(invalidationsHeld_, invalidationPending_, [this] { invalidatePositions(); });
        for (ZVQuote* quote : QList<ZVQuote*>(quotes_))
            deleteChild(quote, QStringLiteral("security"));
    }
    // The transactions' infos outlive the security and merely lose their reference to it. A copy
    // of the set is walked, since clearing the reference may alter the original.
    for (ZVInvestmentTransactionInfo* info : QSet<ZVInvestmentTransactionInfo*>(investmentTransactionInfos_))
        info->setSecurity(nullptr);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

namespace {

// A deleted currency's securities take the library's first.
const bool ledgerReactionsAdded = [] {
    // Runs while the program's globals are initialised; the constant exists just to trigger it.
    // This way the reaction is registered without the currency code having to know about
    // securities.
    ZVLedgerDependents::Reactions reactions;
    reactions.rank = 10;
    reactions.currencyWillBeDeleted = [](ZVLibrary& library, const ZVCurrency& deleted) {
        ZVCurrency::fallBackToFirstCurrency(ZVLibrarySecurities::of(library).securities(), &deleted);
    };
    ZVLedgerDependents::add(std::move(reactions));
    return true;
}();

} // namespace
