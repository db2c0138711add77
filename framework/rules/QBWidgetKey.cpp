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

QBTemplateWidget::QBTemplateWidget(Kind kind, const QString& controlClassName)
    : kind_(kind), controlClassName_(controlClassName)
{
}

QStringList QBTemplateWidget::titles() const
{
    QStringList result;
    result.reserve(items_.size());
    for (const QVariant& item : items_)
        result.append(titleKeyPath_.isEmpty() ? item.toString() : qbValueForKeyPath(item, titleKeyPath_).toString());
    return result;
}

void QBTemplateWidget::selectItemAtIndex(qsizetype index)
{
    selectedIndex_ = index >= 0 && index < items_.size() ? index : -1;
}

void QBTemplateWidget::selectItem(const std::function<bool(const QVariant& item)>& test)
{
    selectedIndex_ = -1;
    for (qsizetype index = 0; index < items_.size(); ++index) {
        if (test(items_.at(index))) {
            selectedIndex_ = index;
            return;
        }
    }
}

void QBTemplateWidget::perform(const QVariant& value)
{
    if (action_) {
        // The action may rebuild the editor; keep it alive while it runs.
        const Action action = action_;
        action(*this, value);
    }
}

void QBTemplateWidget::editField(const QVariant& value)
{
    objectValue_ = value;
    perform(value);
}

void QBTemplateWidget::chooseItemAtIndex(qsizetype index)
{
    if (index < 0 || index >= items_.size())
        return;
    selectedIndex_ = index;
    perform(items_.at(index));
}

void QBTemplateWidget::toggle()
{
    state_ = state_ ? 0 : 1;
    perform(state_);
}

void QBTemplateWidget::pickColor(const QColor& color)
{
    color_ = color;
    perform(color);
}
