#pragma once

#include "library/screens/ZVSessionSheetController.h"

#include <memory>

class QListWidget;
class ZVExportDataHandler;
class ZVExportSession;

// The export sheet of a document: one export session on a scratch copy of
// the document's manager. run() checks, formats, creates and hands on the
// data of every handler, shows the handling page while a handler is still
// writing, then the results with each handler's status and log; validating
// them finalizes the handlers and commits the copy. Cancelling leaves the
// document as it was and no file written.
class ZVExportSessionController : public ZVSessionSheetController {
    Q_OBJECT
public:
    static inline const QString StringTable = QStringLiteral("ZVExportSessionController");
    static inline const QString FrameAutosaveName = QStringLiteral("Export Session");

    enum class Page { Loading, Results };

    ZVExportSessionController();
    ~ZVExportSessionController() override;

    ZVExportSession* session() const { return session_.get(); }
    // Joins the session; one run at the end of the event-loop pass.
    void addDataHandler(ZVExportDataHandler* handler);

    void run() override;
    Page page() const { return page_; }
    QListWidget* handlersList() const { return resultsList(); }

protected:
    void loadView() override;
    void sessionManagerDidChange(QBDatabaseManager* copy) override;
    void cancelRunningSession() override;
    void showLogOfRow(int row) override;

private:
    void showPage(Page page, const QString& title);
    void showResults();

    std::unique_ptr<ZVExportSession> session_;
    Page page_ = Page::Loading;
    QList<ZVExportDataHandler*> resultsSnapshot_;
};
