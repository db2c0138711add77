#pragma once

#include "platform/QBError.h"

#include <QString>
#include <QUrl>

// What a failed open or save tells the user: the file the user chose, by its name, and
// the cause in plain words. The store's own description (queries, the private working
// copy's path) goes to the log; the error keeps its domain and code for the callers.
class QBDocumentMessages {
public:
    // "The document “Household.zdb” could not be opened: it is damaged or incomplete."
    static QBError openFailure(const QUrl& file, const QBError& cause);
    // "The document “Household.zdb” could not be saved: the disk is full."
    static QBError saveFailure(const QUrl& file, const QBError& cause);

    // Why a file could not be written, from what the disk says about its folder: no room
    // for the bytes, a read-only disk, a folder the user may not write into; else the
    // system's description, when it has one that says something.
    struct WriteConditions {
        qint64 bytesNeeded = 0;
        qint64 bytesAvailable = -1; // unknown
        bool readOnlyDisk = false;
        bool writableFolder = true;
        QString systemDescription;
    };
    static QString writeFailureCause(const WriteConditions& conditions);
    // The conditions of the folder that holds `path`.
    static WriteConditions writeConditions(const QString& path, qint64 bytesNeeded, const QString& systemDescription);

private:
    static QString openFailureCause(const QBError& cause);
    static QString fileName(const QUrl& file);
};
