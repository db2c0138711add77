// Arbitrary bytes as an OFX statement (seeds in both forms, SGML and XML).
#include "StatementReaderFuzzing.h"

#include "import/readers/ZVOFXImportPlugin.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return StatementReaderFuzzing::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StatementReaderFuzzing::parseTwice(StatementReaderFuzzing::plugin<ZVOFXImportPlugin>(), data, size);
    return 0;
}
