// Arbitrary bytes through gzip inflation with a small limit, and the input
// itself through a deflate/inflate round trip.
#include "foundation/QBDataExtensions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBError error;
    const auto inflated = QB::gzipInflate(bytes, 1 << 20, &error);
    if (inflated) {
        if (inflated->size() > (1 << 20))
            std::abort();
    } else if (error.isNull()) {
        std::abort(); // a refusal always says why
    }

    const auto deflated = QB::gzipDeflate(bytes);
    if (!deflated)
        std::abort();
    const auto back = QB::gzipInflate(*deflated, qsizetype(size) + 1);
    if (!back || *back != bytes)
        std::abort();
    return 0;
}
