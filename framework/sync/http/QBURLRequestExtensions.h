#pragma once

#include "foundation/QBStringEncoding.h"
#include "sync/http/QBURLRequest.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

// The builders of the requests that carry query or form parameters. Parameters map a
// name to a value: a list repeats the name once per element, a QBURLRequestFileParameter
// is a file (multipart only), anything else is sent as its text (numbers in their plain
// decimal form). Every request ignores cached data and times out after 60 seconds.
// None of them fails.

inline constexpr int QBURLRequestTimeoutInterval = 60;

namespace QB {
// GET with the parameters appended to the URL's own query items. Names and values are
// percent-encoded as UTF-8, "+" included, so that every one reads back unchanged.
// Basic authorization from the URL's user and password when both are given.
QBURLRequest requestWithURLGETParameters(const QUrl& url, const QVariantMap& parameters);

// POST with an "application/x-www-form-urlencoded" body ("name=value" pairs joined by
// "&"; only letters, digits and -._~!$'()*,;=:@/? stay as they are). Basic authorization
// from the URL.
QBURLRequest requestWithURLURLEncodedPOSTParameters(const QUrl& url, const QVariantMap& parameters);

// POST with a multipart/form-data body, texts in the encoding (UTF-8 by default). The
// boundary is random per request and absent from every part; quotes, CR and LF in names
// and file names are percent-escaped (%22, %0D, %0A) as browsers do. No parameters: no body and no "Content-Type".
QBURLRequest requestWithURLPOSTParameters(const QUrl& url, const QVariantMap& parameters,
                                          qint64 encoding = QBStringEncodingValue::UTF8);

// Sets "Authorization" to "Basic " and the Base64 text of "user:password" in UTF-8
// (ASCII for ASCII credentials), replacing any earlier value.
void addBasicAuthenticationForUser(QBURLRequest& request, const QString& user, const QString& password);

// The text a parameter value is sent as.
QString URLRequestParameterDescription(const QVariant& value);
} // namespace QB
