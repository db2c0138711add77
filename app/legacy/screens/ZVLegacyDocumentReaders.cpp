/*
 * Maps a document type identifier to a new reader for that format. Registration hands over the
 * function itself, so a reader is created per request.
 */
#include "legacy/screens/ZVLegacyDocumentReaders.h"

#include "legacy/screens/ZV4LegacyDocumentReader.h"
#include "legacy/screens/ZV5LegacyDocumentReader.h"
#include "library/screens/ZVDocumentType.h"

void ZVLegacyDocumentReaders::registerReaders()
{
    ZVLegacyDocumentFormats::setReaderFactory(&ZVLegacyDocumentReaders::readerForType);
}

std::unique_ptr<ZVLegacyDocumentReader> ZVLegacyDocumentReaders::readerForType(const QString& typeIdentifier)
{
    if (typeIdentifier == ZVDocumentType::packageTypeIdentifier)
        return std::make_unique<ZV5LegacyDocumentReader>();
    if (typeIdentifier == ZVDocumentType::archiveTypeIdentifier)
        return std::make_unique<ZV4LegacyDocumentReader>();
    // The current format also ends here, so callers must check for null.
    return nullptr;
}
