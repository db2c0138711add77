/*
 * Builds a window around a single view chosen at construction: the drawn image, or the file's icon
 * above its name when the image is null. The views are created without a parent; adding them to
 * the window's layout makes the window their owner.
 */
#include "ZVPreviewWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int MaximumVisibleHeight = 600;
constexpr int FileIconSide = 128;
} // namespace

ZVPreviewWindow::ZVPreviewWindow(const QImage& preview, const QString& filePath, QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QFileInfo(filePath).fileName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview.isNull() ? fileView(filePath) : previewView(preview));
}

QWidget* ZVPreviewWindow::previewView(const QImage& preview)
{
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(preview));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QSize size = label->sizeHint();
    // The size hint is in points, so an image at pixel ratio 2 counts with half its pixel height
    // here.
    if (size.height() <= MaximumVisibleHeight)
        return label;
    auto* scroll = new QScrollArea;
    scroll->setWidget(label);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar's width is added to the image's, since with the horizontal bar off a covered
    // right edge could not be scrolled into view.
    scroll->setMinimumSize(size.width() + scroll->verticalScrollBar()->sizeHint().width(), MaximumVisibleHeight);
    return scroll;
}

QWidget* ZVPreviewWindow::fileView(const QString& filePath)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(filePath);
    // Tries the theme's icon for the exact type, then its generic one; the style's file icon is
    // the last resort.
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_FileIcon);
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    auto* image = new QLabel;
    image->setPixmap(icon.pixmap(FileIconSide, FileIconSide));
    image->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(QFileInfo(filePath).fileName());
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(image);
    layout->addWidget(name);
    return view;
}

void ZVPreviewWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        close();
        return;
    }
    // Other keys keep QWidget's handling.
    QWidget::keyPressEvent(event);
}
