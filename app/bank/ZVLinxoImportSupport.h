#pragma once

#include "platform/QBDecimal.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QBKeyedArchiver;
class QBKeyedUnarchiver;
class ZVImportDataProvider;
class ZVImportPlugin;
class ZVLinxoAccountInfo;

// The chosen accounts of an aggregation provider. Copies of a provider share the list and its
// records, so a download's in-place changes (the accounts' last dates) reach every copy.
using ZVLinxoAccountInfoList = QList<std::shared_ptr<ZVLinxoAccountInfo>>;

// What the relayed and the direct aggregation providers share: the stored form of their
// chosen accounts, the fixed configuration of their JSON plug-in, the text forms of the
// values they rewrite and the filing rule of the opening balance.
namespace ZVLinxoImportSupport {

inline const QString AccountInfosColumn = QStringLiteral("Linxo_accountInfos");
inline const QString AccountInfosChangeKey = QStringLiteral("LinxoImportDataProvider.accountInfos");
inline const QString InitialBalanceID = QStringLiteral("InitialBalance");

// Compact JSON of each record's stored form, in list order; a null text for no list.
QString accountInfosJSON(const std::optional<ZVLinxoAccountInfoList>& list);
// The records of the stored JSON (elements giving none dropped); no list for a null,
// empty or unreadable text.
std::optional<ZVLinxoAccountInfoList> accountInfosFromJSON(const QString& text);
// The names joined by ", ".
QString accountInfosDescription(const std::optional<ZVLinxoAccountInfoList>& list);
bool isSameList(const std::optional<ZVLinxoAccountInfoList>& a, const std::optional<ZVLinxoAccountInfoList>& b);

// The plug-in reads the document's root array of accounts with the fixed mapping; the relayed
// form also maps "value_date" and reads check numbers under "check_number".
void configurePlugin(ZVImportPlugin* plugin, bool relayed);

// Whether a JSON value is a number (and not a text or an object that looks like one).
bool isNumber(const QVariant& value);
// The exact value of a JSON number; none for anything else.
std::optional<QBDecimal> decimalValue(const QVariant& value);
// Seconds since 1970 of a JSON number; none for anything else or out of range.
std::optional<QDateTime> epochDate(const QVariant& value);
// Plain decimal text, never an exponent ("0.00001").
QString plainText(const QBDecimal& value);
// Six decimals in the C locale ("90.000000").
QString sixDecimalsText(const QBDecimal& value);
// The plug-in's text of a day.
QString formattedDate(const QDateTime& date, const ZVImportPlugin* plugin);

// The opening-balance object of an account: dated the day before its first transaction (before
// today without any), with the reported balance less the downloaded sum.
QVariantMap initialBalance(const std::optional<QDateTime>& firstDate, const QBDecimal& balance, const QBDecimal& sum,
                           const ZVImportPlugin* plugin);

// Drops the opening balance of every imported account whose document account already holds
// transactions.
void dropInitialBalancesOfFilledAccounts(ZVImportDataProvider& provider);

// The whole history unless the provider finished an import: the earlier of its last import and
// the account's last date. A last date alone (an import that never finished) asks for everything,
// so that a new provider never misses older transactions.
std::optional<QDateTime> startDate(const QDateTime& lastImportDate, const QDateTime& accountLastDate);

} // namespace ZVLinxoImportSupport

// The chosen accounts as both aggregation providers store them: none (every account of the
// user) or a list that copies share. Equal when both are none or hold equal records in order,
// so a provider's stored setter skips a list that changes nothing.
class ZVLinxoAccountInfos {
public:
    ZVLinxoAccountInfos() = default;
    ZVLinxoAccountInfos(std::nullopt_t) {}
    ZVLinxoAccountInfos(ZVLinxoAccountInfoList list)
        : list_(std::move(list))
    {
    }
    ZVLinxoAccountInfos(std::optional<ZVLinxoAccountInfoList> list)
        : list_(std::move(list))
    {
    }
    // The list of the stored JSON; none for a null, empty or unreadable text.
    static ZVLinxoAccountInfos fromJSON(const QString& text);

    const std::optional<ZVLinxoAccountInfoList>& list() const { return list_; }
    QString JSON() const { return ZVLinxoImportSupport::accountInfosJSON(list_); }
    QString description() const { return ZVLinxoImportSupport::accountInfosDescription(list_); }
    // The records as runtime objects (empty for none), for key-value readers.
    QVariantList records() const;

    // Key "accountInfos": an array of records, absent for none.
    void encodeWithCoder(QBKeyedArchiver& coder) const;
    void initWithCoder(QBKeyedUnarchiver& coder);

    friend bool operator==(const ZVLinxoAccountInfos& a, const ZVLinxoAccountInfos& b)
    {
        return ZVLinxoImportSupport::isSameList(a.list_, b.list_);
    }

private:
    std::optional<ZVLinxoAccountInfoList> list_;
};
