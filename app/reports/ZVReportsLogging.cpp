/*
 * Defines the logging category that the report code writes its warnings to.
 */
#include "reports/ZVReportsLogging.h"

Q_LOGGING_CATEGORY(lcZVReports, "zelvano.reports")
