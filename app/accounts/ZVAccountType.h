#pragma once

#include "foundation/QBConstant.h"

#include <QImage>

// The kind of a bank account, stored as "ZVAccountType.<Name>". Listed in
// registration order, which is also value order.
class ZVAccountType : public QBConstantClass<ZVAccountType> {
public:
    using QBConstantClass::QBConstantClass;

    static QString staticClassName() { return QStringLiteral("ZVAccountType"); }
    static void registerConstants();

    static const ZVAccountType* checkingAccount();
    static const ZVAccountType* creditCardAccount();
    static const ZVAccountType* savingsAccount();
    static const ZVAccountType* cashAccount();
    static const ZVAccountType* assetsAccount();
    static const ZVAccountType* loanAccount();
    static const ZVAccountType* investmentAccount();

    // The application image named after the constant, marked as a template so that views tint it.
    QImage icon() const;
};
