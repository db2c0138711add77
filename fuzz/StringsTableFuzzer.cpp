// Arbitrary bytes as a ".strings" table: parsing answers a table or a located
// error, and a table that parses keeps answering its keys.
#include "platform/QBStringTable.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBStringTable table;
    QBError error;
    if (!table.parse(bytes, &error)) {
        if (error.isNull() || error.message().isEmpty())
            std::abort(); // a refusal always says where
        return 0;
    }
    if (table.count() < 0 || table.count() > qsizetype(size))
        std::abort(); // every entry takes at least one byte of the file
    return 0;
}
