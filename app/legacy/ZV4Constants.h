/*
 * Declares four constant classes on a shared template base, which is given each class as its own
 * argument so that every class has a separate table. A class supplies its class name, a
 * registration method and one static accessor per constant. Callers receive const pointers to
 * shared objects and should neither delete them nor create further ones, because comparing by
 * address depends on a single object per constant.
 */
#pragma once

#include "foundation/QBConstant.h"

// The four constant tables of the v4 format, each registered in table order
// (which is not value order for repetitions and payment types). The v4 classes
// store them by name.

// The repetition of an operation: an occurrence follows the previous one after
// months plus days.
class ZV4OperationEvent : public QBConstantClass<ZV4OperationEvent> {
public:
    // The name and value go to the base, and just the step is stored here. Both parts default to
    // zero, which stands for no repetition.
    ZV4OperationEvent(QString name, qint64 value, qint64 months = 0, qint64 days = 0)
        : QBConstantClass(std::move(name), value), months_(months), days_(days)
    {
    }
    // The class name as text, spelled exactly like the class.
    static QString staticClassName() { return QStringLiteral("ZV4OperationEvent"); }
    static void registerConstants();

    // The two parts of the step are independent. The constants defined for this class set at most
    // one of them: quarterly is 3 months and 0 days, weekly 0 months and 7 days.
    qint64 months() const { return months_; }
    qint64 days() const { return days_; }

    // Returns the same object on every call, as do the accessors below.
    static const ZV4OperationEvent* singleOperation();
    static const ZV4OperationEvent* dailyOperation();
    static const ZV4OperationEvent* weeklyOperation();
    static const ZV4OperationEvent* every2WeeksOperation();
    static const ZV4OperationEvent* every4WeeksOperation();
    static const ZV4OperationEvent* monthlyOperation();
    static const ZV4OperationEvent* bimonthlyOperation();
    static const ZV4OperationEvent* quarterlyOperation();
    static const ZV4OperationEvent* halfYearlyOperation();
    static const ZV4OperationEvent* yearlyOperation();

private:
    // Set in the constructor and never changed afterwards, as there is no setter.
    qint64 months_ = 0;
    qint64 days_ = 0;
};

// The payment type of an operation.
class ZV4OperationTransaction : public QBConstantClass<ZV4OperationTransaction> {
public:
    using QBConstantClass::QBConstantClass;
    static QString staticClassName() { return QStringLiteral("ZV4OperationTransaction"); }
    // Adds the constants through the accessors below, so registering also creates those that have
    // not been used yet.
    static void registerConstants();

    // Declared in registration order. The numeric values are given in the definitions and do not
    // follow this order.
    static const ZV4OperationTransaction* otherTransaction();
    static const ZV4OperationTransaction* creditCardTransaction();
    static const ZV4OperationTransaction* checkTransaction();
    static const ZV4OperationTransaction* checkDepositTransaction();
    static const ZV4OperationTransaction* cashTransaction();
    static const ZV4OperationTransaction* cashDepositTransaction();
    static const ZV4OperationTransaction* cashDispenserTransaction();
    static const ZV4OperationTransaction* electronicPaymentTransaction();
    static const ZV4OperationTransaction* voucherTransaction();
    static const ZV4OperationTransaction* transferTransaction();
    static const ZV4OperationTransaction* standingOrderTransaction();
    static const ZV4OperationTransaction* interbankPaymentOrderTransaction();
    static const ZV4OperationTransaction* interestTransaction();
    static const ZV4OperationTransaction* dividendTransaction();
    static const ZV4OperationTransaction* serviceChargeTransaction();
    static const ZV4OperationTransaction* directDepositTransaction();
    static const ZV4OperationTransaction* directDebitTransaction();
};

// The status of an operation.
class ZV4OperationStatus : public QBConstantClass<ZV4OperationStatus> {
public:
    using QBConstantClass::QBConstantClass;
    static QString staticClassName() { return QStringLiteral("ZV4OperationStatus"); }
    static void registerConstants();

    // Three states are all the format has, so richer statuses have to be folded into them on
    // export.
    static const ZV4OperationStatus* pendingStatus();
    static const ZV4OperationStatus* reconciledStatus();
    static const ZV4OperationStatus* canceledStatus();
};

// The kind of an account.
class ZV4AccountType : public QBConstantClass<ZV4AccountType> {
public:
    using QBConstantClass::QBConstantClass;
    static QString staticClassName() { return QStringLiteral("ZV4AccountType"); }
    static void registerConstants();

    // No constant exists for assets or loans. The exporter leaves the type null for those
    // accounts.
    static const ZV4AccountType* checkingAccount();
    static const ZV4AccountType* savingsAccount();
    static const ZV4AccountType* creditCardAccount();
    static const ZV4AccountType* investmentAccount();
    static const ZV4AccountType* cashAccount();
};
