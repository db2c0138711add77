#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "platform/QBDecimal.h"
#include "platform/QBPredicate.h"

class QBCurrencyProtocol;
class ZVTransaction;

// Typical net movements of past periods, for the balance forecast: the sum
// of the signed amounts of the transactions of a period (Canceled ones and
// the splits flagged as ignored in average balances left out), each
// converted into the target currency. The date key path is "date" or
// "valueDate"; another one answers none (logged). None also when no period
// of the asked ones lies after the earliest transaction, and for an empty list.
namespace ZVAbstractTransactionAdditions {

// The in-memory comparisons the rewritten filters use, in the predicates'
// table of custom comparisons.
inline const QString SameOrEqualColorSelector = QStringLiteral("isSameOrEqualToColor:");
inline const QString SameOrDescendantCategorySelector = QStringLiteral("isSameOrDescendantOfCategory:");

// A new tree for filters evaluated on transactions, meaning what the user
// means: empty texts match missing ones, a date matches its whole day, an
// amount matches within 1e-9, a colour matches by its components, and a test
// of every or any split against none treats a transaction without splits
// sensibly. Other comparisons stay as they are; the tree given is unchanged.
QBPredicate predicateForTransactions(const QBPredicate& predicate);
// The same for filters evaluated on splits: a category also selects its
// sub-categories, then the texts and amounts as above.
QBPredicate predicateForSplits(const QBPredicate& predicate);

// The average of the given month over the last years (the current year's
// month never counts; years before the earliest transaction are dropped).
std::optional<QBDecimal> averageBalanceOfLastYears(const QList<ZVTransaction*>& transactions, int years, int month,
                                                   const QString& dateKeyPath, const QBCurrencyProtocol* currency);
// The monthly average over the last whole months before the current one.
std::optional<QBDecimal> averageBalanceOfLastMonths(const QList<ZVTransaction*>& transactions, int months,
                                                    const QString& dateKeyPath, const QBCurrencyProtocol* currency);
// One transaction's amount less its ignored splits, rounded in its account's
// currency, then converted into the currency by the rates' quotient.
QBDecimal averageBalanceValue(const ZVTransaction* transaction, const QBCurrencyProtocol* currency);

} // namespace ZVAbstractTransactionAdditions
