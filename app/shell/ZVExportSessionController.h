#pragma once

#include "window/QBAttachedWindow.h"
#include "window/QBViewController.h"

#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class ZVExportDataHandler;
class ZVExportSession;

// The export sheet of a document: one export session on a scratch copy of
// the document's manager. run() checks, formats, creates and hands on the
// data of every handler, shows the handling page while a handler is still
// writing, then the results with each handler's status and log; validating
// them finalizes the handlers and commits the copy. Cancelling leaves the
// document as it was and no file written.
class ZVExportSessionController : public QBViewController {
    Q_OBJECT
public:
    static inline const QString StringTable = QStringLiteral("ZVExportSessionController");
    static inline const QString FrameAutosaveName = QStringLiteral("Export Session");

    enum class Page { Loading, Results };

    ZVExportSessionController();
    ~ZVExportSessionController() override;

    ZVExportSession* session() const { return session_.get(); }
    // Keeps a copy of the manager and hands it to the session.
    void setDatabaseManager(QBDatabaseManager* manager) override;
    // Joins the session; one run at the end of the event-loop pass.
    void addDataHandler(ZVExportDataHandler* handler);

    void setAttachedWindow(QBAttachedWindow* window) { attachedWindow_ = window; }
    QBAttachedWindow* attachedWindow() const { return attachedWindow_; }

    void run();
    // The sheet has ended, whichever way: a session not validated is cancelled.
    void sheetDidEnd();
    bool isWaiting() const { return waiting_; }
    bool hasEnded() const { return ended_; }
    Page page() const { return page_; }

    QLabel* titleLabel() const { return titleLabel_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* validateButton() const { return validateButton_; }
    QListWidget* handlersList() const { return handlersList_; }
    QTextBrowser* logView() const { return logView_; }

protected:
    void loadView() override;

private:
    using Block = std::function<void()>;
    void configureButtons(Block cancelBlock, Block validateBlock);
    void showPage(Page page, const QString& title);
    void showResults();
    void showLogOfRow(int row);
    void cancelSession();
    void endSheet(bool validated);

    std::unique_ptr<QBDatabaseManager> scratchCopy_;
    std::unique_ptr<ZVExportSession> session_;
    QPointer<QBAttachedWindow> attachedWindow_;
    bool waiting_ = false;
    bool running_ = false;
    bool ended_ = false;
    Page page_ = Page::Loading;
    Block cancelBlock_;
    Block validateBlock_;
    QLabel* titleLabel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QListWidget* handlersList_ = nullptr;
    QTextBrowser* logView_ = nullptr;
    QList<ZVExportDataHandler*> resultsSnapshot_;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* validateButton_ = nullptr;
};
