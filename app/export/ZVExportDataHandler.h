#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

#include "export/ZVExportedAccount.h"
#include "library/ZVConfiguredRunner.h"

class ZVAbstractTransaction;
class ZVExportPlugin;
class ZVExportProgress;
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
    // transactions in the given order; one pass. Transactions of another
    // manager are taken as their counterparts in the handler's.
    void createAccountsFromTransations(const QList<ZVAbstractTransaction*>& transactions);

    // Step 1 at once: beginCheckingUnmappedValues, collectUnmappedValues, endCheckingUnmappedValues.
    void checkUnmappedValues();
    // Step 1 in three parts, as step 3: here, any thread, here again.
    bool beginCheckingUnmappedValues();
    void collectUnmappedValues(ZVExportProgress* progress = nullptr);
    void endCheckingUnmappedValues(bool cancelled = false);
    // The transactions are formatted one by one as the writer reads them in createData.
    void formatTransactions();
    // Step 3 at once: beginCreatingData, writeData, endCreatingData.
    void createData();
    // Step 3 in three parts, so that the writing can run on a worker thread.
    // Here: logs and opens the destination; false when there is nothing to write.
    bool beginCreatingData();
    // Any thread, between the other two: runs the writer. Touches only the
    // configuration, the accounts' objects and the open destination, never the
    // log or the status (they notify observers).
    void writeData(ZVExportProgress* progress = nullptr);
    // Here again: logs what was written and keeps it (DataCreated), or drops
    // it; a cancelled run keeps nothing and leaves the status as it was.
    void endCreatingData(bool cancelled = false);
    bool isCreatingData() const { return bool(sink_); }
    // How many transactions the writer will read.
    qint64 transactionsCount() const;
    // Step 4 at once: beginHandlingData, handOverData, endHandlingData, then
    // the block (only when the step ran: not at another status).
    void handleDataWithCompletionHandler(const std::function<void(ZVExportDataHandler*)>& completion);
    // Step 4 in three parts, as step 3, so that handing the data over (a
    // file's commit) runs on a worker. Here: false at another status.
    virtual bool beginHandlingData();
    // Any thread, between the other two: touches only what the handler hands
    // over, never the log or the status.
    virtual void handOverData() {}
    // Here again: the status and the log of the outcome.
    virtual void endHandlingData();
    bool isHandingOverData() const { return handingOver_; }

protected:
    QString runnerDescription() const override { return handlerDescription(); }
    QList<const QBClass*> pluginClassChoices() const override { return allowedPluginClasses(); }
    ZVConfiguredPluginsList* pluginsList() const override;
    const QLoggingCategory& logCategory() const override;
    bool isLogEmpty() const override { return log_.isEmpty(); }
    void appendToLog(const QString& html) override { setLog(log_ + html); }

    // The sink the writer writes into (none, with the failure logged, when the
    // destination cannot be opened): the bytes in memory here.
    virtual std::unique_ptr<ZVExportTextSink> openSink();
    // The written bytes are complete: keep them.
    virtual void keepCreatedData(ZVExportTextSink& sink);
    // The run is cancelled or failed (logged already): drop what it wrote.
    virtual void discardCreatedData(bool failed) { Q_UNUSED(failed); }
    // Logs the written text; false (with the failure logged) when nothing or
    // not everything was produced.
    bool logWriting(const ZVExportTextSink& sink, bool written);
    void fail(const QString& key, const QString& detail = {});

    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    QString log_;
    ZVExportedAccountList accounts_;
    QByteArray data_;
    FinalizationHandler finalizationHandler_;
    // While step 3 runs.
    std::unique_ptr<ZVExportTextSink> sink_;
    ZVExportPlugin* writer_ = nullptr;
    bool written_ = false;
    // While step 1 runs.
    ZVExportPlugin* checker_ = nullptr;
    // While step 4 runs.
    bool handingOver_ = false;
};
