#pragma once

#include <QLoggingCategory>

// Report definitions and their statistics.
Q_DECLARE_LOGGING_CATEGORY(lcZVReports)
