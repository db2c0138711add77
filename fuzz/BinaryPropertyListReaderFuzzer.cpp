// Arbitrary bytes through the binary property-list reader: a refusal says why, and
// whatever it accepts can be walked in full, every value decoded, without reading
// outside the bytes, recursing or taking unbounded time.
#include "platform/QBBinaryPropertyListReader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    using Reader = QBBinaryPropertyListReader;
    Reader reader;
    Reader::Limits limits;
    limits.maxDepth = 64;
    limits.maxExpandedValues = 100000; // what a conversion to a tree may make
    QString problem;
    if (!reader.read(bytes, limits, &problem)) {
        if (problem.isEmpty() || reader.objectCount() != 0)
            std::abort();
        return 0;
    }
    // An explicit stack: the walk is as deep as the reader allowed.
    std::vector<Reader::Object> pending{reader.root()};
    quint64 visited = 0;
    while (!pending.empty()) {
        const Reader::Object object = pending.back();
        pending.pop_back();
        if (++visited > limits.maxExpandedValues + 1)
            std::abort(); // the bound on expanded values did not hold
        switch (reader.type(object)) {
        case Reader::Type::Array:
            for (quint32 i = 0; i < reader.count(object); ++i)
                pending.push_back(reader.item(object, i));
            break;
        case Reader::Type::Dictionary:
            for (quint32 i = 0; i < reader.count(object); ++i) {
                const Reader::Object key = reader.key(object, i);
                if (!reader.isType(key, Reader::Type::String))
                    std::abort();
                (void)reader.value(object, reader.string(key).toUtf8());
                pending.push_back(reader.value(object, i));
            }
            break;
        case Reader::Type::Unread:
            std::abort(); // every reachable object was read
        default:
            (void)reader.boolean(object);
            (void)reader.integer(object);
            (void)reader.real(object);
            (void)reader.dateTime(object);
            (void)reader.uid(object);
            (void)reader.data(object);
            (void)reader.string(object);
        }
    }
    return 0;
}
