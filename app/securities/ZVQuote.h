#pragma once

#include <QDateTime>

#include "platform/QBDecimal.h"
#include "store/QBDatabaseObject.h"

class ZVSecurity;

// The price of one unit of a security on one day, in the security's currency.
//
// Table "ZVQuote": "security" (the owner's ID), "date" (a day, never none:
// none becomes the start of today), "value" (never none nor negative).
class ZVQuote : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVQuote)
public:
    ZVQuote();
    ~ZVQuote() override;

    ZVSecurity* security() const { return security_; }
    // Stores the owner only: the security's set operations register the undo.
    void setSecurity(ZVSecurity* security);
    const QDateTime& date() const { return date_; }
    void setDate(const QDateTime& date);
    const QBDecimal& value() const { return value_; }
    // None becomes zero, a negative price its opposite.
    void setValue(const QBDecimal& value);

    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // Archive keys: "security" (conditional: only beside its security), "date", "value".
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void awakeFromCreation() override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    // The owner learns that its prices changed ("quotesData", last quote).
    void announceChangeToSecurity();
    // A quote imported without its security joins the target's security of
    // the same ID once it is known, or deletes itself.
    void joinSecurityOnceFound(const QString& securityID);

    ZVSecurity* security_ = nullptr;
    QDateTime date_;
    QBDecimal value_;
};
