// Arbitrary bytes as a CSV statement, read with a header and split-count rows.
#include "StatementReaderFuzzing.h"

#include "import/readers/ZVCSVImportPlugin.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return StatementReaderFuzzing::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& plugin = StatementReaderFuzzing::plugin<ZVCSVImportPlugin>([](ZVCSVImportPlugin& made) {
        made.setAccountNameColumn(QStringLiteral("Account"));
        made.setSplitsCountColumn(QStringLiteral("Splits"));
    });
    StatementReaderFuzzing::parseTwice(plugin, data, size);
    return 0;
}
