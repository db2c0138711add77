/*
 * Applies the standard font size to the cell's text field and control and sizes the cell to the
 * matching row height, once on construction and again on each interface size change.
 */
#include "window/QBStandardTableCellView.h"

#include "platform/QBUserDefaults.h"

#include <QFontMetricsF>

QBStandardTableCellView::QBStandardTableCellView(QWidget* parent)
    : QBTableCellView(parent)
    , control_(textField())
{
    userInterfaceSizeDidChange();
}

int QBStandardTableCellView::fontSize()
{
    const qint64 size = QBUserDefaults::standardUserDefaults()->integerForKey(FontSizeKey);
    return size > 0 ? int(size) : 11;
}

double QBStandardTableCellView::standardRowHeight()
{
    QFont font;
    font.setPointSizeF(fontSize());
    return QFontMetricsF(font).boundingRect(QRectF(), Qt::TextSingleLine, QStringLiteral(" ")).height() + 6;
}

void QBStandardTableCellView::userInterfaceSizeDidChange()
{
    QBTableCellView::userInterfaceSizeDidChange();
    // Both are the same widget by default; control_ turns null once its widget is deleted.
    for (QWidget* widget : {static_cast<QWidget*>(textField()), control_.data()}) {
        if (!widget)
            continue;
        QFont font = widget->font();
        font.setPointSizeF(fontSize());
        widget->setFont(font);
    }
    // Rounded up, so a row height of 19.5 gives a cell 20 high instead of cutting it to 19.
    resize(width(), int(std::ceil(standardRowHeight())));
}
