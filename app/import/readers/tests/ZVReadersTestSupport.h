/*
 * Gives the reader tests a fixture that creates configurations in the model test's document and
 * runs bytes through them.
 */
#pragma once

#include "ZVModelTestSupport.h"

#include "import/plugins/ZVImportPlugin.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "store/QBDatabaseObject.h"

// A document to hold the readers' configurations, and the reading of bytes
// through a configuration's whole parse.
class ZVReadersTest : public ZVModelTest {
protected:
    template <class Plugin>
    Plugin* newPlugin()
    {
        return QBDatabaseObject::create<Plugin>(manager.get());
    }

    // Drops the decoded text; a test that looks at it calls parseData itself.
    static std::optional<ZVImportedAccountList> read(ZVImportPlugin& plugin, const QByteArray& data,
                                                     QBError* error = nullptr)
    {
        std::optional<QString> text;
        return plugin.parseData(data, &text, error);
    }

    // Neither index is checked here, so assert that the list was read before calling. The result
    // is a reference into the list's records, not a copy.
    static const ZVImportedValues& values(const ZVImportedAccountList& accounts, qsizetype account, qsizetype transaction)
    {
        return accounts.at(account)->transactions().at(transaction)->values();
    }
};
