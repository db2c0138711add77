/*
 * Defines the framework's four log categories, each with its own name.
 */
#include "platform/QBLogging.h"

Q_LOGGING_CATEGORY(lcQBFoundation, "zelvano.foundation")
Q_LOGGING_CATEGORY(lcQBPlatform, "zelvano.platform")
Q_LOGGING_CATEGORY(lcQBStore, "zelvano.store")
Q_LOGGING_CATEGORY(lcQBRules, "zelvano.rules")
