/*
 * Defines the constants of the v4 format: repetitions, payment types, statuses and account types.
 * Each accessor creates its object on the first call and returns the same pointer from then on, so
 * constants can be compared by address. The registerConstants methods call the accessors in table
 * order and hand the results to the constant base class, which is what the document exporter walks
 * when it looks for a match. The names and numbers are the identity of each constant, and the
 * names are what gets stored.
 */
#include "legacy/ZV4Constants.h"

// The numeric values run 0, 1, 2, 8, 9, 3, 7, 4, 5, 6 in this order, so a position in the table
// must not be used as a value. A new repetition needs both an accessor and a line here, or a walk
// over the table will not find it.
void ZV4OperationEvent::registerConstants()
{
    addConstant(singleOperation());
    addConstant(dailyOperation());
    addConstant(weeklyOperation());
    addConstant(every2WeeksOperation());
    addConstant(every4WeeksOperation());
    addConstant(monthlyOperation());
    addConstant(bimonthlyOperation());
    addConstant(quarterlyOperation());
    addConstant(halfYearlyOperation());
    addConstant(yearlyOperation());
}

// No repetition: months and days are both zero, so there is no step to a next occurrence.
const ZV4OperationEvent* ZV4OperationEvent::singleOperation()
{
    // A static local is initialised once, even with several threads calling. The object is never
    // deleted, so the pointer stays valid until the process ends, also for code running during
    // static destruction.
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("SingleOperation"), 0, 0, 0);
    return constant;
}

const ZV4OperationEvent* ZV4OperationEvent::dailyOperation()
{
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("DailyOperation"), 1, 0, 1);
    return constant;
}

// Weeks have no field of their own and are written as days: 7 here, 14 and 28 for the two longer
// ones.
const ZV4OperationEvent* ZV4OperationEvent::weeklyOperation()
{
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("WeeklyOperation"), 2, 0, 7);
    return constant;
}

// The value 8 follows the one of the last yearly or two-monthly constant, not that of its
// neighbour weekly, which is 2.
const ZV4OperationEvent* ZV4OperationEvent::every2WeeksOperation()
{
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("Every2WeeksOperation"), 8, 0, 14);
    return constant;
}

// Counts 28 days, which is not the same as monthly: from 1 March it leads to 29 March, where a
// month leads to 1 April.
const ZV4OperationEvent* ZV4OperationEvent::every4WeeksOperation()
{
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("Every4WeeksOperation"), 9, 0, 28);
    return constant;
}

// Steps of a month or longer use the months field and leave the days at zero, so the varying
// length of months does not matter.
const ZV4OperationEvent* ZV4OperationEvent::monthlyOperation()
{
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("MonthlyOperation"), 3, 1, 0);
    return constant;
}

// Every two months, not twice a month: the step is 2 months.
const ZV4OperationEvent* ZV4OperationEvent::bimonthlyOperation()
{
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("BimonthlyOperation"), 7, 2, 0);
    return constant;
}

const ZV4OperationEvent* ZV4OperationEvent::quarterlyOperation()
{
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("QuarterlyOperation"), 4, 3, 0);
    return constant;
}

// A step of 6 months. The exporter picks this one for a frequency of exactly six months.
const ZV4OperationEvent* ZV4OperationEvent::halfYearlyOperation()
{
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("HalfYearlyOperation"), 5, 6, 0);
    return constant;
}

// Years are held as 12 months, as there is no field for years.
const ZV4OperationEvent* ZV4OperationEvent::yearlyOperation()
{
    static const auto* constant = new ZV4OperationEvent(QStringLiteral("YearlyOperation"), 6, 12, 0);
    return constant;
}

// Values 13 and 14 are registered between 6 and 7, so table order and value order differ here as
// well. The exporter keeps the first constant it meets for a given description, so the order could
// matter if two descriptions were equal.
void ZV4OperationTransaction::registerConstants()
{
    addConstant(otherTransaction());
    addConstant(creditCardTransaction());
    addConstant(checkTransaction());
    addConstant(checkDepositTransaction());
    addConstant(cashTransaction());
    addConstant(cashDepositTransaction());
    addConstant(cashDispenserTransaction());
    addConstant(electronicPaymentTransaction());
    addConstant(voucherTransaction());
    addConstant(transferTransaction());
    addConstant(standingOrderTransaction());
    addConstant(interbankPaymentOrderTransaction());
    addConstant(interestTransaction());
    addConstant(dividendTransaction());
    addConstant(serviceChargeTransaction());
    addConstant(directDepositTransaction());
    addConstant(directDebitTransaction());
}

// The payment types carry just a name and a value, which the inherited constructor takes.
const ZV4OperationTransaction* ZV4OperationTransaction::otherTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("OtherTransaction"), 0);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::creditCardTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("CreditCardTransaction"), 1);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::checkTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("CheckTransaction"), 2);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::checkDepositTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("CheckDepositTransaction"), 3);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::cashTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("CashTransaction"), 4);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::cashDepositTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("CashDepositTransaction"), 5);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::cashDispenserTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("CashDispenserTransaction"), 6);
    return constant;
}

// Has the value 13 although it is registered right after 6. Values are fixed per constant and do
// not follow the position.
const ZV4OperationTransaction* ZV4OperationTransaction::electronicPaymentTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("ElectronicPaymentTransaction"), 13);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::voucherTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("VoucherTransaction"), 14);
    return constant;
}

// Takes up the numbering at 7 after the two constants with 13 and 14.
const ZV4OperationTransaction* ZV4OperationTransaction::transferTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("TransferTransaction"), 7);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::standingOrderTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("StandingOrderTransaction"), 8);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::interbankPaymentOrderTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("InterbankPaymentOrderTransaction"), 9);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::interestTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("InterestTransaction"), 10);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::dividendTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("DividendTransaction"), 11);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::serviceChargeTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("ServiceChargeTransaction"), 12);
    return constant;
}

// Continues at 15, since 13 and 14 are taken by electronic payment and voucher.
const ZV4OperationTransaction* ZV4OperationTransaction::directDepositTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("DirectDepositTransaction"), 15);
    return constant;
}

const ZV4OperationTransaction* ZV4OperationTransaction::directDebitTransaction()
{
    static const auto* constant = new ZV4OperationTransaction(QStringLiteral("DirectDebitTransaction"), 16);
    return constant;
}

// Here the table order and the values agree: 0, 1, 2.
void ZV4OperationStatus::registerConstants()
{
    addConstant(pendingStatus());
    addConstant(reconciledStatus());
    addConstant(canceledStatus());
}

// The exporter falls back to this status for whatever is neither cleared, locked nor canceled.
const ZV4OperationStatus* ZV4OperationStatus::pendingStatus()
{
    static const auto* constant = new ZV4OperationStatus(QStringLiteral("PendingStatus"), 0);
    return constant;
}

// The exporter maps two statuses of the current model, cleared and locked, to this single one.
const ZV4OperationStatus* ZV4OperationStatus::reconciledStatus()
{
    static const auto* constant = new ZV4OperationStatus(QStringLiteral("ReconciledStatus"), 1);
    return constant;
}

const ZV4OperationStatus* ZV4OperationStatus::canceledStatus()
{
    static const auto* constant = new ZV4OperationStatus(QStringLiteral("CanceledStatus"), 2);
    return constant;
}

// Five kinds, with values 0 to 4 in table order. The exporter walks them to find the one whose
// name equals that of an account's type.
void ZV4AccountType::registerConstants()
{
    addConstant(checkingAccount());
    addConstant(savingsAccount());
    addConstant(creditCardAccount());
    addConstant(investmentAccount());
    addConstant(cashAccount());
}

// The name string does real work here: the exporter compares it with the type name of the current
// model, so changing it would make checking accounts export without a type.
const ZV4AccountType* ZV4AccountType::checkingAccount()
{
    static const auto* constant = new ZV4AccountType(QStringLiteral("CheckingAccount"), 0);
    return constant;
}

const ZV4AccountType* ZV4AccountType::savingsAccount()
{
    static const auto* constant = new ZV4AccountType(QStringLiteral("SavingsAccount"), 1);
    return constant;
}

const ZV4AccountType* ZV4AccountType::creditCardAccount()
{
    static const auto* constant = new ZV4AccountType(QStringLiteral("CreditCardAccount"), 2);
    return constant;
}

const ZV4AccountType* ZV4AccountType::investmentAccount()
{
    static const auto* constant = new ZV4AccountType(QStringLiteral("InvestmentAccount"), 3);
    return constant;
}

const ZV4AccountType* ZV4AccountType::cashAccount()
{
    static const auto* constant = new ZV4AccountType(QStringLiteral("CashAccount"), 4);
    return constant;
}
