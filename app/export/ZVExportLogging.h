#pragma once

#include <QLoggingCategory>

// Damaged configuration and handler rows, skipped fields and failed writes of exports.
Q_DECLARE_LOGGING_CATEGORY(lcZVExport)
