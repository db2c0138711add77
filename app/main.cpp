// Zelvano: the program. One application object and one application delegate; a
// second start hands its files and URLs to the running one and quits.
#include "document/QBDocument.h"
#include "document/QBDocumentController.h"
#include "document/QBSingleInstanceChannel.h"
#include "foundation/QBClock.h"
#include "foundation/QBProcessMemory.h"
#include "platform/QBLocalizedString.h"
#include "shell/ZVSynchronizationCopySource.h"
#include "shell/ZVAppDelegate.h"
#include "legacy/screens/ZVLegacyDocumentReaders.h"
#include "legacy/screens/ZVLegacyDocumentWriters.h"
#include "shell/ZVLibraryController.h"
#include "sync/cloud/QBDropboxDocumentSynchronizationHandler.h"
#include "sync/cloud/QBDropboxManager.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"

#ifdef ZV_HAS_WEB_VIEWS
#include "controls/web/QBGeneratedContentSchemeHandler.h"
#include "controls/web/QBOAuthLoginWindow.h"
#include "bank/screens/web/ZVLinxoWebLoginWindowFactory.h"
#include "controls/web/QBWebController.h"
#include "controls/web/QBWebView.h"
#include "controls/web/QBWebHTMLPrinter.h"
#include "platform/QBUserDefaults.h"
#include "transaction-list/ZVTransactionsController.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>

// The sidebar's credentials window: one at a time, centred and in front.
static void presentCredentialsWindow(const QString& title, const QUrl& session, const QUrl& redirect, const QUrl& reload,
                                     std::function<void()> ended)
{
    static std::unique_ptr<QBOAuthLoginWindow> window;
    window = std::make_unique<QBOAuthLoginWindow>(title, session, redirect,
                                                  [ended](const std::optional<QUrl>&) { ended(); });
    window->setReloadURL(reload);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
}

#endif

#include <QApplication>

// The Dropbox sign-in redirect ("db-<key>:login?...") goes to the Dropbox client; the
// rest are files and URLs for the delegate.
static QStringList withoutDropboxRedirects(const QStringList& arguments)
{
    QStringList rest;
    for (const QString& argument : arguments)
        if (!argument.startsWith(QLatin1String("db-")) || !QBDropboxManager::sharedManager().handleOpenURL(QUrl(argument)))
            rest.append(argument);
    return rest;
}

int main(int argc, char** argv)
{
    QBProcessMemory::applyProgramDefaults();
    QBClock::readSystemTimeZoneOnce();
#ifdef ZV_HAS_WEB_VIEWS
    // WebEngine wants shared contexts and its URL schemes before the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QBGeneratedContentSchemeHandler::registerScheme();
#endif
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelvano"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelvano"));
    QGuiApplication::setDesktopFileName(QStringLiteral("zelvano"));
    QBSetApplicationStringsFolder(QStringLiteral(":/app/strings"));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    QBSingleInstanceChannel channel(QBSingleInstanceChannel::defaultName());
    if (channel.sendToRunningInstance(arguments))
        return 0;

#ifdef ZV_HAS_WEB_VIEWS
    ZVLibraryController::setCredentialsWindowPresenter(presentCredentialsWindow);
    ZVLinxoWebLoginWindowFactory linxoLoginWindows; // its window goes before the application object
    ZVLinxoLoginWindowFactory::setShared(&linxoLoginWindows);
    // Invoices print and export as PDF through an off-screen web view.
    QBDocument::setHTMLPrinter(&QBWebHTMLPrinter::shared());
    // The transactions screen shows the bank's site in the in-app browser.
    ZVTransactionsController::setBrowserMaker([](QBWebViewDelegate* delegate) {
        auto browser = std::make_unique<QBWebController>(delegate);
        browser->setUserAgent(QBUserDefaults::standardUserDefaults()->stringForKey(ZVAppDelegate::ZVUserAgent));
        QBWebController* made = browser.get();
        return ZVTransactionsController::Browser{std::move(browser),
                                                 [made](const QUrl& site) { made->selectWebViewWithHomeURL(site); }};
    });
#endif
    // Documents synchronize through a synchronized folder and Dropbox, merging other copies
    // through the framework's session controller.
    QBDocument::registerSynchronizationSessionController();
    // Older documents open converted into new untitled ones.
    ZVLegacyDocumentReaders::registerReaders();
    ZVLegacyDocumentWriters::registerWriters();
    QBFolderDocumentSynchronizationHandler::registerPlugin();
    QBDropboxDocumentSynchronizationHandler::registerPlugin();
    QBDropboxManager::sharedManager().registerURLSchemeHandler();
    // File > "Open Copy From" lists the copies both services keep.
    ZVSynchronizationCopySource::registerSources();
    // Documents load on a worker, with a progress window when that takes a while.
    QBDocumentController::sharedDocumentController()->setOpensDocumentsInBackground(true);
    ZVAppDelegate delegate;
    delegate.setQuitsAfterLastWindow(true);
    delegate.setRecoversDocumentsAtLaunch(true);
    if (channel.listen())
        QObject::connect(&channel, &QBSingleInstanceChannel::argumentsReceived, &delegate,
                         [&delegate](const QStringList& received) { delegate.handOverArguments(withoutDropboxRedirects(received)); });
    delegate.launch(withoutDropboxRedirects(arguments));
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &ZVAppDelegate::applicationWillTerminate);
    return QApplication::exec();
}
