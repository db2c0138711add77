#include "legacy/ZV4Logging.h"

Q_LOGGING_CATEGORY(lcZVLegacy, "zelvano.legacy")
