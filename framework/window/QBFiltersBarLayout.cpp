/*
 * Turns a sequence of view sizes into origins, line by line. Both public placing calls end in the
 * private overload, which wraps and re-places views by calling itself.
 */
#include "window/QBFiltersBarLayout.h"

#include <cmath>

QBFiltersBarLayout::QBFiltersBarLayout(qreal barWidth, const QSizeF& expandButtonSize)
    : width_(barWidth)
    , expandOrigin_(barWidth - margin - expandButtonSize.width(),
                    std::round((lineHeight - expandButtonSize.height()) / 2))
{
}

void QBFiltersBarLayout::place(qint64 key, const QSizeF& size, qint64 tag)
{
    place(View{key, size, tag, {}});
}

void QBFiltersBarLayout::placeSeparator()
{
    place(View{nextSeparatorKey_--, separatorSize, separatorTag, {}});
}

void QBFiltersBarLayout::removeTrailingSeparator()
{
    if (!subviews_.isEmpty() && subviews_.last().isSeparator())
        subviews_.removeLast();
}

void QBFiltersBarLayout::place(View view)
{
    view.origin = QPointF(x_, y_ + std::floor((lineHeight - view.size.height()) / 2));
    // A separator is accepted even past the bar's edge, because the next wrap drops it when it
    // ends the line.
    if (x_ + view.size.width() + margin <= width_ || view.isSeparator()) {
        subviews_.append(view);
        x_ += view.size.width() + margin;
        return;
    }
    if (x_ <= margin)
        return; // wider than the bar even at the start of a line
    x_ = margin;
    y_ += lineHeight;
    removeTrailingSeparator();
    // True only at the first wrap. With a bar of 200 and a button 20 wide the button starts at
    // 175, so a last view ending beyond 170 moves down ahead of the new one.
    if (std::abs(y_ - lineHeight) < 0.000001 && !subviews_.isEmpty()) {
        const View last = subviews_.last();
        if (last.right() > expandOrigin_.x() - margin) {
            subviews_.removeLast();
            removeTrailingSeparator();
            place(last);
            if (last.tag != view.tag)
                placeSeparator();
        }
    }
    place(view);
}
