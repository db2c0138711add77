#pragma once

#include <QString>

#include "store/QBDatabaseObject.h"

class ZVCheckingAccountInfo;

// A payment card of a checking account: one row of table "ZVCard"
// ("checkingAccountInfo", "name", "number"). Its name is offered as a number
// completion; its number stays as entered and never reaches a log.
class ZVCard : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVCard)
public:
    ZVCard();
    ~ZVCard() override;

    ZVCheckingAccountInfo* checkingAccountInfo() const { return checkingAccountInfo_; }
    // Weak, no undo: the info's set operations carry it.
    void setCheckingAccountInfo(ZVCheckingAccountInfo* info);
    const QString& name() const { return name_; }
    // An empty name becomes the "NewCard" text.
    void setName(const QString& name);
    const QString& number() const { return number_; }
    void setNumber(const QString& number);
    // The last four characters of the number, for reviews that must not show it whole.
    QString maskedNumber() const;

    // "Card" filled with the name and the account's description.
    QString synchronizationDescription() const override;
    QString synchronizationParentID() const override;
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

protected:
    void awakeFromCreation() override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    ZVCheckingAccountInfo* checkingAccountInfo_ = nullptr;
    QString name_;
    QString number_;
};
