/*
 * Builds an error value by moving its parts in, and assigns one through an optional out-pointer,
 * replacing what it held.
 */
#include "platform/QBError.h"

QBError::QBError(QString domain, int code, QString message, QVariantMap userInfo)
    : domain_(std::move(domain)), code_(code), message_(std::move(message)), userInfo_(std::move(userInfo))
{
}

void QBError::set(QBError* out, QString domain, int code, QString message, QVariantMap userInfo)
{
    if (out)
        *out = QBError(std::move(domain), code, std::move(message), std::move(userInfo));
}
