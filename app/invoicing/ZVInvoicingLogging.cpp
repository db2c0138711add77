/*
 * Defines the logging category under which invoicing code reports its warnings.
 */
#include "invoicing/ZVInvoicingLogging.h"

Q_LOGGING_CATEGORY(lcZVInvoicing, "zelvano.invoicing")
