/*
 * Draws one transaction as a row: a status button at the left and a painted area beside it, where
 * each drawn column set takes a line. Setting the object value refreshes both buttons and asks for
 * a repaint; texts, fonts and colours are fetched at paint time. The painted view and rectOfColumn
 * run the same layout steps, so the links button lands where its column belongs. The column sets
 * are shared with the list's header and other cells, so they are fitted again before each use.
 */
#include "ZVTransactionCell.h"

#include "ZVAbstractTransactionsDataSource.h"
#include "platform/QBUserDefaults.h"
#include "transaction-editor/ZVTransactionLinksButton.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBColumn.h"
#include "window/QBColumnsSet.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {

// With the gap of 4 added in resizeEvent, the painted view starts at x 22. The controller's
// StatusMarkWidth has the same 22 for its click test, so the two change together.
constexpr int StatusButtonWidth = 18;

// The sets that get a line, in the data source's order. The pointers are borrowed from the data
// source. Without a data source the list is empty, and callers must not divide by its size.
QList<QBColumnsSet*> drawnSets(ZVAbstractTransactionsDataSource* dataSource, bool small)
{
    QList<QBColumnsSet*> sets;
    if (!dataSource)
        return sets;
    for (const auto& set : dataSource->columnsSets())
        if (set->name() != u"Splits")
            sets << set.get();
    // A small cell keeps the first remaining set only, so it draws one line however many sets the
    // list has.
    if (small && !sets.isEmpty())
        sets.resize(1);
    return sets;
}

} // namespace

// Paints the visible columns of each set on its own line, at the set's geometry.
class ZVTransactionCell::TransactionView : public QWidget {
public:
    explicit TransactionView(ZVTransactionCell* cell) : QWidget(cell), cell_(cell) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        ZVTransaction* transaction = cell_->transaction();
        ZVAbstractTransactionsDataSource* dataSource = cell_->dataSource();
        if (!transaction || !dataSource)
            return;
        QPainter painter(this);
        const QList<QBColumnsSet*> sets = drawnSets(dataSource, cell_->isSmall());
        // Whole pixels: two sets in a height of 56 give lines of 28; three give 18 and leave 2
        // pixels free at the bottom.
        const int lineHeight = sets.isEmpty() ? height() : height() / int(sets.size());
        // The columns sit where the header above the list draws them: the header spans the
        // row's indentation and the status mark too.
        const int offset = x() + cell_->headerOffset();
        int y = 0;
        for (QBColumnsSet* set : sets) {
            // The set is fitted from the header's start, so the part left of this view counts too.
            // With the view at x 22 and a header offset of 20, a view 378 wide fits the set to
            // 420, and each rectangle then moves 42 to the left.
            set->sizeToFitWidth(width() + offset);
            for (const QBColumnsSet::ColumnPtr& column : set->columns()) {
                // The status and links buttons draw their own columns.
                if (!column->isVisible() || column->name() == u"Status" || column->name() == u"Links")
                    continue;
                const QRect rect = geometryOf(*set, column.get(), y, lineHeight).translated(-offset, 0);
                // A column without a key path is drawn all the same: its value is null, and
                // textForValue still gets the transaction and the column to work from.
                const QString keyPath = dataSource->keyPathForColumn(column.get());
                const QVariant value = keyPath.isEmpty() ? QVariant() : transaction->valueForKeyPath(keyPath);
                ZVAbstractTransactionCell::drawColumnText(
                    painter, rect, dataSource->textForValue(value, transaction, column.get()),
                    cell_->fontForDrawingValue(value, column.get()), cell_->colorForDrawingValue(value, column.get()),
                    Qt::Alignment(int(column->alignment())));
            }
            y += lineHeight;
        }
    }

public:
    // The visible column's rectangle in this view, empty when no drawn line shows it.
    QRect rectOfColumn(const QString& name) const
    {
        ZVAbstractTransactionsDataSource* dataSource = cell_->dataSource();
        if (!dataSource)
            return {};
        const QList<QBColumnsSet*> sets = drawnSets(dataSource, cell_->isSmall());
        const int lineHeight = sets.isEmpty() ? height() : height() / int(sets.size());
        const int offset = x() + cell_->headerOffset();
        int y = 0;
        for (QBColumnsSet* set : sets) {
            // The same fit as in paintEvent: the shared set may have last been fitted to another
            // width.
            set->sizeToFitWidth(width() + offset);
            for (const QBColumnsSet::ColumnPtr& column : set->columns())
                if (column->isVisible() && column->name() == name)
                    return geometryOf(*set, column.get(), y, lineHeight).translated(-offset, 0);
            y += lineHeight;
        }
        return {};
    }

private:
    // Walks the visible columns from the set's left offset, adding each width and the spacing.
    // With an offset of 4, widths of 80 and 120 and a spacing of 3, the second column starts at
    // 87. The sum stays a double and is cut to pixels only in the result, so rounding doesn't add
    // up along the line. A hidden column, or one of another set, gives an empty rectangle.
    static QRect geometryOf(const QBColumnsSet& set, const QBColumn* column, int y, int height)
    {
        double x = set.leftOffset();
        for (const QBColumnsSet::ColumnPtr& each : set.columns()) {
            if (!each->isVisible())
                continue;
            if (each.get() == column)
                return QRect(int(x), y, int(each->width()), height);
            x += each->width() + set.intercolumnSpacing();
        }
        return {};
    }

    ZVTransactionCell* cell_;
};

// The links button is a child of the painted view, so its geometry is in that view's coordinates.
// The view must be declared before the button in the class, as it is the button's parent here.
ZVTransactionCell::ZVTransactionCell(ZVAbstractTransactionsDataSource* dataSource, bool small, QWidget* parent)
    : ZVAbstractTransactionCell(dataSource, parent), small_(small), statusButton_(new QToolButton(this)),
      transactionView_(new TransactionView(this)), linksButton_(new ZVTransactionLinksButton(transactionView_))
{
    setObjectName(small ? ZVAbstractTransactionsDataSource::SmallTransactionCellIdentifier
                        : ZVAbstractTransactionsDataSource::TransactionCellIdentifier);
    statusButton_->setObjectName(QStringLiteral("statusButton"));
    statusButton_->setAutoRaise(true);
    statusButton_->setCheckable(true);
    transactionView_->setObjectName(QStringLiteral("transactionView"));
    // Flat: the attachment image only, as a list's column shows it.
    linksButton_->setFlat(true);
    linksButton_->hide();
    textField()->hide();
    imageView()->hide();
    resize(400, int(rowHeightForSmall(small)));
    // The click has already flipped the checkable button; updateViews then sets it from the list's
    // marks, so the two can't drift apart.
    connect(statusButton_, &QToolButton::clicked, this, [this] {
        if (ZVTransaction* shown = transaction(); shown && this->dataSource())
            this->dataSource()->toggleMark(shown);
        updateViews();
    });
}

ZVTransactionCell::~ZVTransactionCell() = default;

QWidget* ZVTransactionCell::transactionView() const
{
    return transactionView_;
}

// A missing, unreadable or non-positive stored height falls back to 56. Small rows take half, but
// at least 22: 56 gives 28, and 40 gives 22 rather than 20.
double ZVTransactionCell::rowHeightForSmall(bool small)
{
    const QVariant stored =
        QBUserDefaults::standardUserDefaults()->objectForKey(ZVAbstractTransactionsDataSource::ZVTransactionHeight);
    const double height = stored.toDouble() > 0 ? stored.toDouble() : 56;
    return small ? std::max(22.0, height / 2) : height;
}

void ZVTransactionCell::setObjectValue(QBRuntimeObject* object)
{
    ZVAbstractTransactionCell::setObjectValue(object);
    updateViews();
}

void ZVTransactionCell::updateViews()
{
    const int height = int(rowHeightForSmall(small_));
    // Only the height is corrected; the width stays as the owner set it. resizeEvent doesn't call
    // updateViews, so the two can't loop.
    if (this->height() != height)
        resize(width(), height);
    ZVTransaction* shown = transaction();
    const ZVTransactionStatus* status = shown ? shown->status() : nullptr;
    const QImage icon = status ? status->icon() : QImage();
    statusButton_->setIcon(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)));
    statusButton_->setToolTip(status ? status->name() : QString());
    ZVAbstractTransactionsDataSource* list = dataSource();
    // Without the right to mark, the button still shows the status icon but takes no clicks.
    statusButton_->setEnabled(list && list->canMark());
    statusButton_->setChecked(list && shown && list->markedTransactions().contains(shown));
    updateLinksButton();
    transactionView_->update();
}

// rectOfColumn answers in the painted view's coordinates; adding that view's position gives the
// cell's.
QRect ZVTransactionCell::linksRect() const
{
    const QRect rect = transactionView_->rectOfColumn(QStringLiteral("Links"));
    return rect.isEmpty() ? QRect() : rect.translated(transactionView_->pos());
}

void ZVTransactionCell::updateLinksButton()
{
    ZVTransaction* shown = transaction();
    linksButton_->setDatabaseManager(databaseManager());
    // The links are read below only after this, so that they are those of the shown transaction.
    // An empty list stands for a cell that shows none.
    linksButton_->setTransactions(shown ? QList<ZVAbstractTransaction*>{shown} : QList<ZVAbstractTransaction*>());
    const QRect rect = transactionView_->rectOfColumn(QStringLiteral("Links"));
    const bool hasLinks = linksButton_->links() && !linksButton_->links()->isEmpty();
    linksButton_->setGeometry(rect);
    linksButton_->setVisible(hasLinks && !rect.isEmpty());
}

// One inner list for each drawn set. An empty result means there is no transaction, no data source
// or no set to draw.
QList<QStringList> ZVTransactionCell::drawnTexts() const
{
    QList<QStringList> lines;
    ZVTransaction* shown = transaction();
    if (!shown || !dataSource())
        return lines;
    for (QBColumnsSet* set : drawnSets(dataSource(), small_)) {
        QStringList texts;
        for (const QBColumnsSet::ColumnPtr& column : set->columns())
            if (column->isVisible() && column->name() != u"Status")
                texts << dataSource()->textForColumn(shown, column.get());
        lines << texts;
    }
    return lines;
}

void ZVTransactionCell::resizeEvent(QResizeEvent* event)
{
    ZVAbstractTransactionCell::resizeEvent(event);
    // In a cell of 400 by 56 the button takes 18 by 22 from x 2, and the painted view gets the 378
    // pixels from x 22. A cell narrower than 22 gives the view no width rather than a negative
    // one. The links button comes last, as its place depends on the view's new geometry.
    statusButton_->setGeometry(2, 0, StatusButtonWidth, std::min(height(), 22));
    transactionView_->setGeometry(StatusButtonWidth + 4, 0, std::max(0, width() - StatusButtonWidth - 4), height());
    updateLinksButton();
}
