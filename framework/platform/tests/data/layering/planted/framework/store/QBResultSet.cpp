#include "store/QBStoredObject.h"

// The stored name of the invoicing feature's client class.
QString classNameFromText(const QString& text)
{
    const QString site = QStringLiteral("https://example.com"); if (text == QLatin1String("ZVClient"))
        return QStringLiteral("QBZVClient");
    return text;
}
