/*
 * Shows a transaction's splits as parts of a bar and lets amount be dragged between two
 * neighbours. setTransaction() observes "splits", and each notice makes reloadParts() rebuild the
 * owned parts and pass raw pointers to the base view. A press keeps the divider's index in
 * dragged_, moves shift just the guide line, and the release calls moveDivider(), which writes
 * both amounts.
 */
#include "transaction-editor/ZVTransactionSplitsView.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "platform/QBCurrencyProtocol.h"
#include "foundation/QBPercentageFormatter.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A NaN amount counts as zero, so it adds nothing to the total in ratio() and gets a zero share.
QBDecimal magnitude(const QBDecimal& amount)
{
    return amount.isNaN() ? QBDecimal::zero() : amount.absoluteDecimalNumber();
}

// Null for a null part as well as for one of another class, since dynamic_cast gives null in both
// cases; callers test for it.
ZVAbstractTransactionSplit* splitOf(QBPart* part)
{
    auto* splitPart = dynamic_cast<ZVSplitPart*>(part);
    return splitPart ? splitPart->split() : nullptr;
}

} // namespace

std::optional<QBDecimal> ZVSplitPart::ratio() const
{
    ZVAbstractTransaction* transaction = split_ ? split_->transaction() : nullptr;
    if (!transaction)
        return std::nullopt;
    QBDecimal total;
    for (const ZVAbstractTransactionSplit* each : transaction->splits())
        total += magnitude(each->amount());
    // Splits that are all zero or NaN have no shares, and this return avoids dividing by zero.
    // Otherwise -12.50 beside -37.50 gives 12.50 / 50 = 0.25.
    if (total.isZero())
        return std::nullopt;
    return magnitude(split_->amount()) / total;
}

QBRuntimeObject* ZVSplitPart::observableObject()
{
    return split_;
}

ZVTransactionSplitsView::ZVTransactionSplitsView(QWidget* parent) : QBPartsView(parent)
{
    setObjectName(QStringLiteral("splitsView"));
    // Without tracking, moves arrive only while a button is down, and the cursor couldn't change
    // over a divider.
    setMouseTracking(true);
    setMinimumHeight(22);
}

ZVTransactionSplitsView::~ZVTransactionSplitsView()
{
    // Members are destroyed before the base class, so the base view must drop its raw pointers
    // while ownedParts_ still lives. The observation ends first because its callback uses this
    // object.
    splitsObservation_ = {};
    setParts({});
}

void ZVTransactionSplitsView::setTransaction(ZVAbstractTransaction* transaction)
{
    if (transaction == transaction_)
        return;
    // Null is accepted: nothing is observed then, and reloadParts() leaves the bar empty.
    splitsObservation_ = {};
    transaction_ = transaction;
    if (transaction_)
        splitsObservation_ = transaction_->observe(
            QStringLiteral("splits"), [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { reloadParts(); });
    reloadParts();
}

void ZVTransactionSplitsView::reloadParts()
{
    // The old parts go only once nothing shows them any more.
    std::vector<std::unique_ptr<ZVSplitPart>> previous = std::move(ownedParts_);
    // A moved-from vector has no guaranteed content, so it is emptied before the refill.
    ownedParts_.clear();
    QList<QBPart*> parts;
    if (transaction_)
        for (ZVAbstractTransactionSplit* split : transaction_->splits()) {
            // Each part has its own allocation, so pointers already in the list stay valid when
            // the vector grows.
            ownedParts_.push_back(std::make_unique<ZVSplitPart>(split));
            parts.append(ownedParts_.back().get());
        }
    // A drag in progress is dropped, as its index may name another divider among the new parts.
    dragged_.reset();
    setParts(parts);
}

QColor ZVTransactionSplitsView::colorForPart(QBPart* part) const
{
    ZVAbstractTransactionSplit* split = splitOf(part);
    ZVCategory* category = split ? split->category() : nullptr;
    return category ? category->color() : QColor();
}

QString ZVTransactionSplitsView::titleForPart(QBPart* part) const
{
    ZVAbstractTransactionSplit* split = splitOf(part);
    if (!split)
        return QString();
    // The account comes first, so a split with both an account and a category is titled with the
    // account.
    if (ZVAbstractAccount* account = split->linkedAccount())
        return account->name();
    if (ZVCategory* category = split->category())
        return category->name();
    return QBPartsView::titleForPart(part);
}

QString ZVTransactionSplitsView::toolTipForPart(QBPart* part) const
{
    const std::optional<QBDecimal> ratio = part ? part->ratio() : std::nullopt;
    return titleForPart(part) + QLatin1Char('\n') + QBPercentageFormatter::formatValue(ratio.value_or(QBDecimal::zero()), 2);
}

void ZVTransactionSplitsView::drawBackgroundForPart(QPainter* painter, QBPart* part, const QRectF& rect)
{
    const QColor color = colorForPart(part);
    // colorForPart() gives an invalid colour for a split without a category, and the base class
    // then paints the part.
    if (!color.isValid())
        return QBPartsView::drawBackgroundForPart(painter, part, rect);
    // Light enough for the title drawn over it.
    painter->fillRect(rect, color.lighter(150));
}

QStringList ZVTransactionSplitsView::observedKeyPaths() const
{
    return {QStringLiteral("amount"), QStringLiteral("category"), QStringLiteral("category.color"),
            QStringLiteral("category.name")};
}

QBPartsView* ZVTransactionSplitsView::createPopupView() const
{
    // The popup view has no parent here and shares the transaction, not the parts: its own
    // setTransaction() builds a second set.
    auto* view = new ZVTransactionSplitsView;
    view->resize(size());
    view->setBordered(isBordered());
    view->setPartsFont(partsFont());
    view->setDatabaseManager(manager_);
    view->setTransaction(transaction_);
    return view;
}

// Dragging ---------------------------------------------------------------------------------------------

std::optional<std::pair<QRectF, QRectF>> ZVTransactionSplitsView::neighbourSegments(int leftIndex) const
{
    const QList<QBPart*>& all = parts();
    // Three parts have dividers 0 and 1; index 2 has no neighbour on its right.
    if (leftIndex < 0 || leftIndex + 1 >= all.size())
        return std::nullopt;
    std::optional<QRectF> left, right;
    for (const Segment& segment : layout().segments) {
        if (segment.part == all.at(leftIndex))
            left = segment.rect;
        else if (segment.part == all.at(leftIndex + 1))
            right = segment.rect;
    }
    // A part too small to be drawn has no divider to drag.
    if (!left || !right)
        return std::nullopt;
    return std::make_pair(*left, *right);
}

std::optional<int> ZVTransactionSplitsView::dividerNear(double x) const
{
    if (isVertical())
        return std::nullopt;
    // The leftmost divider within reach wins where two lie close together.
    for (int index = 0; index + 1 < parts().size(); ++index)
        if (const auto segments = neighbourSegments(index);
            segments && std::abs(segments->first.right() - x) <= DividerGrabDistance)
            return index;
    return std::nullopt;
}

bool ZVTransactionSplitsView::moveDivider(int leftIndex, double x)
{
    const auto segments = neighbourSegments(leftIndex);
    if (!segments || !transaction_ || transaction_->isReadOnly())
        return false;
    ZVAbstractTransactionSplit* left = splitOf(parts().at(leftIndex));
    ZVAbstractTransactionSplit* right = splitOf(parts().at(leftIndex + 1));
    if (!left || !right)
        return false;
    const QBDecimal leftAmount = left->amount().isNaN() ? QBDecimal::zero() : left->amount();
    const QBDecimal rightAmount = right->amount().isNaN() ? QBDecimal::zero() : right->amount();
    // Moving amount between a debit and a credit would change what each one means.
    if (!leftAmount.isZero() && !rightAmount.isZero() && leftAmount.isNegative() != rightAmount.isNegative())
        return false;
    const QBDecimal pair = leftAmount + rightAmount;
    // Opposite signs are already out, so a zero sum means both amounts are zero and there is
    // nothing to share.
    if (pair.isZero())
        return false;
    const double start = segments->first.left();
    const double end = segments->second.right();
    // The share is taken within the pair, not the whole bar. With -12.50 and -37.50 drawn from 0
    // to 400, x = 200 gives 0.5 and so -25 on each side. An x beyond either end gives all to one
    // split.
    const double share = std::clamp((x - start) / (end - start), 0.0, 1.0);
    const QBDecimal newLeft = pair.decimalNumberByMultiplyingBy(QBDecimal::decimalNumberWithDouble(share, 6),
                                                                transaction_->amountCurrency());
    // Taken as the remainder, so rounding can't change the sum: whichever way half of -10.01
    // rounds, the right split gets the rest.
    const QBDecimal newRight = pair - newLeft;
    // A divider dropped where it was leaves no undo step.
    if (newLeft == leftAmount)
        return false;
    QBUndoManager* undo = manager_ ? manager_->undoManager() : nullptr;
    if (undo)
        undo->beginUndoGrouping();
    // Between these two calls the pair doesn't add up to its old sum; the group makes one undo
    // take back both.
    left->setAmount(newLeft, true);
    right->setAmount(newRight, true);
    if (undo) {
        undo->setActionName(QBLocalizedString(QStringLiteral("MoveSplitAmount")));
        undo->endUndoGrouping();
    }
    return true;
}

void ZVTransactionSplitsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled()) {
        dragged_ = dividerNear(event->position().x());
        if (dragged_) {
            dragX_ = event->position().x();
            event->accept();
            return;
        }
    }
    QBPartsView::mousePressEvent(event);
}

void ZVTransactionSplitsView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragged_) {
        // The pointer can leave the widget while the button is held; the line stops at the edge.
        // No amount changes yet.
        dragX_ = std::clamp(event->position().x(), 0.0, double(width()));
        update();
        return;
    }
    setCursor(dividerNear(event->position().x()) ? Qt::SplitHCursor : Qt::ArrowCursor);
    QBPartsView::mouseMoveEvent(event);
}

void ZVTransactionSplitsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragged_ && event->button() == Qt::LeftButton) {
        const int index = *dragged_;
        // Cleared before the amounts change, so that a repaint or reload they cause finds no drag.
        // If moveDivider() refuses, the line just disappears.
        dragged_.reset();
        moveDivider(index, event->position().x());
        update();
        return;
    }
    QBPartsView::mouseReleaseEvent(event);
}

void ZVTransactionSplitsView::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that the line lies over the parts.
    QBPartsView::paintEvent(event);
    if (!dragged_)
        return;
    // Where the divider will go.
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(QPointF(dragX_, 0), QPointF(dragX_, height()));
}
