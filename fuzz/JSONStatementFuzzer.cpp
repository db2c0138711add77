// Arbitrary bytes as a JSON statement, read through stored paths for
// accounts, their names and numbers, transactions and splits.
#include "StatementReaderFuzzing.h"

#include "import/readers/ZVJSONImportPlugin.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return StatementReaderFuzzing::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& plugin = StatementReaderFuzzing::plugin<ZVJSONImportPlugin>([](ZVJSONImportPlugin& made) {
        made.setAccountsPath(QStringLiteral("accounts"));
        made.setAccountNamePath(QStringLiteral("name"));
        made.setAccountNumberPath(QStringLiteral("number"));
        made.setTransactionsPath(QStringLiteral("transactions"));
        made.setSplitsPath(QStringLiteral("splits"));
    });
    StatementReaderFuzzing::parseTwice(plugin, data, size);
    return 0;
}
