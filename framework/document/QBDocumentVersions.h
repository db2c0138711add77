#pragma once

#include "platform/QBError.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

// Earlier states of documents, kept in the data folder: before a session's
// first save overwrites a document's file, the old file is copied into the
// document's own folder of versions (owner-only), at most ten per document.
class QBDocumentVersions {
public:
    static constexpr int maximumVersionCount = 10;

    struct Version {
        QUrl url;
        QDateTime date;
    };

    // "Versions/<digest of the document's absolute path>" in the data folder.
    static QString folderForFile(const QString& documentPath);
    // Copies the file as the newest version and drops the oldest beyond the maximum.
    static bool keepVersionOfFile(const QString& documentPath, QBError* error);
    // Newest first.
    static QList<Version> versionsOfFile(const QString& documentPath);
};
