// Arbitrary bytes as a QIF statement.
#include "StatementReaderFuzzing.h"

#include "import/readers/ZVQIFImportPlugin.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return StatementReaderFuzzing::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One reader, built on the first input, serves both parses and later inputs; it takes no
    // callback because nothing is configured.
    StatementReaderFuzzing::parseTwice(StatementReaderFuzzing::plugin<ZVQIFImportPlugin>(), data, size);
    return 0;
}
