/*
 * Passes opening and conversion on to the v5 reader, with undo registration restored after the
 * conversion, whether it succeeds or fails.
 */
#include "legacy/screens/ZV5LegacyDocumentReader.h"

#include "legacy/screens/ZVLegacyUndoGuard.h"

bool ZV5LegacyDocumentReader::open(const QUrl& url, const QString& password, QBError* error)
{
    return reader_.open(url, password, error);
}

bool ZV5LegacyDocumentReader::importInto(ZVDatabaseManager& manager, QBError* error)
{
    const ZVLegacyUndoGuard undo(manager);
    return reader_.importInto(manager, error);
}
