#pragma once

#include <QString>

#include "store/QBDatabaseObject.h"

class ZVCheckingAccountInfo;

// A checkbook of a checking account: one row of table "ZVCheckbook"
// ("checkingAccountInfo", "name", "nextCheckNumber"). Typing its name in a
// transaction's number field draws its next check number.
class ZVCheckbook : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVCheckbook)
public:
    ZVCheckbook();
    ~ZVCheckbook() override;

    ZVCheckingAccountInfo* checkingAccountInfo() const { return checkingAccountInfo_; }
    // Weak, no undo: the info's set operations carry it.
    void setCheckingAccountInfo(ZVCheckingAccountInfo* info);
    const QString& name() const { return name_; }
    // An empty name becomes the "NewCheckbook" text.
    void setName(const QString& name);
    // Kept as text with its leading zeros; none for no number.
    const QString& nextCheckNumber() const { return nextCheckNumber_; }
    void setNextCheckNumber(const QString& number);

    // Hands out the next number and stores the one after it ("0099" gives
    // "0099" and keeps "0100"; the leading digits count, "12A" keeps "013"),
    // undoably. None when there is no next number.
    QString generateCheckNumber();
    // The number after text, as generateCheckNumber stores it.
    static QString followingCheckNumber(const QString& text);

    // "Checkbook" filled with the name and the account's description.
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
    QString nextCheckNumber_;
};
