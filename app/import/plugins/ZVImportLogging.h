#pragma once

#include <QLoggingCategory>

// Damaged configuration rows, refused mappings and unreadable values of imports.
Q_DECLARE_LOGGING_CATEGORY(lcZVImport)
