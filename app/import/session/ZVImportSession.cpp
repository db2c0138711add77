#include "import/session/ZVImportSession.h"

#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "foundation/QBCalendar.h"
#include "foundation/QBClock.h"
#include "foundation/QBLocalZonePass.h"
#include "foundation/QBPagePrefaulter.h"
#include "foundation/QBPrefetch.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/plugins/ZVImportProgress.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "import/session/ZVTransactionsMatch.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBBucketOrder.h"
#include "platform/QBStableRadixSort.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBPluginsManager.h"
#include "sync/http/QBAnalytics.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

using Action = ZVImportedTransactionAction;

namespace {

// Calendar days in the user's time zone, as numbers that count days. Time
// zone conversions are slow and offsets are whole quarter hours, so the day
// is worked out once per quarter hour of universal time.
class DayCache {
public:
    // The day of an instant in milliseconds since the epoch.
    qint64 dayOfInstant(qint64 msecs)
    {
        constexpr qint64 quarter = 15 * 60 * 1000;
        const qint64 bucket = msecs / quarter - (msecs % quarter < 0 ? 1 : 0);
        // Instants come in date order: most share the last one's quarter hour.
        if (bucket == lastBucket_)
            return lastDay_;
        const auto found = days_.constFind(bucket);
        qint64 day = 0;
        if (found != days_.cend()) {
            day = found.value();
        } else {
            day = QBCalendar::localJulianDay(msecs);
            days_.insert(bucket, day);
        }
        lastBucket_ = bucket;
        lastDay_ = day;
        return day;
    }

private:
    QHash<qint64, qint64> days_;
    qint64 lastBucket_ = std::numeric_limits<qint64>::min();
    qint64 lastDay_ = 0;
};

bool settlesAsIgnored(const ZVTransactionStatus* status, const ZVTransactionStatus* created)
{
    return status == created || status == ZVTransactionStatus::clearedStatus()
           || status == ZVTransactionStatus::lockedStatus() || status == ZVTransactionStatus::canceledStatus();
}

// An item's position with its date as an instant, NoDate when it has none.
struct Dated {
    static constexpr qint64 NoDate = std::numeric_limits<qint64>::min();
    qsizetype position;
    qint64 msecs;
};

qint64 msecsOf(const QDateTime& date)
{
    return date.isValid() ? date.toMSecsSinceEpoch() : Dated::NoDate;
}

// The items' positions in date order (stable), each date read once. The keys are small and
// trivially moved, and items that come in order are only checked (QB::stableRadixSort).
template <class Items, class MsecsOf>
std::vector<Dated> positionsByDate(const Items& items, MsecsOf msecsOf)
{
    std::vector<Dated> dated;
    dated.reserve(size_t(items.size()));
    for (qsizetype at = 0; at < qsizetype(items.size()); ++at)
        dated.push_back({at, msecsOf(items[at])});
    // Flipping the sign bit orders signed instants as unsigned ones; NoDate comes first.
    QB::stableRadixSort(dated, 64, [](const Dated& item) { return quint64(item.msecs) ^ (quint64(1) << 63); });
    return dated;
}

// What the match compares of a transaction, read once: of an existing one for the index, of
// a line's in the lines' order, which is the order in which their transactions were made and
// lie in memory (the match visits them in date order). The ID is viewed in the transaction's
// own text, which outlives the match: no reference count is touched.
struct TransactionRecord {
    ZVTransaction* transaction;
    qint64 msecs;
    QStringView externalID;
    QBDecimal amount;
    const ZVTransactionStatus* status;

    static TransactionRecord of(ZVTransaction* transaction)
    {
        return {transaction, msecsOf(transaction->date()), transaction->externalID(), transaction->amount(),
                transaction->status()};
    }
};

// The record's calendar day in the user's time zone; no date is day 0.
qint64 dayOf(const TransactionRecord& record, DayCache& calendar)
{
    return record.msecs == Dated::NoDate ? 0 : calendar.dayOfInstant(record.msecs);
}

// The transactions of the account that the document had before this session, in the order
// they lie in memory (the copy made them one after another), each read in one pass. Their
// parts lie apart from them: each object is fetched a few ahead, its ID's record and list of
// splits nearer, its ID's text and split nearest. The set also holds the lines just created,
// whose parts are not followed.
std::vector<TransactionRecord> existingTransactionsOf(const ZVAbstractAccount& account)
{
    const auto takesPart = [](const ZVTransaction& transaction) {
        return transaction.originalObject() && !transaction.isDeleted();
    };
    const std::vector<ZVTransaction*> order = QB::inAddressOrder(account.transactions());
    const size_t count = order.size();
    std::vector<TransactionRecord> existing;
    existing.reserve(count);
    for (size_t at = 0; at < count; ++at) {
        if (at + 8 < count)
            QB::prefetchObject<sizeof(ZVTransaction)>(order[at + 8]);
        if (at + 4 < count && takesPart(*order[at + 4])) {
            const ZVTransaction* ahead = order[at + 4];
            __builtin_prefetch(&ahead->externalID());
            __builtin_prefetch(ahead->splits().constData());
        }
        if (at + 2 < count && takesPart(*order[at + 2])) {
            const ZVTransaction* ahead = order[at + 2];
            __builtin_prefetch(ahead->externalID().constData());
            if (!ahead->splits().isEmpty())
                QB::prefetchObject<sizeof(ZVTransactionSplit)>(ahead->splits().first());
        }
        ZVTransaction* transaction = order[at];
        if (!takesPart(*transaction))
            continue;
        existing.push_back(TransactionRecord::of(transaction));
    }
    return existing;
}

// An existing transaction with its day, as the index keeps it: what the match compares
// is read from the record, not from the scattered transaction.
struct IndexedTransaction {
    const TransactionRecord* existing;
    qint64 day;
};

// Entries grouped by key in one array, each group in the order added: an account may
// hold hundreds of thousands of distinct amounts, and a list per key costs an
// allocation to make and another to free. The keys' groups are found in an open
// table of hashes, probed in line: each key is hashed once, and a slot compares its
// hash before the key.
template <class Key>
class GroupedEntries {
public:
    // Room for the entries, made before any is added: no more are.
    void reserve(qsizetype entries)
    {
        size_t size = 16;
        while (size < 2 * size_t(entries))
            size *= 2;
        slots_.assign(size, Slot{});
        keys_.reserve(size_t(entries));
        pending_.reserve(size_t(entries));
    }
    // The key's hash, as add takes it: a caller hashes keys some entries ahead and fetches
    // their slots while it adds the ones before.
    static size_t hashOf(const Key& key)
    {
        // The keys' own hashes may differ only in their high bits: the probe takes the low ones.
        quint64 h = quint64(qHash(key));
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return size_t(h);
    }
    void prefetchSlot(size_t hash) const
    {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }
    void add(const Key& key, size_t hash, const IndexedTransaction& entry)
    {
        Q_ASSERT(2 * (keys_.size() + 1) <= slots_.size());
        Q_ASSERT(hash == hashOf(key));
        Slot& slot = slots_[probe(key, hash)];
        if (slot.group == 0) {
            keys_.push_back(key);
            starts_.push_back(0);
            slot = {hash, qsizetype(keys_.size())};
        }
        ++starts_[size_t(slot.group - 1)];
        pending_.push_back({slot.group - 1, entry});
    }
    // Lays the groups out; nothing is added after.
    void finish()
    {
        qsizetype start = 0;
        for (qsizetype& count : starts_)
            start += std::exchange(count, start);
        starts_.push_back(start);
        std::vector<qsizetype> next(starts_.cbegin(), starts_.cend() - 1);
        entries_.resize(pending_.size());
        for (const auto& [group, entry] : pending_)
            entries_[size_t(next[size_t(group)]++)] = entry;
        pending_ = {};
    }
    bool isEmpty() const { return keys_.empty(); }
    std::span<const IndexedTransaction> find(const Key& key, size_t hash) const
    {
        Q_ASSERT(hash == hashOf(key));
        if (keys_.empty())
            return {};
        const qsizetype found = slots_[probe(key, hash)].group;
        if (found == 0)
            return {};
        const size_t group = size_t(found - 1);
        return {entries_.data() + starts_[group], size_t(starts_[group + 1] - starts_[group])};
    }

private:
    // Group numbers are stored plus one: an empty slot reads 0.
    struct Slot {
        size_t hash = 0;
        qsizetype group = 0;
    };

    // The slot of the key, or the empty one where it goes.
    size_t probe(const Key& key, size_t hash) const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots_[at];
            if (slot.group == 0 || (slot.hash == hash && keys_[size_t(slot.group - 1)] == key))
                return at;
        }
    }
    std::vector<Slot> slots_;
    // Per group its key.
    std::vector<Key> keys_;
    // Per group its first entry, and one past the last group's end.
    std::vector<qsizetype> starts_;
    std::vector<IndexedTransaction> entries_;
    std::vector<std::pair<qsizetype, IndexedTransaction>> pending_;
};

void collectLeafAccounts(const QList<ZVAbstractAccount*>& nodes, QList<ZVAbstractAccount*>& out, int depth = 0)
{
    if (depth > 256)
        return;
    for (ZVAbstractAccount* node : nodes) {
        if (auto* group = dynamic_cast<ZVAccountsGroup*>(node))
            collectLeafAccounts(group->accounts(), out, depth + 1);
        else if (node && !node->isDeleted())
            out.append(node);
    }
}

} // namespace

// The existing transactions of one account that may match a statement line:
// by external ID and by amount, each group sorted by date.
class ZVImportSession::AccountIndex {
public:
    using Entry = IndexedTransaction;
    using Entries = std::span<const Entry>;

    // The records stay with the index, which its entries point into.
    AccountIndex(std::vector<TransactionRecord> existing, DayCache& days) : existing_(std::move(existing))
    {
        // Sorted as small keys: a record is several times larger.
        const std::vector<Dated> byDate
            = positionsByDate(existing_, [](const TransactionRecord& record) { return record.msecs; });
        byExternalID_.reserve(qsizetype(existing_.size()));
        byAmount_.reserve(qsizetype(existing_.size()));
        // In date order the records, their IDs' texts and both tables' slots are each a miss
        // away: they are fetched in stages some entries ahead, a record first, then its ID's
        // text, then (from both keys' hashes, kept for the add) the slots.
        constexpr size_t RecordAhead = 16;
        constexpr size_t TextAhead = 8;
        const size_t count = byDate.size();
        const auto recordAt = [&](size_t at) -> const TransactionRecord& { return existing_[size_t(byDate[at].position)]; };
        HashesAhead ahead(*this, count, recordAt);
        for (size_t at = 0; at < count; ++at) {
            if (at + RecordAhead < count)
                __builtin_prefetch(&recordAt(at + RecordAhead));
            if (at + TextAhead < count)
                __builtin_prefetch(recordAt(at + TextAhead).externalID.data());
            const KeyHashes hashes = ahead.take(at);
            const TransactionRecord* record = &recordAt(at);
            const Entry entry{record, dayOf(*record, days)};
            if (!record->externalID.isEmpty())
                byExternalID_.add(record->externalID, hashes.externalID, entry);
            if (!record->amount.isNaN())
                byAmount_.add(record->amount, hashes.amount, entry);
        }
        byExternalID_.finish();
        byAmount_.finish();
    }
    AccountIndex(const AccountIndex&) = delete;
    AccountIndex& operator=(const AccountIndex&) = delete;

    // The hashes of a record's two keys, whose slots are then fetched: made some records
    // ahead of their use, they save a miss each.
    struct KeyHashes {
        size_t externalID = 0;
        size_t amount = 0;
    };
    KeyHashes hashesOf(const TransactionRecord& record) const
    {
        KeyHashes hashes;
        if (!record.externalID.isEmpty()) {
            hashes.externalID = byExternalID_.hashOf(record.externalID);
            byExternalID_.prefetchSlot(hashes.externalID);
        }
        if (!record.amount.isNaN()) {
            hashes.amount = byAmount_.hashOf(record.amount);
            byAmount_.prefetchSlot(hashes.amount);
        }
        return hashes;
    }
    // A pass over count records in a given order keeps their hashes Distance records ahead:
    // take(at) hands over the hashes of the pass's record at, made (and their slots
    // fetched) Distance records before, and makes those of the record Distance further on.
    // A pass of no records hands over empty hashes.
    template <class RecordAt>
    class HashesAhead {
    public:
        static constexpr size_t Distance = 4;

        HashesAhead(const AccountIndex& index, size_t count, RecordAt recordAt)
            : index_(index), count_(count), recordAt_(recordAt)
        {
            for (size_t at = 0; at < std::min(Distance, count_); ++at)
                ring_[at] = index_.hashesOf(recordAt_(at));
        }
        KeyHashes take(size_t at)
        {
            const KeyHashes hashes = ring_[at % Distance];
            if (at + Distance < count_)
                ring_[at % Distance] = index_.hashesOf(recordAt_(at + Distance));
            return hashes;
        }

    private:
        const AccountIndex& index_;
        size_t count_;
        RecordAt recordAt_;
        std::array<KeyHashes, Distance> ring_ {};
    };

    bool isEmpty() const { return byExternalID_.isEmpty() && byAmount_.isEmpty(); }
    Entries withExternalID(QStringView ID, size_t hash) const { return byExternalID_.find(ID, hash); }
    Entries withAmount(const QBDecimal& amount, size_t hash) const { return byAmount_.find(amount, hash); }

    // The first entry of the list whose day is not before the day.
    static qsizetype lowerBound(Entries entries, qint64 day)
    {
        return std::lower_bound(entries.begin(), entries.end(), day,
                                [](const Entry& entry, qint64 value) { return entry.day < value; })
               - entries.begin();
    }

private:
    std::vector<TransactionRecord> existing_;
    GroupedEntries<QStringView> byExternalID_;
    GroupedEntries<QBDecimal> byAmount_;
};

ZVImportSession::ZVImportSession(QBDatabaseManager* scratchCopy)
    : databaseManager_(scratchCopy)
    , analytics_([](const QString& name, const QVariantMap& properties) {
        QBAnalytics::sharedInstance()->track(name, properties);
    })
{
}

ZVImportSession::~ZVImportSession() = default;

void ZVImportSession::addDataProvider(ZVImportDataProvider* provider)
{
    if (provider && !dataProviders_.contains(provider))
        dataProviders_.append(provider);
}

const QBClass* ZVImportSession::pluginClassForFile(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension.isEmpty())
        return nullptr;
    const QList<const QBClass*> readers
        = QBPluginsManager::sharedManager().pluginsOfType(ZVImportPlugin::staticClass()).value_or(QList<const QBClass*>{});
    for (const QBClass* reader : readers) {
        const std::unique_ptr<QBRuntimeObject> sample = reader->create();
        const auto* plugin = dynamic_cast<const ZVImportPlugin*>(sample.get());
        if (plugin && plugin->extensions().contains(extension, Qt::CaseInsensitive))
            return reader;
    }
    return nullptr;
}

ZVURLImportDataProvider* ZVImportSession::addStatementFile(const QString& path, const QBClass* pluginClass)
{
    const QBClass* format = pluginClass ? pluginClass : pluginClassForFile(path);
    if (!format || !databaseManager_)
        return nullptr;
    auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(databaseManager_);
    if (!provider)
        return nullptr;
    provider->setPluginClass(format);
    ZVImportPlugin* configuration = nullptr;
    if (ZVLibrary* root = library(databaseManager_)) {
        if (ZVImportPluginsList* list = ZVLibraryImport::of(root).importPluginsList(*format))
            configuration = list->lastSelectedPlugin();
    }
    if (!configuration && !provider->availablePlugins().isEmpty())
        configuration = provider->availablePlugins().first();
    if (configuration)
        provider->setPlugin(configuration);
    else
        provider->createPlugin();
    provider->setDataURL(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    addDataProvider(provider);
    return provider;
}

// Fetching, parsing, mapping

void ZVImportSession::getDataWithCompletionHandler(const ZVImportDataProvider::DataHandler& handler)
{
    for (ZVImportDataProvider* provider : QList<ZVImportDataProvider*>(dataProviders_)) {
        if (provider->status() == ZVImportDataProvider::Idle)
            provider->getDataWithCompletionHandler(handler);
        if (provider->status() == ZVImportDataProvider::GettingData)
            return;
    }
}

bool ZVImportSession::isGettingData() const
{
    return std::any_of(dataProviders_.cbegin(), dataProviders_.cend(), [](const ZVImportDataProvider* provider) {
        return provider->status() == ZVImportDataProvider::GettingData;
    });
}

void ZVImportSession::parseData()
{
    for (ZVImportDataProvider* provider : std::as_const(dataProviders_))
        provider->getAccounts();
}

QList<std::shared_ptr<ZVImportedAccount>> ZVImportSession::mapAccounts()
{
    QList<ZVAbstractAccount*> leaves;
    if (ZVLibrary* root = library(databaseManager_))
        collectLeafAccounts(root->accounts(), leaves);
    // Later entries replace earlier ones: the last account in tree order wins.
    QHash<QString, ZVAbstractAccount*> byID;
    QHash<QString, ZVAbstractAccount*> byNumber;
    QHash<QString, ZVAbstractAccount*> byName;
    for (ZVAbstractAccount* account : std::as_const(leaves)) {
        byID.insert(account->ID(), account);
        if (const auto* leaf = dynamic_cast<const ZVAccount*>(account); leaf && !leaf->number().isEmpty())
            byNumber.insert(leaf->number(), account);
        byName.insert(account->fullName(), account);
        byName.insert(account->name(), account);
    }
    QList<std::shared_ptr<ZVImportedAccount>> unmapped;
    for (ZVImportDataProvider* provider : std::as_const(dataProviders_)) {
        if (provider->status() == ZVImportDataProvider::Failed || !provider->accounts())
            continue;
        for (const std::shared_ptr<ZVImportedAccount>& imported : *provider->accounts()) {
            if (imported->account())
                continue;
            ZVAbstractAccount* hit = nullptr;
            if (const ZVImportPlugin* plugin = provider->plugin()) {
                const QString remembered = plugin->accountIDForDescription(imported->title());
                if (!remembered.isEmpty())
                    hit = byID.value(remembered);
            }
            if (!hit && !imported->number().isEmpty())
                hit = byNumber.value(imported->number());
            if (!hit && !imported->name().isEmpty())
                hit = byName.value(imported->name());
            if (hit)
                imported->setAccount(hit);
            else
                unmapped.append(imported);
        }
    }
    return unmapped;
}

void ZVImportSession::createAccounts()
{
    QHash<QString, ZVAbstractAccount*> createdByNumber;
    for (ZVImportDataProvider* provider : std::as_const(dataProviders_)) {
        if (provider->status() == ZVImportDataProvider::Failed || !provider->accounts())
            continue;
        for (const std::shared_ptr<ZVImportedAccount>& imported : *provider->accounts()) {
            // One statement account met twice in the session (the same number and type) makes one account.
            const QString key = imported->number().isEmpty() || !imported->createAccount()
                                    ? QString()
                                    : QStringLiteral("%1\n%2").arg(imported->number(), imported->type() ? imported->type()->name() : QString());
            if (ZVAbstractAccount* made = key.isEmpty() ? nullptr : createdByNumber.value(key); made && !made->isDeleted())
                imported->setAccount(made);
            imported->createAccountInDatabaseManager(databaseManager_);
            if (!key.isEmpty() && imported->account())
                createdByNumber.insert(key, imported->account());
            if (ZVImportPlugin* plugin = provider->plugin())
                plugin->mapAccountID(imported->account() ? imported->account()->ID() : QString(), imported->title());
        }
    }
}

void ZVImportSession::checkUnmappedValues()
{
    for (ZVImportDataProvider* provider : std::as_const(dataProviders_))
        provider->checkUnmappedValuesInDatabaseManager(databaseManager_);
}

// Creation and matching

qint64 ZVImportSession::linesToCreate() const
{
    qint64 lines = 0;
    for (const ZVImportDataProvider* provider : dataProviders_) {
        if (provider->status() != ZVImportDataProvider::UnmappedValuesChecked || !provider->accounts())
            continue;
        for (const std::shared_ptr<ZVImportedAccount>& account : *provider->accounts())
            lines += account->transactions().size();
    }
    return lines;
}

namespace {

// The heap that a created line surely takes besides its transaction and split (which live in
// their slabs): its texts, lists and imported record take some 600 bytes. Only the least is
// made resident ahead, so that no such page stays unused.
constexpr size_t CreatedLineHeapBytes = 400;

} // namespace

void ZVImportSession::createTransactions(ZVImportProgress* progress)
{
    // The lines' dates are read in one zone: TZ is read once, not for each.
    const QBLocalZonePass zonePass;
    // The lines' texts and records land on heap pages that a helper makes resident meanwhile.
    const auto prefaulter = QBPagePrefaulter::forHeapGrowth(size_t(linesToCreate()) * CreatedLineHeapBytes);
    if (databaseManager_)
        databaseManager_->disableUndoRegistration();
    ZVLibrary* root = library(databaseManager_);
    const auto cancelled = [progress] { return progress && progress->isCancelled(); };
    for (ZVImportDataProvider* provider : QList<ZVImportDataProvider*>(dataProviders_)) {
        if (cancelled())
            break;
        if (provider->status() != ZVImportDataProvider::UnmappedValuesChecked)
            continue;
        ZVImportPlugin* plugin = provider->plugin();
        if (plugin)
            plugin->setCreationProgress(progress);
        const QList<ZVTransaction*> created = provider->createTransactionsInDatabaseManager(databaseManager_);
        if (plugin)
            plugin->setCreationProgress(nullptr);
        if (!plugin || !provider->accounts() || cancelled())
            continue;
        const QList<ZVAbstractTransaction*> transactions(created.cbegin(), created.cend());
        if (root && plugin->applyRules()) {
            root->applyRulesToTransactions(transactions, true);
            fileMovedTransactions(provider);
        }
        if (root && plugin->categorize() && !cancelled())
            root->categorizeTransactions(transactions);
        for (const std::shared_ptr<ZVImportedAccount>& imported : ZVImportedAccountList(*provider->accounts()))
            matchAccount(imported.get(), *plugin, progress);
    }
    if (databaseManager_)
        databaseManager_->enableUndoRegistration();
}

// A rule may have moved a transaction to another account: its imported
// record follows it, into the provider's first imported account of that
// account, or a new one right after its own.
void ZVImportSession::fileMovedTransactions(ZVImportDataProvider* provider)
{
    const ZVImportedAccountList accounts = *provider->accounts();
    for (const std::shared_ptr<ZVImportedAccount>& from : accounts) {
        const QList<std::shared_ptr<ZVImportedTransaction>> records = from->transactions();
        for (const std::shared_ptr<ZVImportedTransaction>& record : records) {
            ZVTransaction* transaction = record->transaction();
            ZVAbstractAccount* target = transaction ? transaction->account() : nullptr;
            if (!transaction || target == from->account())
                continue;
            std::shared_ptr<ZVImportedAccount> to;
            for (const std::shared_ptr<ZVImportedAccount>& candidate : *provider->accounts()) {
                if (candidate->account() == target) {
                    to = candidate;
                    break;
                }
            }
            if (!to) {
                to = provider->duplicateAccount(from.get());
                to->setAccount(target);
            }
            from->removeTransaction(record.get());
            to->addTransaction(record);
        }
    }
}

void ZVImportSession::matchAccount(ZVImportedAccount* account, const ZVImportPlugin& settings, ZVImportProgress* progress)
{
    QList<std::shared_ptr<ZVImportedTransaction>> lines = account->transactions();
    lines.removeIf([](const std::shared_ptr<ZVImportedTransaction>& line) { return !line->transaction(); });

    // Only what the document had before this session takes part.
    DayCache calendar;
    const AccountIndex index(settings.reconcile() && account->account() ? existingTransactionsOf(*account->account())
                                                                        : std::vector<TransactionRecord>(),
                             calendar);
    const bool matching = settings.reconcile() && !index.isEmpty();
    const bool window = settings.reconcileUsingDate();
    const qint64 days = settings.numberOfDays();
    const bool useName = settings.reconcileUsingName();

    // Nothing to match against: no need to read a line's ID, amount or status.
    std::vector<TransactionRecord> lineTransactions;
    lineTransactions.reserve(size_t(lines.size()));
    for (const std::shared_ptr<ZVImportedTransaction>& line : std::as_const(lines)) {
        ZVTransaction* created = line->transaction();
        lineTransactions.push_back(matching ? TransactionRecord::of(created)
                                            : TransactionRecord{created, msecsOf(created->date()), {}, {}, nullptr});
    }
    const std::vector<Dated> datedLines
        = positionsByDate(lineTransactions, [](const TransactionRecord& line) { return line.msecs; });

    importedTransactionsMap_.reserve(importedTransactionsMap_.size() + lines.size());
    createdOrder_.reserve(createdOrder_.size() + lines.size());
    // In date order the lines and their records lie scattered: each is fetched some lines
    // ahead, and nearer its keys' slots in the index (their hashes kept for the look-ups).
    constexpr size_t LineAhead = 8;
    const auto lineValuesAt = [&](size_t at) -> const TransactionRecord& {
        return lineTransactions[size_t(datedLines[at].position)];
    };
    // Without matching no key is looked up.
    AccountIndex::HashesAhead ahead(index, matching ? datedLines.size() : 0, lineValuesAt);
    for (size_t at = 0; at < datedLines.size(); ++at) {
        if (at + LineAhead < datedLines.size()) {
            __builtin_prefetch(lines.at(datedLines[at + LineAhead].position).get());
            __builtin_prefetch(&lineValuesAt(at + LineAhead));
        }
        const AccountIndex::KeyHashes hashes = ahead.take(at);
        const qsizetype position = datedLines[at].position;
        const std::shared_ptr<ZVImportedTransaction>& line = lines.at(position);
        if (progress && progress->isCancelled())
            return;
        if (progress)
            progress->advance();
        const TransactionRecord& values = lineTransactions[size_t(position)];
        ZVTransaction* created = values.transaction;
        importedTransactionsMap_.insert(created, line);
        createdOrder_.append(created);
        if (!matching) {
            line->setAction(Action::importAction());
            continue;
        }
        const QStringView X = values.externalID;
        const QBDecimal& amount = values.amount;
        const AccountIndex::Entries same = X.isEmpty() ? AccountIndex::Entries() : index.withExternalID(X, hashes.externalID);
        const AccountIndex::Entries equal = amount.isNaN() ? AccountIndex::Entries() : index.withAmount(amount, hashes.amount);
        // A line no existing transaction shares an ID or an amount with is imported: its
        // day, a time zone conversion, is not needed.
        if (same.empty() && equal.empty()) {
            line->setAction(Action::importAction());
            continue;
        }
        const qint64 day = dayOf(values, calendar);
        const auto inWindow = [&](qint64 other) { return !window || std::abs(other - day) <= days; };
        const auto available = [&](const ZVTransaction* candidate) {
            return !existingTransactionsMap_.contains(candidate) && !ignoredExisting_.contains(candidate)
                   && (!useName || candidate->name() == created->name());
        };

        const TransactionRecord* best = nullptr;
        // Same external ID first, then the smallest amount difference, then the nearest day.
        if (!same.empty()) {
            std::optional<std::pair<QBDecimal, qint64>> bestKey;
            for (qsizetype at = window ? AccountIndex::lowerBound(same, day - days) : 0; at < qsizetype(same.size()); ++at) {
                const AccountIndex::Entry& entry = same[size_t(at)];
                if (!inWindow(entry.day)) {
                    if (window)
                        break;
                    continue;
                }
                if (!available(entry.existing->transaction))
                    continue;
                const std::pair<QBDecimal, qint64> key{(entry.existing->amount - amount).absoluteDecimalNumber(),
                                                       std::abs(entry.day - day)};
                if (!bestKey || key < *bestKey) {
                    bestKey = key;
                    best = entry.existing;
                }
            }
        }
        // Then equal amounts, nearest day first; a comparable other ID rules one out.
        if (!best && !equal.empty()) {
            const auto acceptable = [&](const AccountIndex::Entry& entry) {
                const QStringView Y = entry.existing->externalID;
                if (!X.isEmpty() && !Y.isEmpty() && X != Y
                    && ZVTransaction::canCompareExternalID(X, Y))
                    return false;
                return available(entry.existing->transaction);
            };
            const qsizetype split = AccountIndex::lowerBound(equal, day);
            qsizetype before = split - 1;
            qsizetype after = split;
            while (!best) {
                const bool hasBefore = before >= 0 && inWindow(equal[size_t(before)].day);
                const bool hasAfter = after < qsizetype(equal.size()) && inWindow(equal[size_t(after)].day);
                if (!hasBefore && !hasAfter)
                    break;
                const bool takeBefore
                    = hasBefore && (!hasAfter || day - equal[size_t(before)].day <= equal[size_t(after)].day - day);
                const AccountIndex::Entry& entry = takeBefore ? equal[size_t(before--)] : equal[size_t(after++)];
                if (acceptable(entry))
                    best = entry.existing;
            }
        }

        if (!best) {
            line->setAction(Action::importAction());
        } else if (settlesAsIgnored(best->status, values.status)) {
            // The line is already in the document; it stands for that transaction.
            line->setAction(Action::ignoreAction());
            ignoredExisting_.insert(best->transaction);
            ignoredCounterparts_.insert(created, best->transaction);
        } else {
            auto made = std::make_shared<ZVTransactionsMatch>(QList<ZVTransaction*>{created}, QList<ZVTransaction*>{best->transaction});
            line->setAction(Action::reconcileAction());
            line->setMatch(made);
            existingTransactionsMap_.insert(best->transaction, made);
        }
    }
}

// Lookups and manual matches

QList<ZVTransaction*> ZVImportSession::transactions() const
{
    return createdOrder_;
}

ZVImportedTransaction* ZVImportSession::importedTransaction(const ZVTransaction* transaction) const
{
    return importedTransactionsMap_.value(transaction).get();
}

const ZVTransaction* ZVImportSession::ignoredCounterpart(const ZVTransaction* created) const
{
    const ZVTransaction* existing = ignoredCounterparts_.value(created);
    const std::shared_ptr<ZVImportedTransaction> line = importedTransactionsMap_.value(created);
    // Only while the line still stands for it.
    if (!existing || !ignoredExisting_.contains(existing) || !line || line->action() != Action::ignoreAction())
        return nullptr;
    return existing;
}

std::shared_ptr<ZVTransactionsMatch> ZVImportSession::match(const ZVTransaction* existing) const
{
    return existingTransactionsMap_.value(existing);
}

void ZVImportSession::addMatch(const std::shared_ptr<ZVTransactionsMatch>& match)
{
    if (!match)
        return;
    for (ZVTransaction* existing : match->existingTransactions()) {
        if (std::shared_ptr<ZVTransactionsMatch> old = existingTransactionsMap_.value(existing); old && old != match)
            removeMatch(old);
        ignoredExisting_.remove(existing);
        existingTransactionsMap_.insert(existing, match);
    }
}

void ZVImportSession::removeMatch(const std::shared_ptr<ZVTransactionsMatch>& match)
{
    if (!match)
        return;
    const std::shared_ptr<ZVTransactionsMatch> held = match;
    for (ZVTransaction* created : held->importedTransactions()) {
        if (ZVImportedTransaction* line = importedTransaction(created)) {
            line->setAction(Action::noAction());
            line->setMatch(nullptr);
        }
    }
    for (ZVTransaction* existing : held->existingTransactions()) {
        if (existingTransactionsMap_.value(existing) == held)
            existingTransactionsMap_.remove(existing);
    }
}

// Finalization

ZVImportPlugin* ZVImportSession::settingsOf(const ZVImportedTransaction& imported)
{
    const ZVImportedAccount* account = imported.account();
    auto* provider = account ? dynamic_cast<ZVImportDataProvider*>(account->dataProvider()) : nullptr;
    return provider ? provider->plugin() : nullptr;
}

// Only counterparts this session made go with it: a transaction the document
// already had stays, whatever a rule linked to it. What the session made was never
// stored anywhere: it leaves no tombstone.
void ZVImportSession::deleteCreatedTransaction(ZVTransaction* transaction)
{
    for (ZVAbstractTransaction* linked : transaction->linkedTransactions()) {
        if (!linked->originalObject() && !linked->isDeleted())
            linked->deleteObject(false);
    }
    if (!transaction->isDeleted())
        transaction->deleteObject(false);
}

// The lines' transactions leave their accounts together before they go: each account
// lets go of its lines in one step (one notice, one undo, its balances invalidated once)
// instead of one for each.
void ZVImportSession::deleteCreatedTransactions(const QList<ZVTransaction*>& transactions)
{
    QHash<ZVAbstractAccount*, QSet<ZVTransaction*>> byAccount;
    for (ZVTransaction* transaction : transactions) {
        if (ZVAbstractAccount* account = transaction->account(); account && !transaction->isDeleted())
            byAccount[account].insert(transaction);
    }
    for (auto it = byAccount.cbegin(); it != byAccount.cend(); ++it)
        it.key()->removeTransactions(it.value());
    for (ZVTransaction* transaction : transactions)
        deleteCreatedTransaction(transaction);
}

bool ZVImportSession::finalizeDataProviders(const QList<ZVImportDataProvider*>& requested)
{
    // A copy: the caller may hand in the session's own list, which shrinks below.
    const QList<ZVImportDataProvider*> providers = requested;
    const Action* const none = Action::noAction();
    for (const std::shared_ptr<ZVImportedTransaction>& line : std::as_const(importedTransactionsMap_)) {
        if (line->action() == none)
            return false;
    }
    // One pass in creation order: a match's update leaves every line's action as it is. The
    // lines are read where the map keeps them, no reference count touched.
    const Action* const import = Action::importAction();
    const Action* const reconcile = Action::reconcileAction();
    QList<ZVTransaction*> discarded;
    for (ZVTransaction* created : std::as_const(createdOrder_)) {
        const auto found = importedTransactionsMap_.constFind(created);
        const ZVImportedTransaction* line = found == importedTransactionsMap_.cend() ? nullptr : found.value().get();
        if (!line)
            continue;
        if (line->action() == reconcile && line->match()) {
            if (const ZVImportPlugin* settings = settingsOf(*line))
                line->match()->updateExistingTransactionsWithSettings(*settings);
        }
        if (line->action() != import)
            discarded.append(created);
    }
    deleteCreatedTransactions(discarded);
    const qsizetype imported = createdOrder_.size() - discarded.size();
    for (ZVImportDataProvider* provider : providers)
        finalizeProvider(provider);
    dataProviders_.removeIf([&providers](ZVImportDataProvider* provider) { return providers.contains(provider); });
    importedTransactionsMap_.clear();
    existingTransactionsMap_.clear();
    ignoredExisting_.clear();
    ignoredCounterparts_.clear();
    createdOrder_.clear();
    // Their handlers have run: the finished providers let go of the imported
    // records and the statement before the commit makes the document's copies
    // beside them.
    for (ZVImportDataProvider* provider : providers) {
        if (provider) {
            provider->setAccounts(std::nullopt);
            provider->releaseStatement();
        }
    }
    if (databaseManager_) {
        // One step in the document, named for what it was.
        QBDatabaseManager* original = databaseManager_->originalDatabaseManager();
        QBUndoManager* undo = original ? original->undoManager() : nullptr;
        if (undo)
            undo->beginUndoGrouping();
        // Lists made in the copy (a configuration kept for a format the document had no
        // list of) are new objects there: the document's library takes them in.
        QList<QString> newLists;
        if (ZVLibrary* root = library(databaseManager_))
            for (QBDatabaseObject* list : ZVLibraryImport::of(root).importPluginsLists())
                if (!list->originalObject() && !list->isDeleted())
                    newLists.append(list->ID());
        // The document's completion sets count the imported lines' texts together: each
        // table grows once for them.
        for (QBCountedSet* set : ZVAbstractTransaction::SplitsLoadingBatch::textCompletionsSets(original))
            if (set)
                set->reserveMore(imported);
        QB::commitChangesToOriginalDatabaseManager(*databaseManager_);
        if (ZVLibrary* target = original ? library(original) : nullptr)
            for (const QString& ID : std::as_const(newLists))
                ZVLibraryImport::of(target).adoptImportPluginsList(original->objectWithID<ZVImportPluginsList>(ID));
        if (undo) {
            undo->setActionName(QBLocalizedString(QStringLiteral("Import")));
            undo->endUndoGrouping();
        }
    }
    return true;
}

void ZVImportSession::finalizeProvider(ZVImportDataProvider* provider)
{
    if (!provider)
        return;
    ZVImportPlugin* plugin = provider->plugin();
    if (plugin && analytics_)
        analytics_(QStringLiteral("Import"), {{QStringLiteral("type"), provider->objectClass().name()},
                                             {QStringLiteral("format"), plugin->formatDescription()}});
    if (provider->finalizationHandler())
        provider->finalizationHandler()(provider, false);
    if (plugin && !plugin->list() && !plugin->isDeleted())
        plugin->deleteObject();
    ZVLibrary* root = library(provider->databaseManager());
    if (root && ZVLibraryImport::of(root).importDataProviders().contains(provider))
        provider->setLastImportDate(QBClock::now());
    else if (!provider->isDeleted())
        provider->deleteObject();
}

void ZVImportSession::cancel()
{
    for (ZVImportDataProvider* provider : std::as_const(dataProviders_)) {
        if (provider->finalizationHandler())
            provider->finalizationHandler()(provider, true);
    }
}
