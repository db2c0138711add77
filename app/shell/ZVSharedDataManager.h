#pragma once

#include "ZVExchangeFile.h"
#include "foundation/QBNumberFormatter.h"
#include "transactions/ZVLTransaction.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileSystemWatcher;

// Presents the exchange file of the quick-entry program: turns its raw notes into
// quick-entry records, keeps the records in the file as one archive, drops its cached
// list when another program changes the file, and removes records once filed.
//
// A file that exists but does not read, or whose archive does not decode, is left as
// it is: the cache keeps its value and changes report failure, so no unfiled note is
// lost to a rewrite. Main thread only.
class ZVSharedDataManager : public QObject {
    Q_OBJECT
public:
    static ZVSharedDataManager* sharedManager();

    explicit ZVSharedDataManager(const QString& path = ZVExchangeFile::defaultPath(), QObject* parent = nullptr);
    ~ZVSharedDataManager() override;

    QString path() const { return file_.path(); }

    // The records; read (and converted) first when there is no cached list.
    QList<ZVLTransaction> unclassifiedTransactions();
    bool hasCachedTransactions() const { return cache_.has_value(); }
    // Stores the list (nothing drops the cache) and tells the observers.
    void setUnclassifiedTransactions(const std::optional<QList<ZVLTransaction>>& records);

    // Reads the file, converts the raw notes, lets the block change the list, caches it
    // and rewrites the file when there were raw notes or a block. False (logged, the
    // cache unchanged) when the file cannot be read, decoded or written.
    using Change = std::function<void(QList<ZVLTransaction>& records)>;
    bool updateUnclassifiedTransactions(const Change& change = {});
    bool addUnclassifiedTransaction(const ZVLTransaction& record);
    // Keeps only the records whose ID is not among the given records' IDs.
    bool removeUnclassifiedTransactions(const QList<ZVLTransaction>& records);

    // How long the last update held the exchange file's lock.
    std::chrono::nanoseconds lastLockHoldTime() const { return file_.lastLockHoldTime(); }
    // Test seam: how long the next update waits for the lock.
    void setLockTimeout(std::chrono::milliseconds timeout) { file_.setLockTimeout(timeout); }

    // A raw note as a record; nothing for an entry of the wrong shape.
    std::optional<ZVLTransaction> recordFromRawEntry(const QVariant& entry) const;

signals:
    void unclassifiedTransactionsChanged();

private:
    void watch();
    void presentedItemDidChange();
    QString fileStamp() const;

    ZVExchangeFile file_;
    std::optional<QList<ZVLTransaction>> cache_;
    QBNumberFormatter formatter_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    QString ownStamp_;
};
