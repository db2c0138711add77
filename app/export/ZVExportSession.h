#pragma once

#include <QList>
#include <QVariantMap>

#include <functional>

class QBDatabaseManager;
class ZVExportDataHandler;

// One export over several data handlers, on a scratch copy of the document's
// manager (the caller makes it and keeps it alive). Each step goes to the
// handlers at its own starting status, in the order they were added;
// finalization deletes what the export made for itself and commits the copy
// into the document. No user interface: the export sheet runs the steps.
class ZVExportSession {
public:
    using AnalyticsRecorder = std::function<void(const QString& name, const QVariantMap& properties)>;
    using Completion = std::function<void(ZVExportDataHandler* handler)>;

    explicit ZVExportSession(QBDatabaseManager* scratchCopy);
    ~ZVExportSession();
    ZVExportSession(const ZVExportSession&) = delete;
    ZVExportSession& operator=(const ZVExportSession&) = delete;

    QBDatabaseManager* databaseManager() const { return databaseManager_; }
    const QList<ZVExportDataHandler*>& dataHandlers() const { return dataHandlers_; }
    // Once.
    void addDataHandler(ZVExportDataHandler* handler);

    void checkUnmappedValues();
    void formatTransactions();
    void createData();
    void handleDataWithCompletionHandler(const Completion& completion);
    // Whether a handler is still handing its data on.
    bool isHandlingData() const;

    // Calls the finalization handlers, deletes the handlers and their
    // unsaved configurations, and commits the copy.
    void finalizeDataHandlers(const QList<ZVExportDataHandler*>& handlers);
    // Tells every finalization handler that the export was cancelled; nothing is committed.
    void cancel();

    void setAnalyticsRecorder(AnalyticsRecorder recorder) { analytics_ = std::move(recorder); }

private:
    QBDatabaseManager* databaseManager_;
    QList<ZVExportDataHandler*> dataHandlers_;
    AnalyticsRecorder analytics_;
};
