#pragma once

#include <QtGlobal>

#include <atomic>

// How far the creation and matching of an import has come, read by the sheet
// while a worker creates, and the sheet's request to stop. Each statement line
// counts twice: once created, once matched. Every member is atomic: the worker
// advances it, the main thread reads and cancels.
class ZVImportProgress {
public:
    enum Stage { Creating, Matching };

    // The statement lines to create and match.
    qint64 lines() const { return lines_.load(std::memory_order_relaxed); }
    void setLines(qint64 lines) { lines_.store(lines, std::memory_order_relaxed); }
    // Steps done, up to twice the lines.
    qint64 done() const { return done_.load(std::memory_order_relaxed); }
    void advance(qint64 steps = 1) { done_.fetch_add(steps, std::memory_order_relaxed); }
    Stage stage() const { return done() < lines() ? Creating : Matching; }

    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void cancel() { cancelled_.store(true, std::memory_order_release); }

private:
    std::atomic<qint64> lines_{0};
    std::atomic<qint64> done_{0};
    std::atomic<bool> cancelled_{false};
};
