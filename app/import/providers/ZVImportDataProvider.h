#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "import/plugins/ZVImportPlugin.h"
#include "import/providers/ZVImportLog.h"
#include "import/session/ZVImportedAccount.h"
#include "library/ZVConfiguredRunner.h"

class ZVSecretStore;
class ZVTransaction;

// A stored source of import data (a ZVConfiguredRunner of import
// configurations): where a statement's bytes come from, the one import
// configuration that decodes and parses them, and when it last took part in a
// finished import. Table "ZVImportDataProvider" ("class", "name",
// "pluginClass", "plugin", "lastImportDate", then each subclass's prefixed
// columns). While a session runs it carries a status, an HTML log, the bytes
// and the imported accounts; these are never stored, copied or compared.
// Each step acts only at its own entry status, so a repeated or misplaced call
// does nothing.
class ZVImportDataProvider : public ZVConfiguredRunner, public ZVImportedAccountsHolder {
    QB_RUNTIME_CLASS(ZVImportDataProvider)
public:
    enum Status {
        Failed = -1,
        Idle = 0,
        GettingData = 1,
        DataReceived = 2,
        Parsed = 3,
        UnmappedValuesChecked = 4,
        TransactionsCreated = 5,
    };
    using DataHandler = std::function<void(ZVImportDataProvider* provider)>;
    using FinalizationHandler = std::function<void(ZVImportDataProvider* provider, bool cancelled)>;

    // Statements beyond this size are refused, whatever their source.
    static constexpr qint64 MaximumDataSize = 1024LL * 1024 * 1024;

    ZVImportDataProvider();
    ~ZVImportDataProvider() override;

    // The kind's display name; none for the base.
    virtual QString providerDescription() const { return {}; }

    QString log() const { return log_.text(); }
    void setLog(const QString& log);
    const QByteArray& data() const { return data_; }
    bool hasData() const { return hasData_; }
    void setData(const QByteArray& data);
    void clearData();
    // Once the import is finished: the bytes go, and the log keeps its lines without
    // the statement, so the commit never holds them beside the document's new objects.
    void releaseStatement();
    const std::optional<ZVImportedAccountList>& accounts() const { return accounts_; }
    // Moves the provider's ownership from the old accounts to the new ones.
    void setAccounts(const std::optional<ZVImportedAccountList>& accounts);
    const FinalizationHandler& finalizationHandler() const { return finalizationHandler_; }
    void setFinalizationHandler(FinalizationHandler handler) { finalizationHandler_ = std::move(handler); }

    // A new name is the "NewImportDataProvider" text, unique among the
    // library's providers; the plug-in class is an allowed one.
    ZVImportPlugin* plugin() const { return static_cast<ZVImportPlugin*>(configuredPlugin()); }
    // Moves the provider between the configurations' providers; a
    // configuration brings its class.
    void setPlugin(ZVImportPlugin* plugin) { setConfiguredPlugin(plugin); }
    const QDateTime& lastImportDate() const { return lastImportDate_; }
    void setLastImportDate(const QDateTime& date);

    // Every registered import plug-in class, in registry order; subclasses narrow it.
    virtual QList<const QBClass*> allowedPluginClasses() const;
    // The configurations of the library's list of the plug-in class, by name.
    QList<ZVImportPlugin*> availablePlugins() const;
    // "AccountInfo"/"AccountsInfo" " / " "TransactionInfo"/"TransactionsInfo".
    QString accountsDescription() const;

    // A new configuration of the plug-in class, in no list, made the provider's.
    virtual void createPlugin();
    // Step 1 at status 0: the base settles on the bytes it has (2) or fails
    // (-1), calling the handler at once.
    virtual void getDataWithCompletionHandler(const DataHandler& handler);
    // Step 2 at status 2: parses the bytes with the configuration.
    void getAccounts();
    // Step 2 in two halves, so that the reading can run on a worker: the reading touches
    // only the configuration and the bytes (nothing else may change them meanwhile), the
    // taking (at status 2, on the main thread) logs and sets the accounts.
    struct ParsedData {
        std::optional<ZVImportedAccountList> accounts;
        std::optional<QString> text;
        // The bytes are the text (the plug-in's dataIsItsOwnText): no copy was made.
        bool textIsData = false;
        QBError error;
    };
    static ParsedData parseData(ZVImportPlugin* plugin, const QByteArray& data);
    void takeParsedData(ParsedData parsed);
    // Step 3 at status 3.
    void checkUnmappedValuesInDatabaseManager(QBDatabaseManager* manager);
    // Whether the configuration says where the date and an amount (or debit or credit)
    // are: always for a format that reads its own fields.
    static bool mapsDateAndAmount(const ZVImportPlugin& plugin);
    // Step 4 at status 4: the created transactions; a configuration that does not say
    // where the date and amount are fails the provider with its log line.
    virtual QList<ZVTransaction*> createTransactionsInDatabaseManager(QBDatabaseManager* manager);

    // A copy of the account's name, number and type, placed right after it
    // (at the end when it is not listed).
    std::shared_ptr<ZVImportedAccount> duplicateAccount(const ZVImportedAccount* account);

    QList<const ZVImportedAccount*> importedAccounts() const override;

    // The registered provider class a stored class name names: a subclass of
    // ZVImportDataProvider that can be created; none otherwise.
    static const QBClass* providerClassNamed(const QString& className);

    // Where the providers keep their passwords: the keychain unless a test sets another.
    static ZVSecretStore* secretStore();
    static void setSecretStore(ZVSecretStore* store);
    // A keychain service name: the format filled with the program's executable name.
    static QString keychainService(const QString& format);

protected:
    QString runnerDescription() const override { return providerDescription(); }
    QList<const QBClass*> pluginClassChoices() const override { return allowedPluginClasses(); }
    ZVConfiguredPluginsList* pluginsList() const override;
    const QLoggingCategory& logCategory() const override;
    QString uniqueName(const QString& name) const override;
    bool isLogEmpty() const override { return log_.isEmpty(); }
    void appendToLog(const QString& html) override;

    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;

private:
    // Logs the lines whose dates did not read; answers whether there were any.
    bool appendUnreadableDates();

    ZVImportLog log_;
    QByteArray data_;
    bool hasData_ = false;
    std::optional<ZVImportedAccountList> accounts_;
    FinalizationHandler finalizationHandler_;
    QDateTime lastImportDate_;
};
