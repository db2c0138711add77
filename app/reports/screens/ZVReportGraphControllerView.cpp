/*
 * Passes the show and hide events of a report's root view on to its controller, after the base
 * class has handled them, until detachController cuts the link.
 */
#include "ZVReportGraphControllerView.h"

#include "ZVReportGraphController.h"

ZVReportGraphControllerView::ZVReportGraphControllerView(ZVReportGraphController* controller)
    : controller_(controller)
{
    setViewController(controller);
}

void ZVReportGraphControllerView::showEvent(QShowEvent* event)
{
    QBControlledView::showEvent(event);
    if (controller_)
        controller_->viewVisibilityDidChange(isVisible());
}

void ZVReportGraphControllerView::hideEvent(QHideEvent* event)
{
    QBControlledView::hideEvent(event);
    if (controller_)
        controller_->viewVisibilityDidChange(false);
}
