#pragma once

#include "library/screens/ZVSessionSheetController.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>

class QComboBox;
class QProgressBar;
class QThread;
class QTimer;
class ZVExportProgress;

class QVBoxLayout;
class ZVExportDataHandler;
class ZVExportDataHandlerSettingsController;
class ZVExportDataHandlerStatusCell;
class ZVExportPlugin;
class ZVExportPluginSettingsController;
class ZVExportSession;
class ZVUnmappedExportedValue;

// The export sheet of a document: one export session on a scratch copy of
// the document's manager. run() walks the handlers: each configuration's
// settings page, then its mapping page (each once per session, or again with
// Alt held), the values the writer does not accept, then creates and hands on
// the data, shows the handling page while a handler is still writing (the
// check and the writers run on a worker thread over the copy's objects, with
// a progress bar and a Cancel that stops them and commits no file; the
// files' commits run there too), then
// the results with each handler's status, log and a way to keep its
// configuration; validating them finalizes the handlers and commits the copy
// as one "Export" step. Cancelling leaves the document as it was and no file
// written.
class ZVExportSessionController : public ZVSessionSheetController {
    Q_OBJECT
public:
    static inline const QString StringTable = QStringLiteral("ZVExportSessionController");
    static inline const QString FrameAutosaveName = QStringLiteral("Export Session");

    enum class Page { Loading, Settings, Mapping, UnmappedValues, Results };

    ZVExportSessionController();
    ~ZVExportSessionController() override;

    // Gives the document a list for every writer first: a configuration saved
    // from the results joins a list the copy shares with the document (a list
    // made in the copy alone would not reach it).
    void setDatabaseManager(QBDatabaseManager* manager) override;

    ZVExportSession* session() const { return session_.get(); }
    // Joins the session; one run at the end of the event-loop pass.
    void addDataHandler(ZVExportDataHandler* handler);

    void run() override;
    Page page() const { return page_; }
    QListWidget* handlersList() const { return resultsList(); }
    // The panes of the page on display.
    ZVExportPluginSettingsController* settingsController() const { return settingsController_.get(); }
    ZVExportDataHandlerSettingsController* dataHandlerSettingsController() const { return handlerSettings_.get(); }
    QScrollArea* mappingView() const { return mappingView_; }
    const QList<std::shared_ptr<ZVUnmappedExportedValue>>& unmappedValues() const { return unmappedValues_; }
    QList<QComboBox*> unmappedValueButtons() const;
    ZVExportDataHandlerStatusCell* statusCell(int row) const;
    // The busy page's bar: how many of the transactions the writers have read.
    QProgressBar* progressBar() const;
    // Whether a worker is checking or writing the handlers' data.
    bool isWriting() const { return bool(writer_); }
    // Waits for the worker and goes on as its end would, through the writing
    // that follows the check (a caller that cannot wait for the loop).
    void finishWriting();

    // The mapping page of a configuration: its transaction rows, then its split
    // rows (a label and a pop-up each, the empty entry first), the add rows of
    // a writer with fields of its own, and the box that skips the page.
    QScrollArea* mappingViewForPlugin(ZVExportPlugin* plugin);
    // Why a new custom field is refused (shown as the add button's tool tip);
    // empty when the field may be added.
    static QString refusalOfField(const ZVExportPlugin* plugin, const QString& field, bool splits);

    // Whether Alt is held, read when a step runs (tests set their own).
    using ModifierReader = std::function<bool()>;
    static void setAlternateKeyReader(ModifierReader reader);

protected:
    void loadView() override;
    void sessionManagerDidChange(QBDatabaseManager* copy) override;
    void cancelRunningSession() override;
    void showLogOfRow(int row) override;

private:
    void showPage(Page page, const QString& title);
    bool showSettingsPage();
    bool showMappingPage();
    bool showUnmappedValuesPage();
    void continueAfterPage();
    void showMappingOf(ZVExportPlugin* plugin);
    void addMappingRows(QVBoxLayout* rows, ZVExportPlugin* plugin, bool splits);
    // What the worker does: the check for unmapped values, the writing, or the files' commits.
    enum class Work { Checking, Writing, Handling };
    // The main thread's start of the work for one handler; false when it is not due.
    static bool beginWork(Work work, ZVExportDataHandler* handler);
    // Starts the worker over the handlers due for that work; false when there is none.
    bool startWriting(Work work);
    void writingDidEnd(bool cancelled);
    void stopWriting();
    void showResults();
    void finalize();
    static QWidget* replaceContent(QWidget* host, QWidget* content);

    std::unique_ptr<ZVExportSession> session_;
    Page page_ = Page::Loading;
    QList<ZVExportDataHandler*> resultsSnapshot_;
    // While the results list is filled: its first row's log waits for a pass of its own.
    bool deferringLog_ = false;
    QString shownLog_;
    std::unique_ptr<ZVExportPluginSettingsController> settingsController_;
    std::unique_ptr<ZVExportDataHandlerSettingsController> handlerSettings_;
    QList<std::shared_ptr<ZVUnmappedExportedValue>> unmappedValues_;
    QPointer<QWidget> settingsHost_;
    QPointer<QWidget> mappingHost_;
    QPointer<QScrollArea> mappingView_;
    QPointer<QWidget> unmappedHost_;
    std::unique_ptr<QThread> writer_;
    std::unique_ptr<ZVExportProgress> progress_;
    QList<ZVExportDataHandler*> writing_;
    Work work_ = Work::Writing;
    QTimer* progressTimer_ = nullptr;
};
