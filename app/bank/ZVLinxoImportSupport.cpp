#include "bank/ZVLinxoImportSupport.h"

#include "accounts/ZVAbstractAccount.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDateFormatter.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "import/session/ZVImportedTransaction.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "sync/http/QBJSONSerialization.h"
#include "transactions/ZVTransactionStatus.h"

#include <cmath>

namespace ZVLinxoImportSupport {

QString accountInfosJSON(const std::optional<ZVLinxoAccountInfoList>& list)
{
    if (!list)
        return {};
    QVariantList array;
    array.reserve(list->size());
    for (const auto& info : *list)
        array.append(info->dictionaryRepresentation());
    return QBJSONSerialization::JSONRepresentationFromObject(array).value_or(QString());
}

std::optional<ZVLinxoAccountInfoList> accountInfosFromJSON(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QVariant> parsed = QBJSONSerialization::JSONObjectFromString(text);
    if (!parsed || parsed->typeId() != QMetaType::QVariantList)
        return std::nullopt;
    ZVLinxoAccountInfoList list;
    for (const QVariant& element : parsed->toList()) {
        if (element.typeId() == QMetaType::QVariantMap)
            list.append(std::make_shared<ZVLinxoAccountInfo>(element.toMap()));
    }
    return list;
}

QString accountInfosDescription(const std::optional<ZVLinxoAccountInfoList>& list)
{
    QStringList names;
    for (const auto& info : list.value_or(ZVLinxoAccountInfoList()))
        names.append(info->name());
    return names.join(QStringLiteral(", "));
}

bool isSameList(const std::optional<ZVLinxoAccountInfoList>& a, const std::optional<ZVLinxoAccountInfoList>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i) {
        if (a->at(i) != b->at(i) && !(*a->at(i) == *b->at(i)))
            return false;
    }
    return true;
}

void configurePlugin(ZVImportPlugin* plugin, bool relayed)
{
    auto* json = dynamic_cast<ZVJSONImportPlugin*>(plugin);
    if (!json)
        return;
    json->setAccountsPath(QStringLiteral("."));
    json->setAccountNamePath(QStringLiteral("name"));
    json->setAccountNumberPath(QStringLiteral("number"));
    json->setTransactionsPath(QStringLiteral("transactions"));
    json->setShowSettings(false);
    json->setShowMapping(false);
    QVariantMap mapping{{QStringLiteral("externalID"), QStringLiteral("id")},
                        {QStringLiteral("date"), QStringLiteral("date")},
                        {QStringLiteral("name"), QStringLiteral("label")},
                        {QStringLiteral("comment"), QStringLiteral("notes")},
                        {QStringLiteral("amount"), QStringLiteral("amount")},
                        {QStringLiteral("category"), QStringLiteral("category")},
                        {QStringLiteral("type"), QStringLiteral("type")},
                        {QStringLiteral("status"), QStringLiteral("status")}};
    if (relayed) {
        mapping.insert(QStringLiteral("valueDate"), QStringLiteral("value_date"));
        mapping.insert(QStringLiteral("number"), QStringLiteral("check_number"));
    } else {
        mapping.insert(QStringLiteral("number"), QStringLiteral("checkNumber"));
    }
    json->setTransactionsMapping(mapping);
    const QString status = ZVTransactionStatus::staticClassName();
    const QVariantMap statuses{{ZVImportPlugin::mappingKey(status, QStringLiteral("BOOKED")), QStringLiteral("ClearedStatus")},
                               {ZVImportPlugin::mappingKey(status, QStringLiteral("PENDING")), QStringLiteral("PlannedStatus")},
                               {ZVImportPlugin::mappingKey(status, QStringLiteral("OTHER")), QStringLiteral("PlannedStatus")},
                               {ZVImportPlugin::mappingKey(status, QStringLiteral("EXPIRED")), QStringLiteral("CanceledStatus")},
                               {ZVImportPlugin::mappingKey(status, QStringLiteral("REJECTED")), QStringLiteral("CanceledStatus")},
                               {ZVImportPlugin::mappingKey(status, QStringLiteral("CANCELLED")), QStringLiteral("CanceledStatus")},
                               {ZVImportPlugin::mappingKey(status, QStringLiteral("REFUNDED")), QStringLiteral("ClearedStatus")}};
    json->setMappedValues(statuses);
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return value.metaType() == QMetaType::fromType<QBDecimal>();
    }
}

std::optional<QBDecimal> decimalValue(const QVariant& value)
{
    if (!isNumber(value))
        return std::nullopt;
    const QBDecimal decimal = QBDecimal::decimalNumber(value);
    if (decimal.isNaN())
        return std::nullopt;
    return decimal;
}

std::optional<QDateTime> epochDate(const QVariant& value)
{
    const std::optional<QBDecimal> seconds = decimalValue(value);
    // Within a few thousand years of 1970; anything else is not a transaction's day.
    constexpr double Limit = 1.0e11;
    if (!seconds || std::fabs(seconds->toDouble()) > Limit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds->toDouble() * 1000.0)), Qt::UTC);
}

QString plainText(const QBDecimal& value)
{
    return value.toString();
}

QString sixDecimalsText(const QBDecimal& value)
{
    QString text = value.decimalNumberByRoundingAccordingToBehavior(QBDecimalBehavior::plain(6)).toString();
    if (text == QLatin1String("NaN"))
        return text;
    qsizetype point = text.indexOf(u'.');
    if (point < 0) {
        text.append(u'.');
        point = text.size() - 1;
    }
    const qsizetype decimals = text.size() - point - 1;
    if (decimals < 6)
        text.append(QString(6 - decimals, u'0'));
    return text;
}

QString formattedDate(const QDateTime& date, const ZVImportPlugin* plugin)
{
    return QBDateFormatter::formatDate(date, plugin ? plugin->dateFormat() : QStringLiteral("yyyy-MM-dd"));
}

QVariantMap initialBalance(const std::optional<QDateTime>& firstDate, const QBDecimal& balance, const QBDecimal& sum,
                           const ZVImportPlugin* plugin)
{
    const QDateTime first = firstDate ? *firstDate : QB::today();
    const QDateTime dayBefore = QB::dateByAddingYears(QB::startOfDay(first), 0, 0, -1);
    return {{QStringLiteral("id"), InitialBalanceID},
            {QStringLiteral("date"), formattedDate(dayBefore, plugin)},
            {QStringLiteral("label"), QBLocalizedString(QStringLiteral("InitialBalance"))},
            {QStringLiteral("amount"), sixDecimalsText(balance.decimalNumberBySubtracting(sum))}};
}

void dropInitialBalancesOfFilledAccounts(ZVImportDataProvider& provider)
{
    if (!provider.accounts())
        return;
    for (const auto& imported : *provider.accounts()) {
        const ZVAbstractAccount* account = imported->account();
        if (!account || account->transactions().isEmpty() || imported->transactions().isEmpty())
            continue;
        const auto& last = imported->transactions().last();
        if (last->values().value(QStringLiteral("id")) == InitialBalanceID)
            imported->removeTransaction(last.get());
    }
}

std::optional<QDateTime> startDate(const QDateTime& lastImportDate, const QDateTime& accountLastDate)
{
    if (!lastImportDate.isValid())
        return std::nullopt;
    if (accountLastDate.isValid() && accountLastDate < lastImportDate)
        return accountLastDate;
    return lastImportDate;
}

} // namespace ZVLinxoImportSupport

ZVLinxoAccountInfos ZVLinxoAccountInfos::fromJSON(const QString& text)
{
    return ZVLinxoImportSupport::accountInfosFromJSON(text);
}

QVariantList ZVLinxoAccountInfos::records() const
{
    QVariantList records;
    for (const auto& info : list_.value_or(ZVLinxoAccountInfoList()))
        records.append(QVariant::fromValue<QBRuntimeObject*>(info.get()));
    return records;
}

void ZVLinxoAccountInfos::encodeWithCoder(QBKeyedArchiver& coder) const
{
    if (list_)
        coder.encodeObject(QVariant(records()), QStringLiteral("accountInfos"));
}

void ZVLinxoAccountInfos::initWithCoder(QBKeyedUnarchiver& coder)
{
    // The records are ours to allow: whoever decodes a provider need not know of them.
    coder.setClassForArchivedName(ZVLinxoAccountInfo::staticClass().name(), ZVLinxoAccountInfo::staticClass());
    if (coder.decodeObject(QStringLiteral("accountInfos")).isNull())
        return;
    ZVLinxoAccountInfoList list;
    for (const ZVLinxoAccountInfo* decoded : coder.decodeArrayOfObjects<ZVLinxoAccountInfo>(QStringLiteral("accountInfos"))) {
        if (!decoded)
            continue;
        auto info = std::make_shared<ZVLinxoAccountInfo>(decoded->dictionaryRepresentation());
        info->setLastDate(decoded->lastDate());
        list.append(info);
    }
    list_ = list;
}
