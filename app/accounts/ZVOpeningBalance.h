#pragma once

class QBDecimal;
class ZVAccount;
class ZVTransaction;

// The first transaction of a new account, carrying its opening balance and
// kept out of budgets, reports and average balances. A loan's is dated the
// day before its repayments start.
class ZVOpeningBalance {
public:
    // None for a missing or zero amount.
    static ZVTransaction* create(ZVAccount* account, const QBDecimal& amount);
};
