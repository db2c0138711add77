#pragma once

#include <QtGlobal>

// A stretch of work on one thread (a save's rows, an import's lines) that takes the local
// time zone in force when it began: while one lives, each QBLocalZoneCache reads TZ once
// instead of at every look-up, which scans the environment. Passes nest; the outermost
// decides. A zone changed meanwhile is seen after the pass.
class QBLocalZonePass {
public:
    QBLocalZonePass()
    {
        if (depth()++ == 0)
            ++count();
    }
    ~QBLocalZonePass() { --depth(); }
    QBLocalZonePass(const QBLocalZonePass&) = delete;
    QBLocalZonePass& operator=(const QBLocalZonePass&) = delete;

    // The pass in force on this thread (each has its own number), 0 outside any.
    static quint64 current() { return depth() > 0 ? count() : 0; }

private:
    static int& depth()
    {
        thread_local int passes = 0;
        return passes;
    }
    static quint64& count()
    {
        thread_local quint64 begun = 0;
        return begun;
    }
};
