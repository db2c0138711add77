#include "document/QBSynchronizationChangesController.h"

#include "document/QBSynchronizationChangeCell.h"
#include "document/QBSynchronizationChangesDataSource.h"
#include "foundation/QBBufferedCaller.h"
#include "platform/QBSortDescriptor.h"
#include "window/QBOutlineView.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

QBSynchronizationChangesController::QBSynchronizationChangesController(QObject* parent)
    : QBViewController(parent)
    , dataSource_(new QBSynchronizationChangesDataSource(this))
    , changeCell_(std::make_unique<QBSynchronizationChangeCell>())
{
}

QBSynchronizationChangesController::~QBSynchronizationChangesController()
{
    if (outlineView_) {
        outlineView_->setOutlineDelegate(nullptr);
        outlineView_->viewport()->removeEventFilter(this);
        // A reset drops the view's expanded rows at once; a view going with them still
        // set would let them go one by one, in quadratic time.
        dataSource_->setGroups({});
        outlineView_->setModel(nullptr);
    }
}

QList<QBSynchronizationChangesGroupPtr>
QBSynchronizationChangesController::sortedGroups(const QList<QBSynchronizationChangesGroupPtr>& groups)
{
    const QBSortDescriptor order = QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("title"));
    QList<QBSynchronizationChangesGroupPtr> sorted = groups;
    std::stable_sort(sorted.begin(), sorted.end(), [&order](const auto& a, const auto& b) {
        return order.compareValues(a->title(), b->title()) < 0;
    });
    return sorted;
}

void QBSynchronizationChangesController::setChanges(const QList<QBSynchronizationChangesGroupPtr>& changes)
{
    if (changes.isSharedWith(given_) || (changes.isEmpty() && given_.isEmpty()))
        return;
    given_ = changes;
    changes_ = sortedGroups(changes);
    dataSource_->setGroups(changes_);
    reloadAndExpand();
}

void QBSynchronizationChangesController::reloadAndExpand()
{
    if (!outlineView_)
        return;
    outlineView_->expandAll();
    outlineView_->noteHeightOfRowsChanged();
}

void QBSynchronizationChangesController::noteHeightOfRowsChanged()
{
    if (outlineView_)
        outlineView_->noteHeightOfRowsChanged();
}

void QBSynchronizationChangesController::loadView()
{
    auto* root = new QWidget;
    root->setMinimumHeight(MinimumHeight);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outline = new QBOutlineView(root);
    outline->setObjectName(dataSource_->name());
    outline->setHeaderHidden(true);
    outline->setRootIsDecorated(false);
    outline->setItemsExpandable(false);
    outline->setIndentation(0);
    outline->setUniformRowHeights(false);
    outline->setWordWrap(true);
    outline->setAutosaveExpandedItems(false);
    outline->setOutlineDelegate(this);
    outline->setModel(dataSource_);
    outline->header()->setStretchLastSection(true);
    outline->viewport()->installEventFilter(this);
    layout->addWidget(outline);
    dataSource_->setOutlineView(outline);
    // A drag of the column edge sends many resizes: the rows are measured again once.
    QPointer<QBSynchronizationChangesController> self(this);
    connect(outline->header(), &QHeaderView::sectionResized, this, [self] {
        if (self)
            QBBufferedCaller::forTarget(self.data()).send(QStringLiteral("noteHeightOfRowsChanged"), [self] {
                if (self)
                    self->noteHeightOfRowsChanged();
            });
    });
    outlineView_ = outline;
    setView(root);
    reloadAndExpand();
}

QBTableCellView* QBSynchronizationChangesController::viewForItem(QBOutlineView*, int, const QModelIndex& item)
{
    const QBSynchronizationChangePtr change = dataSource_->changeForIndex(item);
    if (!change)
        return nullptr;
    changeCell_->setOtherIcon(dataSource_->otherIcon());
    changeCell_->setChange(change);
    return changeCell_.get();
}

bool QBSynchronizationChangesController::clickChoiceAt(const QPoint& viewportPoint)
{
    if (!outlineView_)
        return false;
    const QModelIndex index = outlineView_->indexAt(viewportPoint);
    const QBSynchronizationChangePtr change = dataSource_->changeForIndex(index);
    if (!change)
        return false;
    const QRect rect = outlineView_->visualRect(index);
    QBSynchronizationChangeCell* cell = changeCell_.get();
    cell->setChange(change);
    cell->layoutForSize(rect.size());
    const QBSynchronizationChangeCell::Side side = cell->sideAt(viewportPoint - rect.topLeft());
    if (side == QBSynchronizationChangeCell::Side::None)
        return false;
    cell->modifyChoice(side == QBSynchronizationChangeCell::Side::Other ? static_cast<QObject*>(cell->otherChoiceButton())
                                                                         : cell->choiceButton());
    return true;
}

bool QBSynchronizationChangesController::eventFilter(QObject* watched, QEvent* event)
{
    if (outlineView_ && watched == outlineView_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && clickChoiceAt(mouse->position().toPoint()))
            return true;
    }
    return QBViewController::eventFilter(watched, event);
}
