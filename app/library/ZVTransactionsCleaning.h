#pragma once

#include <QDateTime>
#include <QList>

class ZVAbstractAccount;
class ZVLibrary;

// Makes a document lighter: in each account (the leaves of groups), the
// settled transactions (cleared, locked, canceled) older than the date give
// way to one locked summary named by the "TransactionsCleaning" text, which
// keeps the balance and the totals per category; security operations and
// planned, created or imported rows stay. Transfers between two cleaned
// accounts then collapse to one split pair per category. One undo step on
// the main thread.
class ZVTransactionsCleaning {
public:
    static void cleanTransactionsOlderThan(ZVLibrary& library, const QDateTime& date,
                                           const QList<ZVAbstractAccount*>& accounts);
};
