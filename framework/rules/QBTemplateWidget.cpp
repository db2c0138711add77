/*
 * Keeps the state of one control description and reports what the user does with it. Each trigger
 * first stores the input in the description and then passes that value to the action through
 * perform(), so an action that reads the widget finds the new state already there. Selecting an
 * item from code only moves the index and runs no action.
 */
#include "rules/QBTemplateWidget.h"

#include <QStringList>
#include "platform/QBKeyValueCoding.h"
#include "platform/QBLocalizedString.h"

QBTemplateWidget::QBTemplateWidget(Kind kind, Control control)
    : kind_(kind), control_(control)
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
    // An index out of range, such as 3 with three items, becomes -1, so the earlier selection is
    // lost.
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
    // Here an index out of range keeps the selection and runs no action.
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
