#include "bank/screens/ZVLinxoProviderCell.h"

#include "bank/ZVLinxoProvider.h"

#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>

#include <algorithm>

ZVLinxoProviderCell::ZVLinxoProviderCell(QWidget* parent) : QBTableCellView(parent)
{
    setObjectName(QStringLiteral("ZVLinxoProviderCell"));
    setValueKeyPath(QStringLiteral("name"));
    countryField_ = new QLabel(this);
    countryField_->setObjectName(QStringLiteral("countryField"));
    countryField_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = countryField_->palette();
    palette.setColor(QPalette::WindowText, QColor(Qt::gray));
    countryField_->setPalette(palette);
}

ZVLinxoProviderCell::~ZVLinxoProviderCell() = default;

void ZVLinxoProviderCell::setObjectValue(QBRuntimeObject* object)
{
    QBTableCellView::setObjectValue(object);
    auto* provider = dynamic_cast<ZVLinxoProvider*>(object);
    countryField_->setText(provider ? provider->country() : QString());
    if (provider) {
        // Asking starts the logo's one download; its end redraws the row.
        const int side = std::max(1, height() - 4);
        imageView()->setPixmap(QPixmap::fromImage(provider->icon()).scaled(side, side, Qt::KeepAspectRatio,
                                                                          Qt::SmoothTransformation));
        imageView()->resize(side, side);
    } else {
        imageView()->setPixmap(QPixmap());
    }
    layoutSubviews();
    layoutCountry();
}

void ZVLinxoProviderCell::resizeEvent(QResizeEvent* event)
{
    QBTableCellView::resizeEvent(event);
    layoutCountry();
}

void ZVLinxoProviderCell::layoutCountry()
{
    const int labelWidth = std::min(countryField_->sizeHint().width(), width() / 3);
    countryField_->setGeometry(width() - labelWidth - 4, 0, labelWidth, height());
    QLineEdit* name = textField();
    name->resize(std::max(0, countryField_->x() - name->x() - 4), name->height());
}
