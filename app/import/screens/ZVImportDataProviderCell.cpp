/*
 * Shows a provider's name and type side by side and divides the row's width between them. A new
 * object and a resize both end in layoutTypeLabel(), since the first changes the width the type
 * needs and the second the width there is.
 */
#include "ZVImportDataProviderCell.h"

#include "platform/QBKeyValueCoding.h"
#include "platform/QBRuntimeObject.h"

#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

ZVImportDataProviderCell::ZVImportDataProviderCell(QWidget* parent) : QBTableCellView(parent)
{
    setValueKeyPath(QStringLiteral("name"));
    typeLabel_ = new QLabel(this);
    typeLabel_->setObjectName(QStringLiteral("typeLabel"));
    typeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Sets the grey at the start; the label must exist by now, as this recolours it.
    setBackgroundStyle(false, false);
}

ZVImportDataProviderCell::~ZVImportDataProviderCell() = default;

void ZVImportDataProviderCell::setObjectValue(QBRuntimeObject* object)
{
    QBTableCellView::setObjectValue(object);
    typeLabel_->setText(object ? object->valueForKey(QStringLiteral("type")).toString() : QString());
    layoutTypeLabel();
}

void ZVImportDataProviderCell::setBackgroundStyle(bool selected, bool emphasized)
{
    QBTableCellView::setBackgroundStyle(selected, emphasized);
    QPalette palette = typeLabel_->palette();
    palette.setColor(QPalette::WindowText, selected && emphasized ? QColor(Qt::white) : QColor(Qt::gray));
    typeLabel_->setPalette(palette);
}

void ZVImportDataProviderCell::resizeEvent(QResizeEvent* event)
{
    QBTableCellView::resizeEvent(event);
    layoutTypeLabel();
}

// The kind takes what it needs at the right end; the name keeps the rest.
void ZVImportDataProviderCell::layoutTypeLabel()
{
    // In a row 200 wide, a type needing 60 starts at x 136, and a name at x 4 gets 128. A long
    // type is cut at half the row.
    const int labelWidth = std::min(typeLabel_->sizeHint().width(), width() / 2);
    typeLabel_->setGeometry(width() - labelWidth - 4, 0, labelWidth, height());
    QLineEdit* name = textField();
    name->resize(std::max(0, typeLabel_->x() - name->x() - 4), name->height());
}
