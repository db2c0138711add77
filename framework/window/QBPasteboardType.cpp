/*
 * Builds pasteboard type names by joining texts, with mimeTypeForType as the last step of both
 * other builders.
 */
#include "window/QBPasteboardType.h"

#include "sync/http/QBApplicationInfo.h"

#include <QCoreApplication>

QString QBPasteboardType::mimeTypeForType(const QString& type)
{
    // Other texts are prefixed unconditionally, so a name already converted must not be passed
    // again.
    if (type == PlainText || type == URIList)
        return type;
    return QStringLiteral("application/x-") + type;
}

QString QBPasteboardType::applicationIdentifier()
{
    const QString identifier = QBApplicationInfo::bundleIdentifier();
    if (!identifier.isEmpty())
        return identifier;
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Zelvano") : name;
}

QString QBPasteboardType::objectsType(const QString& className)
{
    // With the identifier "org.example.App", class "Rule" gives
    // "application/x-org.example.App.Rule".
    return mimeTypeForType(applicationIdentifier() + u'.' + className);
}

QString QBPasteboardType::frameworkType(const QString& suffix)
{
    return mimeTypeForType(FrameworkIdentifier + suffix);
}
