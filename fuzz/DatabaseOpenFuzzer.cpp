// Arbitrary bytes as a document opened through the database manager, read-only
// and for editing: every open answers a manager or an error, a read-only open
// never changes a byte, and every read is bounded.
#include "store/QBDatabaseManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const uint8_t* data, size_t size)
{
    QFile::remove(path + QStringLiteral("-journal"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    const QString path = folder.filePath(QStringLiteral("document.zdb"));
    const QUrl url = QUrl::fromLocalFile(path);

    write(path, data, size);
    const QByteArray before = contents(path);
    {
        QBError error;
        auto reader = QBDatabaseManager::open(url, nullptr, true, false, &error);
        if (!reader && error.isNull())
            std::abort(); // a failed open always says why
    }
    if (contents(path) != before)
        std::abort(); // reading changed the file

    write(path, data, size);
    QBError error;
    auto editor = QBDatabaseManager::open(url, nullptr, false, false, &error);
    if (!editor && error.isNull())
        std::abort();
    if (editor) {
        // What opens for editing can be saved.
        QBError saveError;
        if (!editor->saveChanges(editor->computeChanges(), &saveError) && saveError.isNull())
            std::abort();
    }
    return 0;
}
