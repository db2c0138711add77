/*
 * Carries the values of one noted transaction between its source and the code that reads them.
 * Setters store what they are given without a check, a notification or an undo step, and getters
 * that return references are valid only as long as the record lives.
 */
#pragma once

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include "foundation/QBCurrency.h"
#include "platform/QBDecimal.h"

// The light record of a transaction noted outside a document (the quick-entry
// program) and dropped on an account: plain fields, no behaviour. The
// position is a double or none.
class ZVLTransaction {
public:
    const QString& ID() const { return ID_; }
    void setID(const QString& ID) { ID_ = ID; }
    const QDateTime& date() const { return date_; }
    void setDate(const QDateTime& date) { date_ = date; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    const QString& comment() const { return comment_; }
    void setComment(const QString& comment) { comment_ = comment; }
    const QString& payee() const { return payee_; }
    void setPayee(const QString& payee) { payee_ = payee; }
    // Plain text here, unlike the type of an investment operation, which is a shared constant.
    const QString& type() const { return type_; }
    void setType(const QString& type) { type_ = type; }
    const QBDecimal& amount() const { return amount_; }
    void setAmount(const QBDecimal& amount) { amount_ = amount; }
    const QBCurrency& currency() const { return currency_; }
    void setCurrency(const QBCurrency& currency) { currency_ = currency; }
    // Holds the ID alone; finding the category it names is left to the reader of the record.
    const QString& categoryID() const { return categoryID_; }
    void setCategoryID(const QString& ID) { categoryID_ = ID; }
    const QColor& categoryColor() const { return categoryColor_; }
    void setCategoryColor(const QColor& color) { categoryColor_ = color; }
    const QVariant& latitude() const { return latitude_; }
    void setLatitude(const QVariant& latitude) { latitude_ = latitude; }
    const QVariant& longitude() const { return longitude_; }
    void setLongitude(const QVariant& longitude) { longitude_ = longitude; }

private:
    QString ID_;
    QDateTime date_;
    QString name_;
    QString comment_;
    QString payee_;
    QString type_;
    // Starts as missing rather than zero, so that a record without an amount can be told from one
    // of 0.
    QBDecimal amount_ = QBDecimal::notANumber();
    QBCurrency currency_;
    QString categoryID_;
    QColor categoryColor_;
    // An invalid variant, the initial state, means that no position is known.
    QVariant latitude_;
    QVariant longitude_;
};
