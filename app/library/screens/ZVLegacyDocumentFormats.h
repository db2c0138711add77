#pragma once

#include "platform/QBError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ZVDatabaseManager;

// What the document needs of a reader of a legacy format: the v5 package's store
// (its context and password check) or the v4 archive (read with a password).
class ZVLegacyDocumentReader {
public:
    virtual ~ZVLegacyDocumentReader() = default;
    // False when there is nothing to read: no store, an archive that does not read.
    virtual bool open(const QUrl& url, const QString& password, QBError* error) = 0;
    // After open: the password does not open the content (missing or wrong).
    virtual bool isLocked() const = 0;
    // Imports the opened content into the manager; may throw.
    virtual bool importInto(ZVDatabaseManager& manager, QBError* error) = 0;
    // After the import: the print settings the content kept, for the document.
    virtual QVariantMap printInfos() const { return {}; }
    // After the import: the synchronizations the content had on (they come over off).
    virtual QStringList activeSynchronizationHandlers() const { return {}; }
    // open() touches nothing of the program (settings, notifications): it may run
    // on the loading thread. The import always runs on the main thread.
    virtual bool decodesOnAnyThread() const { return false; }
};

// What the document needs of the legacy exporters.
class ZVLegacyDocumentWriter {
public:
    virtual ~ZVLegacyDocumentWriter() = default;
    // The v4 archive of the document; an empty version is the archive's current one.
    virtual std::optional<QByteArray> archiveData(ZVDatabaseManager& manager, const QString& version,
                                                  QBError* error) = 0;
    // The v5 package written at the URL.
    virtual bool exportPackage(ZVDatabaseManager& manager, const QUrl& url, QBError* error) = 0;
};

// The legacy formats register their reader and writer here; none is registered
// until they are built (tests register fakes).
class ZVLegacyDocumentFormats {
public:
    using ReaderFactory = std::function<std::unique_ptr<ZVLegacyDocumentReader>(const QString& typeIdentifier)>;
    using WriterFactory = std::function<std::unique_ptr<ZVLegacyDocumentWriter>()>;

    static void setReaderFactory(ReaderFactory factory);
    static void setWriterFactory(WriterFactory factory);
    // nullptr for a type no reader is registered for.
    static std::unique_ptr<ZVLegacyDocumentReader> readerForType(const QString& typeIdentifier);
    static std::unique_ptr<ZVLegacyDocumentWriter> writer();
    static bool hasWriter();
};
