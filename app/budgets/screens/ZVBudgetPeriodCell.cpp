/*
 * Shows one budget item as a list row or a fixed-width grid tile, and lets the user choose its
 * displayed periods, change their budgeted amount and drag one tile onto another. Giving the cell
 * an item starts an observation and ends in a refresh, which reads texts, gauge and picture from
 * the item anew; later changes of the item come back to that same refresh through the buffered
 * caller. The periods menu and the amount sheet write to the item, not to the labels. Double
 * clicks, the space bar and drops leave as signals, so the listeners decide what follows. The item
 * is held by a bare pointer and is not deleted here.
 */
#include "ZVBudgetPeriodCell.h"

#include "ZVCreateAllocationController.h"

#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "controls/QBAlert.h"
#include "controls/QBImageExtensions.h"
#include "controls/QBProgressBar.h"
#include "foundation/QBBufferedCaller.h"
#include "foundation/QBClock.h"
#include "foundation/QBCurrencyFormatter.h"
#include "library/ZVApplicationResources.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QMenu>
#include <QToolButton>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

ZVBudgetPeriodCell::ZVBudgetPeriodCell(QWidget* parent)
    : QWidget(parent)
    , gauge_(new QBProgressBar(this))
    , image_(new QLabel(this))
    , title_(new QLabel(this))
    , balance_(new QLabel(this))
    , budgeted_(new QLabel(this))
    , periodsButton_(new QToolButton(this))
    , periodsMenu_(new QMenu(this))
    , modifyButton_(new QToolButton(this))
    , layout_(new QGridLayout(this))
{
    layout_->setContentsMargins(6, 4, 6, 4);
    // Needed although Row is the default: setPresentation returns early for an unchanged value, so
    // without this call a row's widgets would never enter the grid.
    arrange();
    modifyButton_->setObjectName(QStringLiteral("modifyBudgetedBalance"));
    modifyButton_->setText(QBLocalizedString(QStringLiteral("BudgetModifyBudgeted")));
    modifyButton_->setToolTip(QBLocalizedString(QStringLiteral("EnterBudgetedBalance")));
    connect(modifyButton_, &QToolButton::clicked, this, &ZVBudgetPeriodCell::modifyBudgetedBalance);
    periodsButton_->setObjectName(QStringLiteral("periodsButton"));
    periodsButton_->setPopupMode(QToolButton::InstantPopup);
    periodsButton_->setMenu(periodsMenu_);
    // The menu stays empty until it first opens; each opening rebuilds it, so its checks match the
    // item at that moment.
    connect(periodsMenu_, &QMenu::aboutToShow, this, &ZVBudgetPeriodCell::updatePeriodsMenu);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    gauge_->setMinimumHeight(10);
    gauge_->setMinimumWidth(40);
    image_->setFixedSize(32, 32);
    // A long name wraps onto more lines rather than push the figures and the
    // button out of a narrow list; it never sets the cell's width.
    title_->setObjectName(QStringLiteral("title"));
    title_->setWordWrap(true);
    QSizePolicy titlePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Word wrap had set this flag on the label's own policy, which the new policy replaces.
    // Without it the layout would not ask for the height of a wrapped name.
    titlePolicy.setHeightForWidth(true);
    title_->setSizePolicy(titlePolicy);
    title_->setMinimumWidth(80);
    // Key events reach only the focused widget, so the space bar works after a click on the cell;
    // Tab does not stop here.
    setFocusPolicy(Qt::ClickFocus);
}

void ZVBudgetPeriodCell::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && item_) {
        emit previewRequested(item_);
        event->accept();
        return;
    }
    // The base leaves the key unaccepted, so arrows and the like go on to the parent. The space
    // bar takes this path too while there is no item.
    QWidget::keyPressEvent(event);
}

void ZVBudgetPeriodCell::setPresentation(Presentation presentation)
{
    if (presentation_ == presentation)
        return;
    presentation_ = presentation;
    arrange();
}

// Serves both the first build and each later switch. The widgets remain children of the cell
// throughout; only their grid places, the stretches and the size limits change.
void ZVBudgetPeriodCell::arrange()
{
    // Removing a widget the layout does not hold does nothing, so the first call from the
    // constructor is fine. On a switch it prevents a widget from being listed twice in the grid.
    for (QWidget* part : std::initializer_list<QWidget*>{image_, title_, gauge_, balance_, budgeted_, periodsButton_,
                                                         modifyButton_})
        layout_->removeWidget(part);
    // Stretch belongs to the column and outlives its widgets: a tile stretches column 1, a row
    // column 2. Without the reset, both would share the spare width after a switch.
    for (int column = 0; column < 8; ++column)
        layout_->setColumnStretch(column, 0);
    const bool tile = presentation_ == Presentation::Tile;
    if (tile) {
        layout_->addWidget(image_, 0, 0, 2, 1);
        layout_->addWidget(title_, 0, 1, 1, 2);
        layout_->addWidget(gauge_, 1, 1, 1, 2);
        // The lower lines start under the image: both buttons fit the tile's width.
        layout_->addWidget(balance_, 2, 0, 1, 2, Qt::AlignLeft);
        layout_->addWidget(budgeted_, 2, 2, Qt::AlignRight);
        layout_->addWidget(periodsButton_, 3, 0, 1, 2, Qt::AlignLeft);
        layout_->addWidget(modifyButton_, 3, 2, Qt::AlignRight);
        layout_->setColumnStretch(1, 1);
        setFixedWidth(TileWidth);
    } else {
        // Three lines per item, as narrow as a list beside the navigator: the
        // image and the whole name, the amounts either side of the gauge, then
        // the periods and the button. The lower lines start under the image.
        layout_->addWidget(image_, 0, 0, Qt::AlignTop);
        layout_->addWidget(title_, 0, 1, 1, 3);
        layout_->addWidget(balance_, 1, 0, 1, 2, Qt::AlignLeft);
        layout_->addWidget(gauge_, 1, 2);
        layout_->addWidget(budgeted_, 1, 3, Qt::AlignRight);
        layout_->addWidget(periodsButton_, 2, 0, 1, 3, Qt::AlignLeft);
        layout_->addWidget(modifyButton_, 2, 3, Qt::AlignRight);
        layout_->setColumnStretch(2, 1);
        // A fixed width sets both the minimum and the maximum, so a cell that was a tile needs
        // both lifted to follow its list again.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    setAcceptDrops(tile);
    // Comes last because the height depends on the grid just built and on the presentation.
    fitTileHeight();
}

// Must run again whenever the title or the presentation changes. The height is -1 when nothing in
// the layout depends on the width, hence the floor of 0; a row gets 0 and is left to its layout.
void ZVBudgetPeriodCell::fitTileHeight()
{
    // A grid asks its tiles for their size hint only: a wrapped name needs its height set.
    setMinimumHeight(presentation_ == Presentation::Tile ? std::max(0, heightForWidth(TileWidth)) : 0);
}

ZVBudgetPeriodCell::~ZVBudgetPeriodCell()
{
    // A buffered refresh holds a bare pointer to this cell and would run on a destroyed object if
    // it were still pending.
    QBBufferedCaller::clearInvocationsForTarget(this);
}

// A null item is allowed: the observation ends and the refresh empties the texts. The old
// observation is dropped before the pointer changes, so the cell follows one item at a time.
void ZVBudgetPeriodCell::setItem(ZVBudgetItem* item)
{
    observation_ = {};
    item_ = item;
    if (item_)
        observation_ = item_->observeKeyPaths({QStringLiteral("displayedBudgetedBalance"), QStringLiteral("displayedBalance"),
                                               QStringLiteral("category"), QStringLiteral("income")},
                                              [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                  QBBufferedCaller::forTarget(this).send(QStringLiteral("refresh"),
                                                                                         [this] { refresh(); });
                                              });
    refresh();
}

// Both amounts carry their sign, so a matching pair gives a positive share: -150 against -200 is
// 0.75. Opposite signs, such as 50 against -200, give -0.25 and are raised to 0. There is no upper
// limit: -500 against -200 stays 2.5, which the colour and the picture rely on.
double ZVBudgetPeriodCell::usedShare(const QBDecimal& balance, const QBDecimal& budgeted)
{
    if (balance.isNaN() || budgeted.isNaN() || budgeted.isZero())
        return 0;
    return std::max(0.0, (balance / budgeted).toDouble());
}

QString ZVBudgetPeriodCell::imageNameFor(bool income, double share)
{
    // The bounds are strict: exactly 1 is still level 1 and exactly 5 still level 2. An expense at
    // 1.2 gives "BudgetExpense2", an unused income "BudgetIncome0".
    const int level = share > 5 ? 3 : share > 1 ? 2 : share > 0 ? 1 : 0;
    return (income ? QStringLiteral("BudgetIncome") : QStringLiteral("BudgetExpense")) + QString::number(level);
}

QString ZVBudgetPeriodCell::titleText() const
{
    return title_->text();
}

QString ZVBudgetPeriodCell::balanceText() const
{
    return balance_->text();
}

QString ZVBudgetPeriodCell::budgetedText() const
{
    return budgeted_->text();
}

QString ZVBudgetPeriodCell::periodsTitle() const
{
    const QList<ZVBudgetItemPeriod*> shown = item_ ? item_->displayedPeriods() : QList<ZVBudgetItemPeriod*>();
    if (shown.isEmpty())
        return {};
    if (shown.size() == 1)
        return shown.first()->title();
    return ZVModelSupport::fillFormat(QBLocalizedString(QStringLiteral("DisplayedPeriods")),
                                      {QString::number(shown.size())});
}

void ZVBudgetPeriodCell::updatePeriodsMenu()
{
    // Also deletes the entries the menu owns, and with them their connections, so repeated
    // openings do not pile up handlers.
    periodsMenu_->clear();
    if (!item_)
        return;
    const QList<ZVBudgetItemPeriod*>& shown = item_->displayedPeriods();
    for (ZVBudgetItemPeriod* period : item_->periods()) {
        QAction* action = periodsMenu_->addAction(period->title());
        action->setCheckable(true);
        action->setChecked(shown.contains(period));
        // The entry carries the bare address of the period. displayCheckedPeriods compares it with
        // the item's current periods before using it.
        action->setData(QVariant::fromValue(static_cast<void*>(period)));
        // Triggered comes from a user's choice, not from setChecked, so filling the menu does not
        // write back to the item.
        connect(action, &QAction::triggered, this, &ZVBudgetPeriodCell::displayCheckedPeriods);
    }
    periodsMenu_->addSeparator();
    // Only period entries are checkable, so the separator and the two commands are passed over.
    // Since setChecked does not trigger the entries, the item gets one new list at the end instead
    // of one per period. Each connection below keeps its own copy of this lambda, as it outlives
    // the function.
    const auto checkAll = [this](bool checked) {
        for (QAction* action : periodsMenu_->actions())
            if (action->isCheckable())
                action->setChecked(checked);
        displayCheckedPeriods();
    };
    QAction* selectAll = periodsMenu_->addAction(QBFrameworkLocalizedString(QStringLiteral("SelectAll")));
    selectAll->setObjectName(QStringLiteral("SelectAll"));
    connect(selectAll, &QAction::triggered, this, [checkAll] { checkAll(true); });
    QAction* deselectAll = periodsMenu_->addAction(QBFrameworkLocalizedString(QStringLiteral("DeselectAll")));
    deselectAll->setObjectName(QStringLiteral("DeselectAll"));
    connect(deselectAll, &QAction::triggered, this, [checkAll] { checkAll(false); });
}

void ZVBudgetPeriodCell::displayCheckedPeriods()
{
    if (!item_)
        return;
    // The entries point at the item's periods: only those still among them count.
    QList<ZVBudgetItemPeriod*> checked;
    // Walking the menu from top to bottom keeps the item's order, which the refresh needs to find
    // the first start and the last end. The membership test compares addresses only, so an
    // outdated one is not dereferenced.
    for (const QAction* action : periodsMenu_->actions())
        if (action->isCheckable() && action->isChecked())
            if (auto* period = static_cast<ZVBudgetItemPeriod*>(action->data().value<void*>());
                item_->periods().contains(period))
                checked.append(period);
    item_->setDisplayedPeriods(checked);
    // Called directly because the displayed periods are not among the observed keys, while the
    // button's title and the elapsed part depend on them.
    refresh();
}

QBDecimal ZVBudgetPeriodCell::proposedBudgetedAmount() const
{
    if (!item_)
        return QBDecimal::zero();
    const QList<ZVBudgetItemPeriod*>& shown = item_->displayedPeriods();
    // The test for an empty list is essential: all_of is true for no elements, and first() would
    // then be called on an empty list. Periods of 100 and 100 propose 100; 100 and 120 propose the
    // item's own amount.
    const bool shared = !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [&](const ZVBudgetItemPeriod* period) {
        return period->amount() == shown.first()->amount();
    });
    return shared ? shown.first()->amount() : item_->amount();
}

// Uses the same trimming and parsing as applyBudgetedAmount, so a text that enables OK is not
// turned down there. The two must change together.
bool ZVBudgetPeriodCell::isReadableAmount(const QString& text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return true;
    bool ok = false;
    const QBDecimal amount = QBDecimal::fromString(typed, &ok);
    return ok && !amount.isNaN();
}

// False means only that the text could not be read. A missing or deleted item, or no displayed
// period, answers true although nothing was set. The sign is kept as typed: "-50" stores -50.
bool ZVBudgetPeriodCell::applyBudgetedAmount(const QString& text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty() || !item_ || item_->isDeleted())
        return true;
    bool ok = false;
    const QBDecimal amount = QBDecimal::fromString(typed, &ok);
    if (!ok || amount.isNaN())
        return false;
    // A copy, so the walk does not depend on the item's own list while the amounts change.
    const QList<ZVBudgetItemPeriod*> shown = item_->displayedPeriods();
    if (shown.isEmpty())
        return true;
    QBUndoManager* undo = item_->databaseManager() ? item_->databaseManager()->undoManager() : nullptr;
    // Joins the changes of all periods, so that one undo takes them back together. Without an undo
    // manager the amounts are still set.
    if (undo)
        undo->beginUndoGrouping();
    for (ZVBudgetItemPeriod* period : shown)
        if (!period->isDeleted())
            period->setAmount(amount);
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("BudgetModifyPeriodsAction")));
        undo->endUndoGrouping();
    }
    return true;
}

void ZVBudgetPeriodCell::modifyBudgetedBalance()
{
    if (!item_ || item_->displayedPeriods().isEmpty())
        return;
    const qsizetype count = item_->displayedPeriods().size();
    const QString title = ZVModelSupport::fillFormat(
        QBLocalizedString(count < 2 ? QStringLiteral("ModifyPeriod") : QStringLiteral("ModifyPeriods")),
        {QString::number(count)});
    auto* alert = new QBAlert(title, QBLocalizedString(QStringLiteral("EnterBudgetedBalance")),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, window());
    alert->setObjectName(QStringLiteral("modifyPeriodsAlert"));
    auto* field = new QLineEdit(proposedBudgetedAmount().toString());
    field->setObjectName(QStringLiteral("budgetedAmount"));
    field->setFixedSize(180, 20);
    alert->setAccessoryView(field);
    // An unreadable amount marks the field and holds OK back until it reads again.
    QPushButton* ok = alert->buttons().value(0);
    // Connected after the field got its first text, so the proposed amount itself is not checked;
    // OK starts as the alert made it. The field is also the context object, which ends the
    // connection with it.
    connect(field, &QLineEdit::textChanged, field, [field, ok](const QString& text) {
        const bool readable = isReadableAmount(text);
        field->setProperty("unreadable", !readable);
        field->setStyleSheet(readable ? QString() : QStringLiteral("QLineEdit { border: 1px solid red; }"));
        if (ok)
            ok->setEnabled(readable);
    });
    // The item may go while the sheet is open: the guard and the lookup tell.
    QPointer<ZVBudgetPeriodCell> guarded(this);
    // Remembered only for comparison: if the cell was given another item while the sheet was open,
    // the answer is dropped rather than applied to the wrong one.
    ZVBudgetItem* asked = item_;
    alert->showInWindow(window(), [guarded, asked, field](QBAlert* shown, qint64 index) {
        const bool confirmed = index != shown->cancelButtonIndex() && index != QBAlert::DismissedIndex;
        // The order matters: the guard is tested before the cell is read, and the amount is
        // applied only after a confirmed answer for the same item.
        if (confirmed && guarded && guarded->item_ == asked && !guarded->applyBudgetedAmount(field->text()))
            qWarning("An unreadable budgeted amount was left out: %s", qPrintable(field->text()));
        // Deferred because the alert is still running this callback; the field's text has been
        // read by then.
        shown->deleteLater();
    });
}

void ZVBudgetPeriodCell::refresh()
{
    modifyButton_->setEnabled(item_ && !item_->displayedPeriods().isEmpty());
    periodsButton_->setText(periodsTitle());
    // The menu arrow is drawn over the button's corner: room for it keeps the title whole.
    periodsButton_->setMinimumWidth(periodsButton_->sizeHint().width()
                                    + periodsButton_->style()->pixelMetric(QStyle::PM_MenuButtonIndicator));
    periodsButton_->setEnabled(item_ && !item_->periods().isEmpty());
    if (!item_) {
        title_->clear();
        balance_->clear();
        budgeted_->clear();
        gauge_->setProgress(0);
        return;
    }
    const QBDecimal balance = item_->displayedBalance();
    const QBDecimal budgeted = item_->displayedBudgetedBalance();
    // The currency comes from the item's first period, displayed or not; an item without periods
    // passes null to the formatter.
    const ZVCurrency* currency = item_->periods().isEmpty() ? nullptr : item_->periods().first()->currency();
    title_->setText(item_->title());
    title_->setToolTip(item_->title());
    // Must follow the new title, whose wrapping decides the height of a tile.
    fitTileHeight();
    // Signs are left out of both labels: a budget of -200 reads as 200. The share below still uses
    // the signed values.
    balance_->setText(QBCurrencyFormatter::formatValue(balance.absoluteDecimalNumber(), currency));
    budgeted_->setText(QBCurrencyFormatter::formatValue(budgeted.absoluteDecimalNumber(), currency));
    const double share = usedShare(balance, budgeted);
    // The gauge stops at full, while the colour and the picture take the uncapped share to tell
    // 120% from 600%.
    gauge_->setProgress(std::min(share, 1.0));
    // The elapsed part of the displayed span.
    const QList<ZVBudgetItemPeriod*>& shown = item_->displayedPeriods();
    double expected = 0;
    // The end date is the last day included, so one day is added. From 1 June to 30 June, both at
    // midnight, the span is 30 days, and at midnight on 16 June 15 / 30 gives 0.5. A span still to
    // come clamps to 0, a finished one to 1. Gaps between displayed periods count as part of the
    // span.
    if (!shown.isEmpty()) {
        const QDateTime start = shown.first()->startDate();
        const QDateTime end = shown.last()->endDate().addDays(1);
        const qint64 span = start.secsTo(end);
        if (span > 0)
            expected = std::clamp(double(start.secsTo(QBClock::now())) / double(span), 0.0, 1.0);
    }
    gauge_->setExpectedProgress(expected);
    // Past the budget an income turns green and an expense red; up to exactly 100% an invalid
    // colour is passed instead.
    gauge_->setColor(share > 1 ? (item_->isIncome() ? QColor(0x2e, 0x9e, 0x44) : QColor(0xd0, 0x3b, 0x2f)) : QColor());
    imageName_ = imageNameFor(item_->isIncome(), share);
    // Texts, gauge and image name are already new for the listeners; the picture itself is set
    // just after.
    emit refreshed();
    const QImage image = ZVApplicationImageNamed(imageName_);
    image_->setPixmap(image.isNull() ? QPixmap()
                                     : QPixmap::fromImage(image).scaled(32, 32, Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation));
}

void ZVBudgetPeriodCell::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base handler calls mousePressEvent, so the second press is recorded as a possible drag
    // start as well.
    QWidget::mouseDoubleClickEvent(event);
    // Taken here, not handed on to the parents (the base ignores it): the list it opens may
    // replace this screen, and with it the cell and its parents, before the event reaches them.
    event->accept();
    // Stays the last statement, since the cell may be gone when it returns. The item is passed as
    // it is, null included.
    emit doubleClicked(item_);
}

void ZVBudgetPeriodCell::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // A press of another button clears the flag, so only a left press can begin a drag.
    pressed_ = event->button() == Qt::LeftButton;
    pressedAt_ = event->position().toPoint();
}

// The caller takes ownership. The drag carries an ID instead of a pointer, so the item can be
// looked up again after the drop.
QMimeData* ZVBudgetPeriodCell::makeDragData() const
{
    if (!item_)
        return nullptr;
    auto* data = new QMimeData;
    data->setData(ZVCreateAllocationController::MimeType, item_->ID().toUtf8());
    return data;
}

void ZVBudgetPeriodCell::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // The distance is horizontal plus vertical: with a start distance of 10, a move by 4 and 5 is
    // still a click, one by 6 and 5 a drag.
    if (!pressed_ || !item_ || presentation_ != Presentation::Tile || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag runs: exec blocks until the drop, and the button's release goes to
    // the drag, not to this cell. One press thus starts at most one drag.
    pressed_ = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(makeDragData());
    const QImage image = ZVApplicationImageNamed(QStringLiteral("BudgetDrag"));
    if (!image.isNull())
        drag->setPixmap(QPixmap::fromImage(image));
    drag->exec(Qt::MoveAction);
}

// The source is null for a drag from another application, and the cast then gives null, so the
// tile is tested before its members are read. Rows are refused on either side.
bool ZVBudgetPeriodCell::acceptsDragFrom(const QObject* source, const QMimeData* data) const
{
    const auto* tile = qobject_cast<const ZVBudgetPeriodCell*>(source);
    return item_ && tile && tile != this && presentation_ == Presentation::Tile
           && tile->presentation_ == Presentation::Tile && tile->window() == window() && data
           && data->hasFormat(ZVCreateAllocationController::MimeType);
}

void ZVBudgetPeriodCell::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDragFrom(event->source(), event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZVBudgetPeriodCell::dropEvent(QDropEvent* event)
{
    // Checked again at the drop, as the item or the presentation may have changed since the drag
    // entered.
    if (!acceptsDragFrom(event->source(), event->mimeData())) {
        event->ignore();
        return;
    }
    QStringList IDs;
    // Takes one ID per line and skips empty parts: "A", a line break, "B" and a final line break
    // give A and B. makeDragData writes a single ID, which passes through unchanged.
    for (const QByteArray& ID : event->mimeData()->data(ZVCreateAllocationController::MimeType).split('\n'))
        if (!ID.isEmpty())
            IDs.append(QString::fromUtf8(ID));
    event->acceptProposedAction();
    // Emitted last, after the event is settled, so nothing here touches the cell once the
    // listeners have run.
    emit allocationDropped(IDs, item_);
}
