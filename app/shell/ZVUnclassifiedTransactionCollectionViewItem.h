/*
 * Declares a card widget that keeps its own copy of one record and offers the formatted texts
 * beside the labels.
 */
#pragma once

#include "transactions/ZVLTransaction.h"

#include <QWidget>

class QLabel;
class QBUserDefaults;

// The card of one quick-entry record: its date, name and amount, the amount at the
// interface size's ZVUnclassifiedTransactionAmountFontSize.
class ZVUnclassifiedTransactionCollectionViewItem : public QWidget {
    Q_OBJECT
public:
    // Also the object name of every card.
    inline static const QString identifier = QStringLiteral("ZVUnclassifiedTransactionCollectionViewItem");
    inline static const QString amountFontSizeKey = QStringLiteral("ZVUnclassifiedTransactionAmountFontSize");

    explicit ZVUnclassifiedTransactionCollectionViewItem(QBUserDefaults* defaults, QWidget* parent = nullptr);

    const ZVLTransaction& representedObject() const { return record_; }
    void setRepresentedObject(const ZVLTransaction& record);

    // This and the next two derive their result from the stored record or the defaults on each
    // call; nothing is cached.
    QString dateText() const;
    QString amountText() const;
    int amountFontSize() const;

private:
    // Not owned, and may be null; the amount then takes the fallback size.
    QBUserDefaults* defaults_;
    ZVLTransaction record_;
    QLabel* dateLabel_;
    QLabel* nameLabel_;
    QLabel* amountLabel_;
};
