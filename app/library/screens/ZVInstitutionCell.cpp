/*
 * Lays out a bank row with its logo, name and country. showInstitution sets the contents and
 * places everything, and a resize repeats the placing; in both, the base layout runs before
 * layoutCountry, which starts from the name field's position.
 */
#include "library/screens/ZVInstitutionCell.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>

ZVInstitutionCell::ZVInstitutionCell(QWidget* parent) : QBTableCellView(parent)
{
    setValueKeyPath(QStringLiteral("name"));
    countryField_ = new QLabel(this);
    countryField_->setObjectName(QStringLiteral("countryField"));
    countryField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = countryField_->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::gray));
    countryField_->setPalette(palette);
}

ZVInstitutionCell::~ZVInstitutionCell() = default;

void ZVInstitutionCell::showInstitution(const QImage& logo, const QString& country)
{
    countryField_->setText(country);
    if (!logo.isNull()) {
        // A cell not yet given a height still gets a side of 1. At height 40 the side is 36, and a
        // 200 by 100 logo becomes 36 by 18.
        const int side = std::max(1, height() - 4);
        imageView()->setPixmap(QPixmap::fromImage(logo).scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        imageView()->resize(side, side);
    } else {
        imageView()->setPixmap(QPixmap());
    }
    layoutSubviews();
    layoutCountry();
}

void ZVInstitutionCell::resizeEvent(QResizeEvent* event)
{
    QBTableCellView::resizeEvent(event);
    layoutCountry();
}

void ZVInstitutionCell::layoutCountry()
{
    // The country takes at most a third: in a 300 wide cell, a hint of 150 is cut to 100 and
    // placed at x 196; a name at x 40 then gets 152.
    const int labelWidth = std::min(countryField_->sizeHint().width(), width() / 3);
    countryField_->setGeometry(width() - labelWidth - 4, 0, labelWidth, height());
    QLineEdit* name = textField();
    name->resize(std::max(0, countryField_->x() - name->x() - 4), name->height());
}
