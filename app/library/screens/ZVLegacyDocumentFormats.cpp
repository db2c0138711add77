/*
 * Holds one reader factory and one writer factory that other code registers, and creates legacy
 * readers and writers through them. Until a factory is set, the matching request returns null.
 */
#include "library/screens/ZVLegacyDocumentFormats.h"

namespace {
ZVLegacyDocumentFormats::ReaderFactory& readerFactory()
{
    // Built on first use, so registering works even during another unit's static initialization.
    static ZVLegacyDocumentFormats::ReaderFactory factory;
    return factory;
}

ZVLegacyDocumentFormats::WriterFactory& writerFactory()
{
    static ZVLegacyDocumentFormats::WriterFactory factory;
    return factory;
}
} // namespace

void ZVLegacyDocumentFormats::setReaderFactory(ReaderFactory factory)
{
    // Setting again replaces the earlier factory.
    readerFactory() = std::move(factory);
}

void ZVLegacyDocumentFormats::setWriterFactory(WriterFactory factory)
{
    writerFactory() = std::move(factory);
}

std::unique_ptr<ZVLegacyDocumentReader> ZVLegacyDocumentFormats::readerForType(const QString& typeIdentifier)
{
    return readerFactory() ? readerFactory()(typeIdentifier) : nullptr;
}

std::unique_ptr<ZVLegacyDocumentWriter> ZVLegacyDocumentFormats::writer()
{
    return writerFactory() ? writerFactory()() : nullptr;
}

bool ZVLegacyDocumentFormats::hasWriter()
{
    // Tests for a factory without creating a writer.
    return bool(writerFactory());
}
