/*
 * Finds the exchange file in a per-user folder and reads or rewrites it as a whole. read() takes
 * no lock; update() prepares the folder, takes the lock, reads, lets the caller's function edit
 * the dictionary, writes and unlocks. appendRawEntry() is one such edit. Failures fill a
 * ZVExchangeError and return false or an empty optional, and a failed step leaves the old file in
 * place.
 */
#include "ZVExchangeFile.h"

#include "ZVExchangeFileLock.h"
#include "ZVPropertyListCheck.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#ifndef ZV_EXCHANGE_GROUP_IDENTIFIER
#error "ZV_EXCHANGE_GROUP_IDENTIFIER must be set by the build"
#endif

namespace {

bool fail(ZVExchangeError* error, ZVExchangeErrorCode code, const QString& message)
{
    if (error)
        *error = {code, message};
    return false;
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// mkdir -p, each new folder private to the user.
bool makePrivatePath(const QString& path, QString* reason)
{
    if (QFileInfo(path).isDir())
        return true;
    // Parents come first: with /home/u present, /home/u/a/b creates a and then b. A parent equal
    // to the path stops the recursion at the root.
    const QString parent = QFileInfo(path).absolutePath();
    if (parent != path && !makePrivatePath(parent, reason))
        return false;
    // EEXIST counts as success, so two processes creating the folder at once can both go on.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0 || errno == EEXIST)
        return true;
    *reason = QStringLiteral("%1: %2").arg(path, systemReason());
    return false;
}

} // namespace

QString ZVExchangeFile::groupIdentifier()
{
    return QStringLiteral(ZV_EXCHANGE_GROUP_IDENTIFIER);
}

QString ZVExchangeFile::containerPath()
{
    // The XDG base-directory rule itself: QStandardPaths ignores XDG_DATA_HOME in its
    // test mode, and both sides must find the same folder in every mode.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset, empty or relative value falls back to the home directory. With group g, /data/
    // gives /data/g after cleaning, while data gives .local/share/g under home.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QLatin1Char('/') + groupIdentifier());
}

QString ZVExchangeFile::defaultPath()
{
    return containerPath() + QLatin1Char('/') + fileName;
}

ZVExchangeFile::ZVExchangeFile(const QString& path) : path_(path) {}

bool ZVExchangeFile::makeFolder(ZVExchangeError* error) const
{
    const QString folder = QFileInfo(path_).absolutePath();
    QString reason;
    if (!makePrivatePath(folder, &reason))
        return fail(error, ZVExchangeErrorCode::FolderUnavailable,
                    QStringLiteral("The folder for the exchange file cannot be created (%1).").arg(reason));
    struct stat status {};
    const QByteArray encoded = QFile::encodeName(folder);
    // Tightens a folder that already existed with another mode, 0755 for example, if this user
    // owns it; a folder of another user is left alone.
    if (::stat(encoded.constData(), &status) == 0 && status.st_uid == ::geteuid() && (status.st_mode & 07777) != 0700)
        ::chmod(encoded.constData(), 0700);
    return true;
}

std::optional<ZVExchangeDictionary> ZVExchangeFile::read(ZVExchangeError* error) const
{
    // Writers rename a complete file into place, so a read needs no lock.
    return readUnlocked(error);
}

std::optional<ZVExchangeDictionary> ZVExchangeFile::readUnlocked(ZVExchangeError* error) const
{
    auto unreadable = [&](const QString& why) {
        fail(error, ZVExchangeErrorCode::Unreadable,
             QStringLiteral("The exchange file “%1” cannot be read: %2. It was left as it is.").arg(path_, why));
        return std::nullopt;
    };
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file counts as an empty dictionary, so the first append can create it. A link
        // whose target is gone is reported as unreadable instead.
        if (!QFileInfo::exists(path_) && !QFileInfo(path_).isSymLink())
            return ZVExchangeDictionary();
        return unreadable(file.errorString());
    }
    if (file.size() > ZVPropertyListCheck::maximumBytes)
        return unreadable(QStringLiteral("it is larger than %1 MB").arg(ZVPropertyListCheck::maximumBytes / (1024 * 1024)));
    // One byte beyond the limit, so a file that grew after the size test is not quietly cut off at
    // the limit.
    const QByteArray bytes = file.read(ZVPropertyListCheck::maximumBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return unreadable(file.errorString());
    file.close();
    QString problem;
    std::optional<ZVExchangeDictionary> dictionary = ZVExchangeDictionary::fromXml(bytes, &problem);
    if (!dictionary)
        return unreadable(problem);
    return dictionary;
}

bool ZVExchangeFile::write(const ZVExchangeDictionary& dictionary, ZVExchangeError* error) const
{
    auto failed = [&](const QString& why) {
        return fail(error, ZVExchangeErrorCode::WriteFailed,
                    QStringLiteral("The exchange file “%1” cannot be written: %2.").arg(path_, why));
    };
    const QByteArray bytes = dictionary.toXml();
    // Writing more than readUnlocked() accepts would make the file unreadable for later calls.
    if (bytes.size() > ZVPropertyListCheck::maximumBytes)
        return failed(QStringLiteral("it would be larger than %1 MB").arg(ZVPropertyListCheck::maximumBytes / (1024 * 1024)));
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    // QSaveFile copies the old file's mode; the notes are the user's alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size())
        return failed(file.errorString());
    // The bytes stay in a temporary file until commit() renames it over the old one; the returns
    // above leave without committing, which discards it.
    if (!file.commit())
        return failed(file.errorString());
    return true;
}

bool ZVExchangeFile::update(const Change& change, ZVExchangeError* error)
{
    if (!makeFolder(error))
        return false;
    std::unique_ptr<ZVExchangeFileLock> lock = ZVExchangeFileLock::acquire(lockPath(), lockTimeout_, error);
    if (!lock)
        return false;
    QElapsedTimer held;
    held.start();
    bool good = false;
    // The read belongs inside the lock too: otherwise a note added by another process between the
    // read and the write would be overwritten.
    if (std::optional<ZVExchangeDictionary> dictionary = readUnlocked(error)) {
        ZVExchangeError changeError;
        // True from change asks for a write. False with an error set fails the update; false
        // without one means there was nothing to change and counts as success.
        if (change(*dictionary, &changeError))
            good = write(*dictionary, error);
        else if (changeError.isError())
            fail(error, changeError.code, changeError.message);
        else
            good = true; // nothing to write
    }
    lock.reset();
    // Timed from after the lock was obtained, so waiting is excluded and releasing included.
    // Attempts that never got the lock leave the previous value.
    lastLockHoldTime_ = std::chrono::nanoseconds(held.nsecsElapsed());
    return good;
}

bool ZVExchangeFile::appendRawEntry(const ZVRawUnclassifiedTransaction& entry, ZVExchangeError* error)
{
    // Tested before update(), so a refused entry creates no folder and takes no lock.
    if (!ZVPropertyListCheck::isStorableText(entry.name) || !ZVPropertyListCheck::isStorableText(entry.amount))
        return fail(error, ZVExchangeErrorCode::InvalidEntry,
                    QStringLiteral("The name or the amount holds control characters, which the exchange file cannot keep. "
                                   "Remove them and add again."));
    return update([&entry](ZVExchangeDictionary& dictionary, ZVExchangeError*) {
        dictionary.appendRawEntry(entry);
        return true;
    }, error);
}
