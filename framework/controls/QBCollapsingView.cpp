/*
 * Collapses a widget by setting its maximum width or height to 0 and puts the saved limit back on
 * expanding.
 */
#include "controls/QBCollapsingView.h"

void QBCollapsingView::setCollapsed(bool collapsed)
{
    if (collapsed == collapsed_)
        return;
    collapsed_ = collapsed;
    const bool horizontal = orientation_ == Qt::Horizontal;
    if (collapsed) {
        // Saved before the maximum is overwritten; the early return above keeps a repeated
        // collapse from saving 0.
        expandedLimit_ = horizontal ? maximumWidth() : maximumHeight();
        if (horizontal)
            setMaximumWidth(0);
        else
            setMaximumHeight(0);
    } else if (horizontal) {
        setMaximumWidth(expandedLimit_);
    } else {
        setMaximumHeight(expandedLimit_);
    }
}
