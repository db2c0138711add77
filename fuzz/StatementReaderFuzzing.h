#pragma once

// What the statement readers' fuzz targets share: one reader configuration in
// a temporary document made once per process, and each input parsed twice.
// A parse gives none or records, never crashes, and the same bytes read the
// same way the second time.
#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "import/plugins/ZVImportPlugin.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "library/ZVDatabaseManager.h"
#include "store/QBDatabaseObject.h"

namespace StatementReaderFuzzing {

class Document : public QBDatabaseManagerDocument {};

inline QBDatabaseManager& manager()
{
    static QTemporaryDir folder;
    static Document document;
    static std::unique_ptr<ZVDatabaseManager> opened = [] {
        QBError error;
        auto made = QBDatabaseManager::open<ZVDatabaseManager>(
            QUrl::fromLocalFile(folder.filePath(QStringLiteral("readers.zdb"))), &document, false, false, &error);
        if (!made)
            std::abort();
        return made;
    }();
    return *opened;
}

// The configuration of the target, made on first use.
template <class Plugin>
Plugin& plugin(const std::function<void(Plugin&)>& configure = {})
{
    static Plugin* made = [&configure] {
        auto* created = QBDatabaseObject::create<Plugin>(&manager());
        if (configure)
            configure(*created);
        return created;
    }();
    return *made;
}

// Every record's fields, in one text.
inline QString summary(const std::optional<ZVImportedAccountList>& accounts)
{
    if (!accounts)
        return QStringLiteral("none");
    QStringList parts;
    for (const auto& account : *accounts) {
        QStringList transactions;
        for (const auto& transaction : account->transactions()) {
            QStringList fields;
            for (auto it = transaction->values().cbegin(); it != transaction->values().cend(); ++it)
                fields.append(it.key() + u'=' + it.value());
            for (const ZVImportedValues& split : transaction->splits()) {
                for (auto it = split.cbegin(); it != split.cend(); ++it)
                    fields.append(u'/' + it.key() + u'=' + it.value());
            }
            transactions.append(fields.join(u','));
        }
        parts.append(account->name() + u'[' + account->number() + u']' + transactions.join(u';'));
    }
    return parts.join(u'|');
}

inline void parseTwice(ZVImportPlugin& plugin, const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::optional<QString> text;
    const QString first = summary(plugin.parseData(bytes, &text));
    std::optional<QString> again;
    if (summary(plugin.parseData(bytes, &again)) != first || again != text)
        std::abort(); // the same bytes read differently
}

inline int initialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

} // namespace StatementReaderFuzzing
