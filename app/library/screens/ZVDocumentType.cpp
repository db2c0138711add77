/*
 * Tells a document's kind from its first bytes, or from its suffix when the path does not exist. A
 * SQLite header means Current in a plain file but PackageV5 when found in a file inside a folder.
 */
#include "library/screens/ZVDocumentType.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// The explicit length keeps the closing zero byte, which a plain C string would lose.
const QByteArray sqliteHeader("SQLite format 3\0", 16);
const QByteArray binaryPropertyListHeader("bplist00");

QByteArray headerOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
}

// A package's store lies at most two levels down.
bool packageHoldsStore(const QString& folder)
{
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Counts slashes after the folder: "/store" has one and "/data/store" two, so both are
        // examined, while "/a/b/store" has three and is skipped unopened.
        if (path.mid(folder.size()).count(QLatin1Char('/')) > 2)
            continue;
        if (headerOf(path).startsWith(sqliteHeader))
            return true;
    }
    return false;
}

} // namespace

ZVDocumentType::Kind ZVDocumentType::kindOfFile(const QString& path)
{
    const QFileInfo info(path);
    // An existing file that is empty, unreadable or unrecognized ends as Unknown; its extension is
    // not consulted.
    if (!info.exists())
        return kindOfExtension(path);
    if (info.isDir())
        return packageHoldsStore(info.absoluteFilePath()) ? PackageV5 : Unknown;
    const QByteArray header = headerOf(path);
    if (header.startsWith(sqliteHeader))
        return Current;
    if (header.startsWith(binaryPropertyListHeader))
        return ArchiveV4;
    return Unknown;
}

ZVDocumentType::Kind ZVDocumentType::kindOfExtension(const QString& path)
{
    // Just the part after the last dot counts, in any case: "a.b.ZDB" gives "zdb".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("zdb"))
        return Current;
    if (suffix == QLatin1String("zelvadb"))
        return PackageV5;
    if (suffix == QLatin1String("zelva"))
        return ArchiveV4;
    return Unknown;
}

QString ZVDocumentType::typeIdentifier(Kind kind)
{
    switch (kind) {
    case Current:
        return currentTypeIdentifier;
    case PackageV5:
        return packageTypeIdentifier;
    case ArchiveV4:
        return archiveTypeIdentifier;
    case Unknown:
        break;
    }
    return QString();
}
