#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include "export/ZVExportedAccount.h"
#include "library/ZVConfiguredRunner.h"

class ZVAbstractTransaction;
class ZVExportPlugin;
class ZVExportTextSink;

// The destination of one export (a ZVConfiguredRunner of export
// configurations) and the holder of its run state: the
// transactions grouped by account, a status and an HTML log. Steps 1 to 4 each
// act only at their own starting status, so any order or repetition is
// harmless. Table "ZVExportDataHandler" ("class", "name", "pluginClass",
// "plugin"); the run state is never stored, archived, copied or synchronized.
// This base keeps the produced bytes in data().
class ZVExportDataHandler : public ZVConfiguredRunner {
    QB_RUNTIME_CLASS(ZVExportDataHandler)
public:
    enum Status { Failed = -1, Created = 0, Checked = 1, Formatted = 2, DataCreated = 3, Handling = 4, Handled = 5 };
    using FinalizationHandler = std::function<void(ZVExportDataHandler* handler, bool cancelled)>;

    ZVExportDataHandler();
    ~ZVExportDataHandler() override;

    // The class description: none for the base.
    virtual QString handlerDescription() const { return {}; }

    // A new name is the "NewExportDataHandler" text; the plug-in class is a
    // registered writer.
    ZVExportPlugin* plugin() const;
    // Moves the handler between the configurations' data handlers; a
    // configuration brings its class.
    void setPlugin(ZVExportPlugin* plugin);
    const QString& log() const { return log_; }
    void setLog(const QString& log) { setAndNotify(log_, log, u"log"); }
    const ZVExportedAccountList& accounts() const { return accounts_; }
    void setAccounts(const ZVExportedAccountList& accounts) { accounts_ = accounts; }
    const QByteArray& data() const { return data_; }
    void setData(const QByteArray& data) { data_ = data; }
    const FinalizationHandler& finalizationHandler() const { return finalizationHandler_; }
    void setFinalizationHandler(FinalizationHandler handler) { finalizationHandler_ = std::move(handler); }

    static QList<const QBClass*> allowedPluginClasses();
    // The configurations of the library's list of the writer class, by name.
    QList<ZVExportPlugin*> availablePlugins() const;

    // A new configuration of the writer class, made the handler's.
    void createPlugin();
    // The accounts in order of first appearance, each keeping its
    // transactions in the given order; one pass.
    void createAccountsFromTransations(const QList<ZVAbstractTransaction*>& transactions);

    void checkUnmappedValues();
    // The transactions are formatted one by one as the writer reads them in createData.
    void formatTransactions();
    virtual void createData();
    // Step 4: calls the block when the step ran (not at another status).
    virtual void handleDataWithCompletionHandler(const std::function<void(ZVExportDataHandler*)>& completion);

protected:
    QString runnerDescription() const override { return handlerDescription(); }
    QList<const QBClass*> pluginClassChoices() const override { return allowedPluginClasses(); }
    ZVConfiguredPluginsList* pluginsList() const override;
    const QLoggingCategory& logCategory() const override;
    bool isLogEmpty() const override { return log_.isEmpty(); }
    void appendToLog(const QString& html) override { setLog(log_ + html); }

    // Runs the configuration's writer into the sink and logs the text; false
    // (with the failure logged) when nothing or not everything was produced.
    bool writeInto(ZVExportTextSink& sink);
    void fail(const QString& key, const QString& detail = {});

    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QString log_;
    ZVExportedAccountList accounts_;
    QByteArray data_;
    FinalizationHandler finalizationHandler_;
};
