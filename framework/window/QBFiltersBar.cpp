#include "window/QBFiltersBar.h"

#include "window/QBTreeNodesDataSource.h"

QBFiltersBar::QBFiltersBar(QWidget* parent)
    : QWidget(parent)
{
}

QBFiltersBar::~QBFiltersBar() = default;

void QBFiltersBar::setCustomPredicate(const std::optional<QBPredicate>& predicate)
{
    customPredicate_ = predicate;
    if (dataSource_)
        dataSource_->updateFilterPredicate();
}

std::optional<QBPredicate> QBFiltersBar::predicate() const
{
    return customPredicate_;
}

void QBFiltersBar::setFilters(const QBFilterList& filters)
{
    if (filters == filters_)
        return;
    filters_ = filters;
}

QBFilter* QBFiltersBar::filterNamed(const QString& name) const
{
    for (const auto& filter : filters_)
        if (filter->name() == name)
            return filter.get();
    return nullptr;
}

QBFilter* QBFiltersBar::filterForWidget(const QObject* widget) const
{
    if (!widget)
        return nullptr;
    for (const auto& filter : filters_)
        if (filter->widget() == widget)
            return filter.get();
    return nullptr;
}
