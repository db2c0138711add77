/*
 * Copies the three values into the object as given, without checking or defaulting any.
 */
#include "sync/http/QBURLRequestFileParameter.h"

QBURLRequestFileParameter::QBURLRequestFileParameter(const QByteArray& data, const QString& name,
                                                     const QString& contentType)
    : data_(data)
    , name_(name)
    , contentType_(contentType)
{
}
