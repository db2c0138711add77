#pragma once

#include <QList>
#include <QSet>

#include <algorithm>

class ZVAbstractAccount;
class ZVAbstractTransaction;
class ZVAccount;
class ZVLibrary;
class ZVTransaction;

// The one order in which the library's computations visit accounts and
// transactions, so that a document gives the same results on every run
// whatever the order of its sets.
class ZVComputationOrder {
public:
    // Which date leads the transaction order.
    enum class DateKey { Date, ValueDate };

    // The bank accounts among the leaves of the library's tree, ordered as orderAccounts does.
    static QList<ZVAccount*> accounts(const ZVLibrary& library);
    // Accounts given in tree order: the credit-card accounts first, a card
    // before the card that pays it (directly or through a chain of cards),
    // unrelated cards in tree order; cards that pay each other in a loop are
    // logged and taken in tree order after the others. Then the other
    // accounts by type value, in tree order within a type.
    static QList<ZVAccount*> orderAccounts(const QList<ZVAccount*>& treeOrder);

    // Ascending (date or value date, index, ID); a missing date comes first.
    static bool precedes(const ZVAbstractTransaction* a, const ZVAbstractTransaction* b, DateKey key = DateKey::Date);
    static QList<ZVTransaction*> sortedTransactions(const QSet<ZVTransaction*>& transactions,
                                                    DateKey key = DateKey::Date);
    // The account's transactions in that order.
    static QList<ZVTransaction*> sortedTransactions(const ZVAbstractAccount& account, DateKey key = DateKey::Date);

    // Objects with an ID() (free schedules, summaries), by ascending ID.
    template <class T>
    static QList<T*> sortedByID(const QSet<T*>& objects)
    {
        QList<T*> sorted(objects.cbegin(), objects.cend());
        std::sort(sorted.begin(), sorted.end(), [](const T* a, const T* b) { return a->ID() < b->ID(); });
        return sorted;
    }
};
