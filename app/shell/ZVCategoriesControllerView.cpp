/*
 * Closes the shared colour panel when the view is destroyed or loses its parent; moving to another
 * parent leaves the panel open.
 */
#include "ZVCategoriesControllerView.h"

#include "ZVCategoryColorCell.h"

#include <QEvent>

ZVCategoriesControllerView::ZVCategoriesControllerView(QWidget* parent) : QWidget(parent) {}

ZVCategoriesControllerView::~ZVCategoriesControllerView()
{
    ZVCategoryColorCell::closeSharedColorPanel();
}

bool ZVCategoriesControllerView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange && !parentWidget())
        ZVCategoryColorCell::closeSharedColorPanel();
    return QWidget::event(event);
}
