#pragma once

#include "platform/QBKeyedArchiver.h"
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <QDateTime>
#include <QVariant>
#include <QVariantMap>

// One aggregated bank account: the service's JSON form, the stored JSON form and a keyed
// archive. Two records are equal when they name the same account the same way (ID,
// connection, name, number, type); the balance and last date change in place with every
// download and do not count.
class ZVLinxoAccountInfo : public QBRuntimeObject, public QBCoding {
    QB_RUNTIME_CLASS(ZVLinxoAccountInfo)
public:
    ZVLinxoAccountInfo() = default;
    explicit ZVLinxoAccountInfo(const QVariantMap& dictionary);

    qint64 ID() const { return ID_; }
    void setID(qint64 ID) { setAndNotify(ID_, ID, u"ID"); }
    qint64 connectionID() const { return connectionID_; }
    void setConnectionID(qint64 ID) { setAndNotify(connectionID_, ID, u"connectionID"); }
    const QString& name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    const QString& number() const { return number_; }
    void setNumber(const QString& number) { setAndNotify(number_, number, u"number"); }
    const QString& type() const { return type_; }
    void setType(const QString& type) { setAndNotify(type_, type, u"type"); }
    const QDateTime& lastDate() const { return lastDate_; }
    void setLastDate(const QDateTime& date) { setAndNotify(lastDate_, date, u"lastDate"); }
    const QVariant& balance() const { return balance_; }
    void setBalance(const QVariant& balance) { setAndNotify(balance_, balance, u"balance"); }

    QVariantMap dictionaryRepresentation() const;

    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    bool isEqual(const ZVLinxoAccountInfo& other) const;
    friend bool operator==(const ZVLinxoAccountInfo& a, const ZVLinxoAccountInfo& b) { return a.isEqual(b); }

    // The date every archive of the first generation (with "lastTransactionsCount") reads as.
    static QDateTime firstGenerationLastDate();

private:
    qint64 ID_ = 0;
    qint64 connectionID_ = 0;
    QString name_;
    QString number_;
    QString type_;
    QDateTime lastDate_;
    QVariant balance_;
};
