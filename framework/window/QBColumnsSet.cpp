/*
 * Arranges the columns of a list: keeps their order, fits their widths to a view, moves space
 * between neighbours and places tagged subviews. Hidden or disabled columns stay in the list but
 * take no space. The widths live in the columns, and the fitting and dragging methods tell the
 * delegate once they are done. The set shares ownership of its columns, which point back to it, so
 * columns entering the list are adopted and leaving ones released. A column's flag change comes
 * back here as a refit and a redraw.
 */
#include "window/QBColumnsSet.h"

#include "window/QBColumnsSetDelegate.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

constexpr double epsilon = 0.000001;

// A state's number: a double or a text holding one (settings files keep text).
std::optional<double> finiteNumber(const QVariant& value)
{
    bool ok = false;
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        number = value.toDouble(&ok);
        break;
    default:
        break;
    }
    // Text such as "nan" or "inf" converts without an error, so finiteness is checked apart from
    // the conversion.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<bool> truthValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().toLower();
        if (text == u"true" || text == u"1")
            return true;
        if (text == u"false" || text == u"0")
            return false;
        // Unknown text gives no value rather than false, so a column keeps its flag on restore.
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QBColumnsSet::QBColumnsSet(const QString& name, const QList<ColumnPtr>& columns, double leftOffset,
                           double rightOffset, double intercolumnSpacing, bool allowsCustomization,
                           QBColumnsSetDelegate* delegate)
    : allowsCustomization_(allowsCustomization)
    , name_(name)
    , columns_(columns)
    , leftOffset_(leftOffset)
    , rightOffset_(rightOffset)
    , intercolumnSpacing_(intercolumnSpacing)
    , delegate_(delegate)
{
    for (const ColumnPtr& column : std::as_const(columns_))
        adopt(column);
}

QBColumnsSet::~QBColumnsSet()
{
    // Columns are shared and may outlive the set; clearing their back pointer keeps a later flag
    // change from reaching a destroyed set.
    for (const ColumnPtr& column : std::as_const(columns_))
        release(column);
}

std::unique_ptr<QBColumnsSet> QBColumnsSet::copy() const
{
    QList<ColumnPtr> columns;
    columns.reserve(columns_.size());
    // Columns are duplicated because a column points back to one set only; the delegate is shared,
    // and the parent view is not passed on.
    for (const ColumnPtr& column : columns_)
        columns.append(column->duplicate());
    return std::make_unique<QBColumnsSet>(name_, columns, leftOffset_, rightOffset_, intercolumnSpacing_,
                                          allowsCustomization_, delegate_);
}

void QBColumnsSet::release(const ColumnPtr& column)
{
    // A column taken over by another set in the meantime keeps its link to that set.
    if (column && column->columnsSet() == this)
        column->setColumnsSet(nullptr);
}

void QBColumnsSet::setColumns(const QList<ColumnPtr>& columns)
{
    if (columns_.isSharedWith(columns))
        return;
    // The old columns are all released before a new one is adopted, so a column in both lists ends
    // up linked.
    for (const ColumnPtr& column : std::as_const(columns_))
        release(column);
    columns_ = columns;
    for (const ColumnPtr& column : std::as_const(columns_))
        adopt(column);
}

void QBColumnsSet::insertColumn(const ColumnPtr& column, qsizetype index)
{
    columns_.insert(std::clamp<qsizetype>(index, 0, columns_.size()), column);
    adopt(column);
}

void QBColumnsSet::removeColumn(QBColumn* column)
{
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].get() == column) {
            release(columns_[i]);
            columns_.removeAt(i);
            return;
        }
    }
}

void QBColumnsSet::replaceColumnAtIndex(qsizetype index, const ColumnPtr& column)
{
    if (index < 0 || index >= columns_.size())
        return;
    release(columns_[index]);
    columns_[index] = column;
    adopt(column);
}

QBColumn* QBColumnsSet::columnNamed(const QString& name) const
{
    for (const ColumnPtr& column : columns_)
        if (column->name() == name)
            return column.get();
    return nullptr;
}

QBColumn* QBColumnsSet::columnWithTag(qint64 tag) const
{
    for (const ColumnPtr& column : columns_)
        if (column->tag() == tag)
            return column.get();
    return nullptr;
}

QBColumn* QBColumnsSet::columnAtOffset(double x) const
{
    double position = leftOffset_;
    for (QBColumn* column : visibleColumns()) {
        // Both edges count as inside, and a gap gives null. With a left offset of 10, widths 50
        // and 30 and spacing 5, the columns cover 10 to 60 and 65 to 95, so 62 hits none.
        if (position <= x && x <= position + column->width())
            return column;
        position += column->width() + intercolumnSpacing_;
    }
    return nullptr;
}

QList<QBColumn*> QBColumnsSet::visibleColumns() const
{
    QList<QBColumn*> visible;
    for (const ColumnPtr& column : columns_)
        if (column->isVisible())
            visible.append(column.get());
    return visible;
}

double QBColumnsSet::width() const
{
    double total = leftOffset_;
    for (QBColumn* column : visibleColumns()) {
        if (total > leftOffset_)
            total += intercolumnSpacing_;
        total += column->width();
    }
    return total + rightOffset_;
}

// Spreads the difference between the given width and the present one over the visible columns,
// highest resize priority first. The result is false only when shrinking runs out of room; columns
// that all reach their maximum and leave space over still give true.
bool QBColumnsSet::sizeToFitWidth(double width)
{
    const double available = width - leftOffset_ - rightOffset_;
    double used = 0;
    QList<QBColumn*> candidates;
    for (QBColumn* column : visibleColumns()) {
        if (used > 0)
            used += intercolumnSpacing_;
        used += column->width();
        candidates.append(column);
    }
    // Stable, so columns of equal priority keep their visible order, which decides who takes the
    // smaller last share.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QBColumn* a, const QBColumn* b) { return a->resizePriority() > b->resizePriority(); });

    double remaining = std::abs(available - used);
    const bool expanding = available > used;
    bool fits = true;
    // Never below zero: a column whose width lies outside its limits (or
    // whose minimum exceeds its maximum) has no room and leaves at once.
    const auto roomOf = [expanding](const QBColumn* column) {
        return std::max(0.0, expanding ? column->maxWidth() - column->width() : column->width() - column->minWidth());
    };
    while (remaining >= epsilon) {
        if (candidates.isEmpty()) {
            fits = false;
            break;
        }
        const qint64 priority = candidates.first()->resizePriority();
        qsizetype groupSize = 0;
        while (groupSize < candidates.size() && candidates[groupSize]->resizePriority() == priority)
            ++groupSize;
        // Columns at their limit leave first, or the smallest room below would be zero and nothing
        // would move. The group is then counted again, and once it is used up the next priority
        // follows.
        const auto withoutRoom = std::remove_if(candidates.begin(), candidates.begin() + groupSize,
                                                [&](const QBColumn* column) { return roomOf(column) < epsilon; });
        if (withoutRoom != candidates.begin() + groupSize) {
            candidates.erase(withoutRoom, candidates.begin() + groupSize);
            continue;
        }

        // The share is counted over all candidates, but only the top group takes it, in as many
        // passes as needed. With 100 to add, A (priority 2, room 60) and B (priority 1, room 100):
        // A takes 50, then 10 and is full, then B takes 40.
        double step = std::ceil(remaining / double(candidates.size()));
        // The smallest room in the group caps the step, so no column of the group passes its
        // limit.
        for (qsizetype i = 0; i < groupSize; ++i)
            step = std::min(step, roomOf(candidates[i]));
        QList<QBColumn*> spent;
        for (qsizetype i = 0; i < groupSize; ++i) {
            QBColumn* column = candidates[i];
            // Rounding up can overshoot, so the last columns take what is left: 10 over three
            // equal columns goes 4, 4, 2.
            step = std::min(step, remaining);
            column->setWidth(expanding ? column->width() + step : column->width() - step);
            const double limit = expanding ? column->maxWidth() : column->minWidth();
            if (std::abs(column->width() - limit) < epsilon)
                spent.append(column);
            remaining -= step;
        }
        for (QBColumn* column : std::as_const(spent))
            candidates.removeOne(column);
    }
    notifyDidResize();
    return expanding || fits;
}

bool QBColumnsSet::sizeToFit()
{
    // With no parent view the width is 0, which shrinks the columns toward their minimums.
    return sizeToFitWidth(parentView_ ? parentView_->rect().width() : 0);
}

// The largest drag that keeps the total width: what the columns up to this one can give, bounded
// by what those after it can take. Rooms of 30 and 20 give 20; the last visible column gives 0, as
// nothing follows it.
double QBColumnsSet::maxOffsetForShrinkingFromColumn(const QBColumn* column) const
{
    const QList<QBColumn*> visible = visibleColumns();
    const qsizetype index = visible.indexOf(column);
    if (index < 0)
        return 0;
    double left = 0;
    double right = 0;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (i <= index)
            left += visible[i]->width() - visible[i]->minWidth();
        else
            right += visible[i]->maxWidth() - visible[i]->width();
    }
    return std::min(left, right);
}

// The mirror case: the columns up to this one grow, and those after it have to give the space.
double QBColumnsSet::maxOffsetForExpandingFromColumn(const QBColumn* column) const
{
    const QList<QBColumn*> visible = visibleColumns();
    const qsizetype index = visible.indexOf(column);
    if (index < 0)
        return 0;
    double left = 0;
    double right = 0;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (i <= index)
            left += visible[i]->maxWidth() - visible[i]->width();
        else
            right += visible[i]->width() - visible[i]->minWidth();
    }
    return std::min(left, right);
}

bool QBColumnsSet::holds(const QBColumn* column) const
{
    // Compares addresses without following the pointer, so even a column that is gone can be asked
    // about.
    return column && std::any_of(columns_.begin(), columns_.end(), [&](const ColumnPtr& c) { return c.get() == column; });
}

double QBColumnsSet::roundHalfAwayFromZero(double value)
{
    return std::round(value); // std::round rounds halves away from zero
}

// Takes space from this column and then its left neighbours, and gives the same amount to the
// columns on its right, nearest first. For 30, a column of 100 with minimum 80 gives 20 and its
// left neighbour 10; on the right, a column of 50 with maximum 70 takes 20 and the next one 10.
void QBColumnsSet::shrinkFromColumn(QBColumn* column, double offset)
{
    if (!holds(column))
        return;
    const QList<QBColumn*> visible = visibleColumns();
    const qsizetype index = visible.indexOf(column);
    // Rounded first and capped after, so the cap can still leave a fraction. Zero or a negative
    // amount changes no width, though the delegate is told all the same.
    double amount = std::min(roundHalfAwayFromZero(offset), maxOffsetForShrinkingFromColumn(column));
    if (amount > 0 && index >= 0) {
        double left = amount;
        for (qsizetype i = index; i >= 0 && left > 0; --i) {
            QBColumn* c = visible[i];
            if (c->width() > c->minWidth() + left) {
                c->setWidth(c->width() - left);
                break;
            }
            left -= c->width() - c->minWidth();
            c->setWidth(c->minWidth());
        }
        for (qsizetype i = index + 1; i < visible.size() && amount > 0; ++i) {
            QBColumn* c = visible[i];
            if (c->maxWidth() - amount > c->width()) {
                c->setWidth(c->width() + amount);
                break;
            }
            amount -= c->maxWidth() - c->width();
            c->setWidth(c->maxWidth());
        }
    }
    notifyDidResize();
}

// The reverse of shrinkFromColumn, with the same nearest-first walks. For 25, a column of 100 with
// maximum 110 grows by 10 and its left neighbour by 15, while the columns on the right give up 25
// in total.
void QBColumnsSet::expandFromColumn(QBColumn* column, double offset)
{
    if (!holds(column))
        return;
    const QList<QBColumn*> visible = visibleColumns();
    const qsizetype index = visible.indexOf(column);
    double amount = std::min(roundHalfAwayFromZero(offset), maxOffsetForExpandingFromColumn(column));
    if (amount > 0 && index >= 0) {
        double left = amount;
        for (qsizetype i = index; i >= 0 && left > 0; --i) {
            QBColumn* c = visible[i];
            if (c->width() < c->maxWidth() - left) {
                c->setWidth(c->width() + left);
                break;
            }
            left -= c->maxWidth() - c->width();
            c->setWidth(c->maxWidth());
        }
        for (qsizetype i = index + 1; i < visible.size() && amount > 0; ++i) {
            QBColumn* c = visible[i];
            if (c->width() > c->minWidth() + amount) {
                c->setWidth(c->width() - amount);
                break;
            }
            amount -= c->width() - c->minWidth();
            c->setWidth(c->minWidth());
        }
    }
    notifyDidResize();
}

QList<QBColumnGeometry> QBColumnsSet::layout(double originX, double leftOffset) const
{
    QList<QBColumnGeometry> geometry;
    geometry.reserve(columns_.size());
    const double start = originX + leftOffset;
    double x = start;
    for (const ColumnPtr& column : columns_) {
        // A hidden column still gets an entry, so that updateView can hide its subview, but it
        // does not move x on: start 10, spacing 5 and widths 50, hidden, 30 give x 10, 0 and 65.
        QBColumnGeometry place{column->tag(), column->isVisible(), 0, 0};
        if (place.visible) {
            if (x > start)
                x += intercolumnSpacing_;
            place.x = x;
            place.width = column->width();
            x += column->width();
        }
        geometry.append(place);
    }
    return geometry;
}

void QBColumnsSet::updateView(QWidget* view, double leftOffset) const
{
    if (!view)
        return;
    QList<QWidget*> tagged = view->findChildren<QWidget*>();
    tagged.prepend(view);
    const auto subviewWithTag = [&](qint64 tag) -> QWidget* {
        for (QWidget* widget : std::as_const(tagged)) {
            const QVariant value = widget->property("qbTag");
            // A widget without the property gives an invalid value, which would otherwise read as
            // 0 and match tag 0.
            if (value.isValid() && value.toLongLong() == tag)
                return widget;
        }
        return nullptr;
    };
    for (const QBColumnGeometry& place : layout(view->rect().x(), leftOffset)) {
        QWidget* subview = subviewWithTag(place.tag);
        if (!subview)
            continue;
        subview->setHidden(!place.visible);
        if (!place.visible || subview == view)
            continue;
        QWidget* superview = subview->parentWidget();
        const int x = superview == view ? int(std::lround(place.x))
                                        : view->mapTo(superview, QPoint(int(std::lround(place.x)), 0)).x();
        QRect frame = subview->geometry();
        frame.moveLeft(x);
        frame.setWidth(int(std::lround(place.width)));
        subview->setGeometry(frame);
    }
}

QVariantMap QBColumnsSet::saveState() const
{
    QVariantMap state;
    QStringList names;
    for (const ColumnPtr& column : columns_) {
        names.append(column->name());
        // The hidden flag is saved, not the visibility, so a disabled column does not come back as
        // hidden.
        state.insert(column->name(), QVariantMap{{QStringLiteral("width"), column->width()},
                                                 {QStringLiteral("hidden"), column->isHidden()}});
    }
    state.insert(QStringLiteral("Columns"), names);
    return state;
}

void QBColumnsSet::restoreState(const QVariantMap& state)
{
    const QVariant order = state.value(QStringLiteral("Columns"));
    if (order.typeId() == QMetaType::QStringList || order.typeId() == QMetaType::QVariantList) {
        QList<QBColumn*> columns;
        for (const QVariant& name : order.toList())
            if (name.typeId() == QMetaType::QString)
                if (QBColumn* column = columnNamed(name.toString()); column && !columns.contains(column))
                    columns.append(column);
        updateColumnsOrder(columns);
    }
    for (auto entry = state.cbegin(); entry != state.cend(); ++entry) {
        if (entry.key() == u"Columns" || entry.value().typeId() != QMetaType::QVariantMap)
            continue;
        QBColumn* column = columnNamed(entry.key());
        if (!column)
            continue;
        const QVariantMap values = entry.value().toMap();
        // Each value is applied only if it can be read, and setWidth clamps a width saved under
        // other limits.
        if (const std::optional<double> width = finiteNumber(values.value(QStringLiteral("width"))))
            column->setWidth(*width);
        if (const std::optional<bool> hidden = truthValue(values.value(QStringLiteral("hidden"))))
            column->setHidden(*hidden);
    }
}

// Puts the given columns first in their new order, dropping foreign and repeated ones. A column
// left out goes in front of the nearest later column of the old order that is already placed, or
// at the end if there is none. With A B C D and the order D A, B and then C go before D, giving B
// C D A.
void QBColumnsSet::updateColumnsOrder(const QList<QBColumn*>& order)
{
    QList<QBColumn*> merged;
    QSet<QBColumn*> held;
    for (QBColumn* column : order)
        if (holds(column) && !held.contains(column)) {
            merged.append(column);
            held.insert(column);
        }
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        QBColumn* column = columns_[i].get();
        if (held.contains(column))
            continue;
        qsizetype at = merged.size();
        for (qsizetype j = i + 1; j < columns_.size(); ++j) {
            if (held.contains(columns_[j].get())) {
                at = merged.indexOf(columns_[j].get());
                break;
            }
        }
        merged.insert(at, column);
        held.insert(column);
    }
    QList<ColumnPtr> reordered;
    reordered.reserve(columns_.size());
    // The shared pointers are taken from the old list, so each column stays owned during the
    // change and its link to the set needs no renewal.
    for (QBColumn* column : std::as_const(merged))
        for (const ColumnPtr& owned : std::as_const(columns_))
            if (owned.get() == column) {
                reordered.append(owned);
                break;
            }
    columns_ = reordered;
    sizeToFit();
    redraw();
}

void QBColumnsSet::notifyDidResize()
{
    if (delegate_)
        delegate_->columnsSetDidResize(this);
}

void QBColumnsSet::redraw() const
{
    if (parentView_)
        parentView_->update();
}
