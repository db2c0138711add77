#pragma once

#include "library/screens/ZVLegacyDocumentFormats.h"

// The program's readers of the legacy formats, registered with the document's
// legacy loading at start-up: v5 packages and v4 archives.
class ZVLegacyDocumentReaders {
public:
    static void registerReaders();
    // nullptr for a type that is not a legacy format.
    static std::unique_ptr<ZVLegacyDocumentReader> readerForType(const QString& typeIdentifier);
};
