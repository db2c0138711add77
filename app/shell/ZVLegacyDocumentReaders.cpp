/*
 * Chooses the reader of an older document by its type identifier and registers that choice as the
 * factory that ZVLegacyDocumentFormats calls.
 */
#include "shell/ZVLegacyDocumentReaders.h"

#include "shell/ZV4LegacyDocumentReader.h"
#include "shell/ZV5LegacyDocumentReader.h"
#include "shell/ZVDocumentType.h"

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
    // Null tells the caller that the type has no legacy reader.
    return nullptr;
}
