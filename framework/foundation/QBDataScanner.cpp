/*
 * Moves a position through a byte array, matching given bytes or reading up to a delimiter. Texts
 * are first converted in the scanner's encoding and then take the byte route. A failed scan leaves
 * the position unchanged.
 */
#include "foundation/QBDataScanner.h"

#include "foundation/QBTextEncoding.h"

#include <cstring>

bool QBDataScanner::isAtEnd() const
{
    // The position can be set to any value, so it is compared unsigned before the other methods
    // cast it to qsizetype.
    return scanLocation_ == NotFound || scanLocation_ >= quint64(data_.size());
}

bool QBDataScanner::scanData(const QByteArray& bytes)
{
    if (isAtEnd())
        return false;
    const auto position = qsizetype(scanLocation_);
    // Comparing with the remaining size keeps memcmp inside the data.
    if (bytes.size() > data_.size() - position)
        return false;
    if (std::memcmp(data_.constData() + position, bytes.constData(), size_t(bytes.size())) != 0)
        return false;
    scanLocation_ += quint64(bytes.size());
    return true;
}

bool QBDataScanner::scanString(const QString& text)
{
    const auto bytes = QBDataFromString(text, stringEncoding_);
    return bytes && scanData(*bytes);
}

bool QBDataScanner::scanUpToData(const QByteArray& delimiter, QByteArray* into)
{
    if (isAtEnd())
        return false;
    const auto position = qsizetype(scanLocation_);
    // An empty delimiter is found at once: nothing is read.
    const qsizetype found = delimiter.isEmpty() ? position : data_.indexOf(delimiter, position);
    // A missing delimiter gives -1, which passes both tests and leads to reading the rest.
    if (found == position)
        return false;
    if (found > position) {
        if (into)
            *into = data_.mid(position, found - position);
        scanLocation_ = quint64(found);
        return true;
    }
    if (into)
        *into = data_.mid(position);
    scanLocation_ = NotFound;
    return true;
}

bool QBDataScanner::scanUpToString(const QString& delimiter, QByteArray* into)
{
    const auto bytes = QBDataFromString(delimiter, stringEncoding_);
    return bytes && scanUpToData(*bytes, into);
}
