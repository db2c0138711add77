/*
 * Walks one user through the account service's screens in a document window, with a scripted HTTP
 * server giving the service's replies. One long test carries its state from step to step: sign-up,
 * verification, a relayed provider, a chosen account, a download, then a save and a reopening.
 * Replies are scripted before the click or command that sends the request, and the test then waits
 * for a visible outcome. The fixture installs its user, defaults and login windows as shared
 * objects of the program and takes them out again before they are destroyed.
 */
#include "ZVWindowWalkTest.h"
#include "bank/tests/ZVAggregationTestSupport.h"

#include "bank/ZVLinxo2ImportDataProvider.h"
#include "bank/ZVLinxoAccountInfo.h"
#include "bank/ZVLinxoImportDataProvider.h"
#include "bank/screens/ZVLinxo2ImportDataProviderSettingsController.h"
#include "bank/screens/ZVLinxoImportDataProviderSettingsController.h"
#include "platform/QBUndoManager.h"
#include "bank/screens/ZVLinxoAccountsChoice.h"
#include "bank/screens/ZVLinxoConnectionView.h"
#include "bank/screens/ZVLinxoProvidersSearchField.h"
#include "bank/screens/ZVUserController.h"
#include "controls/QBAlert.h"
#include "controls/QBSecureTextField.h"
#include "controls/QBTextField.h"
#include "accounts/ZVAbstractAccount.h"
#include "import/ZVLibraryImport.h"
#include "import/screens/ZVImportDataProviderCustomSettingsController.h"
#include "import/screens/ZVImportDataProviderSettingsController.h"
#include "import/screens/ZVImportDataProvidersController.h"
#include "import/screens/ZVImportDataProvidersDataSource.h"
#include "import/screens/ZVImportSessionController.h"
#include "shell/ZVImportExportCommands.h"
#include "transactions/ZVTransaction.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVDocumentWindow.h"
#include "window/QBAccessoryView.h"
#include "window/QBAttachedWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Two states of one record, alike except for isVerified: the first answers the sign-up, the second
// the later refresh.
const QByteArray NewUser = R"({"id":7,"mail":"ada@example.com","firstName":"Ada","lastName":"Lovelace","isVerified":false})";
const QByteArray VerifiedUser = R"({"id":7,"mail":"ada@example.com","firstName":"Ada","lastName":"Lovelace","isVerified":true})";

// The account service's screens in the running program: the user signs up from the File
// menu and verifies, connects banks in the relayed provider's pane, chooses an account, and
// a document with a direct provider warns once when its window opens.
class ZVAccountServiceWalkTest : public ZVWindowWalkTest {
protected:
    void SetUp() override
    {
        ZVWindowWalkTest::SetUp();
        // A settings file of its own holds the service's addresses, apart from the standard
        // defaults that the delegate below is given.
        defaults = std::make_unique<QBUserDefaults>(folder.filePath(QStringLiteral("service.ini")));
        ZVUser::registerDefaults(defaults.get());
        ZVLinxoImportDataProvider::registerDefaults(defaults.get());
        const QString base = service.baseURL().toString();
        defaults->setObject(base, ZVUser::ServiceURLDefaultsKey);
        // Joined as plain text, so this relies on the base address ending in a slash.
        defaults->setObject(base + QStringLiteral("embed/"), ZVLinxoImportDataProvider::EmbeddingURLDefaultsKey);
        push = std::make_unique<QBPushManager>(defaults.get(), QString(), [] { return QStringLiteral("device"); });
        user = ZVUser::userFromDefaults(defaults.get(), &secrets);
        user->setPushManager(push.get());
        // Shared before a window opens, because the account sheet and the gate fall back to this
        // user when they are given none.
        ZVLinxo2ImportDataProvider::setServiceUser(user.get());
        ZVLinxoImportDataProvider::setUserDefaults(defaults.get());
        ZVLinxoLoginWindowFactory::setShared(&windows);
        // The program's delegate registers the account sheet behind File > User Account….
        delegate = std::make_unique<ZVAppDelegate>(QBUserDefaults::standardUserDefaults(), &controller);
        // Comes last, so that the window finds the shared objects and the delegate in place.
        openWindow({1100, 760});
    }
    void TearDown() override
    {
        // The document may be null when SetUp stopped early; the loop then runs over an empty
        // list. Otherwise alerts left open by a failed check are dismissed before the base
        // fixture's teardown.
        for (QBAlert* alert : document ? document->window()->findChildren<QBAlert*>() : QList<QBAlert*>())
            alert->dismiss();
        ZVWindowWalkTest::TearDown();
        // Cleared before the delegate is destroyed, so that documents keep no pointer to a dead
        // object.
        ZVDocument::setApplicationDelegate(nullptr);
        delegate.reset();
        service.verify();
        ZVLinxoLoginWindowFactory::setShared(nullptr);
        ZVLinxoImportDataProvider::setUserDefaults(nullptr);
        // Cleared before the user is destroyed, or the provider would go on handing out a dangling
        // pointer.
        ZVLinxo2ImportDataProvider::setServiceUser(nullptr);
        user.reset();
    }
    // Triggers a command by its name, such as "showUserController:". The actions are validated
    // afresh first, as their enabled state may lag behind the document, and a disabled one fails
    // the check instead of being triggered. An ASSERT here leaves this helper only; the test
    // itself goes on.
    void choose(const QString& command)
    {
        QAction* action = document->window()->action(command);
        ASSERT_NE(action, nullptr) << command.toStdString();
        document->updateValidatedActions();
        ASSERT_TRUE(action->isEnabled()) << command.toStdString();
        action->trigger();
        QCoreApplication::processEvents();
    }
    // Polls until an alert under the document's window is visible. When several are, the last one
    // found in that pass is returned; when the wait runs out the result is null, so callers check
    // it before use.
    QBAlert* waitForAlert()
    {
        QBAlert* found = nullptr;
        ZVWaitFor([&] {
            for (QBAlert* alert : document->window()->findChildren<QBAlert*>())
                if (alert->isVisible())
                    found = alert;
            return found != nullptr;
        });
        return found;
    }
    // Hidden sheets can still be children of the window, so only a visible one counts. Null means
    // that no sheet is up, which the walk also uses to see that the providers sheet has closed.
    QBAttachedWindow* visibleSheet() const
    {
        for (QBAttachedWindow* sheet : document->window()->findChildren<QBAttachedWindow*>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }
    // Sends a mouse click to the button's centre, then runs the pending events, so that work
    // queued by the click is done before the caller looks at the result.
    void click(QPushButton* button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // The user is built from these objects and declared after them. Members are destroyed in
    // reverse order, so the defaults, the push manager and the secret store outlive the user even
    // if TearDown has not reset it.
    std::unique_ptr<QBUserDefaults> defaults;
    std::unique_ptr<QBPushManager> push;
    ZVMemorySecretStore secrets;
    ZVScriptedHTTPServer service;
    ZVScriptedLoginWindows windows;
    std::unique_ptr<ZVUser> user;
    std::unique_ptr<ZVAppDelegate> delegate;
};

TEST_F(ZVAccountServiceWalkTest, SignUpVerifyConnectChooseAndTheDirectProviderWarning)
{
    // File > User Account…: sign up, then the account face with the mail in red.
    choose(QStringLiteral("showUserController:"));
    QBAttachedWindow* sheet = visibleSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frameAutosaveName(), "User");
    auto* account = dynamic_cast<ZVUserController*>(sheet->rootViewController());
    ASSERT_NE(account, nullptr);
    account->signupMailField()->setStringValue(QStringLiteral("ada@example.com"));
    account->signupPasswordField()->setStringValue(QStringLiteral("secret"));
    account->signupFirstNameField()->setStringValue(QStringLiteral("Ada"));
    account->signupLastNameField()->setStringValue(QStringLiteral("Lovelace"));
    // One click leads to two requests: the record is created, then tokens are fetched. Both
    // replies are scripted beforehand, since the second request follows without a further action
    // of the user.
    service.expect("POST", "user", ZVScriptedHTTPServer::json(200, NewUser));
    service.expect("POST", "oauth/token", ZVScriptedHTTPServer::json(200,
        R"({"access_token":"access-1","token_type":"Bearer","expires_in":3600,"refresh_token":"refresh-1"})"));
    click(account->signupButton());
    // The ID alone is not enough to wait for, because the token request may still be running. The
    // sheet must also have let go of its connection, and both scripted replies must be used up.
    ASSERT_TRUE(ZVWaitFor([&] { return user->ID() == 7 && !account->connection() && service.pendingCount() == 0; }));
    EXPECT_TRUE(account->logoutButton()->isVisibleTo(sheet));
    EXPECT_EQ(account->mailLabel()->textColor(), QColor(Qt::red));

    // The verification mail, then the refreshed record says verified.
    service.expect("POST", "user/sendVerificationMail", ZVScriptedHTTPServer::json(200, R"({"message":"Check your mail."})"));
    click(account->sendValidationMailButton());
    QBAlert* sent = waitForAlert();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->informativeText(), "Check your mail.");
    // Closed here, so that the next wait for an alert does not find this one again.
    click(sent->buttons().first());
    service.expect("GET", "user", ZVScriptedHTTPServer::json(200, VerifiedUser));
    // The verification happens outside the program. Fetching the record again brings it in, and
    // the open sheet follows the change by hiding the resend button.
    user->update();
    ASSERT_TRUE(ZVWaitFor([&] { return user->isVerified(); }));
    EXPECT_FALSE(account->sendValidationMailButton()->isVisibleTo(sheet));
    // The sheet must be gone before the next command, since visibleSheet returns the first visible
    // one it meets.
    sheet->cancelSheet();
    QCoreApplication::processEvents();

    // File > Import Data Providers…, a relayed provider from the add menu: the general pane
    // embeds its pane, which shows two connections, one waiting for its credentials; the bank
    // search; one account chosen.
    ZVDatabaseManager* manager = document->zvDatabaseManager();
    // Bank Two reports SUCCESS for itself while one of its channels asks for a challenge. The
    // channel's status is enough to make its row offer the credentials button, as checked below.
    service.expect("GET", "user/Linxo/connections", ZVScriptedHTTPServer::json(200,
        R"([{"id":1,"name":"Bank One","status":"SUCCESS"},{"id":2,"name":"Bank Two","status":"SUCCESS","channels":[{"status":"CHALLENGE_REQUIRED"}]}])"));
    choose(QStringLiteral("manageImportDataProviders:"));
    QBAttachedWindow* providers = visibleSheet();
    ASSERT_NE(providers, nullptr);
    auto* providersSheet = dynamic_cast<ZVImportDataProvidersController*>(providers->rootViewController());
    ASSERT_NE(providersSheet, nullptr);
    QMenu* kinds = providersSheet->addButton()->menu();
    ASSERT_NE(kinds, nullptr);
    // The menu's actions carry the provider's class name as their object name.
    QAction* relayedKind = kinds->findChild<QAction*>(QStringLiteral("ZVLinxo2ImportDataProvider"));
    ASSERT_NE(relayedKind, nullptr);
    relayedKind->trigger();
    QCoreApplication::processEvents();
    ZVImportDataProviderSettingsController* general = providersSheet->providersDataSource()->settingsController();
    ASSERT_NE(general, nullptr);
    ASSERT_NE(general->customSettingsController(), nullptr);
    // Reached through two controllers: the general pane has a custom controller, and that one
    // hosts the pane for the provider's kind.
    auto* relayedPane
        = dynamic_cast<ZVLinxo2ImportDataProviderSettingsController*>(general->customSettingsController()->hostedController());
    ASSERT_NE(relayedPane, nullptr);
    EXPECT_EQ(general->accessoryView()->contentView(), relayedPane->view());
    ZVLinxo2ImportDataProvider* relayed = relayedPane->dataProvider();
    ASSERT_NE(relayed, nullptr);
    // Picking the kind already adds the provider to the library, before any account is chosen.
    EXPECT_TRUE(ZVLibraryImport::of(manager->library()).importDataProviders().contains(relayed));
    ASSERT_TRUE(ZVWaitFor([&] { return relayedPane->connectionViews().size() == 2; }));
    EXPECT_FALSE(relayedPane->connectionViews()[0]->editCredentialsButton()->isVisibleTo(providers));
    EXPECT_TRUE(relayedPane->connectionViews()[1]->editCredentialsButton()->isVisibleTo(providers));

    ZVLinxoProvidersSearchField* search = relayedPane->searchField();
    search->setStringValue(QStringLiteral("Ban"));
    // Text set from code is announced by hand here, and the timer's timeout is invoked further
    // down instead of waiting out the pause after typing.
    search->textDidChange();
    service.expect("GET", "Linxo/providers", ZVScriptedHTTPServer::json(200, R"([{"id":1,"name":"Banque Une","country":"FR"}])"))
        .query = ZVScriptedHTTPServer::Fields{{"search", "Ban"}};
    QMetaObject::invokeMethod(search->searchTimer(), "timeout", Qt::DirectConnection);
    ASSERT_TRUE(ZVWaitFor([&] { return search->popover() != nullptr; }));

    service.expect("GET", "user/Linxo/accounts", ZVScriptedHTTPServer::json(200,
        R"([{"id":31,"name":"Cheque","connection_id":1},{"id":32,"name":"Savings","connection_id":1}])"));
    click(relayedPane->selectAccountsButton());
    QBAlert* choice = waitForAlert();
    ASSERT_NE(choice, nullptr);
    QWidget* boxes = choice->findChild<QWidget*>(ZVLinxoAccountsChoice::ObjectName);
    ASSERT_NE(boxes, nullptr);
    // Box 0 is Cheque with ID 31, the account whose transactions the download below asks for.
    boxes->findChildren<QCheckBox*>().first()->setChecked(true);
    click(choice->buttons().first());
    // The optional has a value once a choice is stored; without one it is empty, and that stands
    // for every account.
    ASSERT_TRUE(relayed->accountInfos().has_value());
    ASSERT_EQ(relayed->accountInfos()->size(), 1);
    EXPECT_EQ(relayedPane->accountsField()->stringValue(), "Cheque");
    // A direct provider from the same menu gets the direct pane; its addition undone, the
    // relayed one stays the only source.
    QAction* directKind = kinds->findChild<QAction*>(QStringLiteral("ZVLinxoImportDataProvider"));
    ASSERT_NE(directKind, nullptr);
    directKind->trigger();
    QCoreApplication::processEvents();
    auto* directPane = dynamic_cast<ZVLinxoImportDataProviderSettingsController*>(
        providersSheet->providersDataSource()->settingsController()->customSettingsController()->hostedController());
    ASSERT_NE(directPane, nullptr);
    EXPECT_EQ(providersSheet->providersDataSource()->settingsController()->accessoryView()->contentView(), directPane->view());
    // One step takes back the direct provider alone. The account chosen before it must survive, as
    // the download depends on it.
    manager->undoManager()->undo();
    QCoreApplication::processEvents();
    ASSERT_EQ(ZVLibraryImport::of(manager->library()).importDataProviders().size(), 1);
    click(providers->findChild<QPushButton*>(QStringLiteral("done:")));
    ASSERT_TRUE(ZVWaitFor([&] { return visibleSheet() == nullptr; }));

    // Download from the stored sources: the gate lets the verified user through, and the
    // chosen account's transactions come into a new account once validated.
    const qint64 day = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    service.expect("GET", "user/Linxo/accounts", ZVScriptedHTTPServer::json(200,
        R"([{"id":31,"name":"Cheque","connection_id":1,"balance":100},{"id":32,"name":"Savings","connection_id":1}])"));
    service.expect("GET", "user/Linxo/categories", ZVScriptedHTTPServer::json(200, "[]"));
    // Transactions are scripted for account 31 only, because Savings was not chosen. The date is
    // in seconds since the epoch. The same path is asked a second time, and the empty reply ends
    // the fetching.
    service.expect("GET", "user/Linxo/accounts/31/transactions", ZVScriptedHTTPServer::json(200,
        R"([{"id":"t1","amount":-12.5,"label":"Bakery","date":)" + QByteArray::number(day) + "}]"));
    service.expect("GET", "user/Linxo/accounts/31/transactions", ZVScriptedHTTPServer::json(200, "[]"));
    choose(QStringLiteral("launchImportDataProviders:"));
    ZVImportExportCommands* commands = document->importExportCommands();
    ASSERT_TRUE(commands->hasImportSessionController());
    ZVImportSessionController* session = commands->importSessionController();
    ASSERT_TRUE(ZVWaitFor([&] { return session->page() != ZVImportSessionController::Page::Loading; }));
    // The mapping page may or may not come between loading and results; when it does, its
    // proposals are accepted as they stand.
    if (session->page() == ZVImportSessionController::Page::AccountsMapping)
        click(session->validateButton());
    ASSERT_EQ(session->page(), ZVImportSessionController::Page::Results);
    click(session->validateButton());
    // Validating the results ends the session, and the commands object then no longer has a
    // session controller.
    ASSERT_TRUE(ZVWaitFor([&] { return !commands->hasImportSessionController(); }));
    // The import creates this account, so its ID is not known here and the name has to find it.
    ZVAbstractAccount* cheque = nullptr;
    for (ZVAbstractAccount* candidate : manager->library()->accounts())
        if (candidate->name() == QLatin1String("Cheque"))
            cheque = candidate;
    ASSERT_NE(cheque, nullptr);
    // The account may hold other transactions as well, so the loop looks for one of the right
    // amount instead of checking how many there are.
    bool bakery = false;
    for (ZVTransaction* transaction : cheque->transactions())
        bakery = bakery || transaction->amount() == QBDecimal::fromString(u"-12.5");
    EXPECT_TRUE(bakery) << "the reply's transaction";

    // A direct provider with chosen accounts: saved, the document opens again and warns once;
    // the relayed choice is kept.
    auto* direct = QBDatabaseObject::create<ZVLinxoImportDataProvider>(manager);
    auto info = std::make_shared<ZVLinxoAccountInfo>();
    info->setName(QStringLiteral("Old Cheque"));
    direct->setAccountInfos(ZVLinxoAccountInfoList{info});
    ZVLibraryImport::of(manager->library()).addImportDataProviders({direct});
    // Kept as text because the provider object belongs to the document about to be closed. After
    // the reopening, this ID finds the new object that stands for the same record.
    const QString relayedID = relayed->ID();
    choose(QStringLiteral("saveDocument:"));
    // The reopened document shows what was written, so the saving has to end before the windows
    // close.
    document->waitForSaving();
    closeAll();
    openWindow({1100, 760});
    QBAlert* warning = waitForAlert();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->informativeText(), QBLocalizedString(QStringLiteral("LinxoWarning")));
    click(warning->buttons().first());
    // The click has already run the pending events, so a second warning waiting behind the first
    // would be visible by now and counted.
    int visible = 0;
    for (QBAlert* alert : document->window()->findChildren<QBAlert*>())
        visible += alert->isVisible();
    EXPECT_EQ(visible, 0) << "once";
    auto* reopened = document->zvDatabaseManager()->objectWithID<ZVLinxo2ImportDataProvider>(relayedID);
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(reopened->accountInfos().has_value());
    EXPECT_EQ(reopened->accountInfos()->first()->name(), "Cheque");
}

} // namespace
