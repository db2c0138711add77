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
