/*
 * Draws one row of either review list and keeps a badge at the right end of its first line. The
 * constructor's imported flag decides the badge's kind for the cell's lifetime: a clickable button
 * for a created transaction, a plain label for an existing one. Setting the row's object refreshes
 * the badge by asking the data source for the action or match, and badgeImage paints the title as
 * a pixmap. Placement runs after each refresh and each resize.
 */
#include "transaction-list/ZVImportReviewCell.h"

#include "import/session/ZVImportedTransactionAction.h"
#include "platform/QBLocalizedString.h"
#include "transaction-list/ZVExistingTransactionsDataSource.h"
#include "transaction-list/ZVImportedTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

ZVImportReviewCell::ZVImportReviewCell(ZVAbstractTransactionsDataSource* dataSource, bool small, bool imported, QWidget* parent)
    : ZVTransactionCell(dataSource, small, parent)
    , imported_(imported)
{
    // Read-only rows: the status shows, it does not change here.
    statusButton()->setEnabled(false);
    // Just one of badgeButton_ and badgeView_ is made and the other stays null, so code that
    // touches them must branch on imported_ first.
    if (imported_) {
        badgeButton_ = new QToolButton(this);
        badgeButton_->setObjectName(QStringLiteral("choiceBadge"));
        badgeButton_->setAutoRaise(true);
        badgeButton_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        connect(badgeButton_, &QToolButton::clicked, this, [this] { emit badgeClicked(this); });
    } else {
        badgeView_ = new QLabel(this);
        badgeView_->setObjectName(QStringLiteral("matchBadge"));
        badgeView_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

ZVImportReviewCell::~ZVImportReviewCell() = default;

QPixmap ZVImportReviewCell::badgeImage(const QString& title, const QColor& color, int maxHeight)
{
    QFont font;
    // At the default height of 16 the text is 11 pixels high; the floor of 8 takes over for
    // heights below 13.
    font.setPixelSize(std::max(8, maxHeight - 5));
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(title) + 12, maxHeight);
    QPixmap image(size);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
    painter.fillPath(path, color);
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, title);
    return image;
}

void ZVImportReviewCell::setObjectValue(QBRuntimeObject* object)
{
    ZVTransactionCell::setObjectValue(object);
    // Disabled again for each object, so that the status stays fixed whatever the base call did to
    // the button.
    statusButton()->setEnabled(false);
    updateBadge();
}

void ZVImportReviewCell::updateBadge()
{
    const ZVTransaction* shown = transaction();
    badgeTitle_.clear();
    if (imported_) {
        auto* list = dynamic_cast<ZVImportedTransactionsDataSource*>(dataSource());
        // actionOf falls back to noAction(), so a created transaction without a choice still gets
        // a button to press.
        const ZVImportedTransactionAction* action = list && shown ? list->actionOf(shown) : nullptr;
        if (action) {
            badgeTitle_ = QBLocalizedString(action->name());
            badgeButton_->setIcon(QIcon(badgeImage(badgeTitle_, action->color())));
            badgeButton_->setIconSize(badgeImage(badgeTitle_, action->color()).size());
        }
        badgeButton_->setVisible(action != nullptr);
    } else {
        auto* list = dynamic_cast<ZVExistingTransactionsDataSource*>(dataSource());
        if (list && shown && list->isMatched(shown)) {
            badgeTitle_ = QBLocalizedString(ZVImportedTransactionAction::reconcileAction()->name());
            const QColor color = list->isMatchedWithSelection(shown) ? ZVImportedTransactionAction::reconcileAction()->color()
                                                                     : QColor(Qt::lightGray);
            badgeView_->setPixmap(badgeImage(badgeTitle_, color));
        } else {
            badgeView_->clear();
        }
    }
    // The button's size hint follows the icon set above, so placing must come after it.
    placeBadge();
}

void ZVImportReviewCell::resizeEvent(QResizeEvent* event)
{
    ZVTransactionCell::resizeEvent(event);
    placeBadge();
}

// At the end of the first line, where the "Choice" column ends the first set.
void ZVImportReviewCell::placeBadge()
{
    QWidget* badge = imported_ ? static_cast<QWidget*>(badgeButton_) : badgeView_;
    const QSize size = imported_ ? badgeButton_->sizeHint() : QSize(120, 16);
    // In a full-size cell the first line is the upper half: at height 40, line is 20 and a 16 high
    // label sits at y 2. At width 300 that label, 120 wide, starts at x 176.
    const int line = isSmall() ? height() : height() / 2;
    badge->setGeometry(width() - size.width() - 4, std::max(0, (line - size.height()) / 2), size.width(), size.height());
    badge->raise();
}
