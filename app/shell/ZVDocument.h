#pragma once

#include "document/QBDocument.h"
#include "library/screens/ZVDocumentType.h"
#include "shell/ZVDocumentWindow.h"
#include "library/screens/ZVLegacyDocumentFormats.h"

#include <QPointer>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

class QBMainViewController;
class QBTreeNodesDataSource;
class QLineEdit;
class QMenu;
class ZVAppDelegate;
class ZVDatabaseManager;

class QBClass;
class ZVImportExportCommands;
class ZVImportSession;
class ZVLibraryController;

// The program's document: one household or business ledger in one SQLite database,
// over the framework's document. It opens with the program's manager, converts the
// two legacy formats into a new document (never editing them in place), sets up its
// window (sidebar, pane switch, search menu, print settings), runs the activation
// steps when it becomes usable, keeps the sidebar's restorable state, and carries
// the window's commands (search, printing, adding, validation, legacy export).
class ZVDocument : public QBDocument {
    Q_OBJECT
public:
    static inline const QString LibraryControllerStateKey = QStringLiteral("libraryControllerState");
    static inline const QString ZVLaunchImportDataProvidersOnOpen = QStringLiteral("ZVLaunchImportDataProvidersOnOpen");
    static inline const QString WindowNibName = QStringLiteral("ZVDocument");
    // The activation steps wait this long after they are triggered.
    static constexpr int activationDelayMs = 2000;

    explicit ZVDocument(QObject* parent = nullptr);
    ~ZVDocument() override;

    // The delegate whose queued launch blocks the activation runs (the program's one).
    static void setApplicationDelegate(ZVAppDelegate* delegate);
    static ZVAppDelegate* applicationDelegate();

    // Opening. A legacy file becomes a new untitled document holding its content.
    bool readFromURL(const QUrl& url, QBError* error) override;
    // A legacy file converts with the progress window: a v5 package is decoded on the
    // loading thread, a v4 archive (its decoding reads the settings) on the main thread.
    void readFromURLInBackground(const QUrl& url, std::function<void(const QBError& error)> completion) override;
    // A legacy file is never the document's file: the converted ledger has none until saved.
    void setFileURL(const QUrl& url) override;
    QString displayName() const override;
    std::unique_ptr<QBDatabaseManager> openDatabaseManager(const QUrl& url, bool readOnly, QBError* error) override;
    // The sidebar gets the new manager on the next pass of the event loop.
    void setDatabaseManager(std::shared_ptr<QBDatabaseManager> manager) override;
    // Merges of other copies go through the manager's synchronization queue.
    void cancelPendingSynchronizations() override;
    void closeSynchronizations() override;
    QBDatabaseManagerSynchronization* synchronization() const { return synchronization_.get(); }
    ZVDatabaseManager* zvDatabaseManager() const;

    // Legacy conversion: set while converting, empty once converted and for current documents.
    const QUrl& oldURL() const { return oldURL_; }
    const QString& oldType() const { return oldType_; }
    bool loadOldFileWithPassword(const QString& password);
    // The synchronizations the converted file had on: they come over off, and the
    // alert after the conversion is followed by a notice naming them.
    const QStringList& synchronizationHandlersTurnedOff() const { return handlersTurnedOff_; }
    static QString inactiveHandlersNotice(const QStringList& activeHandlers);
    bool unlockWithPassword(const QString& password) override;
    void activateUnlockController() override;

    // The window.
    QWidget* windowForSheet() const override;
    void showWindows() override;
    void close() override;
    ZVDocumentWindow* window() const { return window_; }
    QBMainViewController* mainViewControllerObject() const;
    ZVLibraryController* libraryController() const { return libraryController_.get(); }
    QLineEdit* searchField() const;
    QMenu* searchMenu() const;
    // The window's set-up, in order: sidebar manager, left panes, accounts selected,
    // the pane switch in the toolbar, the base's set-up (unlock view or activation),
    // the search menu, the general print settings, the statement pop-ups and the
    // warning about direct bank connections.
    void windowControllerDidLoadNib();
    void documentWillBecomeActive() override;

    QVariantMap encodeRestorableState() const override;
    void restoreState(const QVariantMap& state) override;

    // Commands --------------------------------------------------------------------------------
    QBTreeNodesDataSource* searchedDataSource() const { return searchedDataSource_; }
    void setSearchedDataSource(QBTreeNodesDataSource* dataSource);
    void search(const QString& text);
    void selectSearchField();

    QString currentPrintInfoName() const override;
    void configureDefaultPrintInfo(QBPrintInfo& info, const QString& name) override;
    // Prints the screen on display through the print panel; false when it prints nothing.
    bool printDocument();
    // The screen on display as a PDF file with the current print settings; a failure
    // leaves no partial file.
    bool printToPDF(const QString& path, QBError* error = nullptr);

    void addAccount();
    void addPerson();
    // A person from a contact card; the people picker fills it in.
    void addPersonFromAddressBook();
    void addAccountsGroup();
    void addTransaction();
    // The selected account's editor (the sheet of a double click).
    void editAccount();
    // The selected accounts go, after the list's removal confirmation.
    void deleteAccount();
    // The listed transactions selected now take the highlight colour (invalid: none), one undo step.
    void setHighlightColorOfSelectedTransactions(const QColor& color);

    // Revert and Duplicate, refused while a sheet or another activity of the document runs:
    // a sheet's scratch copy would otherwise commit into a replaced manager. The revert reads
    // the file in the background with the progress window (its Cancel keeps the document);
    // true once it has started.
    bool revertDocumentToSavedFromMenu();
    QBDocument* duplicateFromMenu();

    // The management sheets (import data providers, import and export configurations, the
    // account-service user) come with their subsystems, which register a maker under the
    // command; a command without a maker stays disabled.
    using SheetMaker = std::function<void(ZVDocument* document)>;
    // Gives back the maker it replaces (empty when none), for whoever must put it back.
    static SheetMaker registerSheet(const QString& command, SheetMaker maker);
    static bool hasSheet(const QString& command);
    // The verified-user gate: the action runs at once for a verified account-service user;
    // otherwise the user is led to the account (after the current activity) and it is dropped.
    void checkUserIsVerifiedInWindow(QWidget* window, const std::function<void()>& action);
    void showSheet(const QString& command);
    // Reports and budgets commands go to their trees once those are part of this build.
    void performListCommand(const QString& command);

    // Writes the document in a legacy format: 1 the v4 archive at version "3.0",
    // 2 the v4 archive at its current version, 3 the v5 package. The v4 archive
    // goes through QSaveFile (an existing file stays as it was when the write
    // fails); every failure is logged and shown.
    bool exportInOlderFormat(int tag, const QUrl& url, QBError* error = nullptr);
    void exportInOlderFormat(int tag);

    // The item's command is its object name ("addTransaction:"). While no menu is open, an
    // item with a key stays enabled (unless locked) and its command checks when it runs: a key
    // acts on what the window shows now, not on what the menu showed when last opened.
    bool validateUserInterfaceItem(const QAction* action) const override;
    // The validation pass of a menu being opened: every item as the commands answer.
    void validateMenus();
    bool validateCommand(const QString& command) const;

    // The import and export commands with their panels' pop-ups and session sheets.
    ZVImportExportCommands* importExportCommands() const { return importExport_.get(); }
    // The session of the import sheet (made and shown on first need); none without a manager.
    ZVImportSession* importSession();
    // A statement file opened or handed over: asks for its configuration, then
    // joins the import sheet. False when no reader takes it.
    bool importStatementFile(const QString& path);
    // The configuration a statement file is imported with: the answer gets
    // whether to import and the ID of a stored configuration (empty: a new one).
    using StatementConfigurationAnswer = std::function<void(bool import, const QString& configurationID)>;
    virtual void chooseStatementConfiguration(const QString& path, const QBClass* format,
                                              StatementConfigurationAnswer answer);

protected:
    // The activation steps' collaborators; tests count them.
    virtual void runLaunchBlocks();
    virtual void launchImportDataProviders();
    virtual void checkBankConnections();
    virtual void updatePlannedTransactionsStatus();
    // The alert after a conversion; its end starts Save As.
    virtual void showConversionAlert(const QString& fileName);
    // The conversion alert has ended: the notice when synchronizations were on, then Save As.
    void conversionAlertDidEnd();
    // After the conversion alert when synchronizations were on; `done` starts Save As.
    virtual void showInactiveHandlersNotice(const QStringList& activeHandlers, std::function<void()> done);
    // A conversion that failed after opening: the error, then the document closes.
    virtual void conversionDidFail(const QBError& error);
    // The save panel of the legacy export; empty when cancelled.
    virtual QUrl chooseExportURL(int tag);

private:
    struct LegacyResult {
        bool converted = false;
        bool locked = false;
        QBError error;
    };
    // A legacy file's reader after its open, which may run on the loading thread.
    struct LegacyOpening {
        std::unique_ptr<ZVLegacyDocumentReader> reader;
        bool opened = false;
        QBError failure;
    };
    // How long the progress window gets to appear before a main-thread conversion.
    static constexpr int progressPaintDelayMs = 50;
    bool beginConversion(const QUrl& url, ZVDocumentType::Kind kind, QBError* error);
    static void openOldFile(LegacyOpening& opening, const QUrl& url, const QString& password);
    LegacyResult convertOldFile(const QString& password);
    LegacyResult convertOpenedFile(LegacyOpening& opening, const QString& password);
    static bool conversionDidOpen(const LegacyResult& result, QBError* error);
    static QBError importException(const QUrl& url, const std::exception& exception);
    static QBError conversionError(const QUrl& url, const QString& reason);
    void buildSearchMenu();
    void showLinxoWarningIfNeeded();
    void runDelayedActivationSteps();

    QUrl oldURL_;
    QString oldType_;
    // The legacy file's name without extension, the display name while converting.
    QString legacyDisplayName_;
    QUrl legacySourceURL_;
    QStringList handlersTurnedOff_;
    std::unique_ptr<ZVLibraryController> libraryController_;
    std::unique_ptr<QBMainViewController> mainViewController_;
    QPointer<ZVDocumentWindow> window_;
    QBTreeNodesDataSource* searchedDataSource_ = nullptr;
    bool windowSetUp_ = false;
    bool validatingMenus_ = false;
    std::unique_ptr<QBDatabaseManagerSynchronization> synchronization_;
    std::unique_ptr<ZVImportExportCommands> importExport_;
};
