#pragma once

#include <QLoggingCategory>

// The account service and the aggregation records. Never given a password, token,
// client secret or authorization header.
Q_DECLARE_LOGGING_CATEGORY(lcZVBank)
