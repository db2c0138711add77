/*
 * Turns a suggested download name into one usable file name and moves the finished file under it.
 * moveIntoFolder() passes the name through safeComponent() itself, then alternates between asking
 * for a free path and trying to claim it, since another program may take the name in between. The
 * claim is a rename that refuses to replace, so the file system has the last word.
 */
#include "controls/web/QBDownloadFileName.h"

#include "foundation/QBFileManagerExtensions.h"
#include "platform/QBError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Counted in bytes, as Linux file systems do, not in characters: one accented letter takes two or
// more.
constexpr qsizetype MaximumNameBytes = 255;
const QString DownloadErrorDomain = QStringLiteral("QBDownloadErrorDomain");

bool isUnwanted(QChar c)
{
    // Format characters include the marks that reverse text direction, which could make a name
    // display with a different ending. U+FFFD stands for input that could not be decoded.
    const auto category = c.category();
    return category == QChar::Other_Control || category == QChar::Other_Format || c == QChar(0xFFFD);
}

QString shortened(const QString& name)
{
    if (name.toUtf8().size() <= MaximumNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character, with at most 15 characters behind it, starts an
    // extension; a longer tail is cut like the rest of the name.
    QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    // 300 ASCII letters plus ".pdf" are 304 bytes, so the stem shrinks to 251 letters and the
    // extension survives.
    while (!stem.isEmpty() && (stem + extension).toUtf8().size() > MaximumNameBytes) {
        stem.chop(1);
        // Removing the second half of a surrogate pair leaves a lone first half, which is no
        // character, so it goes too.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + extension;
}

// rename(2) that fails with EEXIST instead of replacing the target.
int renameNewOnly(const QByteArray& source, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL and ENOSYS mean that the flag or the call is not supported; other errors, EEXIST
    // among them, are the real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the flag: a hard link is made only when the name is free.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

} // namespace

QString QBDownloadFileName::safeComponent(const QString& suggestedName)
{
    QString name = suggestedName.normalized(QString::NormalizationForm_C);
    // Both kinds of slash count, whatever system the server runs: "a\b/c.txt" becomes "c.txt", and
    // a name ending in a slash becomes empty.
    const qsizetype separator = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (separator >= 0)
        name = name.mid(separator + 1);
    name.removeIf(isUnwanted);
    name = name.trimmed();
    // Dots and spaces can alternate, so both are stripped in one loop: ". .report" becomes
    // "report".
    while (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char(' ')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    name = shortened(name);
    return name.isEmpty() ? QStringLiteral("Download") : name;
}

QString QBDownloadFileName::moveIntoFolder(const QString& sourcePath, const QString& folder, const QString& name,
                                           QBError* error)
{
    const QString component = safeComponent(name);
    const QString base = QDir(folder).absoluteFilePath(component);
    int failure = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Asked again on each attempt, so a name taken since the last one is passed over.
        const QString target = QBFileManager::validPathForCreatingNewFileAtPath(base);
        if (QFileInfo(target).absolutePath() != QFileInfo(base).absolutePath())
            break; // never outside the folder
        failure = renameNewOnly(QFile::encodeName(sourcePath), QFile::encodeName(target));
        if (failure == 0)
            return target;
        if (failure != EEXIST)
            break; // a file appeared under the free name: try the next one
    }
    // After a break at the folder check failure can still be 0, and EEXIST then supplies the text.
    // Both arguments go into one arg() call, so a "%2" inside the folder name is not replaced.
    QBError::set(error, DownloadErrorDomain, 1,
                 QStringLiteral("The file could not be moved into \"%1\": %2")
                     .arg(folder, QString::fromLocal8Bit(std::strerror(failure ? failure : EEXIST))));
    return {};
}
