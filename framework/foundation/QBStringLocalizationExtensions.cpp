// The string extensions that read string tables, apart from the pure ones so
// that those need nothing beyond Qt and ICU.
#include "foundation/QBStringExtensions.h"

#include "platform/QBLocalizedString.h"

namespace QB {
QString localizedString(const QString& key)
{
    return QBLocalizedString(key);
}

QString libraryLocalizedString(const QString& key)
{
    return QBFrameworkLocalizedString(key);
}
} // namespace QB
