#include "import/session/ZVImportedFieldKeys.h"

#include <algorithm>
#include <iterator>

ZVImportedFieldKeys::ZVImportedFieldKeys(std::vector<QStringView> keys)
    : keys_(std::move(keys))
    , next_(keys_.size(), -1)
{
    std::fill(std::begin(heads_), std::end(heads_), -1);
    // Chained from the last, so that each chain lists its keys in asked order.
    for (size_t i = keys_.size(); i-- > 0;) {
        const size_t bucket = bucketOf(keys_[i]);
        next_[i] = heads_[bucket];
        heads_[bucket] = int(i);
    }
}
