/*
 * Binds one document to its window, its screens' controllers, its database manager and the
 * application's commands. Current files are read by the base class, while legacy ones are decoded
 * by a reader and imported into an untitled document, which is offered for saving afterwards. A
 * new manager goes to the base at once but to the screens and import pop-ups one event-loop turn
 * later, so that they can leave the old objects first. The window is made on first show and wired
 * in a fixed sequence. Most alerts go through the activities() queue, and menu commands are judged
 * by validateCommand, which refuses them while the document is protected.
 */
#include "shell/ZVDocument.h"

#include "bank/screens/ZVUserControllerAdditions.h"
#include "document/QBWorkspace.h"
#include "import/ZVLibraryImport.h"
#include "shell/ZVAppDelegate.h"
#include "library/screens/ZVDocumentType.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVEditCommands.h"
#include "shell/ZVImportExportCommands.h"
#include "import/screens/ZVImportSessionController.h"
#include "library/screens/ZVLegacyDocumentFormats.h"
#include "legacy/screens/ZVLegacyDocumentWriters.h"
#include "shell/ZVLibraryController.h"
#include "shell/ZVPeerDocument.h"
#include "shell/ZVSynchronizationController.h"

#include "bank/ZVLinxoImportDataProvider.h"
#include "bank/ZVUser.h"
#include "shell/ZVAbstractAccountController.h"
#include "accounts/ZVAbstractAccount.h"
#include "document/QBDocumentController.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transactions/ZVTransaction.h"
#include "controls/QBAlert.h"
#include "controls/QBObserverPopUpButton.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "platform/QBSortDescriptor.h"
#include "foundation/QBObserver.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/session/ZVImportSession.h"
#include "legacy/ZV5DocumentExporter.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVDatabaseManagerSynchronization.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManagerCopy.h"
#include "sync/session/QBDatabaseSynchronizationSession.h"
#include "window/QBFiltersBar.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBTreeNodesDataSource.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QLocale>
#include <QTimer>
#include <QSet>
#include <QHash>
#include <QToolButton>

#include <exception>

namespace {

// Set through setApplicationDelegate and not owned here. It is null until then, so code that asks
// applicationDelegate() tests the result before use.
ZVAppDelegate* sharedDelegate = nullptr;

QHash<QString, ZVDocument::SheetMaker>& sheetMakers()
{
    // A function-local static is built on first use, so a sheet can be registered even while other
    // static objects are still being initialised.
    static QHash<QString, ZVDocument::SheetMaker> makers;
    return makers;
}

// The commands every unlocked document offers whatever it shows.
const QSet<QString>& alwaysEnabledCommands()
{
    // validateCommand consults this set after the protection test and before it asks a screen, so
    // these names are enabled whatever is selected.
    static const QSet<QString> commands = {
        QStringLiteral("undo:"), QStringLiteral("redo:"), QStringLiteral("newDocument:"), QStringLiteral("openDocument:"), QStringLiteral("openRecentDocument:"),
        QStringLiteral("performClose:"), QStringLiteral("saveDocument:"), QStringLiteral("saveDocumentAs:"),
        QStringLiteral("showLockView:"), QStringLiteral("import:"), QStringLiteral("printDocument:"),
        QStringLiteral("terminate:"), QStringLiteral("selectSearchField:"), QStringLiteral("showPreferencesWindow:"),
        QStringLiteral("performMiniaturize:"), QStringLiteral("performZoom:"), QStringLiteral("openCalculator:"),
        QStringLiteral("showHelp:"), QStringLiteral("checkForUpdates:"), QStringLiteral("openSampleDocument:"),
        QStringLiteral("orderFrontStandardAboutPanel:"), QStringLiteral("makeKeyAndOrderFront:"),
        QStringLiteral("toggleSingleLineMode:"), QStringLiteral("setBadgeMode:"),
        QStringLiteral("toggleBalanceWithoutTaxes:"), QStringLiteral("setUserInterfaceSize:"),
        QStringLiteral("setAppearanceMode:")};
    return commands;
}

const QString InvoicesPrintInfoName = QStringLiteral("Invoices");

QString formatted(const QString& key, const QString& value)
{
    // A translated text may carry either placeholder, %1 or %@; the same value goes into both.
    return QBLocalizedString(key).replace(QStringLiteral("%1"), value).replace(QStringLiteral("%@"), value);
}

// The filters bar learns of the search field once it can hold one.
template <class Bar>
void handSearchField(Bar* bar, QLineEdit* field)
{
    // The test is made at compile time: for a bar type without setSearchField the body is dropped
    // and the call does nothing. A null field is passed on, which is how setSearchedDataSource
    // takes the field back from the bar of the previous list.
    if constexpr (requires { bar->setSearchField(field); }) {
        if (bar)
            bar->setSearchField(field);
    }
}

QBUserDefaults* applicationDefaults()
{
    if (ZVAppDelegate* delegate = ZVDocument::applicationDelegate())
        return delegate->userDefaults();
    return QBUserDefaults::standardUserDefaults();
}

} // namespace

ZVDocument::ZVDocument(QObject* parent)
    : QBDocument(parent),
      libraryController_(std::make_unique<ZVLibraryController>()),
      mainViewController_(std::make_unique<QBMainViewController>()),
      importExport_(std::make_unique<ZVImportExportCommands>(this))
{
    // The controllers are made with the document and outlast its window, which showWindows makes
    // later. They can therefore take a manager before there is a window to show it in.
    libraryController_->setDocument(this);
    libraryController_->setMainViewController(mainViewController_.get());
    setMainViewController(mainViewController_.get());
}

// QObject emits destroyed from its own destructor, after this class's members and the QBDocument
// part are gone. The queue is released from its unique_ptr so that it survives until then, and the
// lambda captures the bare queue pointer because the document can no longer be used at that point.
ZVDocument::~ZVDocument()
{
    // The document withdraws just its own claim; if another one has become current since, that one
    // stays.
    if (ZVAppDelegate* delegate = applicationDelegate(); delegate && delegate->currentUsableDocument() == this)
        delegate->setCurrentUsableDocument(nullptr);
    // The window holds the screens' views; it goes before their controllers.
    delete window_.data();
    // A running merge's sheet belongs to the base and reports to the queue as it ends: the
    // queue goes last.
    if (QBDatabaseManagerSynchronization* queue = synchronization_.release())
        connect(this, &QObject::destroyed, [queue] { delete queue; });
}

void ZVDocument::setApplicationDelegate(ZVAppDelegate* delegate)
{
    sharedDelegate = delegate;
}

ZVAppDelegate* ZVDocument::applicationDelegate()
{
    return sharedDelegate;
}

// Opening ---------------------------------------------------------------------------------------

std::unique_ptr<QBDatabaseManager> ZVDocument::openDatabaseManager(const QUrl& url, bool readOnly, QBError* error)
{
    // The template argument fixes the concrete class of the manager, which zvDatabaseManager()
    // relies on for its cast.
    return QBDatabaseManager::open<ZVDatabaseManager>(url, this, readOnly, true, error);
}

ZVDatabaseManager* ZVDocument::zvDatabaseManager() const
{
    // The cast is unchecked: it holds as long as the managers set here are ZVDatabaseManager
    // objects, as those from openDatabaseManager are. A null manager stays null, so callers have
    // to test the result.
    return static_cast<ZVDatabaseManager*>(databaseManager());
}

void ZVDocument::setDatabaseManager(std::shared_ptr<QBDatabaseManager> manager)
{
    // Each manager gets its synchronization queue, whose sessions open other copies as
    // the program's documents; the handlers' merges and the pane's copies go through it.
    synchronization_.reset();
    if (manager) {
        // The queue needs *manager, so it must be built before the pointer is moved into the base
        // further down; after that move the local pointer is empty.
        synchronization_ = std::make_unique<ZVDatabaseManagerSynchronization>(*manager, this);
        QBDatabaseSynchronizationSession::registerWithSynchronization<ZVDatabaseManager>(*synchronization_);
        // The lambda looks up synchronization_ when it is called instead of capturing the queue.
        // It thus follows a later change of manager, and does nothing once the document has no
        // queue.
        libraryController_->synchronizationController()->setSynchronizer(
            [this](const QUrl& database, const QImage& otherIcon, QBDatabaseManagerSynchronization::StartHandler start,
                   QBDatabaseManagerSynchronization::Completion completion) {
                if (synchronization_)
                    synchronization_->synchronizeWithDatabaseAtURL(database, false, otherIcon, std::move(start),
                                                                   std::move(completion));
            });
    }
    // The pop-ups let go of the old manager's lists before it goes.
    importExport_->setDatabaseManager(nullptr);
    // A replaced manager (a revert) lives until the screens have let go of it: until then
    // they still hold its objects, and leaving them reads those objects once more.
    std::shared_ptr<QBDatabaseManager> previous = databaseManagerReference();
    QBDocument::setDatabaseManager(std::move(manager));
    // After the current event: the sidebar's screens and the statement pop-ups take the new manager.
    QTimer::singleShot(0, this, [this, previous = std::move(previous)]() mutable {
        // The manager is read when the timer fires, so two replacements within the same event both
        // hand out the latest one. The captured previous manager is released last, after both
        // receivers have switched. The timer is tied to this, so nothing runs if the document is
        // destroyed first.
        libraryController_->setDatabaseManager(databaseManager());
        importExport_->setDatabaseManager(databaseManager());
        previous.reset();
    });
}

void ZVDocument::cancelPendingSynchronizations()
{
    if (synchronization_)
        synchronization_->cancelPendingSynchronizations();
}

void ZVDocument::closeSynchronizations()
{
    if (synchronization_)
        synchronization_->close();
}

bool ZVDocument::readFromURL(const QUrl& url, QBError* error)
{
    const QString path = url.toLocalFile();
    const ZVDocumentType::Kind kind = ZVDocumentType::kindOfFile(path);
    if (!ZVDocumentType::isLegacy(kind))
        return QBDocument::readFromURL(url, error);
    if (!beginConversion(url, kind, error))
        return false;
    // The first attempt is made without a password. A file that needs one comes back locked, which
    // counts as opened: the window can then ask for the password, and unlockWithPassword repeats
    // the conversion with it.
    return conversionDidOpen(convertOldFile(QString()), error);
}

void ZVDocument::readFromURLInBackground(const QUrl& url, std::function<void(const QBError& error)> completion)
{
    const ZVDocumentType::Kind kind = ZVDocumentType::kindOfFile(url.toLocalFile());
    if (!ZVDocumentType::isLegacy(kind)) {
        QBDocument::readFromURLInBackground(url, std::move(completion));
        return;
    }
    QBError error;
    if (!beginConversion(url, kind, &error)) {
        // Here the completion runs before this method returns; in the two conversion branches
        // further down it runs in a later event. Callers must cope with both.
        completion(error);
        return;
    }
    const QString fileName = QFileInfo(url.toLocalFile()).fileName();
    // Shared between the decoding step and the import step, which may run on different threads at
    // different times. The shared pointer keeps the reader and its outcome alive across the
    // hand-over.
    std::shared_ptr<LegacyOpening> opening = std::make_shared<LegacyOpening>();
    opening->reader = ZVLegacyDocumentFormats::readerForType(oldType_);
    // The second half of the opening, run on the document's thread in both branches. The progress
    // window is hidden before the completion is told the outcome. A locked file is reported
    // without an error, like a converted one.
    auto convert = [this, opening, completion = std::move(completion)] {
        QBError failure;
        const bool opened = conversionDidOpen(convertOpenedFile(*opening, QString()), &failure);
        hideLoadingProgress();
        completion(opened ? QBError() : failure);
    };
    // A missing reader also takes the main-thread way: openOldFile then leaves opened false, and
    // convertOpenedFile reports the format as unavailable.
    if (opening->reader && opening->reader->decodesOnAnyThread()) {
        // The file is decoded on the loading thread; the import into the
        // document's objects runs on the main thread.
        showLoadingProgress(formatted(QStringLiteral("ConvertingDocument"), fileName), loadingProgressDelay());
        // The URL is copied into the task so that the loading thread doesn't read the oldURL_
        // member while the main thread may change it. The queued call brings the remaining work
        // back to the document's thread, where the imported objects live.
        runOnLoadingThread([this, opening, convert = std::move(convert), url = oldURL_]() mutable {
            openOldFile(*opening, url, QString());
            QMetaObject::invokeMethod(this, std::move(convert), Qt::QueuedConnection);
        });
        return;
    }
    // Decoding reads the program's settings: all of it on the main thread,
    // once the progress window is up.
    showLoadingProgress(formatted(QStringLiteral("ConvertingDocument"), fileName), 0);
    // The short wait returns control to the event loop, so the progress window can paint before
    // decoding blocks the thread. Being tied to this, the timer is dropped if the document is
    // destroyed meanwhile.
    QTimer::singleShot(progressPaintDelayMs, this, [this, opening, convert = std::move(convert)] {
        openOldFile(*opening, oldURL_, QString());
        convert();
    });
}

bool ZVDocument::beginConversion(const QUrl& url, ZVDocumentType::Kind kind, QBError* error)
{
    // completeBaseName cuts at the last dot: "home.2019.zelva" is shown as "home.2019".
    legacyDisplayName_ = QFileInfo(url.toLocalFile()).completeBaseName();
    legacySourceURL_ = url;
    // The URL is kept twice with different lives. oldURL_ means that a conversion is still pending
    // and is cleared once it succeeds; legacySourceURL_ stays, so that setFileURL can go on
    // refusing it afterwards.
    oldURL_ = url;
    oldType_ = ZVDocumentType::typeIdentifier(kind);
    // The import goes into a new untitled document, whose manager convertOpenedFile needs. The
    // members above are set first and stay set if this fails.
    return initializeUntitled(error);
}

bool ZVDocument::conversionDidOpen(const LegacyResult& result, QBError* error)
{
    // A locked file counts as opened although nothing has been imported, because the window has to
    // be there to ask for the password.
    if (result.converted || result.locked)
        return true;
    // A conversion that failed for another reason than the password opens no window.
    if (error)
        *error = result.error;
    return false;
}

void ZVDocument::setFileURL(const QUrl& url)
{
    // Ignoring the legacy source keeps it from becoming the document's own file, so the converted
    // data is not tied to the old path and displayName goes on using the legacy name. A different
    // URL passes to the base as usual.
    if (!legacySourceURL_.isEmpty() && url == legacySourceURL_)
        return;
    QBDocument::setFileURL(url);
}

QString ZVDocument::displayName() const
{
    // The legacy name serves as long as the document has no file of its own; once a file URL is
    // set, the base's name takes over.
    if (fileURL().isEmpty() && !legacyDisplayName_.isEmpty())
        return legacyDisplayName_;
    return QBDocument::displayName();
}

QBError ZVDocument::conversionError(const QUrl& url, const QString& reason)
{
    const QString fileName = QFileInfo(url.toLocalFile()).fileName();
    // The general sentence names the file, and the reason follows it after a space. Without a
    // reason the sentence stands alone.
    QString message = formatted(QStringLiteral("DocumentNotConverted"), fileName);
    if (!reason.isEmpty())
        message += QLatin1Char(' ') + reason;
    return QBError(QBDocumentErrorDomain, QBDocumentErrorOpenFailed, message);
}

// This may run on the loading thread, so its body works on its arguments and touches no member of
// the document. Exceptions derived from std::exception are turned into opening.failure here,
// because one thrown on that thread would not reach the code waiting on the main thread.
void ZVDocument::openOldFile(LegacyOpening& opening, const QUrl& url, const QString& password)
{
    try {
        // A reader that refuses the file has its own message wrapped into the general conversion
        // error. Without a reader, opened becomes false and failure is left as it was;
        // convertOpenedFile supplies the reason.
        if (opening.reader && !opening.reader->open(url, password, &opening.failure))
            opening.failure = conversionError(url, opening.failure.message());
        else
            opening.opened = opening.reader != nullptr;
    } catch (const std::exception& exception) {
        opening.failure = importException(url, exception);
    }
}

QBError ZVDocument::importException(const QUrl& url, const std::exception& exception)
{
    qCWarning(lcQBPlatform).noquote()
        << QStringLiteral("Error while trying to import %1 : %2").arg(url.toString(), QString::fromUtf8(exception.what()));
    return conversionError(url, QString::fromUtf8(exception.what()));
}

ZVDocument::LegacyResult ZVDocument::convertOldFile(const QString& password)
{
    // Both halves run here in one go on the calling thread, for the synchronous opening and for
    // the retry with a password. The file is read anew with a new reader, so nothing is carried
    // over from an earlier attempt.
    LegacyOpening opening;
    opening.reader = ZVLegacyDocumentFormats::readerForType(oldType_);
    openOldFile(opening, oldURL_, password);
    return convertOpenedFile(opening, password);
}

ZVDocument::LegacyResult ZVDocument::convertOpenedFile(LegacyOpening& opening, const QString& password)
{
    LegacyResult result;
    ZVDatabaseManager* manager = zvDatabaseManager();
    if (!manager) {
        result.error = conversionError(oldURL_, QString());
        return result;
    }
    // Must be paired with finishImportingOldData. That is why the steps between them don't return
    // early, and why exceptions are caught before the closing call.
    manager->prepareForImportingOldData();
    // Starts from the decoding step's error: when the file could not be opened, none of the
    // branches below replaces it and it becomes the result.
    QBError failure = opening.failure;
    QStringList activeHandlers;
    try {
        ZVLegacyDocumentReader* reader = opening.reader.get();
        if (!reader) {
            failure = conversionError(oldURL_, QBLocalizedString(QStringLiteral("LegacyFormatUnavailable")));
        } else if (opening.opened) {
            // A reader can open a file and still find it locked. Nothing is imported then, and
            // converted stays false while locked is true, the pair that the callers take as "ask
            // for a password".
            result.locked = reader->isLocked();
            if (!result.locked) {
                result.converted = reader->importInto(*manager, &failure);
                if (!result.converted) {
                    failure = conversionError(oldURL_, failure.message());
                } else {
                    // Print settings and handler names are taken over only after a successful
                    // import, so a failed one leaves the document's own settings alone.
                    restorePrintInfos(reader->printInfos());
                    activeHandlers = reader->activeSynchronizationHandlers();
                }
            }
        }
    } catch (const std::exception& exception) {
        // The exception may come after converted was set, for instance while the print settings
        // are restored. Both flags are reset so that the document counts as failed, neither
        // converted nor waiting for a password.
        result.converted = false;
        result.locked = false;
        failure = importException(oldURL_, exception);
    }
    manager->finishImportingOldData(result.converted);
    // This sets the protection both ways: a locked file protects the document until a later
    // attempt, and a successful retry with the right password lifts it again.
    setProtected(result.locked);
    if (!result.converted) {
        result.error = failure;
        return result;
    }
    // The password that opened the legacy file is carried over to the converted document.
    manager->protectWithPassword(password);
    // The name has to be taken before oldURL_ is cleared, as the alert still shows it. Clearing
    // the URL also ends the legacy state: from then on unlockWithPassword goes to the base class.
    const QString fileName = QFileInfo(oldURL_.toLocalFile()).fileName();
    oldURL_.clear();
    oldType_.clear();
    handlersTurnedOff_ = activeHandlers;
    // Left to the next event so that the caller can finish opening first. The document is then
    // marked as changed, since the converted data has not been saved yet, and the alert that leads
    // to the save comes up.
    QTimer::singleShot(0, this, [this, fileName] {
        updateChangeCount(ChangeType::Done);
        showConversionAlert(fileName);
    });
    return result;
}

bool ZVDocument::loadOldFileWithPassword(const QString& password)
{
    // The retry decodes the whole file again: the progress window shows at once and
    // paints before the work; a second attempt typed meanwhile is not taken.
    showLoadingProgress(formatted(QStringLiteral("ConvertingDocument"), QFileInfo(oldURL_.toLocalFile()).fileName()), 0);
    // Painting and timers are handled here while key presses and clicks are held back, so a
    // password can't be submitted a second time during the conversion.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const LegacyResult result = convertOldFile(password);
    hideLoadingProgress();
    // There are three outcomes. A converted file returns true; one that is still locked returns
    // false and can be tried again; another failure also returns false, but closes the document.
    // That closing waits for the next event, because the unlocking code is still on the call
    // stack.
    if (!result.converted && !result.locked)
        QTimer::singleShot(0, this, [this, error = result.error] { conversionDidFail(error); });
    return result.converted;
}

void ZVDocument::showConversionAlert(const QString& fileName)
{
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Info")),
                              formatted(QStringLiteral("DocumentUpdated"), fileName), QString(),
                              {QBFrameworkLocalizedString(QStringLiteral("OK"))}, windowForSheet());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showInWindow(windowForSheet(), activities(), [this](QBAlert*, qint64) { conversionAlertDidEnd(); });
}

void ZVDocument::conversionAlertDidEnd()
{
    // The save starts in a later event, after the alert's callback has returned. Without inactive
    // handlers it follows directly; otherwise it is passed to the notice as its final step, so the
    // user reads about the handlers before being asked to save.
    auto save = [this] { QTimer::singleShot(0, this, [this] { saveDocument(); }); };
    if (handlersTurnedOff_.isEmpty()) {
        save();
        return;
    }
    showInactiveHandlersNotice(handlersTurnedOff_, save);
}

QString ZVDocument::inactiveHandlersNotice(const QStringList& activeHandlers)
{
    // QLocale joins the names in the manner of the user's language, for example with a final "and"
    // in English.
    return formatted(QStringLiteral("LegacySynchronizationInactive"),
                     QLocale().createSeparatedList(activeHandlers));
}

void ZVDocument::showInactiveHandlersNotice(const QStringList& activeHandlers, std::function<void()> done)
{
    auto* alert = new QBAlert(QBFrameworkLocalizedString(QStringLiteral("Info")), inactiveHandlersNotice(activeHandlers),
                              QString(), {QBFrameworkLocalizedString(QStringLiteral("OK"))}, windowForSheet());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->showInWindow(windowForSheet(), activities(), [done = std::move(done)](QBAlert*, qint64) { done(); });
}

void ZVDocument::conversionDidFail(const QBError& error)
{
    // Nothing half-converted stays open: the error names the file, the document goes.
    presentError(error);
    close();
}

bool ZVDocument::unlockWithPassword(const QString& password)
{
    // A non-empty oldURL_ means that the legacy file is still waiting for its password, so there
    // is no converted data for the base class to unlock.
    if (!oldURL_.isEmpty())
        return loadOldFileWithPassword(password);
    return QBDocument::unlockWithPassword(password);
}

void ZVDocument::activateUnlockController()
{
    // A legacy file has no other way in than its password.
    QBDocument::activateUnlockController();
}

// The window ---------------------------------------------------------------------------------------

QWidget* ZVDocument::windowForSheet() const
{
    // Null until showWindows has made the window, and again after the window is destroyed.
    return window_;
}

QBMainViewController* ZVDocument::mainViewControllerObject() const
{
    return mainViewController_.get();
}

QLineEdit* ZVDocument::searchField() const
{
    return window_ ? window_->searchField() : nullptr;
}

QMenu* ZVDocument::searchMenu() const
{
    return window_ ? window_->searchMenu() : nullptr;
}

void ZVDocument::showWindows()
{
    if (!window_) {
        // Made once, on the first show; later calls just bring the window forward. The main view
        // is put in place before the set-up runs, since the set-up fills the panes of that view.
        window_ = new ZVDocumentWindow(this);
        window_->setCentralWidget(mainViewController_->view());
        windowControllerDidLoadNib();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ZVDocument::close()
{
    // Closing withdraws the document at once, so statement files no longer go to it. The
    // destructor repeats the test for a document that is destroyed without having been closed.
    if (ZVAppDelegate* delegate = applicationDelegate(); delegate && delegate->currentUsableDocument() == this)
        delegate->setCurrentUsableDocument(nullptr);
    if (window_)
        window_->closeWithoutAsking();
    QBDocument::close();
}

void ZVDocument::windowControllerDidLoadNib()
{
    if (windowSetUp_)
        return;
    // Set before the steps, so that a second call ends at the test above instead of adding the
    // views and the pane switch again.
    windowSetUp_ = true;
    // The synchronization pane's alerts are sheets of this window, in this document's turn.
    // Its synchronizer comes with the document's synchronization of another copy.
    libraryController_->synchronizationController()->setActivities(&activities());
    libraryController_->synchronizationController()->setWindowForSheet(window_);
    // Its local-network panel offers this document to paired devices while it is shown.
    libraryController_->synchronizationController()->setPeerDocument(std::make_unique<ZVPeerDocument>(this));
    // 1-3: the sidebar with the document's manager in the left panes, the accounts first.
    libraryController_->setDatabaseManager(databaseManager());
    mainViewController_->setLeftView(libraryController_->view(), 220, true, false);
    mainViewController_->setLeftBarView(libraryController_->barView());
    if (QBTreeNodesDataSource* accounts = libraryController_->accountsDataSource())
        libraryController_->setSelectedDataSource(accounts);
    // 4: the pane switch in the toolbar item of tag 1, at its fitted size.
    if (QWidget* item = window_->toolBarItemWithTag(1)) {
        QWidget* control = mainViewController_->viewControl();
        control->adjustSize();
        item->layout()->addWidget(control);
        // Equal minimum and maximum sizes pin the toolbar item to the size of its control, which
        // was adjusted to its contents just before.
        item->setMinimumSize(control->sizeHint());
        item->setMaximumSize(control->sizeHint());
    }
    // 5: the base's set-up; an unlocked document becomes active at once.
    windowDidLoad();
    // A protected document skips this step, so the imports and bank checks that activation starts
    // don't run from here while its data is locked.
    if (!isProtected())
        documentWillBecomeActive();
    // 6-7.
    buildSearchMenu();
    // The general print settings are landscape at 80 percent. Invoices have settings of their own,
    // portrait at full size, in configureDefaultPrintInfo.
    QBPrintInfo& general = printInfo();
    general.setOrientation(QBPrintInfo::Orientation::Landscape);
    general.setScalingFactor(0.8);
    // 8: the statement pop-ups observe the first format's configurations.
    importExport_->setDatabaseManager(databaseManager());
    // 9.
    showLinxoWarningIfNeeded();
}

void ZVDocument::buildSearchMenu()
{
    // The searchable lists of the screens built in this program, in the menu's order:
    // accounts, transactions, scheduler, securities, reports, budgets, clients, invoices.
    QList<QBTreeNodesDataSource*> lists;
    for (QBTreeNodesDataSource* list : {libraryController_->accountsDataSource(),
                                        libraryController_->transactionsMasterDataSource()})
        if (list)
            lists << list;
    // Screens are looked up by name. One that doesn't exist, or that offers no searchedList
    // function, is left out of the menu.
    for (const QString& name : {QStringLiteral("Scheduler"), QStringLiteral("Securities")})
        if (const ZVLibraryController::Screen* screen = libraryController_->screenNamed(name); screen && screen->searchedList)
            lists << screen->searchedList();
    for (QBTreeNodesDataSource* list : {libraryController_->reportsDataSource(), libraryController_->budgetsDataSource()})
        if (list)
            lists << list;
    for (const QString& name : {QStringLiteral("Clients"), QStringLiteral("Invoices")})
        if (const ZVLibraryController::Screen* screen = libraryController_->screenNamed(name); screen && screen->searchedList)
            lists << screen->searchedList();
    // A searchedList function may itself return null, so the collected lists are filtered once
    // more before their names are read.
    lists.removeAll(nullptr);
    if (lists.isEmpty() || !window_)
        return;
    auto* menu = new QMenu(QString());
    for (QBTreeNodesDataSource* list : std::as_const(lists)) {
        QAction* item = menu->addAction(QBLocalizedString(list->name()));
        item->setCheckable(true);
        // The list's address is stored as a plain number. It serves as an identity:
        // setSearchedDataSource compares it with the chosen list to place the check mark, and
        // doesn't turn it back into a pointer.
        item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(list)));
        QObject::connect(item, &QAction::triggered, this, [this, list] { setSearchedDataSource(list); });
    }
    window_->setSearchMenu(menu);
    // The window must have the menu before the first list is chosen, because setSearchedDataSource
    // fetches it through searchMenu() to set the check marks. The transactions list is preferred;
    // without one the first entry is taken.
    QBTreeNodesDataSource* master = libraryController_->transactionsMasterDataSource();
    setSearchedDataSource(master ? master : lists.first());
}

void ZVDocument::showLinxoWarningIfNeeded()
{
    // Direct bank connections are going away: a document that downloads through one hears
    // it once per window, with the way to its providers.
    ZVDatabaseManager* manager = zvDatabaseManager();
    if (!manager || !manager->library())
        return;
    const QList<QBDatabaseObject*>& providers = ZVLibraryImport::of(manager->library()).importDataProviders();
    // One matching provider is enough for the warning. Deleted providers, and those without
    // account information, don't count, so a document that has stopped using its connection isn't
    // warned.
    const bool direct = std::any_of(providers.cbegin(), providers.cend(), [](const QBDatabaseObject* object) {
        const auto* provider = dynamic_cast<const ZVLinxoImportDataProvider*>(object);
        return provider && !provider->isDeleted() && provider->accountInfos() && !provider->accountInfos()->isEmpty();
    });
    if (!direct)
        return;
    QWidget* window = windowForSheet();
    auto* alert = new QBAlert(QBLocalizedString(QStringLiteral("Warning")), QBLocalizedString(QStringLiteral("LinxoWarning")),
                              QString(),
                              {QBFrameworkLocalizedString(QStringLiteral("OK")),
                               QBLocalizedString(QStringLiteral("ShowImportDataProviders"))},
                              window);
    // The answer may come after the document has gone, so the callback holds a guarded pointer
    // that turns null with it. The alert is disposed of in either case. Index 1 is the second
    // button, which opens the list of providers.
    QPointer<ZVDocument> self(this);
    alert->showInWindow(window, activities(), [self](QBAlert* shown, qint64 index) {
        shown->deleteLater();
        if (self && index == 1)
            self->showSheet(QStringLiteral("manageImportDataProviders:"));
    });
}

void ZVDocument::documentWillBecomeActive()
{
    QBDocument::documentWillBecomeActive();
    // A return after 0 to 4 minutes in the background skips the steps below: 4 stops here, while 5
    // goes on. A negative value is outside that range and also goes on.
    const int minutes = numberOfMinutesInBackground();
    if (minutes >= 0 && minutes <= 4)
        return;
    // Only the launch blocks, imports and bank checks wait for the delay; the status of planned
    // transactions is brought up to date at once.
    QTimer::singleShot(activationDelayMs, this, &ZVDocument::runDelayedActivationSteps);
    updatePlannedTransactionsStatus();
}

void ZVDocument::runDelayedActivationSteps()
{
    // The launch blocks come first, which also makes this the current usable document. The
    // automatic import depends on a preference, whereas the bank connections are checked whatever
    // that preference says.
    runLaunchBlocks();
    if (applicationDefaults()->boolForKey(ZVLaunchImportDataProvidersOnOpen))
        launchImportDataProviders();
    checkBankConnections();
}

void ZVDocument::runLaunchBlocks()
{
    // From now on statement files handed over go to this document at once.
    if (ZVAppDelegate* delegate = applicationDelegate()) {
        // Set before the blocks run, so that a block asking the delegate for the usable document
        // finds this one.
        delegate->setCurrentUsableDocument(this);
        delegate->runLaunchBlocksWithDocument(this);
    }
}

void ZVDocument::launchImportDataProviders()
{
    importExport_->launchImportDataProviders();
}

ZVImportSession* ZVDocument::importSession()
{
    ZVImportSessionController* controller = importExport_->importSessionController();
    return controller ? controller->session() : nullptr;
}

bool ZVDocument::importStatementFile(const QString& path)
{
    const QBClass* format = ZVImportSession::pluginClassForFile(path);
    if (!format || !databaseManager())
        return false;
    QPointer<ZVDocument> self(this);
    chooseStatementConfiguration(path, format, [self, path, format](bool import, const QString& configurationID) {
        if (self && import)
            self->importExport_->importStatementFile(path, format, configurationID);
    });
    // True means that the file was taken up, not that it was imported. The question is answered
    // later, and a Cancel there doesn't change this result.
    return true;
}

// An alert on the window, in the document's turn, with the format's stored
// configurations in a pop-up (the last chosen one preselected).
void ZVDocument::chooseStatementConfiguration(const QString& path, const QBClass* format,
                                              StatementConfigurationAnswer answer)
{
    const QString description = ZVImportExportCommands::formatDescription(format, ZVImportExportCommands::Kind::Import);
    auto* alert = new QBAlert(formatted(QStringLiteral("ImportFormat"), description),
                              formatted(QStringLiteral("ChooseConfigurationFor"), QFileInfo(path).fileName()),
                              QBFrameworkLocalizedString(QStringLiteral("Cancel")),
                              {QBLocalizedString(QStringLiteral("Import"))}, windowForSheet());
    // The pop-up is given a bare pointer to this observer. The shared pointer captured by the
    // alert's callback is what keeps the observer alive after this method returns.
    auto observer = std::make_shared<QBObserver>(QStringLiteral("plugins"), QString(), QString());
    observer->setSortDescriptors({QBSortDescriptor::localizedStandardSortDescriptor(QStringLiteral("name"))});
    auto* button = new QBObserverPopUpButton(false);
    button->setTitleKeyPath(QStringLiteral("name"));
    button->setNullPlaceholder(QBLocalizedString(QStringLiteral("NewConfiguration")));
    ZVLibrary* root = zvDatabaseManager() ? zvDatabaseManager()->library() : nullptr;
    ZVImportPluginsList* list = root ? ZVLibraryImport::of(root).importPluginsList(*format) : nullptr;
    observer->setObservedObject(list);
    button->setObserver(observer.get());
    // Without a list, or without a last chosen configuration, nothing is preselected and the
    // pop-up is left with its "NewConfiguration" placeholder.
    button->setSelectedRepresentedObject(list ? list->lastSelectedPlugin() : nullptr);
    button->adjustSize();
    alert->setAccessoryView(button);
    QPointer<QBObserverPopUpButton> guarded(button);
    alert->showInWindow(windowForSheet(), activities(), [observer, guarded, answer](QBAlert* shown, qint64 index) {
        // The choice is read first, while the pop-up still has its observer; the observer is
        // detached afterwards, before the callback lets go of it. The pop-up is guarded because it
        // may already have been destroyed with the alert's views.
        auto* chosen = guarded ? dynamic_cast<QBDatabaseObject*>(guarded->selectedRepresentedObject()) : nullptr;
        if (guarded)
            guarded->setObserver(nullptr);
        // Index 0 is the Import button. When no stored configuration is chosen, the identifier
        // passed on is empty.
        answer(index == 0, chosen ? chosen->ID() : QString());
        shown->deleteLater();
    });
}

void ZVDocument::checkBankConnections()
{
    ZVUser::currentUser()->checkLinxoConnections();
}

void ZVDocument::updatePlannedTransactionsStatus()
{
    if (ZVDatabaseManager* manager = zvDatabaseManager(); manager && manager->library())
        manager->library()->updatePlannedTransactionsStatusIfNeeded();
}

QVariantMap ZVDocument::encodeRestorableState() const
{
    QVariantMap state = QBDocument::encodeRestorableState();
    // The library's state is nested as a map under a key of its own, so its entries can't collide
    // with those of the base class.
    QVariantMap library;
    libraryController_->encodeRestorableState(library);
    state.insert(LibraryControllerStateKey, library);
    return state;
}

void ZVDocument::restoreState(const QVariantMap& state)
{
    QBDocument::restoreState(state);
    // A state saved without this key gives an empty map here, so the library controller is still
    // called and has to accept one.
    libraryController_->restoreState(state.value(LibraryControllerStateKey).toMap());
    if (QBOutlineView* tree = libraryController_->treeView())
        tree->setFocus(Qt::OtherFocusReason);
}

// Search ---------------------------------------------------------------------------------------

void ZVDocument::setSearchedDataSource(QBTreeNodesDataSource* dataSource)
{
    // Choosing the current list again changes nothing, so its filter and the check marks stay as
    // they are.
    if (dataSource == searchedDataSource_)
        return;
    QLineEdit* field = searchField();
    // The list being left loses its search text, so it shows its rows unfiltered again, and its
    // filters bar gives up the field. This comes before the new list's bar receives the same
    // field.
    if (searchedDataSource_) {
        searchedDataSource_->setSearchString(QString());
        handSearchField(searchedDataSource_->filtersBar(), nullptr);
    }
    searchedDataSource_ = dataSource;
    if (dataSource) {
        // Text already typed applies to the new list at once. Before the window exists there is no
        // field, and the search starts empty.
        dataSource->setSearchString(field ? field->text() : QString());
        handSearchField(dataSource->filtersBar(), field);
    }
    if (field)
        field->setPlaceholderText(dataSource ? QBLocalizedString(dataSource->name()) : QString());
    if (QMenu* menu = searchMenu()) {
        for (QAction* item : menu->actions())
            item->setChecked(item->data().value<quintptr>() == reinterpret_cast<quintptr>(dataSource));
        // searchMenu() returns a menu only when there is a window, so window_ needs no test of its
        // own here.
        window_->setSearchMenu(menu);
    }
}

void ZVDocument::search(const QString& text)
{
    if (searchedDataSource_)
        searchedDataSource_->setSearchString(text);
}

void ZVDocument::selectSearchField()
{
    if (QLineEdit* field = searchField()) {
        field->setFocus(Qt::ShortcutFocusReason);
        field->selectAll();
    }
}

// Printing ---------------------------------------------------------------------------------------

QString ZVDocument::currentPrintInfoName() const
{
    return libraryController_->currentPrintInfoName();
}

void ZVDocument::configureDefaultPrintInfo(QBPrintInfo& info, const QString& name)
{
    QBDocument::configureDefaultPrintInfo(info, name);
    // Runs after the base's defaults, so these values replace them. A scaling factor of 1 is full
    // size, against 0.8 in the general settings.
    if (name == InvoicesPrintInfoName) {
        info.setOrientation(QBPrintInfo::Orientation::Portrait);
        info.setScalingFactor(1);
    }
}

bool ZVDocument::printDocument()
{
    QPrinter printer;
    // The dialog starts from the document's page layout. What the user changes there applies to
    // this printer alone and isn't copied back into printInfo().
    printer.setPageLayout(printInfo().pageLayout());
    QPrintDialog dialog(&printer, windowForSheet());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return libraryController_->print(&printer);
}

bool ZVDocument::printToPDF(const QString& path, QBError* error)
{
    bool printed = false;
    {
        // The inner block ends the writer's life before the result is used: its destructor
        // finishes the file, and on some platforms a file that is still open can't be removed.
        QPdfWriter writer(path);
        writer.setPageLayout(printInfo().pageLayout());
        writer.setTitle(displayName());
        printed = libraryController_->print(&writer);
    }
    if (printed)
        return true;
    // A failed print may have left part of a file at the path; it is removed so that it isn't
    // taken for a finished document.
    QFile::remove(path);
    QBError::set(error, QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                 formatted(QStringLiteral("ErrorPrintingDocument"), QFileInfo(path).fileName()));
    return false;
}

// Adding ---------------------------------------------------------------------------------------

void ZVDocument::addAccount()
{
    if (QBTreeNodesDataSource* accounts = libraryController_->accountsDataSource())
        accounts->add();
}

void ZVDocument::addAccountsGroup()
{
    if (QBTreeNodesDataSource* accounts = libraryController_->accountsDataSource())
        accounts->addGroup();
}

void ZVDocument::addPerson()
{
    QBTreeNodesDataSource* accounts = libraryController_->accountsDataSource();
    // The action is called by its name, as the general list type offers no method for it. A list
    // that doesn't know the name is left alone.
    if (accounts && accounts->respondsToAction(QStringLiteral("addPerson:")))
        accounts->performAction(QStringLiteral("addPerson:"));
}

void ZVDocument::addPersonFromAddressBook()
{
    QBTreeNodesDataSource* accounts = libraryController_->accountsDataSource();
    if (accounts && accounts->respondsToAction(QStringLiteral("addPersonFromAddressBook:")))
        accounts->performAction(QStringLiteral("addPersonFromAddressBook:"));
}

void ZVDocument::editAccount()
{
    QBTreeNodesDataSource* accounts = libraryController_->accountsDataSource();
    const QList<QBRuntimeObject*> selection = accounts ? accounts->selectedObjects() : QList<QBRuntimeObject*>();
    // Editing needs exactly one selected object; none or several end here. A single object that
    // isn't an account, such as another kind of row, fails the cast below and is ignored too.
    if (selection.size() != 1)
        return;
    if (auto* account = dynamic_cast<ZVAbstractAccount*>(selection.first()))
        ZVAbstractAccountController::editNode(account, windowForSheet());
}

void ZVDocument::deleteAccount()
{
    if (QBTreeNodesDataSource* accounts = libraryController_->accountsDataSource())
        accounts->remove();
}

void ZVDocument::setHighlightColorOfSelectedTransactions(const QColor& color)
{
    auto* master = dynamic_cast<ZVAbstractTransactionsDataSource*>(libraryController_->transactionsMasterDataSource());
    QBUndoManager* undo = undoManager();
    if (!master || !undo || !master->canEdit())
        return;
    // The empty selection is turned away before the undo group is opened, so no undo step without
    // a change is recorded.
    const QList<ZVTransaction*> selection = master->selectedTransactions();
    if (selection.isEmpty())
        return;
    // The group gathers the colour changes into one step: with five transactions selected, a
    // single undo restores five colours. It must be closed by endUndoGrouping, so nothing may
    // return in between.
    undo->beginUndoGrouping();
    for (ZVTransaction* transaction : selection)
        transaction->setHighlightColor(color);
    undo->setActionName(QBLocalizedString(QStringLiteral("SetHighlightColor")));
    undo->endUndoGrouping();
}

bool ZVDocument::revertDocumentToSavedFromMenu()
{
    if (!validateCommand(QStringLiteral("revertDocumentToSaved:")))
        return false;
    // An activity: sheets wait for the new manager rather than open over the one it replaces.
    activities().performActivity([this](QBActivityQueue::Completion done) {
        revertDocumentToSavedInBackground([this, done = std::move(done)](const QBError& error) {
            // A cancelled revert arrives as an error as well, but one the user chose, so it isn't
            // shown. The completion is called in every case, since the activity lasts until then
            // and sheets waiting behind it would stay held up.
            if (!error.isNull() && (error.domain() != QBDocumentErrorDomain || error.code() != QBDocumentErrorCancelled))
                presentError(error);
            done();
        });
    });
    // True means that the revert was queued; whether it succeeds is known later, in the callback.
    return true;
}

QBDocument* ZVDocument::duplicateFromMenu()
{
    if (!validateCommand(QStringLiteral("duplicateDocument:")))
        return nullptr;
    QBDocumentController* controller = applicationDelegate() ? applicationDelegate()->documentController()
                                                             : QBDocumentController::sharedDocumentController();
    QBError error;
    QBDocument* copy = controller->duplicateDocument(this, true, &error);
    if (!copy)
        presentError(error);
    return copy;
}

ZVDocument::SheetMaker ZVDocument::registerSheet(const QString& command, SheetMaker maker)
{
    // The previous maker is taken out and returned, so a caller can put it back later. Passing an
    // empty maker just removes the command.
    SheetMaker replaced = sheetMakers().take(command);
    if (maker)
        sheetMakers().insert(command, std::move(maker));
    return replaced;
}

void ZVDocument::checkUserIsVerifiedInWindow(QWidget* window, const std::function<void()>& action)
{
    ZVUserControllerAdditions::checkUserIsVerifiedInWindow(this, window ? window : windowForSheet(), action);
}

bool ZVDocument::hasSheet(const QString& command)
{
    return sheetMakers().contains(command);
}

void ZVDocument::showSheet(const QString& command)
{
    // The maker is copied out of the table, so it stays valid even if it registers another one for
    // the same command while running. The command is validated again here because showSheet is
    // also called from code, as by the bank warning.
    if (const SheetMaker maker = sheetMakers().value(command); maker && validateCommand(command))
        maker(this);
}

// The prefix "addBudget" matches both "addBudget:" and "addBudgetsGroup:", which go to the budgets
// list; other commands go to the reports list. Names without a branch of their own are performed
// by the list itself, if it knows them.
void ZVDocument::performListCommand(const QString& command)
{
    // Reports: addSplitsReport:, addComparativeReport:, addTaxesReport:, addPieChart:,
    // addBarChart:, addReportsGroup: (addGroup). Budgets: addBudget: (add), addBudgetsGroup:.
    QBTreeNodesDataSource* list = command.startsWith(QLatin1String("addBudget")) ? libraryController_->budgetsDataSource()
                                                                                 : libraryController_->reportsDataSource();
    if (!list)
        return;
    if (command == QLatin1String("addReportsGroup:") || command == QLatin1String("addBudgetsGroup:"))
        list->addGroup();
    else if (command == QLatin1String("addBudget:"))
        list->add();
    else if (list->respondsToAction(command))
        list->performAction(command);
}

void ZVDocument::addTransaction()
{
    // The target depends on the selected screen: on the accounts screen it is the transactions
    // list, on the scheduler the scheduler's own list, and elsewhere there is none.
    // validateCommand makes the same choice for "addTransaction:", so the two must be changed
    // together.
    QBTreeNodesDataSource* selected = libraryController_->selectedDataSource();
    QBTreeNodesDataSource* master = nullptr;
    if (selected && selected == libraryController_->accountsDataSource())
        master = libraryController_->transactionsMasterDataSource();
    else if (selected && selected->name() == QLatin1String("Scheduler"))
        if (const ZVLibraryController::Screen* screen = libraryController_->screenNamed(selected->name());
            screen && screen->searchedList)
            master = screen->searchedList();
    // The lists add a transaction with their "add:" command.
    if (master && master->validateMenuItem(QStringLiteral("add:")))
        master->performAction(QStringLiteral("add:"));
}

// Legacy export ---------------------------------------------------------------------------------

namespace {

// A protected document goes to the v5 format only with its password, checked
// against the document's verifier, and after the warning that the format hides
// the data without enciphering it. The password lives for this call only.
// Nothing when the user cancels.
std::optional<bool> exportProtectedPackage(ZVDatabaseManager& manager, QWidget* parent, const QUrl& url, QBError* failure)
{
    bool accepted = false;
    const QString password = QInputDialog::getText(
        parent, QBLocalizedString(QStringLiteral("Export")),
        ZV5DocumentExporter::passwordWarning() + QStringLiteral("\n\n") + QBLocalizedString(QStringLiteral("V5ExportPasswordPrompt")),
        QLineEdit::Password, QString(), &accepted);
    if (!accepted)
        return std::nullopt;
    // A wrong password is a failure with its own message, unlike a cancelled prompt, which returns
    // no value. The caller must pass a failure pointer that isn't null, as it is written without a
    // test.
    if (!manager.checkPassword(password)) {
        *failure = QBError(QBDocumentErrorDomain, QBDocumentErrorWriteFailed, QBLocalizedString(QStringLiteral("V5ExportPasswordWrong")));
        return false;
    }
    return ZVLegacyDocumentWriters::exportPackage(manager, password, url, failure);
}

} // namespace

bool ZVDocument::exportInOlderFormat(int tag, const QUrl& url, QBError* error)
{
    QBError failure;
    bool written = false;
    std::unique_ptr<ZVLegacyDocumentWriter> writer = ZVLegacyDocumentFormats::writer();
    ZVDatabaseManager* manager = zvDatabaseManager();
    const QString path = url.toLocalFile();
    // A URL that isn't a local file gives an empty path and is refused here together with a
    // missing writer or manager.
    if (!writer || !manager || path.isEmpty()) {
        failure = QBError(QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                          formatted(QStringLiteral("ErrorExportingDocument"), QFileInfo(path).fileName()));
    } else if (tag == 1 || tag == 2) {
        // Tags 1 and 2 both produce a single archive and differ in the version argument: tag 1
        // passes "3.0", tag 2 an empty string. Tag 3 writes a package instead.
        const std::optional<QByteArray> data = writer->archiveData(*manager, tag == 1 ? QStringLiteral("3.0") : QString(), &failure);
        if (data) {
            // QSaveFile writes to a temporary file and replaces the target at commit. If opening
            // fails or fewer bytes are written than the archive holds, commit isn't reached and a
            // file already at the path stays as it was.
            QSaveFile file(path);
            written = file.open(QIODevice::WriteOnly) && file.write(*data) == data->size() && file.commit();
            if (!written)
                failure = QBError(QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                                  formatted(QStringLiteral("ErrorExportingDocument"), QFileInfo(path).fileName())
                                      + QLatin1Char(' ') + file.errorString());
        }
    } else if (tag == 3) {
        // Without a password the package is written directly; with one, the user has to confirm it
        // first.
        if (manager->password().isEmpty()) {
            written = writer->exportPackage(*manager, url, &failure);
        } else {
            const std::optional<bool> exported = exportProtectedPackage(*manager, windowForSheet(), url, &failure);
            if (!exported)
                return false; // the user cancelled the password prompt
            written = *exported;
        }
    }
    if (written)
        return true;
    // An unknown tag, or a writer that failed without giving a reason, arrives here with an empty
    // error. The general message is filled in so that the log and the caller have something to
    // show.
    if (failure.isNull())
        failure = QBError(QBDocumentErrorDomain, QBDocumentErrorWriteFailed,
                          formatted(QStringLiteral("ErrorExportingDocument"), QFileInfo(path).fileName()));
    qCWarning(lcQBPlatform).noquote() << QStringLiteral("Error while exporting document : %1").arg(failure.message());
    if (error)
        *error = failure;
    return false;
}

QUrl ZVDocument::chooseExportURL(int tag)
{
    // The older archive has no real protection: the user decides before a protected document goes out.
    if ((tag == 1 || tag == 2) && hasPassword()
        && QMessageBox::warning(windowForSheet(), displayName(), QBLocalizedString(QStringLiteral("LegacyExportUnprotected")),
                                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) != QMessageBox::Ok)
        return {};
    QFileDialog panel(windowForSheet());
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setLabelText(QFileDialog::Accept, QBLocalizedString(QStringLiteral("Export")));
    panel.setDirectory(QB::documentsFolder());
    // Tags 1 and 2 share one file type and tag 3 has another; a different tag gets no filter.
    if (tag == 1 || tag == 2)
        panel.setNameFilter(QStringLiteral("Zelvano 4 (*.zelva)"));
    else if (tag == 3)
        panel.setNameFilter(QStringLiteral("Zelvano 5 (*.zelvadb)"));
    // An empty URL is the sign for a cancelled choice, whether in this panel or in the warning
    // above; the caller then writes nothing and shows no error.
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return {};
    return panel.selectedUrls().first();
}

void ZVDocument::exportInOlderFormat(int tag)
{
    // Run as an activity, so the warning, the file panel and the password prompt don't open over
    // another sheet of this document. They block until answered, so done() can be called at the
    // end of the same function.
    activities().performActivity([this, tag](QBActivityQueue::Completion done) {
        const QUrl url = chooseExportURL(tag);
        QBError error;
        if (!url.isEmpty() && !exportInOlderFormat(tag, url, &error))
            presentError(error);
        done();
    });
}

// Validation ---------------------------------------------------------------------------------------

bool ZVDocument::validateUserInterfaceItem(const QAction* action) const
{
    if (!action)
        return false;
    // Outside a menu pass, an action with a shortcut stays enabled whenever the document is
    // unlocked. Qt doesn't fire the shortcut of a disabled action, so a state left over from an
    // earlier selection would otherwise swallow the key press. During validateMenus the action
    // gets the full test.
    if (!validatingMenus_ && !action->shortcut().isEmpty())
        return !isProtected();
    return validateCommand(action->objectName());
}

void ZVDocument::validateMenus()
{
    // The flag makes validateUserInterfaceItem apply the full test to actions with shortcuts, for
    // the length of this pass only. It must be lowered again afterwards, or those shortcuts would
    // depend on the last menu state.
    validatingMenus_ = true;
    updateValidatedActions();
    validatingMenus_ = false;
}

bool ZVDocument::validateCommand(const QString& command) const
{
    // This comes before the other tests, so a protected document refuses even the commands of
    // alwaysEnabledCommands().
    if (isProtected())
        return false;
    if (alwaysEnabledCommands().contains(command))
        return true;
    if (ZVEditCommands::commands().contains(command))
        return ZVEditCommands::validate(window_, command);
    QBTreeNodesDataSource* master = libraryController_->transactionsMasterDataSource();
    QBTreeNodesDataSource* accounts = libraryController_->accountsDataSource();
    QBTreeNodesDataSource* selected = libraryController_->selectedDataSource();
    // On the accounts screen the transactions list decides, on the scheduler that screen's list.
    // Other screens fall through to false.
    if (command == QLatin1String("addTransaction:")) {
        if (selected && selected == accounts)
            return master && master->validateMenuItem(QStringLiteral("add:"));
        // The scheduler adds a schedule.
        if (selected && selected->name() == QLatin1String("Scheduler"))
            if (const ZVLibraryController::Screen* screen = libraryController_->screenNamed(selected->name());
                screen && screen->searchedList)
                return screen->searchedList()->validateMenuItem(QStringLiteral("add:"));
        return false;
    }
    if (command == QLatin1String("launchImportDataProviders:")) {
        ZVDatabaseManager* manager = zvDatabaseManager();
        return manager && manager->library() && !ZVLibraryImport::of(manager->library()).importDataProviders().isEmpty();
    }
    if (command == QLatin1String("export:"))
        return master && master->observer() && !master->observer()->objects().isEmpty();
    if (command == QLatin1String("addAccount:") || command == QLatin1String("addAccountsGroup:")
        || command == QLatin1String("addPerson:"))
        return accounts != nullptr;
    if (command == QLatin1String("addPersonFromAddressBook:"))
        return accounts && accounts->respondsToAction(command) && accounts->validateMenuItem(command);
    // The same conditions as in editAccount(): exactly one selected object, and it must be an
    // account. The size test comes first because first() needs a list that isn't empty.
    if (command == QLatin1String("editAccount:"))
        return accounts && accounts->selectedObjects().size() == 1
               && dynamic_cast<ZVAbstractAccount*>(accounts->selectedObjects().first());
    if (command == QLatin1String("deleteAccount:"))
        return accounts && !accounts->selectedObjects().isEmpty() && accounts->canRemove();
    // Beyond an editable list with a selection, the accounts screen must be the one shown, so
    // transactions selected on a screen the user has left can't be coloured.
    if (command == QLatin1String("setHighlightColor:")) {
        auto* transactions = dynamic_cast<ZVAbstractTransactionsDataSource*>(master);
        return selected == accounts && transactions && transactions->canEdit()
               && !transactions->selectedTransactions().isEmpty();
    }
    if (command == QLatin1String("cleanTransactions:")) {
        const ZVTransactionsController* screen = libraryController_->transactionsController();
        return selected == accounts && screen && !screen->accounts().isEmpty();
    }
    if (command == QLatin1String("openBankWebSite:")) {
        const ZVTransactionsController* screen = libraryController_->transactionsController();
        return selected == accounts && screen && ZVTransactionsController::hasBrowserMaker() && !screen->bankWebSite().isEmpty();
    }
    if (command == QLatin1String("addBudget:") || command == QLatin1String("addBudgetsGroup:"))
        return libraryController_->budgetsDataSource() != nullptr;
    static const QSet<QString> reportCommands = {QStringLiteral("addSplitsReport:"), QStringLiteral("addComparativeReport:"),
                                                 QStringLiteral("addTaxesReport:"), QStringLiteral("addPieChart:"),
                                                 QStringLiteral("addBarChart:"), QStringLiteral("addReportsGroup:")};
    if (reportCommands.contains(command))
        return libraryController_->reportsDataSource() != nullptr;
    if (command == QLatin1String("exportInOlderFormat:"))
        return ZVLegacyDocumentFormats::hasWriter();
    // Replacing the manager under an open sheet would leave the sheet's copy on the old one.
    if (command == QLatin1String("duplicateDocument:"))
        return !const_cast<ZVDocument*>(this)->activities().isRunning();
    // Four conditions: no activity in progress, no loading, a file to go back to, and changes to
    // give up. The const_cast is needed because activities() is reached through a non-const
    // document; the queue is merely asked whether it is running.
    if (command == QLatin1String("revertDocumentToSaved:"))
        return !const_cast<ZVDocument*>(this)->activities().isRunning() && !isLoading() && !fileURL().isEmpty()
            && isDocumentEdited();
    if (command == QLatin1String("clearRecentDocuments:")) {
        QBDocumentController* controller = applicationDelegate() ? applicationDelegate()->documentController()
                                                                 : QBDocumentController::sharedDocumentController();
        return !controller->recentDocumentURLs().isEmpty();
    }
    // The last test, for commands not dealt with above: having a registered sheet is enough to
    // enable them. A sheet whose command has its own test earlier is judged by that test.
    if (hasSheet(command))
        return true;
    return false;
}
