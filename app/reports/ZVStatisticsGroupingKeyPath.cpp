/*
 * Makes the grouping levels as constants, each built on first use and then returned by the same
 * pointer, which is what lets callers compare them by address. One macro writes the accessors,
 * registerConstants() passes their results to the base class, and lookup by name tries the older
 * names before asking the base class.
 */
#include "reports/ZVStatisticsGroupingKeyPath.h"

namespace {
// The variable exists for its initialiser, which runs the registration during static
// initialisation.
const bool registeredForArchives = ZVStatisticsGroupingKeyPath::registerForArchives();
} // namespace

ZVStatisticsGroupingKeyPath::ZVStatisticsGroupingKeyPath(QString name, qint64 value, QString keyPath)
    : QBConstantClass(std::move(name), value)
    , keyPath_(std::move(keyPath))
{
}

void ZVStatisticsGroupingKeyPath::registerConstants()
{
    addConstant(periodKeyPath());
    addConstant(categoryKeyPath());
    addConstant(ownerKeyPath());
    addConstant(transactionNameKeyPath());
    addConstant(transactionCommentKeyPath());
    addConstant(transactionPayeeKeyPath());
    addConstant(commentKeyPath());
    addConstant(projectKeyPath());
    addConstant(transactionTypeKeyPath());
    addConstant(transactionNumberKeyPath());
    addConstant(taxesCategoryKeyPath());
    addConstant(taxesRateKeyPath());
    addConstant(accountKeyPath());
    addConstant(currencyKeyPath());
    addConstant(transactionKeyPath());
}

// A function-local static is built once, at the first call, so an accessor also works during
// static initialisation, whatever the order of the source files.
#define ZV_GROUPING_KEY_PATH(accessor, name, value, keyPath)                                                           \
    const ZVStatisticsGroupingKeyPath* ZVStatisticsGroupingKeyPath::accessor()                                         \
    {                                                                                                                  \
        static const ZVStatisticsGroupingKeyPath* constant                                                             \
            = new ZVStatisticsGroupingKeyPath(QStringLiteral(name), value, QStringLiteral(keyPath));                   \
        return constant;                                                                                               \
    }

// ZVStatisticsItem::analyseSplit() chooses a split's group by comparing these constants, not by
// following the path. A new constant therefore needs a branch there as well as a line in
// registerConstants(); without the branch its splits end up under the null key.
ZV_GROUPING_KEY_PATH(periodKeyPath, "PeriodKeyPath", 0, "transaction.")
ZV_GROUPING_KEY_PATH(categoryKeyPath, "CategoryKeyPath", 1, "category")
ZV_GROUPING_KEY_PATH(ownerKeyPath, "OwnerKeyPath", 2, "")
ZV_GROUPING_KEY_PATH(transactionNameKeyPath, "TransactionNameKeyPath", 3, "transaction.name")
ZV_GROUPING_KEY_PATH(transactionCommentKeyPath, "TransactionCommentKeyPath", 4, "transaction.comment")
ZV_GROUPING_KEY_PATH(transactionPayeeKeyPath, "TransactionPayeeKeyPath", 5, "transaction.payee")
ZV_GROUPING_KEY_PATH(commentKeyPath, "CommentKeyPath", 13, "comment")
ZV_GROUPING_KEY_PATH(projectKeyPath, "ProjectKeyPath", 6, "project")
ZV_GROUPING_KEY_PATH(transactionTypeKeyPath, "TransactionTypeKeyPath", 7, "transaction.type")
ZV_GROUPING_KEY_PATH(transactionNumberKeyPath, "TransactionNumberKeyPath", 14, "transaction.number")
ZV_GROUPING_KEY_PATH(taxesCategoryKeyPath, "TaxesCategoryKeyPath", 8, "taxesCategory")
ZV_GROUPING_KEY_PATH(taxesRateKeyPath, "TaxesRateKeyPath", 9, "taxesRate")
ZV_GROUPING_KEY_PATH(accountKeyPath, "AccountKeyPath", 10, "transaction.account")
ZV_GROUPING_KEY_PATH(currencyKeyPath, "CurrencyKeyPath", 11, "transaction.account.currency")
ZV_GROUPING_KEY_PATH(transactionKeyPath, "TransactionKeyPath", 12, "transaction")

#undef ZV_GROUPING_KEY_PATH

const ZVStatisticsGroupingKeyPath* ZVStatisticsGroupingKeyPath::constantWithName(const QString& name)
{
    if (name == QLatin1String("NameKeyPath"))
        return transactionNameKeyPath();
    if (name == QLatin1String("PayeeKeyPath"))
        return transactionPayeeKeyPath();
    if (name == QLatin1String("TypeKeyPath"))
        return transactionTypeKeyPath();
    return QBConstantClass::constantWithName(name);
}

bool ZVStatisticsGroupingKeyPath::isTextKeyPath() const
{
    // The tax rate is left out because its groups are decimals. For a split without a transaction,
    // this list decides whether a level gets the empty text or the null key.
    return this == transactionNameKeyPath() || this == transactionCommentKeyPath() || this == transactionPayeeKeyPath()
        || this == commentKeyPath() || this == projectKeyPath() || this == transactionTypeKeyPath()
        || this == transactionNumberKeyPath() || this == taxesCategoryKeyPath();
}
