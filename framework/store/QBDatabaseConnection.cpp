/*
 * Opens one SQLite file through a factory that returns an open connection or null; the destructor
 * closes the file and, if asked, deletes it.
 */
#include "store/QBDatabaseConnection.h"

#include <QFile>

QBDatabaseConnection::QBDatabaseConnection(const QUrl& url, bool readOnly, bool deleteOnDealloc)
    : readOnly_(readOnly)
    , deleteOnDealloc_(deleteOnDealloc)
    , url_(url)
{
}

std::unique_ptr<QBDatabaseConnection> QBDatabaseConnection::create(const QUrl& url, bool readOnly,
                                                                   bool deleteOnDealloc, QBError* error)
{
    std::unique_ptr<QBDatabaseConnection> connection(new QBDatabaseConnection(url, readOnly, deleteOnDealloc));
    // A URL that is not local fails here, before any open is tried.
    if (!url.isLocalFile() || !connection->openDatabase(url.toLocalFile(), readOnly)) {
        QBError::set(error, QBDatabaseErrorDomain, 1,
                     QStringLiteral("Could not open database at URL : %1").arg(url.toString()));
        // Nothing was opened: never remove a file this call did not create.
        connection->deleteOnDealloc_ = false;
        // Returning destroys the connection, whose destructor reads the flag just cleared.
        return nullptr;
    }
    return connection;
}

QBDatabaseConnection::~QBDatabaseConnection()
{
    // Closed explicitly, since the base class's destructor runs only after the removal below.
    closeDatabase();
    if (deleteOnDealloc_ && url_.isLocalFile())
        QFile::remove(url_.toLocalFile());
}
