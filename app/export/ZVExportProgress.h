#pragma once

#include <QtGlobal>

#include <atomic>

// How far the writing of an export has come, read by the sheet while a worker
// writes, and the sheet's request to stop. Every member is atomic: the worker
// advances it, the main thread reads and cancels.
class ZVExportProgress {
public:
    qint64 total() const { return total_.load(std::memory_order_relaxed); }
    void setTotal(qint64 total) { total_.store(total, std::memory_order_relaxed); }
    qint64 done() const { return done_.load(std::memory_order_relaxed); }
    void advance() { done_.fetch_add(1, std::memory_order_relaxed); }

    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void cancel() { cancelled_.store(true, std::memory_order_release); }

private:
    std::atomic<qint64> total_{0};
    std::atomic<qint64> done_{0};
    std::atomic<bool> cancelled_{false};
};
