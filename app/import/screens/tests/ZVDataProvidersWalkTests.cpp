/*
 * Walks through the import providers feature in a real document window, against two local HTTP
 * servers and an in-memory secret store. The fixture puts the servers and the store in place
 * before the window opens; the single test then goes through the user's steps in order, each stage
 * relying on what the one before left behind. Values flow from the served bank list and account
 * reply into the provider, and from there into the saved document, which is reopened to compare.
 * Work that finishes later is awaited by running the event loop, not by sleeping.
 */
#include "ZVScriptedHTTPServer.h"
#include "ZVTestHTTPServer.h"
#include "ZVWindowWalkTest.h"
#include "ZVModelTestSupport.h"

#include "accounts/ZVSecretStore.h"
#include "import/ZVLibraryImport.h"
#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/screens/ZVFactorySettingsController.h"
#include "import/screens/ZVFactorySettingsSearchField.h"
#include "import/screens/ZVImportDataProviderSettingsController.h"
#include "import/screens/ZVImportDataProvidersController.h"
#include "import/screens/ZVImportDataProvidersDataSource.h"
#include "import/screens/ZVImportSessionController.h"
#include "import/screens/ZVOFXDirectConnectImportDataProviderSettingsController.h"
#include "import/screens/ZVURLImportDataProviderSettingsController.h"
#include "import/session/ZVImportSession.h"
#include "controls/QBAlert.h"
#include "library/ZVDatabaseManager.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVDocumentWindow.h"
#include "window/QBAttachedWindow.h"
#include "window/QBTreeNode.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Keeps passwords in a hash that the test can outlive its windows with, so nothing touches the
// system keychain. Saving an empty password removes the item, and looking up a missing one gives
// an empty string.
class ZVWalkSecrets : public ZVSecretStore {
public:
    QString password(const QString& service, const QString& account, QBError* = nullptr) override
    {
        // The newline between the parts keeps pairs apart: "ab" with "c" and "a" with "bc" would
        // share a key without it.
        return items.value(service + u'\n' + account);
    }
    bool setPassword(const QString& password, const QString& service, const QString& account, QBError* = nullptr) override
    {
        if (password.isEmpty())
            items.remove(service + u'\n' + account);
        else
            items.insert(service + u'\n' + account, password);
        return true;
    }
    QHash<QString, QString> items;
};

// Runs the event loop until the condition holds, so timers and network replies can arrive while
// waiting. The condition is tested before the deadline, so one that already holds returns at once.
// Gives up with false after ten seconds, which callers turn into a failure with ASSERT_TRUE.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The header ends with an empty line, which separates it from the OFX body joined on in SetUp.
const QByteArray ofxHeader = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
                             "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";
// Two accounts at bank 30004: 111 as checking, then 222 as savings. The test counts two entries
// and picks by position, so their number and order matter.
const QByteArray accountsReply =
    "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<DTSERVER>20240310\r\n"
    "<LANGUAGE>ENG\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<SIGNUPMSGSRSV1>\r\n<ACCTINFOTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n"
    "<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<ACCTINFORS>\r\n<DTACCTUP>20240310\r\n"
    "<ACCTINFO>\r\n<BANKACCTINFO>\r\n<BANKACCTFROM>\r\n<BANKID>30004\r\n<ACCTID>111\r\n<ACCTTYPE>CHECKING\r\n"
    "</BANKACCTFROM>\r\n</BANKACCTINFO>\r\n</ACCTINFO>\r\n"
    "<ACCTINFO>\r\n<BANKACCTINFO>\r\n<BANKACCTFROM>\r\n<BANKID>30004\r\n<ACCTID>222\r\n<ACCTTYPE>SAVINGS\r\n"
    "</BANKACCTFROM>\r\n</BANKACCTINFO>\r\n</ACCTINFO>\r\n</ACCTINFORS>\r\n</ACCTINFOTRNRS>\r\n</SIGNUPMSGSRSV1>\r\n</OFX>\r\n";

// From File > Import Data Providers… through the document's window: an OFX Direct Connect
// provider set up from the bank list and the bank's account list, a URL provider from a
// file, Launch into the import sheet, and the settings read back from the saved file.
class ZVDataProvidersWalkTest : public ZVWindowWalkTest {
protected:
    using O = ZVOFXDirectConnectImportDataProvider;
    // The secret store and the bank list address are set before openWindow, so the window's
    // controllers meet them from the start.
    void SetUp() override
    {
        ZVWindowWalkTest::SetUp();
        ZVImportDataProvider::setSecretStore(&secrets);
        // Answers with the same accounts whatever the request contains, so the sent credentials
        // are not checked here.
        bank.route("/ofx", [](const ZVTestHTTPServer::Request&) {
            return ZVTestHTTPServer::Response::text(200, ofxHeader + accountsReply, "application/x-ofx");
        });
        // Points the bank search at the local list server; TearDown removes the setting again, as
        // user defaults outlast the fixture.
        QBUserDefaults::standardUserDefaults()->setObject(bankList.baseURL().toString(),
                                                          ZVFactorySettingsSearchField::BankListURLKey);
        openWindow({1200, 800});
    }
    // Windows close first, while the servers and secrets they may use still exist. The store
    // pointer is then reset, because it refers to a member of this fixture.
    void TearDown() override
    {
        closeAll();
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(ZVFactorySettingsSearchField::BankListURLKey);
        ZVImportDataProvider::setSecretStore(nullptr);
        ZVWindowWalkTest::TearDown();
    }
    // Triggers a menu command as the user would. The enabled state is refreshed first, since it is
    // asserted on. A failed assertion leaves this helper only, so the test itself carries on.
    void choose(const QString& command)
    {
        QAction* action = document->window()->action(command);
        ASSERT_NE(action, nullptr) << command.toStdString();
        document->updateValidatedActions();
        ASSERT_TRUE(action->isEnabled()) << command.toStdString();
        action->trigger();
        QCoreApplication::processEvents();
    }
    // Looks at visible sheets only, so one that has ended but is not yet deleted does not count.
    // The null result therefore also serves to tell that a sheet is gone.
    template <class T>
    T* sheetController() const
    {
        for (QBAttachedWindow* sheet : document->window()->findChildren<QBAttachedWindow*>())
            if (sheet->isVisible())
                if (auto* controller = dynamic_cast<T*>(sheet->rootViewController()))
                    return controller;
        return nullptr;
    }
    // Builds a property list of numbered banks that share the local OFX address. Bank 1 gets ORG1
    // and institution ID 1001, bank 12 gets ORG12 and 1012.
    QByteArray banks(int count) const
    {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>";
        for (int i = 1; i <= count; ++i)
            text += "<dict><key>name</key><string>Bank " + QByteArray::number(i)
                    + "</string><key>country</key><string>FR</string><key>serverURL</key><string>"
                    + bank.url(QStringLiteral("/ofx")).toString().toUtf8()
                    + "</string><key>organization</key><string>ORG" + QByteArray::number(i)
                    + "</string><key>institutionIDEnabled</key><true/><key>institutionID</key><string>"
                    + QByteArray::number(1000 + i) + "</string></dict>";
        return text + "</array></plist>";
    }
    // QLineEdit does not emit editingFinished when its text is set from code, so the end of
    // editing is signalled by hand.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        emit field->editingFinished();
    }

    ZVWalkSecrets secrets;
    ZVScriptedHTTPServer bankList;
    ZVTestHTTPServer bank;
};

TEST_F(ZVDataProvidersWalkTest, ProvidersAreSetUpFromTheBankListLaunchedAndKept)
{
    choose(QStringLiteral("manageImportDataProviders:"));
    ZVImportDataProvidersController* sheet = nullptr;
    // The condition stores the controller as it finds it, so the sheet pointer is set once the
    // wait succeeds.
    ASSERT_TRUE(waitFor([&] { return (sheet = sheetController<ZVImportDataProvidersController>()) != nullptr; }));
    ZVImportDataProvidersDataSource* list = sheet->providersDataSource();

    // An OFX Direct Connect provider from the add menu, its bank picked from the list.
    QMenu* kinds = sheet->addButton()->menu();
    ASSERT_NE(kinds, nullptr);
    // The menu's actions are found by object name, which is the provider's class name.
    QAction* ofxKind = kinds->findChild<QAction*>(QStringLiteral("ZVOFXDirectConnectImportDataProvider"));
    ASSERT_NE(ofxKind, nullptr);
    ofxKind->trigger();
    ASSERT_NE(list->settingsController(), nullptr);
    auto* pane = dynamic_cast<ZVOFXDirectConnectImportDataProviderSettingsController*>(
        list->settingsController()->customSettingsController());
    ASSERT_NE(pane, nullptr);
    auto* provider = static_cast<O*>(pane->dataProvider());

    ZVFactorySettingsSearchField* search = pane->searchField();
    ASSERT_TRUE(search->isEnabled());
    // The expected request is scripted before the search starts, together with its query: property
    // list format, OFX banks only, and the typed text.
    bankList.expect("GET", "banks.php", ZVTestHTTPServer::Response::text(200, banks(12), "application/x-plist")).query
        = ZVScriptedHTTPServer::Fields{{"mode", "plist"}, {"ofx", "1"}, {"search", "Ban"}};
    search->setFocus();
    search->setText(QStringLiteral("Ban"));
    // Setting the text from code does not emit textEdited, so it is sent by hand; the next check
    // shows that it starts the search timer.
    emit search->textEdited(search->text());
    ASSERT_TRUE(search->searchTimer()->isActive());
    // Searches directly instead of waiting for the timer to fire.
    search->search();
    ASSERT_TRUE(waitFor([&] { return search->popover() != nullptr; }));
    // Twelve banks are found but the popover is ten rows high; the row count below shows that the
    // list still holds the full twelve.
    EXPECT_EQ(search->popoverContentHeight(), 10 * int(search->factorySettingsController()->rowHeight()));
    QBTreeNodesDataSource* banksList = search->factorySettingsController()->dataSource();
    ASSERT_EQ(banksList->rows().size(), 12);
    // Selecting a row is enough to copy that bank's settings into the provider: the first one
    // brings ORG1 and 1001, and the server field shows the new address.
    banksList->setSelectedNodes({banksList->rows().first()});
    EXPECT_EQ(provider->serverURL(), bank.url(QStringLiteral("/ofx")).toString());
    EXPECT_EQ(provider->organization(), QStringLiteral("ORG1"));
    EXPECT_EQ(provider->institutionID(), QStringLiteral("1001"));
    EXPECT_EQ(pane->serverURLField()->text(), provider->serverURL());

    // The credentials, then the bank's account list.
    type(pane->loginField(), QStringLiteral("jane"));
    type(pane->passwordField(), QStringLiteral("p@ss"));
    pane->connectButton()->click();
    // The alert appears after the bank has answered, so it is waited for before its widgets are
    // looked up.
    ASSERT_TRUE(waitFor([&] { return pane->alert() != nullptr; }));
    auto* accounts = pane->alert()->findChild<QComboBox*>(QStringLiteral("accountsButton"));
    ASSERT_NE(accounts, nullptr);
    ASSERT_EQ(accounts->count(), 2);
    // Index 1 is the second account of the reply, so confirming with the first button must store
    // 222.
    accounts->setCurrentIndex(1);
    pane->alert()->buttons().first()->click();
    EXPECT_EQ(provider->accountID(), QStringLiteral("222"));

    // A URL provider from a statement file whose extension is in capitals.
    QAction* urlKind = kinds->findChild<QAction*>(QStringLiteral("ZVURLImportDataProvider"));
    ASSERT_NE(urlKind, nullptr);
    urlKind->trigger();
    auto* urlPane = dynamic_cast<ZVURLImportDataProviderSettingsController*>(
        list->settingsController()->customSettingsController());
    ASSERT_NE(urlPane, nullptr);
    auto* file = static_cast<ZVURLImportDataProvider*>(urlPane->dataProvider());
    const QString statement = folder.filePath(QStringLiteral("March.OFX"));
    // The file is created empty: it has to exist for the panel, while the format is chosen from
    // the extension without reading the content.
    QFile(statement).open(QIODevice::WriteOnly);
    // Selects the file and confirms without running the panel modally, which would block the test.
    urlPane->setPanelRunner([&statement](QFileDialog& panel) {
        panel.selectFile(statement);
        return true;
    });
    urlPane->chooseFile();
    // The capital suffix is lower-cased before the plug-ins are compared, so the OFX format is
    // found.
    EXPECT_EQ(file->pluginClass(), &ZVOFXImportPlugin::staticClass());
    // The ID is what finds the same provider again in the reopened document.
    const QString providerID = provider->ID();

    // Launch: the sheet ends and the import sheet takes both providers.
    sheet->launchButton()->click();
    ZVImportSessionController* import = nullptr;
    ASSERT_TRUE(waitFor([&] { return (import = sheetController<ZVImportSessionController>()) != nullptr; }));
    EXPECT_EQ(sheetController<ZVImportDataProvidersController>(), nullptr);
    // They join once the sheet's copy of the document is there.
    ASSERT_TRUE(waitFor([&] { return !import->isCopyingDocument(); }));
    ASSERT_NE(import->session(), nullptr);
    EXPECT_EQ(import->session()->dataProviders().size(), 2);
    // Ends the import sheet without importing, and the wait makes sure it is gone before the
    // document is saved.
    qobject_cast<QBAttachedWindow*>(import->view()->window())->cancelSheet();
    ASSERT_TRUE(waitFor([&] { return sheetController<ZVImportSessionController>() == nullptr; }));

    // Saved and read back: the settings stay, the password only in the keychain.
    choose(QStringLiteral("saveDocument:"));
    // Saving may still be running when the command returns, and the file must be complete before
    // it is opened again.
    document->waitForSaving();
    QCoreApplication::processEvents();
    ZVTestDocument reader;
    QBError error;
    // Opens the file through a separate document and manager, so the values compared below come
    // from the saved file and not from the live provider.
    std::unique_ptr<ZVDatabaseManager> reopened
        = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &reader, true, false, &error);
    ASSERT_TRUE(reopened) << error.message().toStdString();
    auto* stored = reopened->objectWithID<O>(providerID);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->serverURL(), bank.url(QStringLiteral("/ofx")).toString());
    EXPECT_EQ(stored->login(), QStringLiteral("jane"));
    EXPECT_EQ(stored->accountID(), QStringLiteral("222"));
    // The fixture's secret store is still installed, so the reopened provider can get its password
    // from there.
    EXPECT_EQ(stored->password(), QStringLiteral("p@ss"));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the file, so the password would be noticed in whichever field it
    // had been written.
    EXPECT_FALSE(saved.readAll().contains("p@ss")) << "the password stays out of the document";
}

} // namespace
