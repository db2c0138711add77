#pragma once

#include "controls/QBModalPanelLabel.h"
#include "window/QBAttachedWindow.h"
#include "window/QBViewController.h"

#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QBDatabaseManagerCopyTask;

class QListWidget;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QWidget;

// What the import and export sheets share: a session on a scratch copy of the
// document's manager, walked by a re-entrant run() that stops at the first page
// waiting for the user. The sheet holds a title, a stack of pages (the busy
// page first, the results page last: a list of the session's runners beside
// the selected one's log) and a cancel and a validate button, whose actions
// each page sets. Cancelling, from the button or by the sheet closing, cancels
// the session and leaves the document as it was.
//
// The scratch copy is taken in slices on the main thread, one per event-loop pass, while
// the busy page shows: until it arrives the controller has no manager, and what needs the
// copy waits for it (performWhenCopied). A small document's copy completes in the first
// slice, before setDatabaseManager returns.
class ZVSessionSheetController : public QBViewController {
public:
    ZVSessionSheetController();
    ~ZVSessionSheetController() override;

    // Takes a copy of the manager (the session never writes the document's own until it
    // commits) and hands it to sessionManagerDidChange once complete.
    void setDatabaseManager(QBDatabaseManager* manager) override;
    // The same with a copy of that very manager already under way (started while a panel
    // showed): the sheet goes on with it.
    void setDatabaseManager(QBDatabaseManager* manager, std::unique_ptr<QBDatabaseManagerCopyTask> started);
    // The copy is still being taken: databaseManager() is none until it arrives.
    bool isCopyingDocument() const { return bool(copyTask_); }
    // Runs the step once the copy is there: at once when it is; never once the sheet ended.
    void performWhenCopied(std::function<void()> step);
    // The longest one slice of the copy holds the main thread (6 ms unless set: tests take
    // less to see a copy pending).
    static std::chrono::nanoseconds copySliceBudget();
    static void setCopySliceBudget(std::chrono::nanoseconds budget);

    // The sheet the controller runs in: its end is validated or cancelled from here.
    void setAttachedWindow(QBAttachedWindow* window) { attachedWindow_ = window; }
    QBAttachedWindow* attachedWindow() const { return attachedWindow_; }

    virtual void run() = 0;
    // The sheet has ended, whichever way: a session not validated is cancelled.
    void sheetDidEnd();
    // The document's manager is being replaced (revert, restore, a peer's copy taken): the
    // scratch copy would commit into a manager that is no longer the document's. The sheet
    // cancels, lets go of the old manager, commits nothing and says so.
    void databaseManagerWillBeReplaced();
    // The manager the scratch copy was made from and commits into.
    QBDatabaseManager* originalDatabaseManager() const;
    bool isWaiting() const { return waiting_; }
    bool hasEnded() const { return ended_; }

    QBModalPanelLabel* titleLabel() const { return titleLabel_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* validateButton() const { return validateButton_; }
    QTextBrowser* logView() const { return logView_; }

    // The sheet's alerts; tests answer them.
    using AlertPresenter = std::function<void(const QString& title, const QString& message)>;
    void setAlertPresenter(AlertPresenter presenter) { alertPresenter_ = std::move(presenter); }

protected:
    using Block = std::function<void()>;

    // The session over the new copy (none for no manager).
    virtual void sessionManagerDidChange(QBDatabaseManager* copy) = 0;
    virtual void cancelRunningSession() = 0;
    virtual void showLogOfRow(int row) = 0;

    // The sheet's frame with its busy page; the subclass adds its own pages,
    // then finishSheet adds the results page and the buttons and shows it.
    QWidget* beginSheet(const QString& objectName);
    void finishSheet(QWidget* root, const QString& resultsListName, QSize size);
    QStackedWidget* pages() const { return pages_; }
    QListWidget* resultsList() const { return resultsList_; }
    // The results page: the runners' list above the selected one's log.
    QSplitter* resultsPage() const { return resultsPage_; }
    QBDatabaseManager* scratchCopy() const { return scratchCopy_.get(); }
    // For a worker that still reads the copy's objects when the sheet goes: it frees the
    // copy once done. The sheet has none after.
    std::unique_ptr<QBDatabaseManager> releaseScratchCopy();

    // A run at the end of the event-loop pass: what is asked in one pass runs once.
    void scheduleRun();
    void configureButtons(Block cancelBlock, Block validateBlock);
    void showPageAt(int index, const QString& title);
    void cancelSession();
    void endSheet(bool validated);
    // In the given window, else the sheet's.
    void presentAlert(const QString& title, const QString& message, QWidget* window = nullptr);

    bool waiting_ = false;
    bool running_ = false;
    bool ended_ = false;

private:
    void copyNextSlice();
    void didCopy();
    void stopCopying();

    std::unique_ptr<QBDatabaseManager> scratchCopy_;
    std::unique_ptr<QBDatabaseManagerCopyTask> copyTask_;
    // The manager being copied, while it is.
    QBDatabaseManager* copiedManager_ = nullptr;
    QList<std::function<void()>> whenCopied_;
    QPointer<QBAttachedWindow> attachedWindow_;
    Block cancelBlock_;
    Block validateBlock_;
    AlertPresenter alertPresenter_;
    QBModalPanelLabel* titleLabel_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QListWidget* resultsList_ = nullptr;
    QSplitter* resultsPage_ = nullptr;
    QTextBrowser* logView_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* validateButton_ = nullptr;
};
