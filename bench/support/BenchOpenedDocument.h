#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <memory>

#include "library/ZVDatabaseManager.h"
#include "store/QBDatabaseManager.h"

// The generated document a bench works on, one open at a time: the size asked last, since the
// benchmarks of one size run together. The file stays in the temporary folder, so later runs
// skip the generation.
namespace BenchOpenedDocument {

class Document : public QBDatabaseManagerDocument {};

struct Opened {
    qint64 size = -1;
    QString path;
    Document document;
    std::unique_ptr<ZVDatabaseManager> manager;
};

// The one document of this bench process.
inline Opened& current()
{
    static Opened document;
    return document;
}

// Opens `<stem>-<size>.zdb` in the temporary folder, generating it first when it is missing.
template <class Generate>
Opened& opened(const QString& stem, qint64 size, Generate generate)
{
    Opened& document = current();
    if (document.size == size && document.manager)
        return document;
    document.manager.reset();
    document.path = QDir::temp().filePath(QStringLiteral("%1-%2.zdb").arg(stem).arg(size));
    if (!QFile::exists(document.path) && !generate(document.path, size))
        qFatal("Could not generate the benchmark document");
    QBError error;
    document.manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(document.path),
                                                                  &document.document, false, false, &error);
    if (!document.manager)
        qFatal("Could not open the benchmark document");
    document.size = size;
    return document;
}

} // namespace BenchOpenedDocument
