/*
 * Lays out an image, a text field and an optional badge in one cell and fills them from an object
 * through key paths. The cell can be shown as a widget or painted by drawInRect, which sets size,
 * object and selection colours before rendering, so one view can draw many rows. Editing happens
 * in a separate line edit made by createEditor, because the cell's own field is read-only. Image
 * and badge decide the room left for the text, which is why setObjectValue ends in layoutSubviews.
 */
#include "window/QBTableCellView.h"

#include "controls/QBBadgeView.h"
#include "foundation/QBPropertyBinder.h"
#include "platform/QBKeyValueCoding.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"
#include "window/QBCellTextField.h"
#include "window/QBViewController.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

QBTableCellView::QBTableCellView(QWidget* parent)
    : QWidget(parent)
    , imageView_(new QLabel(this))
    , textField_(new QBCellTextField(this))
{
    imageView_->setFixedSize(16, 16);
    imageView_->setScaledContents(true);
    textField_->setFrame(false);
    textField_->setReadOnly(true);
    textField_->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = textField_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    textField_->setPalette(palette);
    resize(100, 17);
    sizeToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUserInterfaceSizeDidChangeNotification, nullptr, [this](const QBNotification&) { userInterfaceSizeDidChange(); });
}

QBTableCellView::~QBTableCellView() = default;

void QBTableCellView::setBadgeView(QBBadgeView* badge)
{
    badgeView_ = badge;
}

QList<QWidget*> QBTableCellView::badges() const
{
    return badgeView_ ? QList<QWidget*>{badgeView_.data()} : QList<QWidget*>();
}

void QBTableCellView::setObjectValue(QBRuntimeObject* object)
{
    objectValue_ = object;
    // The value may be a QImage or a QPixmap. Anything else, a null image or no object clears the
    // label, so a reused cell does not keep the previous row's picture.
    if (!imageKeyPath_.isEmpty()) {
        const QVariant image = object ? qbValueForKeyPath(object, imageKeyPath_) : QVariant();
        if (image.canConvert<QImage>() && !image.value<QImage>().isNull())
            imageView_->setPixmap(QPixmap::fromImage(image.value<QImage>()));
        else if (image.canConvert<QPixmap>() && !image.value<QPixmap>().isNull())
            imageView_->setPixmap(image.value<QPixmap>());
        else
            imageView_->clear();
    } else {
        imageView_->clear();
    }
    if (!valueKeyPath_.isEmpty()) {
        textField_->setText(object ? qbValueForKeyPath(object, valueKeyPath_).toString() : QString());
        // A line edit scrolls to its caret at the end; a text too long for the cell shows its start.
        textField_->setCursorPosition(0);
    }
    auto* stored = dynamic_cast<QBDatabaseObject*>(object);
    databaseManager_ = stored ? stored->databaseManager() : nullptr;
    layoutSubviews();
}

QColor QBTableCellView::badgeSelectionColor(bool emphasized)
{
    return emphasized ? QColor::fromRgbF(0.065f, 0.37f, 0.74f, 1) : QColor::fromRgbF(0.54f, 0.54f, 0.54f, 1);
}

void QBTableCellView::setBackgroundStyle(bool selected, bool emphasized)
{
    for (QWidget* badge : badges())
        if (auto* view = qobject_cast<QBBadgeView*>(badge))
            view->setBackgroundSelectionColor(selected ? badgeSelectionColor(emphasized) : QColor());
}

// The text field gets what image and badge leave. At width 100, with no image and a badge 20 wide,
// the badge sits at x 78, the text's right edge is 76, and the text starts at 2 with width 74. In
// a cell too narrow for any text the width is held at 0.
void QBTableCellView::layoutSubviews()
{
    const bool hasImage = !imageView_->pixmap().isNull();
    imageView_->setVisible(hasImage);
    const int imageX = 2;
    imageView_->move(imageX, (height() - imageView_->height()) / 2);
    const int textX = hasImage ? imageX + imageView_->width() + ImageGap : imageX;
    int right = width();
    if (badgeView_) {
        const QSize badge = badgeView_->sizeHint();
        badgeView_->setGeometry(width() - badge.width() - 2, (height() - badge.height()) / 2, badge.width(), badge.height());
        right = badgeView_->x() - 2;
    }
    textField_->setGeometry(textX, 0, std::max(0, right - textX), height());
}

void QBTableCellView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void QBTableCellView::drawInRect(QPainter* painter, const QRect& rect, QBRuntimeObject* object, bool selected,
                                 bool emphasized)
{
    // The size comes first, so that the layout done by setObjectValue already fits the target
    // rectangle.
    if (size() != rect.size())
        resize(rect.size());
    setObjectValue(object);
    setBackgroundStyle(selected, emphasized);
    // The offset goes through the painter's transform: a window's painter (unlike a
    // grab's) carries the viewport's place in the window, which a target offset skips.
    painter->save();
    painter->translate(rect.topLeft());
    // Only the children are drawn, not the cell's own background, so what was painted in the
    // rectangle before stays visible around them.
    render(painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->restore();
}

QWidget* QBTableCellView::createEditor(QWidget* parent, QBRuntimeObject* object) const
{
    if (valueKeyPath_.isEmpty() || !object)
        return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setFont(textField_->font());
    // The binder lives with the editor and writes the value back when editing ends.
    auto* binder = new QBPropertyBinder(editor, QStringLiteral("text"), valueKeyPath_, nullptr, editor);
    binder->setObservedObject(object);
    // After the binder's write (connected first): a changed value is a step named "Rename".
    auto* stored = dynamic_cast<QBDatabaseObject*>(object);
    // For an object that is not a database object the binder still works, but no undo step is
    // named.
    QBDatabaseManager* manager = stored ? stored->databaseManager() : nullptr;
    // The starting value is captured when the editor is made. editingFinished can fire more than
    // once, on Return and again on losing focus, so before moves forward after a change and an
    // unchanged value names no step.
    connect(editor, &QLineEdit::editingFinished, editor,
            [manager, stored, keyPath = valueKeyPath_, before = qbValueForKeyPath(object, valueKeyPath_)]() mutable {
                if (!manager || !manager->undoManager() || !manager->objectWithID(stored->ID()))
                    return;
                const QVariant after = qbValueForKeyPath(stored, keyPath);
                if (after == before)
                    return;
                before = after;
                manager->undoManager()->setActionName(QBFrameworkLocalizedString(QStringLiteral("Rename")));
            });
    return editor;
}
