#pragma once

#include "controls/QBPrintInfo.h"
#include "document/QBDocumentFileIdentity.h"
#include "document/QBDocumentPrintSettings.h"
#include "document/QBDocumentRecovery.h"
#include "document/QBDocumentVersions.h"
#include "platform/QBActivityQueue.h"
#include "platform/QBError.h"
#include "platform/QBKeyValueObserving.h"
#include "platform/QBNotificationCenter.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseManagerRelease.h"
#include "sync/QBDatabaseManagerSynchronization.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QBHTMLPrinter;
class QBPrintView;
class QBSynchronizationSessionViewController;
class QBDocumentLockView;
class QBDocumentUnlockView;
class QLockFile;
class QProgressDialog;
class QBDatabaseChangesSnapshot;
class QWidget;
class QBUndoManager;
class QBUserDefaults;

inline const QString QBDocumentErrorDomain = QStringLiteral("QBDocumentErrorDomain");
// Codes of QBDocumentErrorDomain. 4 is the "no file" of the desktop's error domain.
enum QBDocumentErrorCode {
    QBDocumentErrorNoFactory = 1,
    QBDocumentErrorOpenFailed = 2,
    QBDocumentErrorCreateFailed = 3,
    QBDocumentErrorNoFile = 4,
    QBDocumentErrorNotADocument = 5,
    QBDocumentErrorWriteFailed = 6,
    QBDocumentErrorCancelled = 7,
    QBDocumentErrorChangedOnDisk = 8,
};

// A document of the program: one SQLite database, edited in a private working
// copy.
//
// Loading writes the file's bytes to a new working copy and opens the
// database manager on it; the user's file is never opened by SQLite. Saving
// computes the changes on the main thread (each change holds a snapshot of
// its values), then runs the SQL, reads the working copy and writes the file
// (QSaveFile) on the document's saving thread while the user goes on. One
// save runs at a time; later ones wait their turn. Before a save overwrites
// the document's file, the file on disk must still be the one last read or
// written, otherwise the user is asked.
//
// The edited marker follows the undo manager: a closed undo group counts one
// change, an undo takes one back; the document is edited while the count
// differs from the one of the last save. Autosave runs 30 s after the first
// unsaved change, again while changes go on, and on focus loss; an untitled
// document autosaves into its working copy only.
//
// The application derives from it: openDatabaseManager() (its manager
// class), setDatabaseManager() (its screens), the questions and error
// presentation when it wants its own windows.
class QBDocument : public QObject, public QBDatabaseManagerDocument, public QBDatabaseManagerDocumentSynchronization {
    Q_OBJECT
public:
    enum class SaveOperation { Save, SaveAs, SaveTo, Autosave };
    enum class ChangeType { Done, Undone, Redone, Cleared };
    enum class ConflictChoice { Overwrite, Revert, SaveAs, Cancel };
    enum class CloseChoice { Save, DontSave, Cancel };
    using SaveCompletion = std::function<void(const QBError& error)>;

    static inline const QString AlwaysProcessSynchronizationHandlersKey
        = QStringLiteral("QBAlwaysProcessSynchronizationHandlers");
    static constexpr int defaultAutosaveDelayMs = 30000;

    explicit QBDocument(QObject* parent = nullptr);
    ~QBDocument() override;

    // Where the document lives on disk; empty for an untitled document.
    QUrl fileURL() const { return fileURL_; }
    virtual void setFileURL(const QUrl& url);
    // The document's file cannot be written (its mode, or its folder's): the window says
    // so, autosaves keep the changes in the working copy, and closing an edited document
    // offers Save As or Don't Save instead of retrying the save.
    bool isFileReadOnly() const { return fileReadOnly_; }
    // The extension of the document's files and working copies.
    virtual QString fileNameExtension() const { return QStringLiteral("zdb"); }
    // The file's base name, or "Untitled" for a document never saved.
    virtual QString displayName() const;

    // Loading. A failure leaves the document as it was (its manager kept).
    virtual bool readFromURL(const QUrl& url, QBError* error);
    // The same load with the file read, the working copy written and the
    // manager made on the document's loading thread; the manager is handed
    // to the main thread and adopted there, then the completion gets the
    // error (none on success). An open that takes a while shows a progress
    // window whose Cancel ends it with QBDocumentErrorCancelled. Main thread.
    virtual void readFromURLInBackground(const QUrl& url, std::function<void(const QBError& error)> completion);
    bool isLoading() const { return loading_; }
    // Ends the running load at once: its completion gets QBDocumentErrorCancelled and
    // whatever the loading thread still makes is thrown away, the document as it was.
    void cancelLoading();
    // How long an open runs before its progress window shows.
    static constexpr int defaultLoadingProgressDelayMs = 500;
    void setLoadingProgressDelay(int milliseconds) { loadingProgressDelayMs_ = milliseconds; }
    QWidget* loadingProgressWindow() const;
    bool readFromData(const QByteArray& data, QBError* error);
    // A new, empty document in a fresh working copy.
    virtual bool initializeUntitled(QBError* error);
    // Writes the bytes (none: a new database) to a new working copy and
    // opens a manager on it; the current manager stays when this fails.
    bool createDatabaseManagerFromData(const QByteArray* data, QBError* error);

    // The manager, read and replaced as one step (the saving thread reads it).
    virtual QBDatabaseManager* databaseManager() const;
    std::shared_ptr<QBDatabaseManager> databaseManagerReference() const;
    QBUndoManager* undoManager() const;
    // True while a version is shown (opened read-only).
    bool isInViewingMode() const { return viewingMode_; }
    void setInViewingMode(bool viewing) { viewingMode_ = viewing; }

    // Edited state.
    bool isDocumentEdited() const { return changeCount_ != savedChangeCount_; }
    void updateChangeCount(ChangeType change);
    void synchronizationHandlersDidChange() override { updateChangeCount(ChangeType::Done); }
    int autosaveDelay() const { return autosaveDelayMs_; }
    void setAutosaveDelay(int milliseconds) { autosaveDelayMs_ = milliseconds; }

    // Saving.
    // The user's Save: hands the archive to the synchronization handlers,
    // asks for a place when the document has none; errors are presented.
    void saveDocument(SaveCompletion completion = {});
    void saveDocumentAs(const QUrl& url, SaveCompletion completion = {});
    void saveToURL(const QUrl& url, SaveOperation operation, SaveCompletion completion);
    // Saves in place; an untitled document into its working copy only.
    void autosave(SaveCompletion completion = {});
    bool isSaving() const { return saving_; }
    // Blocks until the running save (if any) has ended and its result is applied.
    void waitForSaving();
    bool processSynchronizationHandlers() const { return processSynchronizationHandlers_; }
    void setProcessSynchronizationHandlers(bool process) { processSynchronizationHandlers_ = process; }

    // Revert: a new working copy and manager from the file; a failure keeps
    // the current manager and reports the error.
    bool revertToContentsOfURL(const QUrl& url, QBError* error);
    bool revertDocumentToSaved(QBError* error);
    // The user's revert: the file read and its manager made on the loading thread
    // with the progress window up, the current manager kept until the new one is
    // adopted. A failure or a Cancel leaves the document untouched.
    void revertDocumentToSavedInBackground(std::function<void(const QBError& error)> completion);
    // The document's contents as they stand, for a duplicate: the pending
    // changes are written into the working copy first.
    std::optional<QByteArray> currentContents(QBError* error);
    // Prepares this document as a copy of another: inactive handlers without
    // dates, a new root identifier.
    void becomeDuplicate();

    // Versions: the ones kept of the document's file, newest first ("Revert
    // To" adds Last Saved, the file itself).
    QList<QBDocumentVersions::Version> versions() const;
    // Puts another file's contents in place of the document's: the file is
    // first opened privately (a failure leaves everything untouched), the
    // current file is kept as a version, then the file is copied over the
    // document's and the document reverts to it.
    void restoreContentsOfURL(const QUrl& url, std::function<void(const QBError& error)> completion);
    // Backups: a zip of the saved document file in the temporary folder; the
    // completion gets the archive's path and name, or an error text.
    void saveAndZipDocument(std::function<void(const QString& path, const QString& name, const QString& error)> completion);
    void unzipAndRestoreDocumentFromArchive(const QString& archivePath, std::function<void(const QString& error)> completion);

    // A recovered document is untitled but named after the file it came from.
    void setRecoveredName(const QString& name) { recoveredName_ = name; }

    // Closing: a document with a file autosaves; an edited untitled one asks.
    void canCloseDocument(std::function<void(bool shouldClose)> completion);
    // Closes the windows and removes the document from its controller.
    virtual void close();

    // Serialised sheets and saves of this document.
    QBActivityQueue& activities() { return activities_; }
    // The window sheets attach to; none by default.
    virtual QWidget* windowForSheet() const { return nullptr; }
    virtual void showWindows() {}
    // Called once the document's window exists: a locked document covers it.
    void windowDidLoad();

    // The main three-pane controller, held opaque: the application sets it.
    QObject* mainViewController() const { return mainViewController_; }
    void setMainViewController(QObject* controller) { mainViewController_ = controller; }
    bool isProtected() const { return protected_; }
    void setProtected(bool isProtected) { protected_ = isProtected; }
    // Whole minutes since the application last went to the background with the
    // document unlocked (halves away from zero), or -1.
    int numberOfMinutesInBackground() const;
    QDateTime backgroundDate() const { return backgroundDate_; }

    // Lock and unlock. While locked the unlock view covers the window, the main
    // view is hidden, the toolbar is off, open sheets are hidden (kept as they
    // are) and every validated action (shortcuts included) is disabled.
    bool hasPassword() const;
    void showUnlockView();
    // The unlock view's check: a wrong password shakes the field, the right
    // one fades the view out in 0.5 s.
    bool unlock(const QString& password);
    // The machine sleeps or the session goes away: a document with a
    // password locks, open sheets or not.
    void workspaceWillSleep();
    QBDocumentUnlockView* unlockView() const;
    // Setting, changing or removing the password.
    void showLockView();
    bool lock();
    bool removeLock();
    void hideLockView();
    QBDocumentLockView* lockView() const;
    // Actions enabled only while the document validates them.
    void addValidatedAction(QAction* action);
    void removeValidatedAction(QAction* action);
    void updateValidatedActions();
    virtual bool validateUserInterfaceItem(const QAction* action) const;

    // Restorable state: what the document's windows showed, kept per file in
    // the user defaults (the most recent files only) and handed back when the
    // file opens again.
    static inline const QString RestorableStatesKey = QStringLiteral("QBDocumentRestorableStates");
    static constexpr int maximumRestorableStates = 50;
    virtual QVariantMap encodeRestorableState() const { return {}; }
    virtual void restoreState(const QVariantMap& state) { Q_UNUSED(state); }
    void storeRestorableState(QBUserDefaults* defaults = nullptr) const;
    QVariantMap storedRestorableState(QBUserDefaults* defaults = nullptr) const;

    // Printing. With a current print-settings name, the settings of that
    // name (made from the defaults on first use); without, the document's own.
    QBPrintInfo& printInfo();
    // None removes the current name's entry.
    void setPrintInfo(const std::optional<QBPrintInfo>& info);
    virtual QString currentPrintInfoName() const { return {}; }
    // Smallest margins the printer allows, no centring; the application adds its own.
    virtual void configureDefaultPrintInfo(QBPrintInfo& info, const QString& name);
    void restorePrintInfos(const QVariantMap& infos) { printInfos_.restorePrintInfos(infos); }
    const QBDocumentPrintSettings& printInfos() const { return printInfos_; }
    // The print panel as a sheet of the document's window, with the view's
    // settings as an options tab; prints when accepted.
    void printView(QBPrintView* view);
    // The view as PDF; the completion gets no error on success. A failure
    // leaves no partial file at the path.
    void exportViewToPDF(QBPrintView* view, const QString& path, std::function<void(const QBError& error)> completion);
    // HTML text (invoices) laid out at the printable width of the current
    // settings (the page width less the margins, over the scaling, rounded
    // down): printed after the print panel, shown as a sheet, or written as
    // PDF. Both need the registered HTML printer; without one, an error.
    void printHTMLString(const QString& html);
    void exportHTMLStringToPDF(const QString& html, const QString& path,
                               std::function<void(const QBError& error)> completion);
    qreal printableHTMLWidth();
    // The program registers the web views' printer once at start-up (none: no HTML printing).
    static void setHTMLPrinter(QBHTMLPrinter* printer);
    static QBHTMLPrinter* htmlPrinter();

    // The synchronization sheet: the registered session controller over the
    // document's manager, shown as a sheet "Synchronization Session" unless
    // in the background, then started.
    // Makes the documents start their sessions through the framework's session controller
    // (the program calls it once at start-up).
    static void registerSynchronizationSessionController();
    QBDatabaseSynchronizationSessionControllerProtocol*
    startSynchronizationSessionController(const std::shared_ptr<QBDatabaseSynchronizationSession>& session,
                                          bool inBackground, Completion completion) override;

    // Hooks.
    // The manager for a working copy (the application answers its class).
    virtual std::unique_ptr<QBDatabaseManager> openDatabaseManager(const QUrl& url, bool readOnly, QBError* error);
    // Each time a manager is made; the base stores it and follows its undo.
    virtual void setDatabaseManager(std::shared_ptr<QBDatabaseManager> manager);
    virtual void documentWillBecomeActive() {}
    virtual bool unlockWithPassword(const QString& password);
    // No biometric check here: the keyboard focus goes to the password field.
    virtual void activateUnlockController();
    // Dropped on revert, duplicate and close; the synchronization fills it.
    virtual void cancelPendingSynchronizations() {}
    // On close: the same, and a running session's work off the main thread has stopped
    // on return (the manager goes soon after); nothing new starts.
    virtual void closeSynchronizations() { cancelPendingSynchronizations(); }
    // The questions the user answers; the defaults show alerts.
    virtual void askAboutChangedFile(std::function<void(ConflictChoice)> answer);
    virtual void askToSaveBeforeClosing(std::function<void(CloseChoice)> answer);
    // Closing an edited document whose file is read-only: Save (as another file), Don't
    // Save or Cancel.
    virtual void askToSaveReadOnlyBeforeClosing(std::function<void(CloseChoice)> answer);
    // Whether the user may replace the file at `path` (the process's own rights).
    virtual bool isFileWritable(const QString& path) const;
    // Where Save As writes; empty when the user cancels.
    virtual QUrl chooseSaveURL();
    virtual void presentError(const QBError& error);

    // The old working copies are purged when the first document is made.
    static void purgeWorkingCopiesOnce();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The progress window of a long load or conversion: a busy bar under the
    // text, with a Cancel only when given what it does; shown after the delay
    // (0: at once), hidden by the end.
    void showLoadingProgress(const QString& text, int delayMs, std::function<void()> cancel = {});
    void hideLoadingProgress();
    int loadingProgressDelay() const { return loadingProgressDelayMs_; }
    // Work of a load on the document's loading thread, which the document
    // waits for before it goes.
    void runOnLoadingThread(std::function<void()> work);
    // Runs on the saving thread once the SQL is done (tests slow it down).
    virtual void savingThreadDidRunChanges() {}

signals:
    void fileURLChanged(const QUrl& url);
    void didClose(QBDocument* document);
    void documentEditedChanged(bool edited);
    void didSave(const QUrl& url);

private:
    struct SaveRequest {
        QUrl url;
        SaveOperation operation;
        SaveCompletion completion;
        // The flag as it stood when the save was asked for: it belongs to this save.
        bool processHandlers = false;
    };
    struct SaveResult;
    // A manager made for a working copy (on any thread), not yet the document's.
    struct LoadedManager {
        std::unique_ptr<QBDatabaseManager> manager;
        std::unique_ptr<QLockFile> lock;
        QBError error;
    };
    struct BackgroundLoad;
    // Managers the document let go of (a revert), freed a slice at a time between events.
    struct RetiredManagers {
        std::vector<QBDatabaseManagerRelease> releases;
        // Replaced by a background load, not yet let go of by every holder.
        QSet<const QBDatabaseManager*> replacedInBackground;
        bool closed = false;
    };

    // Thread-agnostic steps of a load (they touch nothing of the document's state).
    static bool readFileForLoading(const QUrl& url, QByteArray* bytes, QBDocumentFileIdentity* identity,
                                   QBError* error);
    static bool checkDocumentData(const QByteArray& data, QBError* error);
    LoadedManager makeWorkingCopyManager(const QByteArray* data);
    // Main-thread steps.
    void adoptManager(LoadedManager loaded, bool replaceInBackground = false);
    // The document's managers go through here when their last holder lets go.
    void retireManager(QBDatabaseManager* manager);
    void freeRetiredManagers();
    void didLoadData();
    void didReadURL(const QUrl& url, const QBDocumentFileIdentity& identity);
    void startBackgroundLoad(const QUrl& url, bool revert, const QString& progressText,
                             std::function<void(const QBError&)> completion);
    void finishBackgroundLoad(const std::shared_ptr<BackgroundLoad>& load);
    void adoptBackgroundLoad(BackgroundLoad& load);
    void forgetUnadoptedLoad(BackgroundLoad& load);
    static QString recoveryRecordText(const QBDocumentRecovery::Record& record);
    static void stopTransports(QBDatabaseManager& manager);
    static void startTransports(QBDatabaseManager& manager);

    void startSave(const SaveRequest& request);
    void runSave(const SaveRequest& request);
    void continueChangesSnapshot(std::chrono::nanoseconds budget);
    void startSavingThread(const SaveRequest& request, std::shared_ptr<QBDatabaseManager> manager,
                           QList<QBDatabaseChange> changes);
    void runSaveOnSavingThread(SaveResult& result, QList<QBDatabaseChange> changes, const QString& workingCopy,
                               const QString& target, const QString& displayName);
    void finishSave();
    void startNextSave();
    bool fileChangedOnDisk() const;
    void resolveConflict(const SaveRequest& request, ConflictChoice choice);
    void followManager(QBDatabaseManager* manager);
    void updateFileReadOnly();
    void editedStateMayHaveChanged(bool wasEdited);
    void applicationStateChanged(int state);
    void noteHandoverFailure(const QBError& error);
    void writeRecoveryRecord();
    QWidget* contentHost() const;
    QRect coverGeometry(const QWidget* cover) const;
    QWidget* mainView() const;
    void coverWindow(QWidget* cover);
    void setWindowChromeEnabled(bool enabled);
    void fadeOutAndRemove(QWidget* view, std::function<void()> done);

    QUrl fileURL_;
    bool protected_ = false;
    bool processSynchronizationHandlers_ = false;
    bool viewingMode_ = false;
    bool fileReadOnly_ = false;
    mutable QMutex managerMutex_;
    std::shared_ptr<QBDatabaseManager> databaseManager_;
    std::unique_ptr<QLockFile> workingCopyLock_;
    QPointer<QObject> mainViewController_;
    QDateTime backgroundDate_;

    int changeCount_ = 0;
    int savedChangeCount_ = 0;
    QBDocumentFileIdentity fileIdentity_;
    std::vector<QBNotificationToken> undoObservers_;
    std::vector<QBObservation> handlerObservations_;
    QTimer autosaveTimer_;
    int autosaveDelayMs_ = defaultAutosaveDelayMs;
    bool handoverFailureShown_ = false;
    bool committedUnwritten_ = false;
    // What the recovery record on disk says: a save that changes none of it
    // does not write (and sync) it again on the main thread.
    QString writtenRecoveryRecord_;
    bool versionKeptThisSession_ = false;
    QString recoveredName_;
    QBPrintInfo ownPrintInfo_;
    std::unique_ptr<QBSynchronizationSessionViewController> backgroundSession_;
    QBDocumentPrintSettings printInfos_;
    QPointer<QBDocumentUnlockView> unlockView_;
    QPointer<QBDocumentLockView> lockView_;
    QList<QPointer<QAction>> validatedActions_;
    QList<QPointer<QWidget>> hiddenSheets_;

    bool saving_ = false;
    std::vector<SaveRequest> pendingSaves_;
    std::unique_ptr<SaveRequest> runningSave_;
    // The running save's changes while they are taken, and the manager they are of.
    std::unique_ptr<QBDatabaseChangesSnapshot> changesSnapshot_;
    std::shared_ptr<QBDatabaseManager> snapshotManager_;
    QMutex resultMutex_;
    std::unique_ptr<SaveResult> saveResult_;
    QThreadPool savingThread_;
    bool loading_ = false;
    int loadingProgressDelayMs_ = defaultLoadingProgressDelayMs;
    QPointer<QProgressDialog> loadingProgress_;
    QThreadPool loadingThread_;
    // The load the progress window stands for, and every load the loading thread
    // has not yet handed back (a cancelled one's manager is dropped there).
    std::shared_ptr<BackgroundLoad> runningLoad_;
    std::vector<std::shared_ptr<BackgroundLoad>> unfinishedLoads_;
    std::shared_ptr<RetiredManagers> retiredManagers_ = std::make_shared<RetiredManagers>();
    QThreadPool teardownThread_;
    QBActivityQueue activities_;
};
