/*
 * Returns the path of a document in the temporary folder, either one kept earlier or one that the
 * caller's callback has just written under a partial name.
 */
#include "BenchDocuments.h"

#include <QDir>
#include <QFile>
#include <cstdio>

QString BenchDocuments::keptDocument(const QString& fileName, const std::function<bool(const QString& path)>& write)
{
    const QString path = QDir::temp().filePath(fileName);
    const bool keep = !qEnvironmentVariableIsEmpty("ZV_KEEP_BENCH_FILES");
    if (keep && QFile::exists(path)) {
        std::fprintf(stderr, "Reusing %s\n", qPrintable(path));
        return path;
    }
    const QString partial = QDir::temp().filePath(QStringLiteral("partial-") + fileName);
    QFile::remove(partial);
    if (!write(partial)) {
        QFile::remove(partial);
        return {};
    }
    // QFile::rename does not overwrite an existing file, so an old document has to go first.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        return {};
    if (keep)
        std::fprintf(stderr, "Kept %s\n", qPrintable(path));
    return path;
}
