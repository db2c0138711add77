#pragma once

#include <QDateTime>

class ZVAccount;
class ZVLibrary;

// The body of the library's planned-occurrences computation: every schedule
// generates its occurrences up to the horizon, and the accounts whose
// schedules follow their own movements get the amounts of those occurrences
// (card deferred debits, savings interest, loan instalments). Runs inside the
// library's envelope (undo off, modification dates kept), on the main thread.
// Accounts are visited in ZVComputationOrder, transactions in (value date,
// index, ID) order, free schedules by ID: the same document gives the same
// amounts on every run. Bad input (no frequency, no paying account, a period
// that does not move forward, an instalment without its three splits) is
// skipped without change; a period that does not move forward is logged.
class ZVScheduledTransactionsComputation {
public:
    static void compute(ZVLibrary& library, const QDateTime& horizon);

    static void computeCreditCard(ZVAccount& account, const QDateTime& horizon);
    static void computeSavings(ZVAccount& account, const QDateTime& horizon);
    static void computeLoan(ZVAccount& account, const QDateTime& horizon);
    static void computeFreeSchedules(ZVLibrary& library, const QDateTime& horizon);

    // The due planned transactions (value date, else date, up to the end of
    // today) become Created, keeping their modification dates; occurrences of
    // an account detail and remaining transactions of a budget stay planned.
    // Only while the user default ChangePlannedTransactionsStatus is on.
    static void updatePlannedTransactionsStatus(ZVLibrary& library);
};
