#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

// The networking layer's log category. URLs reach it only through loggableURL.
Q_DECLARE_LOGGING_CATEGORY(lcQBNetwork)

namespace QB {
// The address without its user name and password, for logs and error texts.
QString loggableURL(const QUrl& url);

// An error text with every mention of url's user name and password removed.
QString loggableMessage(const QString& message, const QUrl& url);
} // namespace QB
