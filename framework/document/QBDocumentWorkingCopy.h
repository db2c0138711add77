#pragma once

#include "platform/QBError.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <memory>

class QLockFile;

// The private copies of documents that the program edits: one file per load,
// "<UUID>.<extension>" in the "Documents" folder of the data folder (0700,
// files 0600). A copy in use holds "<copy>.lock" (QLockFile) so that another
// running instance never purges it.
class QBDocumentWorkingCopy {
public:
    static constexpr qint64 purgeAgeSeconds = 86400;

    // The "Documents" folder of the program's data folder.
    static QString supportDirectory();
    // A fresh copy's path: nothing there yet.
    static QString newPath(const QString& extension);
    // Makes the folder (owner-only) when it is missing.
    static bool prepareDirectory(QBError* error);
    // Writes the bytes through a temporary file renamed into place: on any
    // failure (a full disk included) nothing is left at the path.
    static bool writeBytes(const QByteArray& bytes, const QString& path, QBError* error);
    // Owner-only permissions on a copy the database made itself.
    static void restrictPermissions(const QString& path);
    // The lock of a copy in use; nullptr when another process holds it.
    static std::unique_ptr<QLockFile> lock(const QString& path);
    static QString lockPath(const QString& path) { return path + QStringLiteral(".lock"); }
    // Removes copies (and their companions) modified more than a day before
    // `now`, except those whose lock a live process holds. Failures are logged.
    static int purge(const QDateTime& now);
};
