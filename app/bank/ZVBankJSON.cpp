/*
 * Turns a loosely typed JSON value into an integer, cutting fractions toward zero, so 12.9 gives
 * 12.
 */
#include "bank/ZVBankJSON.h"

#include <cmath>

namespace ZVBankJSON {

qint64 integerValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed().toLongLong();
    bool ok = false;
    const double number = value.toDouble(&ok);
    // The bound keeps the cast below within the range of qint64, about 9.22e18.
    if (!ok || !std::isfinite(number) || std::abs(number) > 9.0e18)
        return 0;
    return qint64(number);
}

} // namespace ZVBankJSON
