#pragma once

#include "foundation/QBConstant.h"

// The sign of an amount as import mappings and the sign views of transactions
// and splits name it, stored as "ZVAmountSign.<Name>": Debit (-1), then Credit (1).
class ZVAmountSign : public QBConstantClass<ZVAmountSign> {
public:
    using QBConstantClass::QBConstantClass;

    static QString staticClassName() { return QStringLiteral("ZVAmountSign"); }
    static void registerConstants();

    static const ZVAmountSign* debit();
    static const ZVAmountSign* credit();

    // Debit below zero, credit otherwise (zero and not-a-number included).
    static const ZVAmountSign* signOfAmount(const class QBDecimal& amount);

protected:
    // Described from the framework's string table.
    bool isFrameworkConstant() const override { return true; }
};
