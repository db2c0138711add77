/*
 * Moves an account record between its three forms: the service's JSON object, the dictionary
 * written back from it, and a keyed archive. The constructor and dictionaryRepresentation share
 * their keys and date format, so what one writes the other reads. The balance is read from JSON
 * but goes into neither the dictionary nor the archive, so code that copies a record by either way
 * must carry it over itself.
 */
#include "bank/ZVLinxoAccountInfo.h"

#include "bank/ZVBankJSON.h"
#include "platform/QBKeyedUnarchiver.h"

#include <QLocale>


QB_DEFINE_RUNTIME_CLASS(ZVLinxoAccountInfo, QBRuntimeObject, [](QBClassBuilder<ZVLinxoAccountInfo>& c) {
    c.property(QStringLiteral("ID"), &ZVLinxoAccountInfo::ID, &ZVLinxoAccountInfo::setID);
    c.property(QStringLiteral("connectionID"), &ZVLinxoAccountInfo::connectionID, &ZVLinxoAccountInfo::setConnectionID);
    c.property(QStringLiteral("name"), &ZVLinxoAccountInfo::name, &ZVLinxoAccountInfo::setName);
    c.property(QStringLiteral("number"), &ZVLinxoAccountInfo::number, &ZVLinxoAccountInfo::setNumber);
    c.property(QStringLiteral("type"), &ZVLinxoAccountInfo::type, &ZVLinxoAccountInfo::setType);
    c.property(QStringLiteral("lastDate"), &ZVLinxoAccountInfo::lastDate, &ZVLinxoAccountInfo::setLastDate);
    c.property(QStringLiteral("balance"), &ZVLinxoAccountInfo::balance, &ZVLinxoAccountInfo::setBalance);
    c.creatable();
})

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");

using ZVBankJSON::integerValue;

QString textOrNull(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

ZVLinxoAccountInfo::ZVLinxoAccountInfo(const QVariantMap& dictionary)
{
    ID_ = integerValue(dictionary.value(QStringLiteral("id")));
    connectionID_ = integerValue(dictionary.value(QStringLiteral("connection_id")));
    name_ = textOrNull(dictionary.value(QStringLiteral("name")));
    // The presence of the key decides, not its content: a null account_number gives no number even
    // if accountNumber holds one.
    number_ = dictionary.contains(QStringLiteral("account_number"))
                  ? textOrNull(dictionary.value(QStringLiteral("account_number")))
                  : textOrNull(dictionary.value(QStringLiteral("accountNumber")));
    type_ = textOrNull(dictionary.value(QStringLiteral("type")));
    balance_ = dictionary.value(QStringLiteral("balance"));
    const QString date = dictionary.value(QStringLiteral("lastDate")).toString();
    if (!date.isEmpty()) {
        // Only the day is stored, read as its start in local time. Text that does not fit the
        // format leaves the date invalid, which means no date.
        const QDate day = QLocale().toDate(date, DateFormat);
        if (day.isValid())
            lastDate_ = day.startOfDay();
    }
}

QVariantMap ZVLinxoAccountInfo::dictionaryRepresentation() const
{
    QVariantMap dictionary;
    dictionary.insert(QStringLiteral("id"), ID_);
    dictionary.insert(QStringLiteral("connection_id"), connectionID_);
    // Only null texts are left out. An empty one is written, so the difference survives reading
    // the dictionary back.
    if (!name_.isNull())
        dictionary.insert(QStringLiteral("name"), name_);
    if (!number_.isNull())
        dictionary.insert(QStringLiteral("account_number"), number_);
    if (!type_.isNull())
        dictionary.insert(QStringLiteral("type"), type_);
    if (lastDate_.isValid())
        dictionary.insert(QStringLiteral("lastDate"), QLocale().toString(lastDate_.date(), DateFormat));
    return dictionary;
}

void ZVLinxoAccountInfo::encodeWithCoder(QBKeyedArchiver& coder) const
{
    coder.encodeInt64(ID_, QStringLiteral("ID"));
    coder.encodeInt64(connectionID_, QStringLiteral("connectionID"));
    // A null text is archived as a null value, not as an empty text.
    coder.encodeObject(name_.isNull() ? QVariant() : QVariant(name_), QStringLiteral("name"));
    coder.encodeObject(number_.isNull() ? QVariant() : QVariant(number_), QStringLiteral("number"));
    coder.encodeObject(type_.isNull() ? QVariant() : QVariant(type_), QStringLiteral("type"));
    coder.encodeObject(lastDate_.isValid() ? QVariant(lastDate_) : QVariant(), QStringLiteral("lastDate"));
}

void ZVLinxoAccountInfo::initWithCoder(QBKeyedUnarchiver& coder)
{
    ID_ = coder.decodeInt64(QStringLiteral("ID"));
    connectionID_ = coder.decodeInt64(QStringLiteral("connectionID"));
    name_ = coder.decodeString(QStringLiteral("name"));
    number_ = coder.decodeString(QStringLiteral("number"));
    type_ = coder.decodeString(QStringLiteral("type"));
    // The old key alone marks a first-generation archive; any lastDate in it is then ignored in
    // favour of the fixed date.
    lastDate_ = coder.containsValue(QStringLiteral("lastTransactionsCount")) ? firstGenerationLastDate()
                                                                            : coder.decodeDate(QStringLiteral("lastDate"));
}

QDateTime ZVLinxoAccountInfo::firstGenerationLastDate()
{
    return QDate(2013, 9, 1).startOfDay();
}

bool ZVLinxoAccountInfo::isEqual(const ZVLinxoAccountInfo& other) const
{
    // Text comparison with == treats a null and an empty QString as equal, so a missing name
    // matches an empty one.
    return ID_ == other.ID_ && connectionID_ == other.connectionID_ && name_ == other.name_
           && number_ == other.number_ && type_ == other.type_;
}
