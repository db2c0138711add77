#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>

// The filters bar's layout pass: views placed left to right in lines of 25
// points with margins and gaps of 5, wrapping to a new line when one does
// not fit, with one look-back at the first wrap (the last view of the first
// line moves down when it would sit under the expand button). Separators
// (1 x 18, tag 1000) are made by the pass itself and never end a line.
// Views are named by keys >= 0; the separators it makes get keys < 0.
class QBFiltersBarLayout {
public:
    static constexpr qreal lineHeight = 25;
    static constexpr qreal margin = 5;
    static constexpr qint64 separatorTag = 1000;
    static constexpr QSizeF separatorSize{1, 18};

    struct View {
        qint64 key;
        QSizeF size;
        qint64 tag;
        QPointF origin;
        bool isSeparator() const { return tag == separatorTag; }
        qreal right() const { return origin.x() + size.width(); }
    };

    QBFiltersBarLayout(qreal barWidth, const QSizeF& expandButtonSize);

    void place(qint64 key, const QSizeF& size, qint64 tag);
    void placeSeparator();

    // The shown views in order, with their origins.
    const QList<View>& subviews() const { return subviews_; }
    QPointF expandButtonOrigin() const { return expandOrigin_; }
    // More than one line: the expand button is shown.
    bool showsExpandButton() const { return y_ != 0; }
    qreal expandedHeight() const { return y_ + lineHeight; }

private:
    void place(View view);
    void removeTrailingSeparator();

    qreal width_;
    QPointF expandOrigin_;
    qreal x_ = margin;
    qreal y_ = 0;
    qint64 nextSeparatorKey_ = -1;
    QList<View> subviews_;
};
