#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <malloc.h>
#include <sys/resource.h>

// What a bench reports of its process's memory, in megabytes.
namespace BenchMemory {

// The process's peak resident size so far.
inline double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A line of /proc/self/status ("VmRSS", "VmHWM"); 0 when unreadable.
inline double statusMegabytes(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Resets the high-water mark to the present resident size (Linux 4.0 and later) and answers
// that size, the baseline of what follows. Freed heap pages are given back first, so that
// what follows shows as growth.
inline double resetPeakMegabytes()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusMegabytes("VmRSS");
}

} // namespace BenchMemory
