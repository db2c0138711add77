#pragma once

#include <QLoggingCategory>

// The framework's log categories. Unexpected conditions go here, never to
// standard output; secrets and bound SQL values never do.
Q_DECLARE_LOGGING_CATEGORY(lcQBFoundation)
Q_DECLARE_LOGGING_CATEGORY(lcQBPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcQBStore)
Q_DECLARE_LOGGING_CATEGORY(lcQBRules)
