// Arbitrary bytes through the keyed unarchiver: every value kind and typed
// decode must answer a value or an error, never crash, hang or leak.
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBRuntimeObject.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBError error;
    std::vector<std::unique_ptr<QBRuntimeObject>> owned;
    const QVariant root = QBKeyedUnarchiver::unarchivedObject(bytes, {}, &owned, &error);
    if (!root.isValid() && error.isNull() && !owned.empty())
        std::abort(); // objects were made but nothing says what went wrong

    // Typed decoding of the same archive, under small limits.
    QBKeyedUnarchiver::Limits limits;
    limits.maxObjects = 4096;
    limits.maxDepth = 32;
    const QString key = QBKeyedArchiveRootObjectKey;
    QBError typedError;
    const bool typedDecoded = QBKeyedUnarchiver::decodeArchive(
        bytes, {}, limits,
        [&](QBKeyedUnarchiver& typed) {
            typed.decodeString(key);
            typed.decodeArray(key);
            typed.decodeDictionary(key);
            typed.decodeDate(key);
            typed.decodeURL(key);
            typed.decodeDecimal(key);
            typed.decodeData(key);
            typed.decodeInt64(key);
            typed.decodeDouble(key);
        },
        &typedError);
    if (!typedDecoded && typedError.message().isEmpty())
        std::abort(); // a refusal always says why
    return 0;
}
