/*
 * Holds one column's limits, width and flags, and looks up its texts and image. Changing a flag
 * makes the owning set refit and redraw, whereas a new width is only clamped and stored, so the
 * set can resize many columns without being called back for each.
 */
#include "window/QBColumn.h"

#include "platform/QBLocalizedString.h"
#include "window/QBColumnsSet.h"

#include <QFile>
#include <QRegularExpression>

QBColumn::QBColumn(const QString& name, qint64 tag, qint64 alignment, qint64 resizePriority, double minWidth,
                   double maxWidth, bool enabled, bool hidden)
    : enabled_(enabled)
    , hidden_(hidden)
    , name_(name)
    , tag_(tag)
    , alignment_(alignment)
    , resizePriority_(resizePriority)
    , minWidth_(minWidth)
    , maxWidth_(maxWidth)
    , width_(minWidth)
{
}

QBColumn::~QBColumn() = default;

std::shared_ptr<QBColumn> QBColumn::duplicate() const
{
    auto column = std::make_shared<QBColumn>(name_, tag_, alignment_, resizePriority_, minWidth_, maxWidth_,
                                             enabled_, hidden_);
    // Set after construction, which starts at the minimum width.
    column->setWidth(width_);
    column->representedObject_ = representedObject_;
    return column;
}

void QBColumn::setWidth(double width)
{
    // The maximum is applied last, so it wins when the limits cross: with minimum 50 and maximum
    // 40, each width becomes 40.
    if (width < minWidth_)
        width = minWidth_;
    if (width > maxWidth_)
        width = maxWidth_;
    width_ = width;
}

void QBColumn::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    changed();
}

void QBColumn::setHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    changed();
}

void QBColumn::changed()
{
    if (!columnsSet_)
        return;
    columnsSet_->sizeToFit();
    columnsSet_->redraw();
}

QString QBColumn::localizationKey() const
{
    static const QRegularExpression trailingDigits(QStringLiteral("\\d+$"));
    QString base = columnsSet_ ? columnsSet_->name() : QString();
    // Numbered sets share their texts: in a set "Ledger2", a column "date" gives
    // "Columns.Ledger.date".
    base.remove(trailingDigits);
    return QStringLiteral("Columns.%1.%2").arg(base, name_);
}

QString QBColumn::title() const
{
    const QString key = localizationKey();
    const QString text = QBLocalizedString(key);
    // A lookup that gives back its key is taken as having no text.
    return text == key ? name_ : text;
}

QString QBColumn::menuTitle() const
{
    const QString key = localizationKey() + QStringLiteral(".menu");
    const QString text = QBLocalizedString(key);
    return text == key ? title() : text;
}

QImage QBColumn::image() const
{
    const QString path = QStringLiteral(":/images/%1.png").arg(localizationKey());
    return QFile::exists(path) ? QImage(path) : QImage();
}
