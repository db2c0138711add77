/*
 * Shows a section title, taken from the object or else from the stored title, and fits the cell's
 * height to the font.
 */
#include "document/QBLibrarySectionCell.h"

#include "platform/QBRuntimeObject.h"
#include "platform/QBUserDefaults.h"

#include <QLineEdit>

QBLibrarySectionCell::QBLibrarySectionCell(QWidget* parent) : QBTableCellView(parent)
{
    userInterfaceSizeDidChange();
}

void QBLibrarySectionCell::setObjectValue(QBRuntimeObject* object)
{
    QBTableCellView::setObjectValue(object);
    textField()->setText(object ? object->valueForKey(QStringLiteral("title")).toString() : title_);
}

void QBLibrarySectionCell::setTitle(const QString& title)
{
    // Kept besides the text field so that a later setObjectValue without an object can show it
    // again.
    title_ = title;
    textField()->setText(title);
}

void QBLibrarySectionCell::userInterfaceSizeDidChange()
{
    QBTableCellView::userInterfaceSizeDidChange();
    const double size = QBUserDefaults::standardUserDefaults()->doubleForKey(FontSizeKey);
    if (size > 0) {
        QFont font = textField()->font();
        font.setPointSizeF(size);
        textField()->setFont(font);
    }
    // Comes after the font change, because the text field's size hint depends on the font.
    resize(width(), fittingRowHeight());
}

int QBLibrarySectionCell::fittingRowHeight() const
{
    return textField()->sizeHint().height() + 2;
}
