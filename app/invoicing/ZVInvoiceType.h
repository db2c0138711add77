#pragma once

#include "foundation/QBConstant.h"

// The kind of an invoicing document, stored as "ZVInvoiceType.<Name>":
// Estimate (0), Invoice (1), CreditNote (2). The description is the
// localised name.
class ZVInvoiceType : public QBConstantClass<ZVInvoiceType> {
public:
    using QBConstantClass::QBConstantClass;

    static QString staticClassName() { return QStringLiteral("ZVInvoiceType"); }
    static void registerConstants();

    static const ZVInvoiceType* estimate();
    static const ZVInvoiceType* invoice();
    static const ZVInvoiceType* creditNote();
};
