#pragma once

#include "store/QBDatabaseManagerRelease.h"
#include "store/QBDatabaseOperation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>

// The main thread's share of an operation's start: its copy is taken in slices over the
// event-loop passes until the block starts on a worker. Each pass is timed, the call that
// adds the operation being the first. The copy's release, on the main thread once the
// operation is over and a slice at a time, is timed apart (its longest pass).
struct BenchMainThreadShare {
    double longestPassMs = 0;
    double totalMs = 0;
    // Passes over a frame (16 ms): on a loaded machine a pass may also wait for a core.
    int longPasses = 0;
    int passes = 0;
    double longestReleaseMs = 0;

    // Adds an operation with an empty block on the manager, waits until it has started,
    // then until its copy is released.
    void measureOperationStart(QBDatabaseManager& manager)
    {
        std::atomic<bool> started {false};
        QElapsedTimer pass;
        pass.start();
        QBDatabaseOperationPtr operation = QBDatabaseOperation::addOperationWithBlock(
            manager, [&started](QBDatabaseOperation&, QBDatabaseManager&) { started = true; });
        note(pass);
        while (!started.load()) {
            pass.restart();
            QCoreApplication::processEvents();
            note(pass);
        }
        while (!operation->isFinished())
            QCoreApplication::processEvents();
        const std::weak_ptr<QBDatabaseOperation> released = operation;
        operation.reset();
        // Then until its copy, freed between events, is gone too.
        while (!released.expired() || QB::releasingDatabaseManagersCount() > 0) {
            pass.restart();
            QCoreApplication::processEvents();
            longestReleaseMs = std::max(longestReleaseMs, double(pass.nsecsElapsed()) / 1e6);
        }
    }

    void report(benchmark::State& state) const
    {
        state.counters["longestPassMs"] = longestPassMs;
        state.counters["mainThreadMs"] = totalMs / double(state.iterations());
        state.counters["passes"] = double(passes) / double(state.iterations());
        state.counters["longPasses"] = longPasses;
        state.counters["releaseMs"] = longestReleaseMs;
    }

private:
    void note(const QElapsedTimer& pass)
    {
        const double spent = double(pass.nsecsElapsed()) / 1e6;
        longestPassMs = std::max(longestPassMs, spent);
        totalMs += spent;
        ++passes;
        if (spent > 16)
            ++longPasses;
    }
};
