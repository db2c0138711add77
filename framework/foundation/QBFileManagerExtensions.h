#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/QBError.h"

#include <optional>

struct zip;

inline const QString QBFileManagerErrorDomain = QStringLiteral("QBFileManagerErrorDomain");

// File-system helpers and the zip helpers through which every zip archive of
// the program is written and read. Errors carry QBFileManagerErrorDomain:
// code 1 for writing an archive, code 2 for reading one.
class QBFileManager {
public:
    // The program's data folder (XDG data location); not created.
    static QUrl supportDirectory();

    // A path at which nothing exists yet: the path itself when free, else
    // "<name> <n>.<ext>" continuing from a number the name already ends with.
    static QString validPathForCreatingNewFileAtPath(const QString& path);
    static QUrl validURLForCreatingNewFileAtURL(const QUrl& url);

    // Copies a file next to the destination and renames it over the
    // destination, so the destination is either the old or the new file.
    static bool copyAtomicallyItemAtURL(const QUrl& source, const QUrl& destination, QBError* error = nullptr);

    // Disk usage of a file or folder tree in megabytes (links not followed).
    static float fileSizeAtPath(const QString& path);

    // Writes an archive of the files (folders recursively); the comment, when
    // not empty, is stored as UTF-8. The archive is replaced as a whole.
    static bool zipFiles(const QStringList& paths, const QString& archivePath, const QString& password,
                         const QString& comment, QBError* error = nullptr);
    // What an extraction does with a top-level item whose name the folder
    // already holds: refuse the whole archive, or place it under a free name
    // ("name 1.ext").
    enum class ExistingItems { Refuse, MakeUnique };
    struct UnzipOptions {
        // At most this many bytes in all (bounded by MaximumExtractedBytes).
        qint64 maximumBytes = DefaultMaximumExtractedBytes;
        ExistingItems existingItems = ExistingItems::Refuse;
    };
    // Extracts every entry into the folder and lists the extracted paths in
    // archive order ("__MACOSX" items are dropped, not listed). Refuses the
    // whole archive when an entry is absolute, climbs out with "..", is a
    // link, appears twice or exceeds the size bounds. Entries are written
    // into a new folder inside the destination and moved into place only
    // when all succeeded: nothing is then left extracted, and nothing that
    // was there before is overwritten or removed.
    static std::optional<QStringList> unzipFileAtPath(const QString& archivePath, const QString& folder,
                                                      const QString& password, const UnzipOptions& options,
                                                      QBError* error = nullptr);
    // With the default options.
    static std::optional<QStringList> unzipFileAtPath(const QString& archivePath, const QString& folder,
                                                      const QString& password, QBError* error = nullptr);
    // The bound for extracting a document from an archive of that size: a
    // multiple of the archive, within the default and a few GiB.
    static qint64 maximumExtractedBytesForDocumentArchive(qint64 archiveBytes);
    // The archive's comment (empty when it has none), or nullopt on failure.
    static std::optional<QString> commentOfZipFileAtPath(const QString& archivePath, const QString& password,
                                                         QBError* error = nullptr);
    // Extracts the first file with one of the extensions into the temporary
    // folder, named after the archive comment's plain file name when there is
    // one. Returns its path, or an empty text with the error set.
    static QString unzipDocumentWithExtensions(const QStringList& extensions, const QString& archivePath,
                                               QBError* error = nullptr);

    // Use counts of temporary files: the stop that brings a count to zero
    // removes the item.
    static void startUsingTemporaryURL(const QUrl& url);
    static void stopUsingTemporaryURL(const QUrl& url);

    // Bounds on what one extraction may write, whatever the caller asks.
    static constexpr qint64 MaximumExtractedBytes = qint64(16) * 1024 * 1024 * 1024;
    static constexpr qint64 DefaultMaximumExtractedBytes = qint64(256) * 1024 * 1024;
    static constexpr qint64 MaximumEntries = 100000;

private:
    // 0, or the errno of the failure (EEXIST when the target exists).
    static int renameWithoutReplacing(const QString& source, const QString& target);
    static bool extractEntry(zip* archive, quint64 index, const QString& root, const QString& relative, bool directory,
                             qint64 size, QString* message);
};
