#include "ZVFinancialInstitutionCell.h"

#include "accounts/ZVFinancialInstitution.h"

#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>

ZVFinancialInstitutionCell::ZVFinancialInstitutionCell(QWidget* parent) : QBTableCellView(parent)
{
    setValueKeyPath(QStringLiteral("name"));
    countryField_ = new QLabel(this);
    countryField_->setObjectName(QStringLiteral("countryField"));
    countryField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = countryField_->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::gray));
    countryField_->setPalette(palette);
}

ZVFinancialInstitutionCell::~ZVFinancialInstitutionCell() = default;

void ZVFinancialInstitutionCell::setObjectValue(QBRuntimeObject* object)
{
    QBTableCellView::setObjectValue(object);
    auto* institution = dynamic_cast<ZVFinancialInstitution*>(object);
    countryField_->setText(institution ? institution->country() : QString());
    if (institution) {
        const QImage logo = institution->roundedIcon();
        QPixmap pixmap = QPixmap::fromImage(logo);
        const int side = std::max(1, height() - 4);
        imageView()->setPixmap(pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        imageView()->resize(side, side);
    } else {
        imageView()->setPixmap(QPixmap());
    }
    layoutSubviews();
    layoutCountry();
}

void ZVFinancialInstitutionCell::resizeEvent(QResizeEvent* event)
{
    QBTableCellView::resizeEvent(event);
    layoutCountry();
}

void ZVFinancialInstitutionCell::layoutCountry()
{
    const int labelWidth = std::min(countryField_->sizeHint().width(), width() / 3);
    countryField_->setGeometry(width() - labelWidth - 4, 0, labelWidth, height());
    QLineEdit* name = textField();
    name->resize(std::max(0, countryField_->x() - name->x() - 4), name->height());
}
