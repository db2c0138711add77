/*
 * Turns Dropbox metadata maps into typed file and folder entries and converts their dates to and
 * from text; a missing key becomes an empty string or an invalid date, not an error.
 */
#include "sync/cloud/QBDropboxEntry.h"


namespace {

// The quoted T and Z are literal characters, so the pattern carries no time zone and both
// converters have to supply UTC themselves.
const QString clientModifiedFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'");

} // namespace

std::shared_ptr<QBDropboxEntry> QBDropboxEntry::entryWithDictionary(const QVariantMap& dictionary)
{
    const QString tag = dictionary.value(QStringLiteral(".tag")).toString();
    if (tag == QLatin1String("file"))
        return std::make_shared<QBDropboxFile>(dictionary);
    if (tag == QLatin1String("folder"))
        return std::make_shared<QBDropboxFolder>(dictionary);
    return nullptr;
}

QBDropboxEntry::QBDropboxEntry(const QVariantMap& dictionary)
    : ID_(dictionary.value(QStringLiteral("id")).toString())
    , name_(dictionary.value(QStringLiteral("name")).toString())
    , path_(dictionary.value(QStringLiteral("path_display")).toString())
{
}

QBDropboxFile::QBDropboxFile(const QVariantMap& dictionary)
    : QBDropboxEntry(dictionary)
    , modificationDate_(dateFromString(dictionary.value(QStringLiteral("client_modified")).toString()))
    , revision_(dictionary.value(QStringLiteral("rev")).toString())
{
}

QString QBDropboxFile::stringFromDate(const QDateTime& date)
{
    // The C locale's digits, whatever the user's locale.
    return date.toUTC().toString(clientModifiedFormat);
}

QDateTime QBDropboxFile::dateFromString(const QString& text)
{
    QDateTime date = QDateTime::fromString(text, clientModifiedFormat);
    if (!date.isValid())
        return {};
    // The parsed value counts as local time. Relabelling keeps the clock figures, so "12:30:00Z"
    // becomes 12:30 UTC, where toUTC() would shift them.
    date.setTimeSpec(Qt::UTC);
    return date;
}
