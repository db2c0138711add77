#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Files the invoices screen writes: names made from invoice titles, which come
// from documents and peers, and the private folder of the PDFs handed to the
// mail program (they hold client data, so nobody else reads them and they do
// not outlive a day).
class ZVInvoiceFiles {
public:
    static constexpr int MaxNameLength = 120;
    static constexpr qint64 MailFileLifetimeSeconds = 24 * 60 * 60;

    // A title as a file's base name: "/" becomes ":", control characters become
    // spaces, leading dots and spaces go, at most MaxNameLength characters;
    // empty becomes "Invoice".
    static QString safeBaseName(const QString& title);
    // One name per title with the extension, unique within the list ("Title.html",
    // "Title 2.html"), compared as the file system of the folder would.
    static QStringList uniqueFileNames(const QStringList& titles, const QString& extension);

    // The folder of the mail PDFs under the base (the user's cache when empty):
    // made 0700 and checked to be a real folder of this user; empty when it
    // cannot be had.
    static QString mailFolder(const QString& base = {});
    // A new unique PDF path in the mail folder; empty without folder.
    static QString newMailFilePath(const QString& base = {});
    // Removes the mail PDFs older than the lifetime (at start and quit).
    static void removeOldMailFiles(const QString& base = {}, const QDateTime& now = QDateTime::currentDateTime());
};
