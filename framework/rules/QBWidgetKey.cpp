/*
 * Splits a widget key at its first colon, once, in the constructor; keyPath() and menuItems() then
 * cut the argument at its first bar on each call. "Button:parameter1.value|A;x" gives the key path
 * "parameter1.value" and one item with the text for "A" and the value "x".
 */
#include "rules/QBWidgetKey.h"

#include <QStringList>

#include "platform/QBKeyValueCoding.h"
#include "platform/QBLocalizedString.h"

QBWidgetKey::QBWidgetKey(const QString& key) : key_(key)
{
    const qsizetype colon = key.indexOf(u':');
    if (colon < 0)
        return;
    hasKind_ = true;
    kind_ = key.left(colon);
    argument_ = key.mid(colon + 1);
}

QString QBWidgetKey::keyPath() const
{
    const qsizetype bar = argument_.indexOf(u'|');
    return bar < 0 ? argument_ : argument_.left(bar);
}

QVariantList QBWidgetKey::menuItems() const
{
    QVariantList items;
    const qsizetype bar = argument_.indexOf(u'|');
    if (bar < 0)
        return items;
    const QStringList pieces = argument_.mid(bar + 1).split(u'|');
    for (const QString& item : pieces) {
        // An item without a semicolon serves as both title and value, since its first and last
        // parts are the same.
        const QStringList parts = item.split(u';');
        QVariantMap map;
        map.insert(QStringLiteral("title"), localizedText(parts.first()));
        map.insert(QStringLiteral("value"), parts.last());
        items.append(map);
    }
    return items;
}

QString QBWidgetKey::localizedText(const QString& key)
{
    // QBLocalizedString looks a "lib:" key up in the framework's table.
    return QBLocalizedString(key);
}
