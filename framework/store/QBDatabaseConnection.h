#pragma once

#include <QUrl>
#include <memory>

#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBSQLiteDatabase.h"

// The query layer of one SQLite file without the document machinery: no
// metadata, versions, loading, registry, undo or saving. Reads dates as
// written (no Japanese-era year correction).
class QBDatabaseConnection : public QBSQLiteDatabase {
public:
    // User default that writes this connection's statements to the log.
    static inline const QString SQLLogDefaultsKey = QStringLiteral("QBDatabaseConnectionSQLLog");

    // Opens read-only, or read-write creating a missing file; error 1 "Could
    // not open database at URL : %1" on failure.
    static std::unique_ptr<QBDatabaseConnection> create(const QUrl& url, bool readOnly, bool deleteOnDealloc,
                                                        QBError* error = nullptr);
    ~QBDatabaseConnection() override;

    bool isReadOnly() const { return readOnly_; }
    bool deleteOnDealloc() const { return deleteOnDealloc_; }
    void setDeleteOnDealloc(bool value) { deleteOnDealloc_ = value; }
    const QUrl& URL() const { return url_; }

protected:
    QString sqlLogDefaultsKey() const override { return SQLLogDefaultsKey; }

private:
    QBDatabaseConnection(const QUrl& url, bool readOnly, bool deleteOnDealloc);

    bool readOnly_;
    bool deleteOnDealloc_;
    QUrl url_;
};

// The twins of the manager's query and result set are the same classes.
using QBDatabaseConnectionQuery = QBDatabaseQuery;
using QBDatabaseConnectionResultSet = QBDatabaseResultSet;
