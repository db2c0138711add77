/*
 * Shows the shared manager's unclassified transactions as a grid of cards that can be dragged out
 * or deleted. The model holds a snapshot of the manager's records and replaces it whenever the
 * manager signals a change. A delegate measures and paints cards from that snapshot with a single
 * hidden card widget. Dragging archives the chosen records into one private data format, which
 * recordsFromMimeData reads back. Deleting asks the manager to remove the records and leaves the
 * grid to be updated by the signal.
 */
#include "shell/ZVUnclassifiedTransactionsController.h"

#include "shell/ZVLTransactionCoder.h"
#include "shell/ZVSharedDataManager.h"
#include "shell/ZVUnclassifiedTransactionCollectionViewItem.h"
#include "window/QBCollectionView.h"

#include <QAbstractListModel>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// The manager's records as a list model; cards are drawn by the delegate below.
class ZVUnclassifiedTransactionsModel : public QAbstractListModel {
public:
    explicit ZVUnclassifiedTransactionsModel(ZVSharedDataManager* manager, QObject* parent)
        : QAbstractListModel(parent), manager_(manager)
    {
    }

    void reload()
    {
        // The snapshot is swapped inside a reset, so views drop their old indexes and with them
        // the selection. Changing the list outside it would leave views with rows that no longer
        // exist.
        beginResetModel();
        records_ = manager_->unclassifiedTransactions();
        endResetModel();
    }

    const QList<ZVLTransaction>& records() const { return records_; }

    // A flat list: only the invisible root has rows.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(records_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= records_.size())
            return {};
        // Only the name is given as text, for display and for screen readers; the delegate takes
        // date and amount straight from the records.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return records_.at(index.row()).name();
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
    }
    QStringList mimeTypes() const override { return {ZVUnclassifiedTransactionsController::pasteboardType}; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    // Indexes that are invalid or past the end are skipped, so the archive may hold fewer records
    // than were asked for, even none. The caller owns the result.
    QMimeData* mimeData(const QModelIndexList& indexes) const override
    {
        QList<ZVLTransaction> dragged;
        for (const QModelIndex& index : indexes)
            if (index.isValid() && index.row() < records_.size())
                dragged.append(records_.at(index.row()));
        auto* data = new QMimeData;
        data->setData(ZVUnclassifiedTransactionsController::pasteboardType, ZVLTransactionCoder::archivedRecords(dragged));
        return data;
    }

private:
    ZVSharedDataManager* manager_;
    QList<ZVLTransaction> records_;
};

namespace {

// Paints each record with one off-screen card, which also measures it.
class CardDelegate : public QStyledItemDelegate {
public:
    CardDelegate(ZVUnclassifiedTransactionsModel* model, QBUserDefaults* defaults, QObject* parent)
        : QStyledItemDelegate(parent), model_(model), sizingItem_(std::make_unique<ZVUnclassifiedTransactionCollectionViewItem>(defaults))
    {
        // Keeps the card from ever appearing as a window, as it has no parent.
        sizingItem_->setAttribute(Qt::WA_DontShowOnScreen);
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The one card still holds the record used last, so it must be loaded before each
        // measurement. A row past the end gives a default record instead of failing.
        sizingItem_->setRepresentedObject(model_->records().value(index.row()));
        // A short record still gets the card's minimum width: a hint 120 wide grows to 160.
        return sizingItem_->sizeHint().expandedTo(sizingItem_->minimumSize());
    }

    // Drawn from the card's texts: rendering a hidden widget's children does not place them.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        sizingItem_->setRepresentedObject(model_->records().value(index.row()));
        const bool selected = option.state & QStyle::State_Selected;
        // The view uses the same painter for other items, so pen, brush, font and render hint are
        // put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(option.palette.color(selected ? QPalette::Highlight : QPalette::Mid));
        painter->setBrush(option.palette.color(QPalette::Base));
        // The half-pixel inset puts the one-pixel outline on whole pixels and inside the item. For
        // an item 200 wide it runs from 0.5 to 199.5.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // The same margins as in the card's layout, so painting matches the measured size: 200 by
        // 90 leaves 176 by 70 for text. Change both together.
        const QRect content = option.rect.adjusted(12, 10, -12, -10);
        const QFontMetrics metrics(option.font);
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(content, Qt::AlignLeft | Qt::AlignTop, sizingItem_->dateText());
        painter->setPen(option.palette.color(QPalette::Text));
        // Starts one text line plus the layout's spacing of 4 below the top, clear of the date: 20
        // down for a line height of 16.
        const QRect nameRect = content.adjusted(0, metrics.height() + 4, 0, 0);
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                          sizingItem_->representedObject().name());
        QFont amountFont = option.font;
        // Only the size comes from the card; the family follows the view's font.
        amountFont.setPointSize(sizingItem_->amountFontSize());
        amountFont.setBold(true);
        painter->setFont(amountFont);
        painter->drawText(content, Qt::AlignRight | Qt::AlignBottom, sizingItem_->amountText());
        painter->restore();
    }

private:
    ZVUnclassifiedTransactionsModel* model_;
    // Reloaded with another record by the const methods above, so nothing may rely on its content
    // between calls.
    std::unique_ptr<ZVUnclassifiedTransactionCollectionViewItem> sizingItem_;
};

} // namespace

ZVUnclassifiedTransactionsController::ZVUnclassifiedTransactionsController(ZVSharedDataManager* manager,
                                                                           QBUserDefaults* defaults, QWidget* parent)
    : QWidget(parent), manager_(manager), model_(new ZVUnclassifiedTransactionsModel(manager, this)),
      collectionView_(new QBCollectionView(this))
{
    setObjectName(QStringLiteral("ZVUnclassifiedTransactionsController"));
    auto* layout = new QVBoxLayout(this);
    // Half the spacing around each card and around the view: 20 points between cards and at the edges.
    layout->setContentsMargins(spacing / 2, spacing / 2, spacing / 2, spacing / 2);
    layout->addWidget(collectionView_);
    collectionView_->setViewMode(QListView::IconMode);
    collectionView_->setFlow(QListView::LeftToRight);
    collectionView_->setWrapping(true);
    collectionView_->setResizeMode(QListView::Adjust);
    collectionView_->setMovement(QListView::Static);
    collectionView_->setSpacing(spacing / 2);
    collectionView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    collectionView_->setDragEnabled(true);
    // Cards can be dragged out, but the grid takes no drops.
    collectionView_->setDragDropMode(QAbstractItemView::DragOnly);
    // Wrapped names give cards different heights, so each item has to be measured by itself.
    collectionView_->setUniformItemSizes(false);
    collectionView_->setModel(model_);
    collectionView_->setItemDelegate(new CardDelegate(model_, defaults, collectionView_));

    // The delete keys of the grid remove the selected cards.
    collectionView_->setDeleteHandler([this] { deleteSelection(); });

    connect(manager_, &ZVSharedDataManager::unclassifiedTransactionsChanged, this, [this] { model_->reload(); });
    // The signal reports only later changes; this loads the records that are already there.
    model_->reload();
}

ZVUnclassifiedTransactionsController::~ZVUnclassifiedTransactionsController() = default;

int ZVUnclassifiedTransactionsController::numberOfItems() const
{
    return model_->rowCount();
}

// Gives the same data as dragging these rows. Rows outside the list become invalid indexes, which
// the model leaves out.
std::unique_ptr<QMimeData> ZVUnclassifiedTransactionsController::mimeDataForRows(const QList<int>& rows) const
{
    QModelIndexList indexes;
    for (int row : rows)
        indexes.append(model_->index(row));
    return std::unique_ptr<QMimeData>(model_->mimeData(indexes));
}

// Null data, a foreign format and an archive that can't be read all give an empty list, so callers
// can't tell them from an empty drag.
QList<ZVLTransaction> ZVUnclassifiedTransactionsController::recordsFromMimeData(const QMimeData* data)
{
    if (!data || !data->hasFormat(pasteboardType))
        return {};
    return ZVLTransactionCoder::recordsFromArchive(data->data(pasteboardType)).value_or(QList<ZVLTransaction>());
}

bool ZVUnclassifiedTransactionsController::canDelete() const
{
    return collectionView_->selectionModel() && collectionView_->selectionModel()->hasSelection();
}

// False when nothing is selected; otherwise the manager's own answer.
bool ZVUnclassifiedTransactionsController::deleteSelection()
{
    if (!canDelete())
        return false;
    // The records are copied out before anything is removed, because a reload during the removal
    // would reset the model and clear the selection being read.
    QList<ZVLTransaction> selected;
    for (const QModelIndex& index : collectionView_->selectionModel()->selectedIndexes())
        selected.append(model_->records().value(index.row()));
    return manager_->removeUnclassifiedTransactions(selected);
}
