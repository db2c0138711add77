/*
 * Fills a small card of three labels from one transaction record. Setting a record stores it
 * first, then derives the texts and the amount's font from it and from the user defaults. The text
 * and size methods are public, so the same values can be drawn without showing the card.
 */
#include "shell/ZVUnclassifiedTransactionCollectionViewItem.h"

#include "platform/QBUserDefaults.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

ZVUnclassifiedTransactionCollectionViewItem::ZVUnclassifiedTransactionCollectionViewItem(QBUserDefaults* defaults,
                                                                                         QWidget* parent)
    : QWidget(parent), defaults_(defaults), dateLabel_(new QLabel(this)), nameLabel_(new QLabel(this)),
      amountLabel_(new QLabel(this))
{
    setObjectName(identifier);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    dateLabel_->setForegroundRole(QPalette::PlaceholderText);
    // Long names wrap at a width of 180 and make the card taller instead of wider.
    nameLabel_->setWordWrap(true);
    nameLabel_->setMaximumWidth(180);
    amountLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(dateLabel_);
    layout->addWidget(nameLabel_);
    layout->addWidget(amountLabel_);
    setMinimumWidth(160);
}

QString ZVUnclassifiedTransactionCollectionViewItem::dateText() const
{
    // Converted to local time before the day is taken: 23:30 UTC on the 4th reads as the 5th at
    // UTC+2. An invalid date gives an empty text.
    return record_.date().isValid() ? QLocale().toString(record_.date().toLocalTime().date(), QLocale::ShortFormat)
                                    : QString();
}

QString ZVUnclassifiedTransactionCollectionViewItem::amountText() const
{
    // Uses the user's number format with two decimals, so 1234.5 reads 1,234.50 in US English.
    // Not-a-number stands for no amount and gives an empty text.
    return record_.amount().isNaN() ? QString() : QLocale().toString(record_.amount().toDouble(), 'f', 2);
}

int ZVUnclassifiedTransactionCollectionViewItem::amountFontSize() const
{
    // Missing defaults, zero and negative sizes all fall back to 14 points.
    const qint64 size = defaults_ ? defaults_->integerForKey(amountFontSizeKey) : 0;
    return size > 0 ? int(size) : 14;
}

void ZVUnclassifiedTransactionCollectionViewItem::setRepresentedObject(const ZVLTransaction& record)
{
    // Must come first, because dateText and amountText read the stored record.
    record_ = record;
    dateLabel_->setText(dateText());
    nameLabel_->setText(record.name());
    amountLabel_->setText(amountText());
    QFont font = amountLabel_->font();
    // Read again for each record, so a changed size shows the next time a record is set.
    font.setPointSize(amountFontSize());
    font.setBold(true);
    amountLabel_->setFont(font);
    adjustSize();
}
