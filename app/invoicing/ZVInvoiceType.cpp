/*
 * Creates the three invoice kinds, each on first use and then kept for the rest of the run, and
 * registers the class for archives at program start.
 */
#include "invoicing/ZVInvoiceType.h"

namespace {
const bool registeredForArchives = ZVInvoiceType::registerForArchives();
} // namespace

void ZVInvoiceType::registerConstants()
{
    addConstant(estimate());
    addConstant(invoice());
    addConstant(creditNote());
}

// The local static gives one object per kind, so kinds can be compared by pointer; being built on
// demand, it is ready even during static initialisation.
#define ZV_INVOICE_TYPE(accessor, name, value)                                                                         \
    const ZVInvoiceType* ZVInvoiceType::accessor()                                                                     \
    {                                                                                                                  \
        static const ZVInvoiceType* constant = new ZVInvoiceType(QStringLiteral(name), value);                         \
        return constant;                                                                                               \
    }

ZV_INVOICE_TYPE(estimate, "Estimate", 0)
ZV_INVOICE_TYPE(invoice, "Invoice", 1)
ZV_INVOICE_TYPE(creditNote, "CreditNote", 2)

#undef ZV_INVOICE_TYPE
