/*
 * Path, copy, size and zip helpers, with use counts for temporary items. Extraction runs in
 * stages: unzipFileAtPath checks the names, links and declared sizes of the entries, has
 * extractEntry write them into a staging folder, then moves the top-level items into place through
 * renameWithoutReplacing. unzipDocumentWithExtensions builds on that, picks one document and names
 * it with validPathForCreatingNewFileAtPath. The anonymous-namespace helpers turn libzip errors
 * into text and reduce entry names and comments to plain paths. The state that outlives a call is
 * the use-count table, reached under its own mutex.
 */
#include "foundation/QBFileManagerExtensions.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include "platform/QBLogging.h"

namespace {

// Copies the text into a QString, because libzip keeps the string inside the error object: call
// this before zip_error_fini.
QString zipErrorText(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

QString archiveErrorText(zip_t* archive)
{
    return QString::fromUtf8(zip_strerror(archive));
}

// The constant false lets functions returning bool report and leave in one statement; those
// returning an optional or a path call it first and then return their own empty value.
bool fail(QBError* error, int code, const QString& message)
{
    QBError::set(error, QBFileManagerErrorDomain, code, message);
    return false;
}

// Adds a file or a folder tree under the given entry name.
bool addToArchive(zip_t* archive, const QFileInfo& info, const QString& entryName, const QByteArray& password,
                  QString* message)
{
    // Tested before isDir, which follows links: a link to a folder would otherwise be walked like
    // a real one, and a link to its own parent would recurse without end. Returning true means a
    // skipped link does not fail the archive.
    if (info.isSymLink()) {
        // Links are never archived: the archive carries documents only.
        return true;
    }
    // The folder gets an entry of its own, so an empty folder survives the round trip. Children
    // extend the entry name: folder "Docs" holding "a.txt" gives "Docs/" and then "Docs/a.txt".
    if (info.isDir()) {
        const QByteArray name = (entryName + QLatin1Char('/')).toUtf8();
        if (zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8) < 0) {
            *message = archiveErrorText(archive);
            return false;
        }
        // Hidden brings in dot files, and sorting by name keeps the entry order independent of the
        // file system. QDir::System is not asked for, so FIFOs, sockets and devices stay out.
        const QFileInfoList children
            = QDir(info.filePath()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& child : children) {
            if (!addToArchive(archive, child, entryName + QLatin1Char('/') + child.fileName(), password, message))
                return false;
        }
        return true;
    }
    // Start 0 and length -1 mean the whole file. The source reads its data when zip_close writes
    // the archive, so the file has to stay in place until then.
    zip_source_t* source = zip_source_file(archive, QFile::encodeName(info.filePath()).constData(), 0, -1);
    if (!source) {
        *message = archiveErrorText(archive);
        return false;
    }
    const QByteArray name = entryName.toUtf8();
    // With ZIP_FL_OVERWRITE a later file of the same entry name takes the place of the earlier
    // one, as with "/a/x.txt" followed by "/b/x.txt".
    const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A successful zip_file_add hands the source to the archive; after a failure it still
        // belongs to this function and has to be freed here.
        zip_source_free(source);
        *message = archiveErrorText(archive);
        return false;
    }
    // Encryption is set per file entry, after the add has supplied the index. With an empty
    // password the entry is stored unencrypted.
    if (!password.isEmpty()
        && zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, password.constData()) < 0) {
        *message = archiveErrorText(archive);
        return false;
    }
    return true;
}

// An entry name reduced to its relative components, or empty when the name
// is absolute, climbs out of the folder or is otherwise unusable.
QString safeEntryPath(const QString& name)
{
    // Backslashes become slashes first, so that the tests below also catch names written in the
    // Windows manner, such as "..\x" or "\x".
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The colon test refuses drive prefixes: "C:/x" and "C:x" both have ':' as their second
    // character.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || (path.size() > 1 && path.at(1) == QLatin1Char(':')))
        return {};
    QStringList parts;
    // Empty parts and "." vanish, so "./a//b/" becomes "a/b". A ".." refuses the whole name, even
    // in "a/../b", which would not leave the folder. A name made up of nothing but "." ends up
    // empty and so counts as unusable too.
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return {};
        if (part == QLatin1String("."))
            continue;
        for (const QChar c : part) {
            if (c.unicode() < 0x20)
                return {};
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char('/'));
}

// Tells whether an entry was stored as a symbolic link. Entries without readable attributes, or
// from a system other than Unix, count as ordinary; extractEntry writes their data to a regular
// file in any case.
bool isLinkEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) < 0)
        return false;
    if (system != ZIP_OPSYS_UNIX)
        return false;
    // Unix archivers keep the file mode in the upper 16 bits: attributes 0xA1FF0000 give 0xA1FF,
    // octal 120777, which is a link with mode 777.
    const mode_t mode = mode_t(attributes >> 16);
    return S_ISLNK(mode);
}

// Compares text, so both paths must be canonical. The added slash keeps a sibling out: "/tmp/ab"
// starts with "/tmp/a" but is not inside it.
bool isInside(const QString& canonicalFolder, const QString& path)
{
    return path == canonicalFolder || path.startsWith(canonicalFolder + QLatin1Char('/'));
}

// Hands out a reference to the shared table, keyed by URL text. Callers must hold
// temporaryUseCountsLock() for as long as they use the reference or an iterator into it.
QHash<QString, quint64>& temporaryUseCounts()
{
    static QHash<QString, quint64> counts;
    return counts;
}

QMutex& temporaryUseCountsLock()
{
    static QMutex lock;
    return lock;
}

QString invalidZipFileText()
{
    return QStringLiteral("The file is not a zip archive.");
}

QString noDocumentFileText(const QString& extensions)
{
    return QStringLiteral("The archive contains no document file (%1).").arg(extensions);
}

// The plain file name a comment names, or empty when it names none.
QString plainFileName(const QString& text)
{
    // Keeps what follows the last slash of either kind: "dir\Report.pdf" gives "Report.pdf", and
    // "dir/" gives an empty name.
    QString name = text;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1).trimmed();
    QString cleaned;
    for (const QChar c : name) {
        // Control characters are dropped here, whereas safeEntryPath refuses a name that has one
        // below 0x20: this text merely suggests a name, and the caller has a fallback.
        if (c.unicode() >= 0x20 && c != QChar(0x7f))
            cleaned.append(c);
    }
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String(".."))
        return {};
    return cleaned;
}

} // namespace

QUrl QBFileManager::supportDirectory()
{
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString QBFileManager::validPathForCreatingNewFileAtPath(const QString& path)
{
    // exists() follows links and reports false for a dangling one, so the link test is needed to
    // treat that name as taken. The same pair of tests guards the candidates below.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return path;
    const QFileInfo info(path);
    // Just the last suffix is split off: "a.tar.gz" has base "a.tar" and extension "gz", so its
    // first candidate is "a.tar 1.gz".
    QString base = info.completeBaseName();
    const QString extension = info.suffix();
    qint64 counter = 0;
    // The greedy first group leaves the last number to the second: "Report 3 4" splits into
    // "Report 3" and 4, and the next candidate is "Report 3 5".
    static const QRegularExpression numbered(QStringLiteral("\\A(.*) ([0-9]+)\\z"),
                                             QRegularExpression::CaseInsensitiveOption
                                                 | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = numbered.match(base);
    if (match.hasMatch()) {
        bool ok = false;
        const qint64 number = match.captured(2).toLongLong(&ok);
        // A number too long for qint64, or within a million of its maximum, is kept as part of the
        // base and counting starts at 1. That leaves the increments below room before they could
        // overflow.
        if (ok && number < std::numeric_limits<qint64>::max() - 1000000) {
            counter = number;
            base = match.captured(1);
        }
    }
    const QString folder = info.path();
    while (true) {
        ++counter;
        QString name = QStringLiteral("%1 %2").arg(base).arg(counter);
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
        // QFileInfo::path() gives "." for a bare file name. A bare name is answered with a bare
        // name, while "./a.txt" keeps its "./" prefix.
        const QString candidate = folder == QLatin1String(".") && !path.startsWith(QLatin1String("./"))
            ? name
            : folder + QLatin1Char('/') + name;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

QUrl QBFileManager::validURLForCreatingNewFileAtURL(const QUrl& url)
{
    return QUrl::fromLocalFile(validPathForCreatingNewFileAtPath(url.toLocalFile()));
}

// Copies in pieces of up to 64 KiB, so memory use does not grow with the file. Up to commit() the
// data sits in the temporary file of QSaveFile; cancelWriting() on a failed read or write keeps a
// partial copy from replacing the destination.
bool QBFileManager::copyAtomicallyItemAtURL(const QUrl& source, const QUrl& destination, QBError* error)
{
    QFile input(source.toLocalFile());
    if (!input.open(QIODevice::ReadOnly))
        return fail(error, 1, input.errorString());
    // QSaveFile writes beside the destination and renames over it on commit.
    QSaveFile output(destination.toLocalFile());
    if (!output.open(QIODevice::WriteOnly))
        return fail(error, 1, output.errorString());
    char buffer[1 << 16];
    while (true) {
        const qint64 read = input.read(buffer, sizeof buffer);
        if (read < 0) {
            output.cancelWriting();
            return fail(error, 1, input.errorString());
        }
        if (read == 0)
            break;
        if (output.write(buffer, read) != read) {
            output.cancelWriting();
            return fail(error, 1, output.errorString());
        }
    }
    if (!output.commit())
        return fail(error, 1, output.errorString());
    return true;
}

// lstat measures a link itself and not its target. A path that cannot be examined yields 0, the
// same result as an item with no blocks allocated.
float QBFileManager::fileSizeAtPath(const QString& path)
{
    struct stat status {};
    const QByteArray encoded = QFile::encodeName(path);
    if (lstat(encoded.constData(), &status) != 0)
        return 0;
    // Disk usage as du counts it: allocated 512-byte blocks.
    qint64 bytes = qint64(status.st_blocks) * 512;
    if (S_ISDIR(status.st_mode)) {
        // System is included so that dangling links and special files are counted as well. The
        // folder's own blocks are already in the sum, and NoDotAndDotDot keeps them from being
        // added again.
        QDirIterator walk(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QByteArray entry = QFile::encodeName(walk.next());
            struct stat entryStatus {};
            if (lstat(entry.constData(), &entryStatus) == 0)
                bytes += qint64(entryStatus.st_blocks) * 512;
        }
    }
    // The integer division drops any part of a KiB before the conversion to MiB: 1572864 bytes are
    // 1536 KiB and give 1.5, while 512 bytes give 0.
    return float(double(bytes / 1024) / 1024.0);
}

bool QBFileManager::zipFiles(const QStringList& paths, const QString& archivePath, const QString& password,
                             const QString& comment, QBError* error)
{
    if (paths.isEmpty())
        return fail(error, 1, QStringLiteral("No files to compress"));
    if (archivePath.isEmpty())
        return fail(error, 1, QStringLiteral("Archive file not set"));
    int openError = 0;
    // libzip holds changes back until zip_close, so an archive already at this path stays
    // untouched while entries are added, and zip_discard on the error paths below abandons the new
    // one.
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (!archive) {
        zip_error_t details;
        zip_error_init_with_code(&details, openError);
        const QString message = zipErrorText(&details);
        zip_error_fini(&details);
        return fail(error, 1, message);
    }
    const QByteArray passwordBytes = password.toUtf8();
    QString message;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // exists() follows links: a dangling link is reported as not found, while a link to an
        // existing item passes here and is then skipped by addToArchive.
        if (!info.exists()) {
            zip_discard(archive);
            return fail(error, 1, QStringLiteral("File not found: %1").arg(info.fileName()));
        }
        if (!addToArchive(archive, info, info.fileName(), passwordBytes, &message)) {
            zip_discard(archive);
            return fail(error, 1, message);
        }
    }
    if (!comment.isEmpty()) {
        // The UTF-8 round trip replaces what UTF-8 cannot carry (lone surrogates).
        const QByteArray text = QString::fromUtf8(comment.toUtf8()).toUtf8().left(65535);
        // The archive format stores the comment length in 16 bits, hence the cut to 65535 bytes
        // above; without it the cast would wrap.
        if (zip_set_archive_comment(archive, text.constData(), zip_uint16_t(text.size())) < 0) {
            message = archiveErrorText(archive);
            zip_discard(archive);
            return fail(error, 1, message);
        }
    }
    // libzip writes a temporary file and renames it over the archive.
    if (zip_close(archive) < 0) {
        // A failed zip_close leaves the archive open, so its message can still be read and the
        // handle still has to be discarded.
        message = archiveErrorText(archive);
        zip_discard(archive);
        return fail(error, 1, message);
    }
    return true;
}

std::optional<QStringList> QBFileManager::unzipFileAtPath(const QString& archivePath, const QString& folder,
                                                          const QString& password, QBError* error)
{
    return unzipFileAtPath(archivePath, folder, password, UnzipOptions(), error);
}

qint64 QBFileManager::maximumExtractedBytesForDocumentArchive(qint64 archiveBytes)
{
    // Documents compress well, but not without end.
    constexpr qint64 ratio = 100;
    constexpr qint64 ceiling = qint64(4) * 1024 * 1024 * 1024;
    if (archiveBytes <= 0)
        return DefaultMaximumExtractedBytes;
    // Dividing the ceiling avoids an overflow in the multiplication. With MiB as the unit, an
    // archive of 1 gives 100 and is raised to the default 256, one of 10 gives 1000, and one of 50
    // would give 5000 and is held at 4096.
    return std::clamp(archiveBytes > ceiling / ratio ? ceiling : archiveBytes * ratio, DefaultMaximumExtractedBytes,
                      ceiling);
}

std::optional<QStringList> QBFileManager::unzipFileAtPath(const QString& archivePath, const QString& folder,
                                                          const QString& password, const UnzipOptions& options,
                                                          QBError* error)
{
    if (archivePath.isEmpty()) {
        fail(error, 2, QStringLiteral("Archive file not set"));
        return std::nullopt;
    }
    if (folder.isEmpty()) {
        fail(error, 2, QStringLiteral("Extract path not set"));
        return std::nullopt;
    }
    int openError = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &openError);
    if (!archive) {
        zip_error_t details;
        zip_error_init_with_code(&details, openError);
        fail(error, 2, zipErrorText(&details));
        zip_error_fini(&details);
        return std::nullopt;
    }
    // Releases the archive on each return below. Discarding suits a read-only handle, as there is
    // nothing to write back.
    struct Closer {
        zip_t* archive;
        ~Closer() { zip_discard(archive); }
    } closer{archive};
    if (!password.isEmpty())
        zip_set_default_password(archive, password.toUtf8().constData());

    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // An archive without entries is a success with an empty list, and the destination folder is
    // not created for it.
    if (count <= 0)
        return QStringList();
    if (count > MaximumEntries) {
        fail(error, 2, QStringLiteral("The archive has too many entries"));
        return std::nullopt;
    }

    // Check every entry before writing anything.
    struct Entry {
        zip_uint64_t index;
        QString relative;
        bool directory;
        qint64 size;
    };
    QList<Entry> entries;
    // A caller can lower the limit through the options but cannot raise it above
    // MaximumExtractedBytes.
    const qint64 bound = std::min(options.maximumBytes, MaximumExtractedBytes);
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t status;
        zip_stat_init(&status);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &status) < 0 || !(status.valid & ZIP_STAT_NAME)) {
            fail(error, 2, archiveErrorText(archive));
            return std::nullopt;
        }
        const QString name = QString::fromUtf8(status.name);
        const QString relative = safeEntryPath(name);
        if (relative.isEmpty() || isLinkEntry(archive, zip_uint64_t(i))) {
            fail(error, 2, QStringLiteral("The archive contains an unsafe entry: %1").arg(name));
            return std::nullopt;
        }
        // An entry without a declared size counts as 0 here, and extractEntry then refuses it as
        // soon as it delivers a byte.
        const qint64 size = (status.valid & ZIP_STAT_SIZE) ? qint64(status.size) : 0;
        total += size;
        if (size < 0 || total > bound) {
            qCWarning(lcQBFoundation) << "Refusing to extract more than" << bound << "bytes from" << archivePath;
            fail(error, 2, QStringLiteral("The archive is too large to extract"));
            return std::nullopt;
        }
        // The trailing slash is what marks a folder in a zip. It has to be read from the original
        // name, since safeEntryPath has removed it from the relative path.
        entries.append({zip_uint64_t(i), relative, name.endsWith(QLatin1Char('/')), size});
    }

    if (!QDir().mkpath(folder)) {
        fail(error, 2, QStringLiteral("Could not create the folder %1").arg(QFileInfo(folder).fileName()));
        return std::nullopt;
    }
    // Everything is written into a new folder of its own first and moved into
    // place only when every entry succeeded: nothing that was there before is
    // ever overwritten or removed, and a refusal leaves nothing behind.
    const QString root = QFileInfo(folder).canonicalFilePath();
    // Staging inside the destination keeps both on one file system, so the final step can be a
    // plain rename. The QTemporaryDir destructor removes whatever is still in it, on success as on
    // failure, and with it the "__MACOSX" items that are not moved.
    QTemporaryDir staging(root + QStringLiteral("/.unzip-XXXXXX"));
    if (!staging.isValid()) {
        fail(error, 2, QStringLiteral("Could not create the folder %1").arg(QFileInfo(folder).fileName()));
        return std::nullopt;
    }
    // Canonical, because extractEntry compares it as text with the canonical path of each parent
    // folder.
    const QString stage = QFileInfo(staging.path()).canonicalFilePath();
    for (const Entry& entry : entries) {
        QString message;
        if (!extractEntry(archive, entry.index, stage, entry.relative, entry.directory, entry.size, &message)) {
            fail(error, 2, message);
            return std::nullopt;
        }
    }

    // The archive's top-level items, in archive order, and where each goes.
    QStringList tops;
    // Moving whole top-level items is enough: "Doc/a.txt" and "Doc/b.txt" share the one top "Doc",
    // which takes both files along.
    for (const Entry& entry : entries) {
        const QString top = entry.relative.section(QLatin1Char('/'), 0, 0);
        if (top != QLatin1String("__MACOSX") && !tops.contains(top))
            tops.append(top);
    }
    QHash<QString, QString> placed;
    QStringList moved;
    // Returns the items already placed to the staging folder, where the cleanup of staging removes
    // them. It looks up placed because an item may have been given another name than its top.
    auto undoMoves = [&]() {
        for (const QString& top : std::as_const(moved))
            renameWithoutReplacing(root + QLatin1Char('/') + placed.value(top), stage + QLatin1Char('/') + top);
    };
    for (const QString& top : std::as_const(tops)) {
        const QString source = stage + QLatin1Char('/') + top;
        QString target = root + QLatin1Char('/') + top;
        // Another process may take the name between the test and the rename. The rename then
        // answers EEXIST and the loop tests again, which leads to a refusal or to the next free
        // name, depending on the options.
        while (true) {
            const bool taken = QFileInfo::exists(target) || QFileInfo(target).isSymLink();
            if (taken && options.existingItems == ExistingItems::Refuse) {
                undoMoves();
                fail(error, 2, QStringLiteral("The folder already holds an item named %1").arg(top));
                return std::nullopt;
            }
            if (taken)
                target = validPathForCreatingNewFileAtPath(target);
            const int result = renameWithoutReplacing(source, target);
            if (result == 0)
                break;
            if (result != EEXIST) {
                undoMoves();
                fail(error, 2, QStringLiteral("Could not move %1 into place").arg(top));
                return std::nullopt;
            }
        }
        placed.insert(top, QFileInfo(target).fileName());
        moved.append(top);
    }

    // Joined by hand: QDir::filePath would take a name starting with ":" for
    // a resource path.
    const QString listed = QDir::cleanPath(folder) + QLatin1Char('/');
    QStringList result;
    for (const Entry& entry : entries) {
        const QString top = entry.relative.section(QLatin1Char('/'), 0, 0);
        if (!placed.contains(top))
            continue;
        // If "Doc" was placed as "Doc 1", the entry "Doc/a.txt" is listed as "Doc 1/a.txt", and
        // the folder entry "Doc", which has no rest, as "Doc 1".
        const QString rest = entry.relative.section(QLatin1Char('/'), 1);
        const QString relative = rest.isEmpty() ? placed.value(top) : placed.value(top) + QLatin1Char('/') + rest;
        const QString path = listed + relative;
        // An archive may name the same folder twice without being refused; it is listed once.
        if (!result.contains(path))
            result.append(path);
    }
    return result;
}

// Relies on the Linux call renameat2, whose RENAME_NOREPLACE flag makes the test and the rename
// one step. EINVAL and ENOSYS mean the flag or the call is not supported and lead to the fallback;
// other errors go straight to the caller.
int QBFileManager::renameWithoutReplacing(const QString& source, const QString& target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: check, then rename.
    struct stat existing {};
    if (lstat(to.constData(), &existing) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Writes one entry below root, which must be a canonical path. A failure may leave a partial file
// behind; the caller's staging folder takes it away. For encrypted entries the default password
// must already be set on the archive.
bool QBFileManager::extractEntry(zip_t* archive, quint64 index, const QString& root, const QString& relative,
                                 bool directory, qint64 size, QString* message)
{
    const QString target = root + QLatin1Char('/') + relative;
    // Parents are created on demand, because an archive may hold "a/b.txt" without an entry for
    // "a/".
    const QString parent = directory ? target : QFileInfo(target).path();
    if (!QDir().mkpath(parent)) {
        *message = QStringLiteral("Could not create the folder for %1").arg(relative);
        return false;
    }
    // The folder is new and ours, but an entry must still not lead out of it.
    if (!isInside(root, QFileInfo(parent).canonicalFilePath())) {
        *message = QStringLiteral("The archive contains an unsafe entry: %1").arg(relative);
        return false;
    }
    if (directory)
        return true;
    if (QFileInfo(target).isSymLink() || QFileInfo(target).isDir()) {
        *message = QStringLiteral("The archive contains an unsafe entry: %1").arg(relative);
        return false;
    }
    zip_file_t* input = zip_fopen_index(archive, index, 0);
    if (!input) {
        *message = archiveErrorText(archive);
        return false;
    }
    struct FileCloser {
        zip_file_t* file;
        ~FileCloser() { zip_fclose(file); }
    } inputCloser{input};
    QFile output(target);
    // An archive that names the same file twice is refused, not merged.
    if (!output.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *message = QFileInfo::exists(target) ? QStringLiteral("The archive contains %1 more than once").arg(relative)
                                             : output.errorString();
        return false;
    }
    char buffer[1 << 16];
    qint64 extracted = 0;
    while (true) {
        const zip_int64_t read = zip_fread(input, buffer, sizeof buffer);
        if (read < 0) {
            *message = QString::fromUtf8(zip_error_strerror(zip_file_get_error(input)));
            return false;
        }
        if (read == 0)
            break;
        extracted += read;
        // The declared size bounds what is written, whatever the data says.
        if (extracted > size) {
            *message = QStringLiteral("The archive is damaged: %1").arg(relative);
            return false;
        }
        if (output.write(buffer, read) != read) {
            *message = output.errorString();
            return false;
        }
    }
    // QFile buffers its writes, so an error such as a full disk may show up only here; without the
    // flush the entry would count as written.
    if (!output.flush()) {
        *message = output.errorString();
        return false;
    }
    return true;
}

std::optional<QString> QBFileManager::commentOfZipFileAtPath(const QString& archivePath, const QString& password,
                                                             QBError* error)
{
    int openError = 0;
    zip_t* archive = archivePath.isEmpty()
        ? nullptr
        : zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &openError);
    if (!archive) {
        if (archivePath.isEmpty()) {
            fail(error, 2, QStringLiteral("Archive file not set"));
        } else {
            zip_error_t details;
            zip_error_init_with_code(&details, openError);
            fail(error, 2, zipErrorText(&details));
            zip_error_fini(&details);
        }
        return std::nullopt;
    }
    if (!password.isEmpty())
        zip_set_default_password(archive, password.toUtf8().constData());
    int length = 0;
    const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_GUESS);
    // The text is copied with its explicit length before zip_discard frees the archive that owns
    // it. An archive without a comment gives an empty text, which callers can tell from nullopt,
    // the failure.
    const QString result = comment ? QString::fromUtf8(comment, length) : QString(QLatin1String(""));
    zip_discard(archive);
    return result;
}

QString QBFileManager::unzipDocumentWithExtensions(const QStringList& extensions, const QString& archivePath,
                                                   QBError* error)
{
    // The comparison is case-sensitive, as is the later one against extensions, whose items are
    // given without the dot.
    if (QFileInfo(archivePath).suffix() != QLatin1String("zip")) {
        fail(error, 2, invalidZipFileText());
        return {};
    }
    const QString temporary = QDir::tempPath();
    // For "a.zip" the folder is "a.zip Folder". If that is taken, the number goes before the last
    // dot, giving "a 1.zip Folder".
    const QString working = validPathForCreatingNewFileAtPath(
        temporary + QLatin1Char('/') + QFileInfo(archivePath).fileName() + QStringLiteral(" Folder"));
    if (!QDir().mkpath(working)) {
        fail(error, 2, QStringLiteral("Could not create the folder %1").arg(QFileInfo(working).fileName()));
        return {};
    }
    // Removes the working folder on each return below, with everything but the document, which has
    // to be moved out before the function ends.
    struct Cleanup {
        QString folder;
        ~Cleanup() { QDir(folder).removeRecursively(); }
    } cleanup{working};

    UnzipOptions options;
    options.maximumBytes = maximumExtractedBytesForDocumentArchive(QFileInfo(archivePath).size());
    const std::optional<QStringList> extracted = unzipFileAtPath(archivePath, working, QString(), options, error);
    if (!extracted)
        return {};
    QString document;
    for (const QString& path : *extracted) {
        const QFileInfo info(path);
        // Archive order decides between several matches. The isFile test passes over a folder
        // whose name ends in one of the extensions.
        if (info.isFile() && extensions.contains(info.suffix())) {
            document = path;
            break;
        }
    }
    if (document.isEmpty()) {
        QStringList dotted;
        for (const QString& extension : extensions)
            dotted.append(QLatin1Char('.') + extension);
        fail(error, 2, noDocumentFileText(dotted.join(QStringLiteral(", "))));
        return {};
    }
    // Without an error object, a comment that cannot be read does not fail the call; the
    // document's own file name is used instead.
    const std::optional<QString> comment = commentOfZipFileAtPath(archivePath, QString(), nullptr);
    QString name = comment ? plainFileName(*comment) : QString();
    if (name.isEmpty())
        name = QFileInfo(document).fileName();
    const QString destination = validPathForCreatingNewFileAtPath(temporary + QLatin1Char('/') + name);
    // QFile::rename does not overwrite, so a file that appears at the destination after the name
    // was chosen makes this fail and is not replaced.
    if (!QFile::rename(document, destination)) {
        fail(error, 2, QStringLiteral("Could not move %1").arg(name));
        return {};
    }
    return destination;
}

void QBFileManager::startUsingTemporaryURL(const QUrl& url)
{
    QMutexLocker locker(&temporaryUseCountsLock());
    // A missing key starts at 0, so the first start gives 1. The key is the URL's text, and the
    // matching stop must pass a URL that yields the same text.
    ++temporaryUseCounts()[url.toString()];
}

void QBFileManager::stopUsingTemporaryURL(const QUrl& url)
{
    QMutexLocker locker(&temporaryUseCountsLock());
    auto& counts = temporaryUseCounts();
    const auto found = counts.find(url.toString());
    // A stop without a matching start deletes nothing.
    if (found == counts.end())
        return;
    // After two starts the first stop leaves the count at 1 and the item in place; the second
    // reaches 0 and removes it. The lock is held during the removal, so a start from another
    // thread waits until it is done.
    if (--found.value() == 0) {
        counts.erase(found);
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        // A link to a folder goes to QFile::remove, which deletes the link and leaves the folder's
        // contents alone.
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}
