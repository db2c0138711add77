/*
 * Drives a document program from launch to quit: it registers defaults, applies palette and font
 * sizes, opens files, URLs or the last session, and falls back to a welcome window or an untitled
 * document. Most decisions ask the document controller whether a document is open or still
 * opening, so a load in progress already counts. Errors, recovery questions and update offers all
 * pass through runModalAlert, which subclasses can replace. The welcome, preferences and help
 * windows are created on first use. Whenever a document or the welcome window goes away, a queued
 * check decides whether the program should quit.
 */
#include "document/QBAppDelegate.h"

#include "controls/QBAlert.h"
#include "document/QBDocument.h"
#include "document/QBDocumentController.h"
#include "document/QBHelpWindow.h"
#include "document/QBPreferencesWindow.h"
#include "document/QBWelcomeWindow.h"
#include "document/QBWorkspace.h"
#include "foundation/QBClock.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDatabaseManager.h"
#include "store/QBSQLiteDatabase.h"
#include "sync/http/QBAnalytics.h"
#include "sync/http/QBApplicationInfo.h"
#include "sync/http/QBURLConnection.h"
#include "sync/http/QBURLRequestExtensions.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace {

// One registered default per row, with a column for each interface size.
// defaultsForUserInterfaceSize picks the column, so a new key needs all three numbers.
struct FontSizes {
    const char* key;
    int small;
    int medium;
    int large;
};

// The badge grows from 10 to 12 at the large size: not every key is "medium plus one".
constexpr FontSizes fontSizes[] = {
    {"QBStandardTableCellViewFontSize", 11, 12, 13},
    {"QBLibrarySectionCellFontSize", 10, 11, 12},
    {"QBLibraryCellFontSize", 11, 12, 13},
    {"QBLibraryCellBadgeFontSize", 9, 10, 12},
    {"QBBottomPanelFontSize", 11, 12, 13},
    {"QBBottomBarFontSize", 10, 11, 12},
    {"QBEditViewControllerFontSize", 11, 12, 13},
    {"QBTemplateCellFontSize", 11, 12, 13},
};

// Sorts a launch argument into a file URL, another URL or an empty URL that the caller ignores. A
// path that starts with a slash or a dot isn't checked for existence here; openDocument reports a
// missing file to the user.
QUrl argumentURL(const QString& argument)
{
    // A path is a file; anything with a scheme of two or more letters is a URL.
    if (argument.startsWith(u'/') || argument.startsWith(u'.'))
        return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
    const QUrl url(argument, QUrl::StrictMode);
    // The length test keeps a drive letter from passing as a scheme: "c:/notes" parses with the
    // scheme "c", one letter, and goes on to the file check. A bare "notes" has no scheme and goes
    // the same way.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    // A bare name counts as a file only if it exists relative to the working directory. It is made
    // absolute because the URL may be stored and used again from another directory.
    if (QFileInfo::exists(argument))
        return QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
    return {};
}

} // namespace

// Neither pointer is owned, and the destructor still uses the defaults, so they have to outlive
// the delegate.
QBAppDelegate::QBAppDelegate(QBUserDefaults* defaults, QBDocumentController* controller, QObject* parent)
    : QObject(parent)
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
    , controller_(controller ? controller : QBDocumentController::sharedDocumentController())
{
    // Registered before anything reads a setting, so that a first start finds the welcome window
    // on and size 2.
    registerDefaults(defaults_);
    appearanceObserver_ = defaults_->addObserver(QBAppearanceMode, [this](const QVariant&) { appearanceModeDidChange(); });
    // A document takes the place of the welcome window however it was opened, since the
    // controller's signal is the trigger and not the code that asked for it.
    connect(controller_, &QBDocumentController::documentAdded, this, [this] { closeWelcomeWindow(); });
    connect(controller_, &QBDocumentController::documentRemoved, this, [this] { quitIfNoWindowRemainsLater(); });
    if (QCoreApplication* core = QCoreApplication::instance())
        connect(core, &QCoreApplication::aboutToQuit, this, &QBAppDelegate::applicationWillTerminate);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The starting state is read here because only a change from active counts later. A
        // program already active at construction would otherwise miss its first move to the
        // background.
        wasActive_ = application->applicationState() == Qt::ApplicationActive;
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    }
}

// The observer's lambda holds a bare this and has no QObject context to disconnect it, so it must
// be removed by hand. The signal connections end with the object.
QBAppDelegate::~QBAppDelegate()
{
    defaults_->removeObserver(appearanceObserver_);
    if (updatesConnection_)
        updatesConnection_->cancel();
}

void QBAppDelegate::registerDefaults(QBUserDefaults* defaults)
{
    defaults->registerDefaults({
        {QBShowWelcomeWindow, true},
        {QBUserInterfaceSize, 2},
        {QBSynchronizeInBackground, true},
    });
}

qint64 QBAppDelegate::userInterfaceSize() const
{
    return defaults_->integerForKey(QBUserInterfaceSize);
}

// The order matters: the number is stored and the matching font defaults registered before the two
// notifications go out, so receivers that read the fonts in their handlers get the new ones. A
// size outside 1 to 3 is stored too, but brings no font sizes with it.
void QBAppDelegate::setUserInterfaceSize(qint64 size)
{
    defaults_->setInteger(size, QBUserInterfaceSize);
    defaults_->registerDefaults(defaultsForUserInterfaceSize(size));
    QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification, this);
    QBNotificationCenter::defaultCenter().post(QBUpdateUserInterfaceNotification, this);
}

// For the badge key, size 1 gives 9, size 2 gives 10 and size 3 gives 12. The range check comes
// first because the choice below would treat any number other than 1 and 2 as large.
QVariantMap QBAppDelegate::defaultsForUserInterfaceSize(qint64 size) const
{
    QVariantMap sizes;
    if (size < 1 || size > 3)
        return sizes;
    for (const FontSizes& entry : fontSizes)
        sizes.insert(QString::fromLatin1(entry.key), size == 1 ? entry.small : size == 2 ? entry.medium : entry.large);
    return sizes;
}

// Counts from the moment applicationDidResignActive recorded, and that moment stays after the
// program becomes active again. 89 seconds is 1.48 minutes and gives 1; 90 seconds is 1.5 and
// gives 2.
qint64 QBAppDelegate::numberOfMinutesInBackground() const
{
    if (!backgroundDate_.isValid())
        return -1;
    const double seconds = double(backgroundDate_.msecsTo(QBClock::now())) / 1000.0;
    return std::lround(seconds / 60.0);
}

QPalette QBAppDelegate::darkPalette()
{
    QPalette palette;
    // Window surfaces are lighter than the base that text fields and lists draw on, 50 against 30.
    // The bevel shades further down lie on both sides of the window colour: 80 and 65 above it, 40
    // and 20 below.
    const QColor window(50, 50, 52);
    const QColor base(30, 30, 32);
    const QColor text(230, 230, 230);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(80, 80, 82));
    palette.setColor(QPalette::Midlight, QColor(65, 65, 67));
    palette.setColor(QPalette::Mid, QColor(40, 40, 42));
    palette.setColor(QPalette::Dark, QColor(20, 20, 22));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(10, 95, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(90, 160, 255));
    palette.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    // setColor without a group writes all groups, so the disabled shades have to come after the
    // general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    return palette;
}

QPalette QBAppDelegate::lightPalette()
{
    QPalette palette;
    // Here the base is brighter than the window, white against 239, and the text is nearly black.
    // The roles set are the same as in the dark palette, so switching between the two leaves none
    // behind.
    const QColor window(239, 239, 239);
    const QColor text(20, 20, 20);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(245, 245, 245));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Midlight, QColor(227, 227, 227));
    palette.setColor(QPalette::Mid, QColor(160, 160, 160));
    palette.setColor(QPalette::Dark, QColor(120, 120, 120));
    palette.setColor(QPalette::Shadow, QColor(70, 70, 70));
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0, 90, 200));
    palette.setColor(QPalette::PlaceholderText, QColor(130, 130, 130));
    // As in the dark palette, the disabled group is set last, because the calls above also wrote
    // it.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
    return palette;
}

// Runs at launch and again whenever the stored mode changes. The platform's palette is kept before
// the first setPalette call; taken later, it would be one of the palettes below and the default
// mode could not bring the original back. Without a QApplication there is no widget palette to
// set.
void QBAppDelegate::appearanceModeDidChange()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Qt 6.4 has no colour-scheme switch: the palette stands for the appearance.
    if (!platformPalette_)
        platformPalette_ = QApplication::palette();
    const qint64 mode = defaults_->integerForKey(QBAppearanceMode);
    if (mode == 2)
        QApplication::setPalette(darkPalette());
    else if (mode == 1)
        QApplication::setPalette(lightPalette());
    else
        QApplication::setPalette(*platformPalette_);
}

// The untitled rule runs last, after arguments, recovery and the previous session have had their
// chance. If the welcome window is already up, the rule merely raises the same window again and
// returns false, so no untitled document appears beside it.
void QBAppDelegate::launch(const QStringList& arguments)
{
    applicationWillFinishLaunching();
    applicationDidFinishLaunching(arguments);
    if (!controller_->hasOpenOrOpeningDocuments() && applicationShouldOpenUntitledFile()) {
        QBError error;
        if (!controller_->openUntitledDocumentAndDisplay(true, &error))
            presentError(error);
    }
}

void QBAppDelegate::applicationWillFinishLaunching() {}

// Fonts and palette are settled before the first window can appear. Recovery goes before the
// arguments, and the previous session is reopened only if neither of them opened or began to open
// a document. The welcome window is the last resort.
void QBAppDelegate::applicationDidFinishLaunching(const QStringList& arguments)
{
    trackLaunch();
    defaults_->registerDefaults(defaultsForUserInterfaceSize(userInterfaceSize()));
    appearanceModeDidChange();
    if (recoversAtLaunch_)
        recoverUnsavedDocuments();
    openArguments(arguments);
    if (!controller_->hasOpenOrOpeningDocuments()) {
        for (const QString& text : defaults_->stringArrayForKey(QBDocumentsOpenAtQuit)) {
            const QUrl url(text);
            // Entries that are not local files are passed over without a message.
            if (url.isLocalFile())
                openDocument(url);
        }
    }
    if (defaults_->boolForKey(QBShowWelcomeWindow) && !controller_->hasOpenOrOpeningDocuments())
        showWelcomeWindow();
}

void QBAppDelegate::trackLaunch()
{
    QBAnalytics::sharedInstance()->trackLaunch();
}

// Serves both the launch and a later hand-over. Each argument is handled by itself, so a bad one
// is logged and the rest still open.
void QBAppDelegate::openArguments(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        const QUrl url = argumentURL(argument);
        if (url.isLocalFile())
            openDocument(url);
        else if (url.isValid() && !url.isEmpty())
            handleOpenURL(url);
        else
            qCWarning(lcQBPlatform) << "ignoring a launch argument that is neither a file nor a URL";
    }
}

// Repeats the rule that ends launch, but shows the documents already there if it finds any.
// Documents still loading also count, so the loop may have nothing to show yet and no second
// document is started.
void QBAppDelegate::reopenAfterHandOver()
{
    if (controller_->hasOpenOrOpeningDocuments()) {
        for (QBDocument* document : controller_->documents())
            document->showWindows();
        return;
    }
    if (applicationShouldOpenUntitledFile()) {
        QBError error;
        if (!controller_->openUntitledDocumentAndDisplay(true, &error))
            presentError(error);
    }
}

// The controller calls back once for each record it wants decided, and the question is asked
// inside that call. Windows are shown only after the controller has returned its whole list.
void QBAppDelegate::recoverUnsavedDocuments()
{
    const QList<QBDocument*> recovered = controller_->recoverDocuments(
        [this](const QBDocumentRecovery::Record& record) { return shouldRecoverDocument(record.displayName); });
    for (QBDocument* document : recovered)
        document->showWindows();
}

bool QBAppDelegate::shouldRecoverDocument(const QString& displayName)
{
    const QString name = displayName.isEmpty() ? QBFrameworkLocalizedString(QStringLiteral("Untitled")) : displayName;
    const qint64 pressed = runModalAlert(
        QBFrameworkLocalizedString(QStringLiteral("The document “%1” has changes that were not saved when the program ended.")).arg(name),
        QBFrameworkLocalizedString(QStringLiteral("Recover them as a new document, or discard them?")),
        QBFrameworkLocalizedString(QStringLiteral("Discard")), {QBFrameworkLocalizedString(QStringLiteral("Recover"))});
    // "Recover" is the only other button and so has index 0; "Discard" is the cancel button after
    // it. Closing the alert without a choice leaves the cancel index and therefore discards.
    return pressed == 0;
}

QWidget* QBAppDelegate::activeModalWindow() const
{
    return QApplication::activeModalWidget();
}

// More than a question: it may show the welcome window or open the most recent document itself,
// and then answers false so that the caller adds nothing. True is returned only when the welcome
// window is switched off and the recent list is empty. Under a modal window nothing is opened, yet
// the answer is still false.
bool QBAppDelegate::applicationShouldOpenUntitledFile()
{
    if (defaults_->boolForKey(QBShowWelcomeWindow)) {
        showWelcomeWindow();
        return false;
    }
    const QList<QUrl> recent = controller_->recentDocumentURLs();
    if (recent.isEmpty())
        return true;
    if (!activeModalWindow())
        openDocument(recent.first());
    return false;
}

// Only the step from active to another state sets the background time. Going on from inactive to
// hidden doesn't set it again, so the minutes count from when the user left.
void QBAppDelegate::applicationStateChanged(int state)
{
    const bool active = state == Qt::ApplicationActive;
    if (wasActive_ && !active)
        applicationDidResignActive();
    wasActive_ = active;
}

void QBAppDelegate::applicationDidResignActive()
{
    backgroundDate_ = QBClock::now();
}

// Reached through aboutToQuit. Documents never saved to a file have no URL and are left out of the
// list for the next launch. The defaults are written out at once because the process is about to
// end; a failure is only logged, as it is too late to ask the user anything.
void QBAppDelegate::applicationWillTerminate()
{
    QStringList open;
    for (QBDocument* document : controller_->documents()) {
        if (!document->fileURL().isEmpty())
            open.append(document->fileURL().toString());
    }
    defaults_->setObject(open.isEmpty() ? QVariant() : QVariant(open), QBDocumentsOpenAtQuit);
    QBError error;
    if (!defaults_->synchronize(&error))
        qCWarning(lcQBPlatform) << "user defaults not written:" << error.message();
}

// The scheme test is needed because a plain word such as "notes" parses as a valid relative URL.
void QBAppDelegate::handleURLEvent(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty() || url.scheme().isEmpty()) {
        qCWarning(lcQBPlatform) << "ignoring a URL event that is no URL";
        return;
    }
    handleOpenURL(url);
}

void QBAppDelegate::handleOpenURL(const QUrl&) {}

// The modal window is matched by its "reloadURL" property and reloaded by method name, so this
// class needs no knowledge of its type. A window without the property yields an empty URL, which
// can't equal a valid page address.
bool QBAppDelegate::continueUserActivity(const QString& activityType, const QUrl& webPageURL)
{
    QWidget* modal = activeModalWindow();
    if (modal && activityType == QStringLiteral("NSUserActivityTypeBrowsingWeb") && webPageURL.isValid()
        && modal->property("reloadURL").toUrl() == webPageURL)
        QMetaObject::invokeMethod(modal, "reload");
    return false;
}

// Only the message changes; domain, code and user info are kept, so code that tells errors apart
// by them still works. "Cannot open" over a database error "disk full" reads as two paragraphs. An
// error with nothing beneath it, or with one from another domain, is returned as it is.
QBError QBAppDelegate::willPresentError(const QBError& error) const
{
    const QVariant underlyingValue = error.userInfo().value(QBUnderlyingErrorKey);
    if (!underlyingValue.canConvert<QBError>())
        return error;
    const QBError underlying = underlyingValue.value<QBError>();
    if (underlying.domain() != QBDatabaseErrorDomain)
        return error;
    return QBError(error.domain(), error.code(), error.message() + QStringLiteral("\n\n") + underlying.message(),
                   error.userInfo());
}

void QBAppDelegate::presentError(const QBError& error)
{
    const QBError shown = willPresentError(error);
    runModalAlert(shown.message(), QString(), QString(), {QBFrameworkLocalizedString(QStringLiteral("OK"))});
}

qint64 QBAppDelegate::runModalAlert(const QString& title, const QString& message, const QString& cancelButtonTitle,
                                    const QStringList& otherButtonTitles)
{
    QBAlert alert(title, message, cancelButtonTitle, otherButtonTitles);
    // Starts as the cancel index so that an alert ending without a call to the block counts as
    // cancelled. The block writes to a local variable and the value is read straight after, so it
    // has to run before showUsingBlock returns.
    qint64 pressed = alert.cancelButtonIndex();
    alert.showUsingBlock([&pressed](QBAlert*, qint64 index) { pressed = index; });
    return pressed;
}

// Failure can come at two points: a missing file is caught here before the controller is asked,
// and other errors arrive in the callback. Both end in openFailureLeftNothingOpen.
void QBAppDelegate::openDocument(const QUrl& url)
{
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        // Removed before the alert, so that the untitled rule, which opens the first recent entry,
        // doesn't pick the missing file again.
        controller_->removeRecentDocumentURL(url);
        presentError(QBError(QStringLiteral("QBDocumentErrorDomain"), 4,
                             QB::formatWithValue(QBFrameworkLocalizedString(QStringLiteral("DocumentNotFound")),
                                                 url.toLocalFile())));
        openFailureLeftNothingOpen();
        return;
    }
    controller_->openDocumentWithContentsOfURL(url, true, [this](QBDocument*, bool, const QBError& error) {
        if (error.isNull())
            return;
        // The user's own Cancel needs no alert.
        if (error.domain() != QBDocumentErrorDomain || error.code() != QBDocumentErrorCancelled)
            presentError(error);
        openFailureLeftNothingOpen();
    });
}

// Quitting is only queued here. During a launch the untitled rule may still open a document after
// this call, and the queued check then finds it and leaves the program running.
void QBAppDelegate::openFailureLeftNothingOpen()
{
    // The only file of a launch or a hand-over failed: the user is not left without a window.
    if (controller_->hasOpenOrOpeningDocuments() || welcomeWindow_)
        return;
    if (defaults_->boolForKey(QBShowWelcomeWindow))
        showWelcomeWindow();
    else
        quitIfNoWindowRemainsLater();
}

// "General" becomes "generalView" and "iCloud" becomes "iCloudView": only the first letter
// changes. An empty identifier gives an empty key, which viewForPreferencesPane answers with null.
QString QBAppDelegate::preferencesPaneViewKey(const QString& identifier)
{
    if (identifier.isEmpty())
        return {};
    return identifier.left(1).toLower() + identifier.mid(1) + QStringLiteral("View");
}

QWidget* QBAppDelegate::viewForPreferencesPane(const QString& identifier)
{
    const QString key = preferencesPaneViewKey(identifier);
    if (key.isEmpty())
        return nullptr;
    // A property that doesn't exist or holds no widget converts to a null pointer, so callers must
    // expect null.
    return property(key.toUtf8().constData()).value<QWidget*>();
}

QBPreferencesWindow* QBAppDelegate::preferencesWindow()
{
    if (!preferencesWindow_) {
        preferencesWindow_ = std::make_unique<QBPreferencesWindow>(this);
        const QStringList panes = preferencesPanes();
        const QString last = defaults_->stringForKey(QBLastPreferencesPane);
        // The remembered pane is used only if the program still offers it; otherwise the first one
        // is taken. With no panes at all, value(0) gives an empty string and nothing is selected.
        const QString pane = panes.contains(last) ? last : panes.value(0);
        if (!pane.isEmpty())
            preferencesWindow_->selectPane(pane, false);
        preferencesWindow_->centerOnScreen();
    }
    return preferencesWindow_.get();
}

void QBAppDelegate::showPreferencesWindow()
{
    QBPreferencesWindow* window = preferencesWindow();
    window->show();
    window->raise();
    window->activateWindow();
}

void QBAppDelegate::selectPreferencesPane(const QString& identifier, bool display)
{
    preferencesWindow()->selectPane(identifier, display);
}

QString QBAppDelegate::helpFolder() const
{
    return QStringLiteral(":/app/help/macos");
}

// The page is loaded once, with the anchor. Later calls only move within it, and a call without an
// anchor brings the window forward where the reader left it.
void QBAppDelegate::showHelpAtAnchor(const QString& anchor)
{
    if (!helpWindow_) {
        helpWindow_ = std::make_unique<QBHelpWindow>(defaults_);
        helpWindow_->loadPage(helpFolder(), QLocale().uiLanguages(), anchor);
    } else if (!anchor.isEmpty()) {
        helpWindow_->goToAnchor(anchor);
    }
    helpWindow_->show();
    helpWindow_->raise();
    helpWindow_->activateWindow();
}

QUrl QBAppDelegate::updatesURL() const
{
    const QString text = QBLocalizedString(QStringLiteral("UpdatesURL"));
    // A text equal to its own key is taken to mean that the application supplies none. The empty
    // URL then fails the https test in checkForUpdatesAndNotify.
    return text == QStringLiteral("UpdatesURL") ? QUrl() : QUrl(text, QUrl::StrictMode);
}

// A check already under way swallows a new one, along with its notify flag. An unusable address
// goes through the same ending as a failed request, so a user who asked for the check still gets
// an answer.
void QBAppDelegate::checkForUpdatesAndNotify(bool notify)
{
    if (updatesConnection_)
        return;
    const QUrl endpoint = updatesURL();
    if (endpoint.scheme() != QStringLiteral("https") || endpoint.host().isEmpty()) {
        qCWarning(lcQBPlatform) << "update check skipped: the updates address is not https";
        updatesConnectionDidFinish(nullptr, true, notify);
        return;
    }
    QBURLRequest request = QB::requestWithURLGETParameters(endpoint, {
        {QStringLiteral("currentVersion"), QBApplicationInfo::version()},
        {QStringLiteral("systemVersion"), QBApplicationInfo::systemVersion()},
    });
    const QString language = QBLocalizedString(QStringLiteral("APILanguage"));
    // The header is set only when the application has a text for this key; otherwise the key
    // itself would be sent as a language.
    if (language != QStringLiteral("APILanguage"))
        request.setValue(language.toUtf8(), "Accept-Language");
    // The reply can arrive after the delegate is gone, so the callback goes through a guarded
    // pointer.
    QPointer<QBAppDelegate> self(this);
    updatesConnection_ = QBURLConnection::create(request, [self, notify](QBURLConnection* connection, bool failed) {
        if (self)
            self->updatesConnectionDidFinish(connection, failed, notify);
    });
    updatesConnection_->setMaximumBodySize(maximumUpdateReplySize);
    // A connection that ended inside create() has already reported.
    if (updatesConnection_ && !updatesConnection_->isRunning() && !updatesConnection_->isWaiting())
        updatesConnection_.reset();
}

// Accepts nothing but the exact form and answers nullopt for all else. "2.1", a space, an https
// address and a line end passes once the line end is cut. Two spaces make three parts, the middle
// one empty, and are refused, so a version can't contain a space. A reply of exactly 4096 bytes is
// still read.
std::optional<QBUpdateOffer> QBAppDelegate::updateOfferFromReply(const QByteArray& reply)
{
    if (reply.isEmpty() || reply.size() > maximumUpdateReplySize)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(reply);
    if (decoder.hasError())
        return std::nullopt;
    // A line end after the address is the server's, not a third part.
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    const QStringList parts = text.split(u' ');
    if (parts.size() != 2 || parts.at(0).isEmpty())
        return std::nullopt;
    // The version is placed in the alert's text, so control characters such as a tab or an inner
    // line break rule the reply out.
    for (const QChar c : parts.at(0)) {
        if (!c.isPrint())
            return std::nullopt;
    }
    const QUrl download(parts.at(1), QUrl::StrictMode);
    if (!download.isValid() || download.scheme() != QStringLiteral("https") || download.host().isEmpty())
        return std::nullopt;
    return QBUpdateOffer{parts.at(0), download};
}

// Also called with a null connection when no request was made. The local shared pointer keeps the
// connection alive until this method ends, while the member is already free for a new check. If
// the request ended inside create(), the member was not yet set, and checkForUpdatesAndNotify
// clears it afterwards.
void QBAppDelegate::updatesConnectionDidFinish(QBURLConnection* connection, bool failed, bool notify)
{
    std::optional<QBUpdateOffer> offer;
    if (connection && !failed && connection->response().statusCode() == 200)
        offer = updateOfferFromReply(connection->data());
    // Dropped before the alert runs, so that a check from the alert's run loop may start.
    std::shared_ptr<QBURLConnection> finished = std::move(updatesConnection_);
    const QString title = QBFrameworkLocalizedString(QStringLiteral("Updates"));
    if (offer) {
        // One other button, then the cancel button: index 1 is "Ignore".
        const qint64 pressed = runModalAlert(
            title, QB::formatWithValue(QBFrameworkLocalizedString(QStringLiteral("NewVersionAvailable")), offer->version),
            QBFrameworkLocalizedString(QStringLiteral("Ignore")), {QBFrameworkLocalizedString(QStringLiteral("Download"))});
        // "Download" is index 0. An alert closed without a choice reports the cancel index, the
        // same as "Ignore", and opens nothing.
        if (pressed != 1)
            QB::openURL(offer->downloadURL);
    } else if (notify) {
        runModalAlert(title, QBFrameworkLocalizedString(QStringLiteral("NoUpdatesAvailable")), QString(),
                      {QBFrameworkLocalizedString(QStringLiteral("OK"))});
    }
}

// Can be called repeatedly: an existing window is raised, not replaced.
void QBAppDelegate::showWelcomeWindow()
{
    if (!welcomeWindow_)
        welcomeWindow_ = std::make_unique<QBWelcomeWindow>(this);
    welcomeWindow_->show();
    welcomeWindow_->raise();
    welcomeWindow_->activateWindow();
}

void QBAppDelegate::closeWelcomeWindow()
{
    if (!welcomeWindow_)
        return;
    // The pointer is given up right after hiding, so the queued quit check no longer counts this
    // window even if its deletion is still pending.
    welcomeWindow_->hide();
    // The window may be inside one of its own handlers (its close button, a double-click).
    welcomeWindow_.release()->deleteLater();
    quitIfNoWindowRemainsLater();
}

// The conditions are tested when the timer fires, not when it is requested, so several requests do
// no harm and a window opened in between keeps the program alive.
void QBAppDelegate::quitIfNoWindowRemainsLater()
{
    if (!quitsAfterLastWindow_)
        return;
    // Once the closing window's own handlers have returned, and a document that was
    // replacing it has been added.
    QTimer::singleShot(0, this, [this] {
        if (controller_->hasOpenOrOpeningDocuments() || welcomeWindow_ || QApplication::activeModalWidget())
            return;
        // Hidden windows don't count, nor do popups and tooltips, which can linger for a moment
        // without giving the user anything to return to.
        for (const QWidget* window : QApplication::topLevelWidgets()) {
            const Qt::WindowType type = window->windowType();
            if (window->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
                return;
        }
        qCInfo(lcQBPlatform) << "no window is left: quitting";
        QCoreApplication::quit();
    });
}

// Fails quietly: no error is requested from the controller, and sample data is added only if a
// document with a database manager came back.
void QBAppDelegate::openSampleDocument()
{
    QBDocument* document = controller_->openUntitledDocumentAndDisplay(true, nullptr);
    if (document && document->databaseManager())
        document->databaseManager()->addSampleData();
}
