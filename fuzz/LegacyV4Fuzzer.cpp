// Arbitrary bytes read as a v4 document, without and with a password: the reader
// answers a root or an error naming what is wrong, never crashes, hangs or leaks.
#include "legacy/ZV4Manager.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& password : {QString(), QStringLiteral("password")}) {
        QBError error;
        const std::unique_ptr<ZV4Manager> root = ZV4Manager::managerWithData(bytes, password, &error);
        if (!root && error.isNull())
            std::abort(); // a failure that says nothing
        if (root && root->failedDecryption() && root->originalData() != bytes)
            std::abort(); // a locked root keeps the file for the next password
    }
    return 0;
}
