#include "shell/ZVLegacyDocumentReaders.h"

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
    return nullptr;
}
