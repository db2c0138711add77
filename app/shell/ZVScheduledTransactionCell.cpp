/*
 * Paints a whole schedule row in one widget, taking columns, key paths and texts from the
 * scheduler's data source, and font and colour from the overrides here. setObjectValue gives the
 * cell its schedule and asks for a repaint; paintEvent then walks the sets chosen by drawnSets.
 * drawnTexts walks the same sets without painting, so a change to which columns are shown has to
 * be made in both loops.
 */
#include "ZVScheduledTransactionCell.h"

#include "ZVSchedulerDataSource.h"

#include "transaction-list/ZVTransactionCell.h"
#include "window/QBColumn.h"
#include "window/QBColumnsSet.h"

#include <QPainter>

ZVScheduledTransactionCell::ZVScheduledTransactionCell(ZVSchedulerDataSource* dataSource, bool small, QWidget* parent)
    : ZVAbstractTransactionCell(dataSource, parent), scheduler_(dataSource), small_(small)
{
    setObjectName(small ? QStringLiteral("ZVScheduledTransactionCellSmall") : QStringLiteral("ZVScheduledTransactionCell"));
    // The inherited text field and image view stay hidden because paintEvent draws the texts
    // itself.
    textField()->hide();
    imageView()->hide();
    resize(400, int(ZVTransactionCell::rowHeightForSmall(small)));
}

ZVScheduledTransactionCell::~ZVScheduledTransactionCell() = default;

bool ZVScheduledTransactionCell::drawsSecondary(const QBColumn* column)
{
    // A null column counts as primary, so the font and colour overrides then fall back to the base
    // class.
    if (!column || ZVAbstractTransactionsDataSource::isSingleLineMode())
        return false;
    return column->name().endsWith(QStringLiteral("Frequency")) || column->name() == u"NumberOfOccurrences";
}

QFont ZVScheduledTransactionCell::fontForDrawingValue(const QVariant& value, const QBColumn* column) const
{
    if (!drawsSecondary(column))
        return ZVAbstractTransactionCell::fontForDrawingValue(value, column);
    QFont secondary(QStringLiteral("HelveticaNeue"));
    secondary.setPointSizeF(secondaryFontSize());
    return secondary;
}

QColor ZVScheduledTransactionCell::colorForDrawingValue(const QVariant& value, const QBColumn* column) const
{
    if (!drawsSecondary(column))
        return ZVAbstractTransactionCell::colorForDrawingValue(value, column);
    return QColor::fromRgbF(0.62f, 0.64f, 0.68f, 1.0f);
}

void ZVScheduledTransactionCell::setObjectValue(QBRuntimeObject* object)
{
    ZVAbstractTransactionCell::setObjectValue(object);
    // The height is read again for each schedule because the data source keeps one cell per
    // identifier and hands it out repeatedly.
    const int height = int(ZVTransactionCell::rowHeightForSmall(small_));
    if (this->height() != height)
        resize(width(), height);
    update();
}

QList<QBColumnsSet*> ZVScheduledTransactionCell::drawnSets() const
{
    QList<QBColumnsSet*> sets;
    if (!scheduler_)
        return sets;
    for (const auto& set : scheduler_->schedulerColumnsSets())
        if (set->name() != u"Splits")
            sets << set.get();
    // The emptiness check matters: resize(1) on an empty list would add a null set, which the
    // callers would dereference.
    if (small_ && !sets.isEmpty())
        sets.resize(1);
    return sets;
}

QList<QStringList> ZVScheduledTransactionCell::drawnTexts() const
{
    QList<QStringList> lines;
    if (!objectValue())
        return lines;
    // Without a scheduler drawnSets is empty, so scheduler_ is not dereferenced here. A set with
    // no visible column still adds an empty list, which keeps the list index equal to the line
    // number.
    for (QBColumnsSet* set : drawnSets()) {
        QStringList texts;
        for (const QBColumnsSet::ColumnPtr& column : set->columns())
            if (column->isVisible())
                texts << scheduler_->textForObject(objectValue(), column.get());
        lines << texts;
    }
    return lines;
}

void ZVScheduledTransactionCell::paintEvent(QPaintEvent* event)
{
    ZVAbstractTransactionCell::paintEvent(event);
    if (!objectValue() || !scheduler_)
        return;
    QPainter painter(this);
    const QList<QBColumnsSet*> sets = drawnSets();
    // Integer division: two sets in a height of 41 get 20 pixels each and the last pixel row stays
    // unused.
    const int lineHeight = sets.isEmpty() ? height() : height() / int(sets.size());
    int y = 0;
    for (QBColumnsSet* set : sets) {
        // The set is fitted to the current width before leftOffset and the column widths are read,
        // since the positions below are built from them.
        set->sizeToFitWidth(width());
        double x = set->leftOffset();
        for (const QBColumnsSet::ColumnPtr& column : set->columns()) {
            if (!column->isVisible())
                continue;
            const QRect rect(int(x), y, int(column->width()), lineHeight);
            x += column->width() + set->intercolumnSpacing();
            const QString keyPath = scheduler_->keyPathForColumn(column.get());
            // The raw value serves just to choose font and colour; the text comes from
            // textForObject, as in drawnTexts.
            const QVariant value = keyPath.isEmpty() ? QVariant() : objectValue()->valueForKeyPath(keyPath);
            drawColumnText(painter, rect, scheduler_->textForObject(objectValue(), column.get()),
                           fontForDrawingValue(value, column.get()), colorForDrawingValue(value, column.get()),
                           Qt::Alignment(int(column->alignment())));
        }
        y += lineHeight;
    }
}
