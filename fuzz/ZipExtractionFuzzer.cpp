// Arbitrary bytes as a zip archive extracted into a folder that already holds
// a file: whatever happens, that file keeps its bytes, nothing is written
// outside the folder, and a refused extraction leaves nothing behind.
#include "foundation/QBFileManagerExtensions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kept = "kept bytes";

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir root;
    if (!root.isValid())
        std::abort();
    const QString archive = root.filePath(QStringLiteral("input.zip"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    const QString target = root.filePath(QStringLiteral("outside/target"));
    QDir(outside).removeRecursively();
    QDir().mkpath(target);
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
        QFile keep(target + QStringLiteral("/keep.txt"));
        if (!keep.open(QIODevice::WriteOnly))
            std::abort();
        keep.write(kept);
    }

    QBFileManager::UnzipOptions options;
    options.maximumBytes = 4 * 1024 * 1024;
    options.existingItems = size % 2 ? QBFileManager::ExistingItems::MakeUnique : QBFileManager::ExistingItems::Refuse;
    QBError error;
    const auto extracted = QBFileManager::unzipFileAtPath(archive, target, QString(), options, &error);

    if (contents(target + QStringLiteral("/keep.txt")) != kept)
        std::abort(); // an existing file was overwritten or removed
    if (entriesOf(outside) != QStringList{QStringLiteral("target")})
        std::abort(); // something was written beside the folder
    if (!extracted) {
        if (error.isNull())
            std::abort();
        if (entriesOf(target) != QStringList{QStringLiteral("keep.txt")}) {
            fprintf(stderr, "left behind: %s (%s)\n", qPrintable(entriesOf(target).join(QStringLiteral(", "))),
                    qPrintable(error.message()));
            std::abort(); // a refusal left something behind
        }
        return 0;
    }
    const QString canonical = QFileInfo(target).canonicalFilePath();
    for (const QString& path : *extracted) {
        if (!QFileInfo(path).canonicalFilePath().startsWith(canonical + QLatin1Char('/'))) {
            fprintf(stderr, "listed outside or missing: %s\n", qPrintable(path));
            std::abort();
        }
    }
    for (const QString& name : entriesOf(target)) {
        if (name.startsWith(QLatin1String(".unzip-")))
            std::abort(); // the staging folder is always removed
    }
    return 0;
}
