#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// What brings back a document whose process died: beside each working copy
// a record "<copy>.recovery" (owner-only JSON: origin, display name, whether
// the copy holds committed changes not yet written to the origin). A copy
// whose lock no live process holds and whose record says so is recoverable.
class QBDocumentRecovery {
public:
    struct Record {
        QString copyPath;
        QUrl origin;
        QString displayName;
        bool unwrittenChanges = false;
    };

    static QString recordPath(const QString& copyPath) { return copyPath + QStringLiteral(".recovery"); }
    static void writeRecord(const Record& record);
    static bool readRecord(const QString& copyPath, Record* record);
    // Copies of dead processes with unwritten changes, oldest first.
    static QList<Record> recoverableCopies();
    // Removes a copy with its record and lock.
    static void discard(const QString& copyPath);
};
