#pragma once

#include "foundation/QBConstant.h"

#include <QImage>

// The life-cycle state of a transaction row, stored as "ZVTransactionStatus.<Name>".
// Registered (and listed) as Planned, Created, Imported, Cleared, Locked, Canceled;
// compare() orders by value, which puts Imported last.
class ZVTransactionStatus : public QBConstantClass<ZVTransactionStatus> {
public:
    using QBConstantClass::QBConstantClass;

    static QString staticClassName() { return QStringLiteral("ZVTransactionStatus"); }
    static void registerConstants();

    static const ZVTransactionStatus* plannedStatus();
    static const ZVTransactionStatus* createdStatus();
    static const ZVTransactionStatus* clearedStatus();
    static const ZVTransactionStatus* lockedStatus();
    static const ZVTransactionStatus* canceledStatus();
    static const ZVTransactionStatus* importedStatus();

    // Older documents stored the planned status as "ComputedStatus"; it reads as
    // plannedStatus() and is written back under its own name.
    static const ZVTransactionStatus* constantWithName(const QString& name);

    // The application image named after the constant, marked as a template so that views tint it.
    QImage icon() const;
};
