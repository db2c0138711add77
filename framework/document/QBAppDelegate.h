#pragma once

#include "platform/QBError.h"

#include <QDateTime>
#include <QObject>
#include <QPalette>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class QBDocument;
class QBDocumentController;
class QBHelpWindow;
class QBPreferencesWindow;
class QBURLConnection;
class QBUserDefaults;
class QBWelcomeWindow;
class QWidget;

// What an update check found: a newer version and where to download it (https only).
struct QBUpdateOffer {
    QString version;
    QUrl downloadURL;
};

// The application-delegate base of every program built on the framework: the
// framework's defaults, interface size and appearance, the launch (files and URLs of the
// command line, the documents open at the last quit, the welcome window), the untitled
// document rule, URL events, the help and preferences windows, the update check, the
// sample document and the enrichment of database errors.
//
// The program's subclass adds its panes, fonts and launch steps; its
// applicationDidFinishLaunching calls the base's first. Main thread only.
class QBAppDelegate : public QObject {
    Q_OBJECT
public:
    inline static const QString QBShowWelcomeWindow = QStringLiteral("QBShowWelcomeWindow");
    inline static const QString QBUserInterfaceSize = QStringLiteral("QBUserInterfaceSize");
    inline static const QString QBSynchronizeInBackground = QStringLiteral("QBSynchronizeInBackground");
    inline static const QString QBAppearanceMode = QStringLiteral("QBAppearanceMode");
    inline static const QString QBLastPreferencesPane = QStringLiteral("QBLastPreferencesPane");
    // The documents open when the program last quit, reopened at the next launch.
    inline static const QString QBDocumentsOpenAtQuit = QStringLiteral("QBDocumentsOpenAtQuit");

    inline static const QString QBUserInterfaceSizeDidChangeNotification = QStringLiteral("QBUserInterfaceSizeDidChangeNotification");
    inline static const QString QBUpdateUserInterfaceNotification = QStringLiteral("QBUpdateUserInterfaceNotification");

    // The user-info key of the error beneath an error (a QBError in a QVariant).
    inline static const QString QBUnderlyingErrorKey = QStringLiteral("NSUnderlyingError");

    // The update reply is read up to this size; anything longer means no update.
    static constexpr qint64 maximumUpdateReplySize = 4096;

    // Null arguments: the standard user defaults and the shared document controller.
    explicit QBAppDelegate(QBUserDefaults* defaults = nullptr, QBDocumentController* controller = nullptr,
                           QObject* parent = nullptr);
    ~QBAppDelegate() override;

    QBUserDefaults* userDefaults() const { return defaults_; }
    QBDocumentController* documentController() const { return controller_; }

    // The framework's registered defaults (welcome window, size 2, background synchronization).
    static void registerDefaults(QBUserDefaults* defaults);

    // Interface size and its font defaults.
    qint64 userInterfaceSize() const;
    void setUserInterfaceSize(qint64 size);
    // The font sizes of a size (1 small, 2 medium, 3 large); empty for any other size.
    // Subclasses call the base and add their own keys.
    virtual QVariantMap defaultsForUserInterfaceSize(qint64 size) const;

    // Minutes since the program last stopped being active, rounded (halves up); -1 before.
    qint64 numberOfMinutesInBackground() const;
    QDateTime backgroundDate() const { return backgroundDate_; }

    // Applies QBAppearanceMode: 2 a dark palette, 1 a light one, else the platform's.
    void appearanceModeDidChange();
    static QPalette darkPalette();
    static QPalette lightPalette();

    // The launch as the platform runs it: will finish, did finish, then the untitled rule
    // when no document is open. Arguments are the command line's, program name excluded.
    void launch(const QStringList& arguments);
    virtual void applicationWillFinishLaunching();
    virtual void applicationDidFinishLaunching(const QStringList& arguments);
    // True when the platform should now open an untitled document.
    virtual bool applicationShouldOpenUntitledFile();
    // Called when the application's state leaves active, and when it is about to quit.
    void applicationDidResignActive();
    void applicationWillTerminate();
    // Files (existing paths or file URLs) and URLs handed over by a second start.
    void openArguments(const QStringList& arguments);
    // A second start, its arguments handled: a hand-over never leaves the user without a
    // window. With no document open or loading, the untitled rule runs again (the welcome
    // window, the most recent document or an untitled one); otherwise the documents come
    // to the front.
    void reopenAfterHandOver();
    // The program quits once no document, no welcome window and no other window is left
    // (the last document closed, or the welcome window closed without one): on this
    // platform a process without a window is one the user cannot reach. Off by default;
    // the program turns it on.
    void setQuitsAfterLastWindow(bool quits) { quitsAfterLastWindow_ = quits; }
    // Before anything opens at launch: the work of a process that died with unsaved
    // changes, offered one document at a time; a recovered document is shown, and the
    // left copy goes whichever the answer. The launch runs it when the program turns it
    // on (tests share their working copies' folder and leave it off).
    void recoverUnsavedDocuments();
    void setRecoversDocumentsAtLaunch(bool recovers) { recoversAtLaunch_ = recovers; }
    // Asks "Recover" or "Discard" through runModalAlert.
    virtual bool shouldRecoverDocument(const QString& displayName);

    // A URL event's text: a valid URL reaches handleOpenURL, anything else is ignored.
    void handleURLEvent(const QString& text);
    // The cloud-folder client's log-in replies arrive here; the base ignores URLs.
    virtual void handleOpenURL(const QUrl& url);
    // The answer is always false; a log-in window with that reload address is reloaded.
    bool continueUserActivity(const QString& activityType, const QUrl& webPageURL);

    // The error as shown: a database error beneath it adds its description after "\n\n".
    virtual QBError willPresentError(const QBError& error) const;
    // Shows the error (after willPresentError) in an alert.
    void presentError(const QBError& error);

    // Opens a document displayed; a missing file says so and leaves the recent list.
    void openDocument(const QUrl& url);

    // Preferences.
    virtual QStringList preferencesPanes() const { return {}; }
    // The desktop theme's icon name for a pane's toolbar item (none: the shipped image only).
    virtual QString preferencesPaneIconName(const QString& identifier) const { Q_UNUSED(identifier); return {}; }
    // The subclass's property "<pane with a lower-case first letter>View" (a QWidget*).
    virtual QWidget* viewForPreferencesPane(const QString& identifier);
    static QString preferencesPaneViewKey(const QString& identifier);
    QBPreferencesWindow* preferencesWindow();
    void showPreferencesWindow();
    void selectPreferencesPane(const QString& identifier, bool display = true);

    // Help.
    void showHelp() { showHelpAtAnchor(QString()); }
    void showHelpAtAnchor(const QString& anchor);
    QBHelpWindow* helpWindow() const { return helpWindow_.get(); }
    // The folder of the help pages ("<lang>.html"); the application's resources by default.
    virtual QString helpFolder() const;

    // Update check: one at a time; notify also reports "no update".
    void checkForUpdates() { checkForUpdatesAndNotify(true); }
    void checkForUpdatesAndNotify(bool notify);
    bool isCheckingForUpdates() const { return bool(updatesConnection_); }
    // The endpoint (the application's text "UpdatesURL"); only https is used.
    virtual QUrl updatesURL() const;
    // A reply of a version, one space and an https download address; nothing otherwise.
    static std::optional<QBUpdateOffer> updateOfferFromReply(const QByteArray& reply);

    // Welcome window.
    void showWelcomeWindow();
    void closeWelcomeWindow();
    QBWelcomeWindow* welcomeWindow() const { return welcomeWindow_.get(); }

    void openSampleDocument();

    // A modal QBAlert (plain texts; the cancel button last, when titled); answers the
    // pressed button's index. Tests answer themselves.
    virtual qint64 runModalAlert(const QString& title, const QString& message, const QString& cancelButtonTitle,
                                 const QStringList& otherButtonTitles);

protected:
    // The "Launch" usage event.
    virtual void trackLaunch();
    // The modal window up now, if any (a recent document is not reopened under one).
    virtual QWidget* activeModalWindow() const;

private:
    void updatesConnectionDidFinish(QBURLConnection* connection, bool failed, bool notify);
    void applicationStateChanged(int state);
    void quitIfNoWindowRemainsLater();
    void openFailureLeftNothingOpen();

    QBUserDefaults* defaults_;
    QBDocumentController* controller_;
    std::shared_ptr<QBURLConnection> updatesConnection_;
    std::unique_ptr<QBWelcomeWindow> welcomeWindow_;
    QDateTime backgroundDate_;
    std::unique_ptr<QBPreferencesWindow> preferencesWindow_;
    std::unique_ptr<QBHelpWindow> helpWindow_;
    int appearanceObserver_ = 0;
    std::optional<QPalette> platformPalette_;
    bool wasActive_ = false;
    bool quitsAfterLastWindow_ = false;
    bool recoversAtLaunch_ = false;
};
