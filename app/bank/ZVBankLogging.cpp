/*
 * Defines the one logging category that the bank code shares.
 */
#include "bank/ZVBankLogging.h"

Q_LOGGING_CATEGORY(lcZVBank, "zelvano.bank")
