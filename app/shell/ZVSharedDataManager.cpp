/*
 * Keeps a cached list of records over the exchange file. Reading and changing share one path,
 * updateUnclassifiedTransactions: it decodes the archive, appends the raw notes, applies the
 * caller's change, stores the result and then replaces the cache. The getter takes that path only
 * when the cache is empty, while adding and removing pass it a change. A watcher on the folder
 * empties the cache unless the file still carries the stamp taken after this object's last
 * successful update.
 */
#include "shell/ZVSharedDataManager.h"

#include "foundation/QBDateExtensions.h"
#include "platform/QBLogging.h"
#include "shell/ZVLTransactionCoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimeZone>

using namespace QB;

namespace {

QString recordsKey()
{
    return ZVExchangeDictionary::unclassifiedTransactionsKey;
}

void logAccessError(const QString& message)
{
    qCWarning(lcQBPlatform).noquote() << QStringLiteral("Error accessing unclassified transactions : %1").arg(message);
}

} // namespace

ZVSharedDataManager* ZVSharedDataManager::sharedManager()
{
    // The first call should come after the application object exists: the manager is created once,
    // and without an application watch() returns early and is not run again. The application is
    // the parent and deletes the manager, so the pointer must not be used after that.
    static ZVSharedDataManager* manager = new ZVSharedDataManager(ZVExchangeFile::defaultPath(), QCoreApplication::instance());
    return manager;
}

ZVSharedDataManager::ZVSharedDataManager(const QString& path, QObject* parent)
    : QObject(parent), file_(path)
{
    // Exactly two fraction digits, as both minimum and maximum; recordFromRawEntry reads the
    // notes' amounts with this formatter.
    formatter_.setDecimalNumberBehavior(QBDecimalBehavior::plain(2));
    formatter_.setMinimumFractionDigits(2);
    formatter_.setMaximumFractionDigits(2);
    watch();
}

ZVSharedDataManager::~ZVSharedDataManager() = default;

void ZVSharedDataManager::watch()
{
    // The folder is created first because QFileSystemWatcher cannot watch a path that does not
    // exist. The permissions are the owner's alone, 0700 in Unix terms.
    const QString folder = QFileInfo(file_.path()).absolutePath();
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Without an event loop (tools, benchmarks) nobody is told of changes anyway.
    if (!QCoreApplication::instance())
        return;
    watcher_ = std::make_unique<QFileSystemWatcher>();
    // A rename onto the file drops a watch on the file itself; the folder's stays.
    watcher_->addPath(folder);
    connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, this, [this] { presentedItemDidChange(); });
}

// Size, modification time and metadata change time, in milliseconds since the epoch: 120 bytes
// modified at 5000 and changed at 6000 give "120/5000/6000". A missing file gives an empty string,
// which presentedItemDidChange does not accept as its own stamp.
QString ZVSharedDataManager::fileStamp() const
{
    const QFileInfo info(file_.path());
    if (!info.exists())
        return QString();
    return QStringLiteral("%1/%2/%3")
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch())
        .arg(info.metadataChangeTime().toMSecsSinceEpoch());
}

void ZVSharedDataManager::presentedItemDidChange()
{
    // The application's own rewrite is not a change.
    if (!ownStamp_.isEmpty() && fileStamp() == ownStamp_)
        return;
    // With no cache there is nothing to drop, so a burst of folder events notifies the observers
    // once, until somebody reads the list again.
    if (cache_)
        setUnclassifiedTransactions(std::nullopt);
}

QList<ZVLTransaction> ZVSharedDataManager::unclassifiedTransactions()
{
    // After a failed read the cache is still empty: the caller gets an empty list and the next
    // call tries the file again.
    if (!cache_)
        updateUnclassifiedTransactions();
    return cache_.value_or(QList<ZVLTransaction>());
}

void ZVSharedDataManager::setUnclassifiedTransactions(const std::optional<QList<ZVLTransaction>>& records)
{
    // The cache is replaced before the signal, so an observer that asks for the list in its slot
    // gets the new one.
    cache_ = records;
    emit unclassifiedTransactionsChanged();
}

std::optional<ZVLTransaction> ZVSharedDataManager::recordFromRawEntry(const QVariant& entry) const
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = entry.toMap();
    const QVariant date = map.value(QStringLiteral("date"));
    const QVariant name = map.value(QStringLiteral("name"));
    const QVariant amount = map.value(QStringLiteral("amount"));
    // A missing key is accepted, but a value of the wrong type rejects the whole note. A note with
    // just a name becomes a record with a null date; one whose amount is the number 12.5 instead
    // of a string is refused.
    const auto absentOr = [](const QVariant& value, QMetaType::Type type) {
        return !value.isValid() || value.typeId() == type;
    };
    if (!absentOr(date, QMetaType::QDateTime) || !absentOr(name, QMetaType::QString)
        || !absentOr(amount, QMetaType::QString))
        return std::nullopt;
    ZVLTransaction record = ZVLTransactionCoder::newRecord();
    record.setDate(date.isValid() ? startOfDay(date.toDateTime()) : QDateTime());
    record.setName(name.toString());
    std::optional<QBDecimal> parsed;
    // Text that does not parse as a number does not reject the note; the record simply keeps the
    // amount it was created with.
    if (amount.isValid() && formatter_.getObjectValue(&parsed, amount.toString()) && parsed)
        record.setAmount(*parsed);
    return record;
}

bool ZVSharedDataManager::updateUnclassifiedTransactions(const Change& change)
{
    QList<ZVLTransaction> records;
    ZVExchangeError failed;
    const bool good = file_.update(
        [&](ZVExchangeDictionary& dictionary, ZVExchangeError* error) {
            // No key means an empty list to start from. A key whose data is absent or does not
            // decode stops the update before anything is stored.
            if (dictionary.contains(recordsKey())) {
                QBError failure;
                const std::optional<QByteArray> archive = dictionary.data(recordsKey());
                auto decoded = archive ? ZVLTransactionCoder::recordsFromArchive(*archive, &failure) : std::nullopt;
                if (!decoded) {
                    *error = {ZVExchangeErrorCode::Unreadable,
                              QStringLiteral("the records of %1 do not decode: %2").arg(file_.path(), failure.message())};
                    return false;
                }
                records = *decoded;
            }
            // The key's presence counts, not the number of usable notes: even if each one is
            // malformed, the file is rewritten without them.
            const bool hadRawEntries = dictionary.contains(ZVExchangeDictionary::rawUnclassifiedTransactionsKey);
            for (const QVariant& entry : dictionary.rawEntries()) {
                if (auto record = recordFromRawEntry(entry))
                    records.append(*record);
                else
                    qCWarning(lcQBPlatform) << "skipping a malformed quick-entry note in" << file_.path();
            }
            // The change sees the converted notes too: with two archived records and one raw note,
            // an added record is the fourth.
            if (change)
                change(records);
            // Nothing to store. Unlike the failing paths, this one returns false without setting
            // an error.
            if (!hadRawEntries && !change)
                return false;
            QBError failure;
            const QByteArray archive = ZVLTransactionCoder::archivedRecords(records, &failure);
            if (!failure.isNull()) {
                *error = {ZVExchangeErrorCode::WriteFailed, failure.message()};
                return false;
            }
            // Storing the archive and removing the raw notes belong to the same update; otherwise
            // the next read would convert the notes again and duplicate their records.
            dictionary.setData(recordsKey(), archive);
            dictionary.remove(ZVExchangeDictionary::rawUnclassifiedTransactionsKey);
            return true;
        },
        &failed);
    if (!good) {
        logAccessError(failed.message);
        return false;
    }
    // Taken before the observers are told and before the event loop runs again, so the watcher's
    // report of this rewrite finds a matching stamp.
    ownStamp_ = fileStamp();
    setUnclassifiedTransactions(records);
    return true;
}

bool ZVSharedDataManager::addUnclassifiedTransaction(const ZVLTransaction& record)
{
    return updateUnclassifiedTransactions([&](QList<ZVLTransaction>& records) { records.append(record); });
}

bool ZVSharedDataManager::removeUnclassifiedTransactions(const QList<ZVLTransaction>& removed)
{
    // Records are matched by ID alone, so a copy whose other fields differ still removes its
    // record, and an ID no longer in the file is ignored.
    QSet<QString> IDs;
    for (const ZVLTransaction& record : removed)
        IDs.insert(record.ID());
    return updateUnclassifiedTransactions([&](QList<ZVLTransaction>& records) {
        records.removeIf([&](const ZVLTransaction& record) { return IDs.contains(record.ID()); });
    });
}
