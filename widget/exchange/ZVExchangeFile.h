#pragma once

#include "ZVExchangeDictionary.h"
#include "ZVExchangeError.h"
#include "ZVRawUnclassifiedTransaction.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The file through which the quick-entry program hands notes to the application:
// where it lives, and reading and rewriting it under the shared lock. Both sides
// rewrite the whole dictionary while holding the lock, so neither loses the other's
// keys. A file that exists but does not read is never rewritten.
class ZVExchangeFile {
public:
    inline static const QString fileName = QStringLiteral("ZVUnclassifiedTransactions.plist");
    static constexpr std::chrono::milliseconds defaultLockTimeout{5000};

    // The identifier both sides were built with (a build setting, never a run-time one).
    static QString groupIdentifier();
    // $XDG_DATA_HOME (or ~/.local/share) followed by the group identifier.
    static QString containerPath();
    static QString defaultPath();

    explicit ZVExchangeFile(const QString& path = defaultPath());

    QString path() const { return path_; }
    QString lockPath() const { return path_ + QStringLiteral(".lock"); }
    void setLockTimeout(std::chrono::milliseconds timeout) { lockTimeout_ = timeout; }

    // The dictionary as it is now; a missing file is an empty one.
    std::optional<ZVExchangeDictionary> read(ZVExchangeError* error = nullptr) const;

    // Read, change and rewrite under one hold of the lock: the application's take of
    // the raw entries and the quick-entry program's append both go through here. The
    // change answers whether to write; when it fails it sets the error and answers false.
    using Change = std::function<bool(ZVExchangeDictionary& dictionary, ZVExchangeError* error)>;
    bool update(const Change& change, ZVExchangeError* error = nullptr);

    // Appends one note at the end of the raw entries. True once the new file is in
    // place and the lock released.
    bool appendRawEntry(const ZVRawUnclassifiedTransaction& entry, ZVExchangeError* error = nullptr);

    // How long the last update held the lock, for benchmarks and diagnostics.
    std::chrono::nanoseconds lastLockHoldTime() const { return lastLockHoldTime_; }

private:
    QString path_;
    std::chrono::milliseconds lockTimeout_ = defaultLockTimeout;
    std::chrono::nanoseconds lastLockHoldTime_{0};

    bool makeFolder(ZVExchangeError* error) const;
    std::optional<ZVExchangeDictionary> readUnlocked(ZVExchangeError* error) const;
    bool write(const ZVExchangeDictionary& dictionary, ZVExchangeError* error) const;
};
