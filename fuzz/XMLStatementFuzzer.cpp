// Arbitrary bytes as an XML statement, read through stored paths for
// accounts, their names and numbers, transactions and splits.
#include "StatementReaderFuzzing.h"

#include "import/readers/ZVXMLImportPlugin.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return StatementReaderFuzzing::initialize(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& plugin = StatementReaderFuzzing::plugin<ZVXMLImportPlugin>([](ZVXMLImportPlugin& made) {
        made.setAccountsPath(QStringLiteral("//account"));
        made.setAccountNamePath(QStringLiteral("name"));
        made.setAccountNumberPath(QStringLiteral("@number"));
        made.setTransactionsPath(QStringLiteral("transactions/transaction"));
        made.setSplitsPath(QStringLiteral("split"));
    });
    StatementReaderFuzzing::parseTwice(plugin, data, size);
    return 0;
}
