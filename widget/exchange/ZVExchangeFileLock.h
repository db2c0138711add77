#pragma once

#include "ZVExchangeError.h"

#include <QString>

#include <chrono>
#include <memory>

// An exclusive flock on the exchange file's lock file, held from the read to the
// rename by each side. Advisory: every writer of the file takes it. Released when
// the object goes away, or by the kernel when the holding process dies.
class ZVExchangeFileLock {
public:
    // Waits at most timeout for the lock; a Busy error past it.
    static std::unique_ptr<ZVExchangeFileLock> acquire(const QString& lockPath, std::chrono::milliseconds timeout,
                                                       ZVExchangeError* error = nullptr);
    ~ZVExchangeFileLock();
    ZVExchangeFileLock(const ZVExchangeFileLock&) = delete;
    ZVExchangeFileLock& operator=(const ZVExchangeFileLock&) = delete;

private:
    explicit ZVExchangeFileLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_;
};
