#include "import/screens/ZVBankListReader.h"
#include "import/screens/ZVFactorySettingsController.h"
#include "import/screens/ZVFactorySettingsSearchField.h"
#include "import/screens/ZVImportDataProviderCustomSettingsController.h"
#include "import/screens/ZVImportDataProviderSettingsController.h"
#include "import/screens/ZVImportDataProvidersController.h"
#include "import/screens/ZVImportDataProvidersDataSource.h"
#include "import/screens/ZVOFXDirectConnectImportDataProviderSettingsController.h"
#include "import/screens/ZVURLImportDataProviderSettingsController.h"

#include "ZVModelTestSupport.h"
#include "ZVScriptedHTTPServer.h"
#include "ZVTestHTTPServer.h"

#include "accounts/ZVAccountType.h"
#include "accounts/ZVFinancialInstitution.h"
#include "accounts/ZVSecretStore.h"
#include "controls/QBAlert.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVOFXDirectConnectImportDataProvider.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "platform/QBBinaryPropertyListWriter.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "platform/QBUndoManager.h"
#include "window/QBAccessoryView.h"
#include "window/QBTreeNode.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <plist/plist.h>

namespace {

// The providers sheet over a document's own manager, without a window: its list, add
// menu, panes and their undo steps.
class ZVImportDataProvidersTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        controller = std::make_unique<ZVImportDataProvidersController>();
        controller->setDatabaseManager(manager.get());
        controller->view();
        list = controller->providersDataSource();
    }
    void TearDown() override
    {
        controller.reset();
        ZVModelTest::TearDown();
    }
    QList<ZVImportDataProvider*> providers() const
    {
        QList<ZVImportDataProvider*> stored;
        for (QBDatabaseObject* object : ZVLibraryImport::of(library).importDataProviders())
            stored << static_cast<ZVImportDataProvider*>(object);
        return stored;
    }
    QStringList rowNames()
    {
        list->observer()->makeUpdates();
        QStringList names;
        for (QBTreeNode* node : list->rows())
            names << static_cast<ZVImportDataProvider*>(list->objectForItem(node))->name();
        return names;
    }
    template <class T>
    T* add()
    {
        return static_cast<T*>(list->addProviderOfClass(T::staticClass()));
    }
    // Closes the event's group, as the end of a turn of the loop does.
    QString lastStepName()
    {
        QBUndoManager* undo = manager->undoManager();
        while (undo->groupingLevel() > 0)
            undo->endUndoGrouping();
        return undo->undoActionName();
    }

    std::unique_ptr<ZVImportDataProvidersController> controller;
    ZVImportDataProvidersDataSource* list = nullptr;
};

TEST_F(ZVImportDataProvidersTest, TheAddMenuOffersEachRegisteredKindOnceAndAddsAUniquelyNamedProvider)
{
    QMenu* menu = controller->addButton()->menu();
    ASSERT_NE(menu, nullptr);
    QStringList kinds;
    for (QAction* item : menu->actions())
        kinds << item->objectName();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("ZVURLImportDataProvider"), QStringLiteral("ZVOFXDirectConnectImportDataProvider"),
                                  QStringLiteral("ZVLinxo2ImportDataProvider"), QStringLiteral("ZVLinxoImportDataProvider")}));
    EXPECT_EQ(menu->actions().at(1)->text(), QBLocalizedString(QStringLiteral("OFXDirectConnect")));

    menu->actions().at(0)->trigger();
    EXPECT_EQ(lastStepName(), QBLocalizedString(QStringLiteral("AddImportDataProvider")));
    menu->actions().at(1)->trigger();
    lastStepName();
    ASSERT_EQ(providers().size(), 2);
    const QString base = QBLocalizedString(QStringLiteral("NewImportDataProvider"));
    EXPECT_EQ(rowNames(), (QStringList{base, base + QStringLiteral(" 2")}));
    // The new one is selected, its kind's pane in the sheet.
    ASSERT_NE(list->settingsController(), nullptr);
    EXPECT_NE(dynamic_cast<ZVOFXDirectConnectImportDataProvider*>(list->settingsController()->dataProvider()), nullptr);

    undo();
    EXPECT_EQ(providers().size(), 1);
}

TEST_F(ZVImportDataProvidersTest, RowsFollowTheNamesAndRemovalDeletesWithUndo)
{
    ZVURLImportDataProvider* bank = add<ZVURLImportDataProvider>();
    ZVURLImportDataProvider* card = add<ZVURLImportDataProvider>();
    step([&] { bank->setName(QStringLiteral("Zeta bank")); card->setName(QStringLiteral("Alpha card")); });
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("Alpha card"), QStringLiteral("Zeta bank")}));
    step([&] { card->setName(QStringLiteral("Omega card")); });
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("Omega card"), QStringLiteral("Zeta bank")}));

    list->setShowsRemoveConfirmation(false);
    list->setSelectedObjects({bank});
    list->remove();
    lastStepName();
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("Omega card")});
    EXPECT_EQ(list->settingsController(), nullptr);
    undo();
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("Omega card"), QStringLiteral("Zeta bank")}));
}

TEST_F(ZVImportDataProvidersTest, ThePaneShowsForExactlyOneSelectionWithItsKindsPart)
{
    auto* file = add<ZVURLImportDataProvider>();
    auto* bank = add<ZVOFXDirectConnectImportDataProvider>();
    struct Case {
        QList<QBRuntimeObject*> selection;
        const char* kindPane; // nullptr: no pane at all
    };
    const QList<Case> cases = {
        {{file}, "ZVURLImportDataProviderSettingsController"},
        {{file, bank}, nullptr},
        {{bank}, "ZVOFXDirectConnectImportDataProviderSettingsController"},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        list->setSelectedObjects(c.selection);
        ZVImportDataProviderSettingsController* pane = list->settingsController();
        EXPECT_EQ(pane != nullptr, c.kindPane != nullptr) << c.selection.size();
        EXPECT_EQ(controller->treeView()->minimumHeight(), pane ? ZVImportDataProvidersDataSource::MinimumListHeightWithPane : 0);
        if (!pane || !c.kindPane)
            continue;
        ASSERT_NE(pane->customSettingsController(), nullptr) << c.kindPane;
        EXPECT_EQ(pane->accessoryView()->contentView(), pane->customSettingsController()->view());
        EXPECT_EQ(pane->customSettingsController()->view()->objectName(), QLatin1String(c.kindPane));
        EXPECT_EQ(controller->accessoryView()->contentView(), pane->view());
    }
    EXPECT_EQ(ZVImportDataProviderCustomSettingsController::settingsControllerClassName(QStringLiteral("ZVLinxoImportDataProvider")),
              QStringLiteral("ZVLinxoImportDataProviderSettingsController"));
}

TEST_F(ZVImportDataProvidersTest, FormatAndConfigurationAreEachOneNamedStep)
{
    auto* provider = add<ZVURLImportDataProvider>();
    lastStepName();
    ZVImportPlugin* stored = nullptr;
    step([&] {
        provider->setPluginClass(&ZVQIFImportPlugin::staticClass());
        provider->createPlugin();
        stored = provider->plugin();
        stored->setName(QStringLiteral("Bank QIF"));
        ZVLibraryImport::of(library).importPluginsList(ZVQIFImportPlugin::staticClass())->addPlugins({stored});
        provider->setPlugin(nullptr);
    });
    list->setSelectedObjects({provider});
    ZVImportDataProviderSettingsController* pane = list->settingsController();
    ASSERT_NE(pane, nullptr);
    QComboBox* configurations = pane->pluginButton();
    ASSERT_EQ(configurations->count(), 2);
    EXPECT_EQ(configurations->itemText(0), QBLocalizedString(QStringLiteral("NewConfiguration")));
    EXPECT_EQ(configurations->currentIndex(), 0);

    pane->choosePlugin(1);
    EXPECT_EQ(provider->plugin(), stored);
    EXPECT_EQ(lastStepName(), QBLocalizedString(QStringLiteral("ImportDataProviderConfiguration")));
    EXPECT_EQ(configurations->currentIndex(), 1);

    QComboBox* formats = pane->pluginClassButton();
    const int ofx = formats->findData(ZVOFXImportPlugin::staticClass().name());
    ASSERT_GE(ofx, 0);
    pane->choosePluginClass(ofx);
    EXPECT_EQ(provider->pluginClass(), &ZVOFXImportPlugin::staticClass());
    EXPECT_EQ(lastStepName(), QBLocalizedString(QStringLiteral("ImportDataProviderFormat")));
    // The OFX list has no stored configuration: only the new one is offered.
    EXPECT_EQ(configurations->count(), 1);

    undo();
    EXPECT_EQ(provider->pluginClass(), &ZVQIFImportPlugin::staticClass());
}

TEST_F(ZVImportDataProvidersTest, ATypedAddressIsStoredOnlyOverHTTPSOrFromAFileOrOnceAgreedUnencrypted)
{
    auto* provider = add<ZVURLImportDataProvider>();
    list->setSelectedObjects({provider});
    auto* pane = dynamic_cast<ZVURLImportDataProviderSettingsController*>(list->settingsController()->customSettingsController());
    ASSERT_NE(pane, nullptr);
    int asked = 0;
    bool agree = false;
    pane->setQuestion([&](QWidget*, const QString&) {
        ++asked;
        return agree;
    });
    struct Case {
        const char* typed;
        bool agree;
        const char* stored; // what the provider holds after it
        bool warns;
        int asked;
    };
    const QList<Case> cases = {
        {"https://bank.example/statement.ofx", false, "https://bank.example/statement.ofx", false, 0},
        {"ftp://bank.example/statement.ofx", false, "https://bank.example/statement.ofx", true, 0},
        {"http://me:secret@bank.example/s.qif", true, "https://bank.example/statement.ofx", true, 0},
        {"http://me@bank.example/s.qif", true, "https://bank.example/statement.ofx", true, 0},
        {"javascript:alert(1)", false, "https://bank.example/statement.ofx", true, 0},
        {"http://bank.example/s.qif", false, "https://bank.example/statement.ofx", true, 1},
        {"http://bank.example/s.qif", true, "http://bank.example/s.qif", true, 2},
        // Agreed once: the pane asks no more.
        {"http://bank.example/t.qif", false, "http://bank.example/t.qif", true, 2},
        {"file:///tmp/s.qif", false, "file:///tmp/s.qif", false, 2},
    };
    for (const Case& c : cases) {
        agree = c.agree;
        pane->dataURLField()->setText(QLatin1String(c.typed));
        pane->takeTypedURL(QLatin1String(c.typed));
        EXPECT_EQ(provider->dataURLText(), QLatin1String(c.stored)) << c.typed;
        EXPECT_EQ(pane->warningLabel()->isVisibleTo(pane->view()), c.warns) << c.typed;
        EXPECT_EQ(asked, c.asked) << c.typed;
        EXPECT_EQ(pane->dataURLField()->text(), provider->dataURLText()) << c.typed;
    }
    EXPECT_EQ(lastStepName(), QBLocalizedString(QStringLiteral("ImportDataProviderURL")));
}

TEST_F(ZVImportDataProvidersTest, AChosenFilesLowerCasedExtensionPicksTheFormat)
{
    auto* provider = add<ZVURLImportDataProvider>();
    list->setSelectedObjects({provider});
    auto* pane = dynamic_cast<ZVURLImportDataProviderSettingsController*>(list->settingsController()->customSettingsController());
    ASSERT_NE(pane, nullptr);
    step([&] { provider->setPluginClass(&ZVQIFImportPlugin::staticClass()); });
    struct Case {
        const char* file;
        const QBClass* format;
    };
    const QList<Case> cases = {
        {"Statement.OFX", &ZVOFXImportPlugin::staticClass()},
        {"notes.pdf", &ZVOFXImportPlugin::staticClass()},
        {"march.qif", &ZVQIFImportPlugin::staticClass()},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QLatin1String(c.file));
        pane->setPanelRunner([&path](QFileDialog& panel) {
            panel.selectFile(path);
            return true;
        });
        pane->takeChosenFile(path);
        EXPECT_EQ(provider->dataURL(), QUrl::fromLocalFile(path)) << c.file;
        EXPECT_EQ(provider->pluginClass(), c.format) << c.file;
    }
    // One step for the file and its format together.
    EXPECT_EQ(lastStepName(), QBLocalizedString(QStringLiteral("ImportDataProviderURL")));
    undo();
    EXPECT_EQ(provider->pluginClass(), &ZVOFXImportPlugin::staticClass());
    EXPECT_EQ(provider->dataURL(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("notes.pdf"))));
}

} // namespace

namespace {

// The keychain of these tests: items in memory.
class ZVMemorySecrets : public ZVSecretStore {
public:
    QString password(const QString& service, const QString& account, QBError* = nullptr) override
    {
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

bool runUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

const QByteArray ofxHeader = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
                             "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";
const QByteArray twoAccounts =
    "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<DTSERVER>20240310\r\n"
    "<LANGUAGE>ENG\r\n</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<SIGNUPMSGSRSV1>\r\n<ACCTINFOTRNRS>\r\n<TRNUID>1\r\n<STATUS>\r\n"
    "<CODE>0\r\n<SEVERITY>INFO\r\n</STATUS>\r\n<ACCTINFORS>\r\n<DTACCTUP>20240310\r\n"
    "<ACCTINFO>\r\n<BANKACCTINFO>\r\n<BANKACCTFROM>\r\n<BANKID>30004\r\n<ACCTID>111\r\n<ACCTTYPE>CHECKING\r\n"
    "</BANKACCTFROM>\r\n</BANKACCTINFO>\r\n</ACCTINFO>\r\n"
    "<ACCTINFO>\r\n<BANKACCTINFO>\r\n<BANKACCTFROM>\r\n<BANKID>30004\r\n<ACCTID>222\r\n<ACCTTYPE>SAVINGS\r\n"
    "</BANKACCTFROM>\r\n</BANKACCTINFO>\r\n</ACCTINFO>\r\n</ACCTINFORS>\r\n</ACCTINFOTRNRS>\r\n</SIGNUPMSGSRSV1>\r\n</OFX>\r\n";

// The OFX Direct Connect pane against a bank's server on this machine.
class ZVOFXDirectConnectPaneTest : public ZVImportDataProvidersTest {
protected:
    using O = ZVOFXDirectConnectImportDataProvider;
    void SetUp() override
    {
        ZVImportDataProvidersTest::SetUp();
        ZVImportDataProvider::setSecretStore(&secrets);
        server.route("/ofx", [this](const ZVTestHTTPServer::Request& request) {
            posts.append(request.body);
            return ZVTestHTTPServer::Response::text(200, ofxHeader + reply, "application/x-ofx");
        });
        provider = add<O>();
        list->setSelectedObjects({provider});
        pane = dynamic_cast<ZVOFXDirectConnectImportDataProviderSettingsController*>(
            list->settingsController()->customSettingsController());
        ASSERT_NE(pane, nullptr);
        pane->view()->show();
    }
    void TearDown() override
    {
        controller.reset();
        ZVImportDataProvider::setSecretStore(nullptr);
        ZVImportDataProvidersTest::TearDown();
    }
    static void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        emit field->editingFinished();
    }
    void typeCredentials()
    {
        type(pane->serverURLField(), server.url(QStringLiteral("/ofx")).toString());
        type(pane->loginField(), QStringLiteral("jane"));
        type(pane->passwordField(), QStringLiteral("p@ss"));
    }

    ZVMemorySecrets secrets;
    ZVTestHTTPServer server;
    QByteArray reply = twoAccounts;
    QList<QByteArray> posts;
    O* provider = nullptr;
    ZVOFXDirectConnectImportDataProviderSettingsController* pane = nullptr;
};

TEST_F(ZVOFXDirectConnectPaneTest, ThePasswordIsEditableOnlyWhileServerAndUserIDNameItsItem)
{
    QLineEdit* password = pane->passwordField();
    EXPECT_FALSE(password->isEnabled());
    type(pane->serverURLField(), QStringLiteral("https://bank.example/ofx"));
    EXPECT_FALSE(password->isEnabled());
    type(pane->loginField(), QStringLiteral("jane"));
    ASSERT_TRUE(password->isEnabled());
    type(password, QStringLiteral("p@ss"));
    EXPECT_EQ(provider->password(), QStringLiteral("p@ss"));
    // The keychain item is no change of the document.
    EXPECT_EQ(secrets.items.size(), 1);
    type(pane->loginField(), QString());
    EXPECT_FALSE(password->isEnabled());
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_EQ(lastStepName(), QBLocalizedString(QStringLiteral("UserID")));
}

TEST_F(ZVOFXDirectConnectPaneTest, TheAccountTypeSwapsInTheIdentifierItNeeds)
{
    const QList<std::pair<const ZVAccountType*, QWidget*>> cases = {
        {ZVAccountType::creditCardAccount(), nullptr},
        {ZVAccountType::investmentAccount(), pane->investmentAccountView()},
        {ZVAccountType::savingsAccount(), pane->bankAccountView()},
    };
    for (const auto& [accountType, shown] : cases) {
        QComboBox* button = pane->accountTypeButton();
        pane->accountTypeButton()->setCurrentIndex(button->findData(accountType->name()));
        emit button->activated(button->currentIndex());
        EXPECT_EQ(provider->accountType(), accountType);
        EXPECT_EQ(pane->accessoryView()->contentView(), shown) << accountType->name().toStdString();
    }
    EXPECT_EQ(lastStepName(), QBLocalizedString(QStringLiteral("AccountType")));
}

TEST_F(ZVOFXDirectConnectPaneTest, ConnectListsTheServersAccountsAndTheChoiceFillsTheProvider)
{
    // A field missing: nothing is sent.
    type(pane->serverURLField(), server.url(QStringLiteral("/ofx")).toString());
    pane->connectButton()->click();
    EXPECT_EQ(pane->accountsConnection(), nullptr);
    EXPECT_TRUE(posts.isEmpty());

    typeCredentials();
    // Typed but not yet committed: Connect ends the editing first.
    pane->loginField()->setFocus();
    pane->loginField()->setText(QStringLiteral("jane2"));
    pane->connectButton()->click();
    EXPECT_EQ(provider->login(), QStringLiteral("jane2"));
    type(pane->loginField(), QStringLiteral("jane"));
    type(pane->passwordField(), QStringLiteral("p@ss"));
    pane->connectButton()->click();
    ASSERT_NE(pane->accountsConnection(), nullptr);
    EXPECT_TRUE(pane->connectButton()->isHidden());
    EXPECT_FALSE(pane->accountsSpinner()->isHidden());

    ASSERT_TRUE(runUntil([&] { return pane->alert() != nullptr; }));
    EXPECT_FALSE(pane->connectButton()->isHidden());
    EXPECT_TRUE(pane->accountsSpinner()->isHidden());
    QBAlert* alert = pane->alert();
    EXPECT_EQ(alert->messageText(), QBLocalizedString(QStringLiteral("LoginSuccessful")));
    auto* accounts = qobject_cast<QComboBox*>(alert->accessoryView()->findChild<QComboBox*>() ? alert->accessoryView()->findChild<QComboBox*>()
                                                                                           : alert->accessoryView());
    ASSERT_NE(accounts, nullptr);
    ASSERT_EQ(accounts->count(), 2);
    accounts->setCurrentIndex(1);
    alert->buttons().first()->click();
    EXPECT_EQ(provider->accountID(), QStringLiteral("222"));
    EXPECT_EQ(provider->accountType(), ZVAccountType::savingsAccount());
    EXPECT_EQ(lastStepName(), QBLocalizedString(QStringLiteral("ChooseBankAccount")));
}

TEST_F(ZVOFXDirectConnectPaneTest, NoAccountSaysTheLoginFailedWithTheMaskedExchangeOnRequest)
{
    reply = "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n<CODE>15500\r\n<SEVERITY>ERROR\r\n</STATUS>\r\n"
            "</SONRS>\r\n</SIGNONMSGSRSV1>\r\n</OFX>\r\n";
    typeCredentials();
    pane->connectButton()->click();
    ASSERT_TRUE(runUntil([&] { return pane->alert() != nullptr; }));
    QBAlert* failed = pane->alert();
    EXPECT_EQ(failed->informativeText(), QBLocalizedString(QStringLiteral("LoginFailed")));
    ASSERT_EQ(failed->buttons().size(), 2);
    failed->buttons().at(1)->click();
    ASSERT_TRUE(runUntil([&] { return pane->alert() && pane->alert() != failed; }));
    auto* details = pane->alert()->findChild<QPlainTextEdit*>(QStringLiteral("detailsView"));
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(details->toPlainText().contains(QStringLiteral("<USERPASS>***")));
    EXPECT_FALSE(details->toPlainText().contains(QStringLiteral("p@ss")));
}

} // namespace

namespace {

QByteArray xmlList(const QList<QByteArray>& records, const QByteArray& prologue = {})
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + prologue + "<plist version=\"1.0\"><array>";
    for (const QByteArray& record : records)
        text += "<dict>" + record + "</dict>";
    return text + "</array></plist>";
}

QByteArray bank(int number, const QByteArray& extra = {})
{
    return "<key>name</key><string>Bank " + QByteArray::number(number) + "</string><key>country</key><string>FR</string>"
           + extra;
}

TEST(ZVBankListReaderTest, EveryValueIsTypeCheckedAndOnlySafeAddressesAreKept)
{
    const QByteArray record = bank(1, "<key>serverURL</key><string>https://ofx.bank.example/ofx</string>"
                                      "<key>iconURL</key><string>http://cdn.example/logo.png</string>"
                                      "<key>webURL</key><string>http://www.bank.example</string>"
                                      "<key>organization</key><integer>12</integer>"
                                      "<key>bankIDEnabled</key><true/><key>bankID</key><string>30004</string>"
                                      "<key>brokerIDEnabled</key><string>yes</string>");
    const std::optional<QList<QVariantMap>> read = ZVBankListReader::read(xmlList({record}));
    ASSERT_TRUE(read && read->size() == 1);
    const QVariantMap& kept = read->first();
    EXPECT_EQ(kept.value("name"), QStringLiteral("Bank 1"));
    EXPECT_EQ(kept.value("serverURL"), QStringLiteral("https://ofx.bank.example/ofx"));
    EXPECT_FALSE(kept.contains("iconURL")) << "a logo only over https";
    EXPECT_EQ(kept.value("webURL"), QStringLiteral("http://www.bank.example"));
    EXPECT_FALSE(kept.contains("organization")) << "a number where a text belongs reads as missing";
    EXPECT_EQ(kept.value("bankIDEnabled"), true);
    EXPECT_FALSE(kept.contains("brokerIDEnabled"));

    struct Case {
        const char* serverURL;
        bool kept;
    };
    for (const Case& c : QList<Case>{{"https://ofx.example/", true}, {"http://ofx.example/", false},
                                     {"ftp://ofx.example/", false}, {"https://", false}})
        EXPECT_EQ(ZVBankListReader::checked({{"serverURL", QString::fromLatin1(c.serverURL)}}).contains("serverURL"), c.kept)
            << c.serverURL;

    // The binary form reads the same way.
    plist_t root = plist_new_array();
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "name", plist_new_string("Binary Bank"));
    plist_dict_set_item(dict, "serverURL", plist_new_string("http://ofx.example/"));
    plist_dict_set_item(dict, "institutionIDEnabled", plist_new_bool(1));
    plist_dict_set_item(dict, "country", plist_new_uint(33));
    plist_array_append_item(root, dict);
    const QByteArray binary = QBBinaryPropertyListWriter::data(root);
    plist_free(root);
    const std::optional<QList<QVariantMap>> fromBinary = ZVBankListReader::read(binary);
    ASSERT_TRUE(fromBinary && fromBinary->size() == 1);
    EXPECT_EQ(fromBinary->first(), (QVariantMap{{"name", QStringLiteral("Binary Bank")}, {"institutionIDEnabled", true}}));
}

TEST(ZVBankListReaderTest, ARepliesSizeRecordsAndStructureAreBounded)
{
    QList<QByteArray> many;
    for (int i = 0; i < ZVBankListReader::MaximumRecords + 5; ++i)
        many << bank(i);
    const std::optional<QList<QVariantMap>> read = ZVBankListReader::read(xmlList(many));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), ZVBankListReader::MaximumRecords);

    const QList<QByteArray> refused = {
        QByteArray("<html><body>Not found</body></html>"),
        xmlList({bank(1)}, "<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">]>"),
        xmlList({"<key>name</key><string>&a;</string>"}),
        QByteArray("<plist><dict/></plist>"),
        QByteArray(ZVBankListReader::MaximumBytes + 1, ' '),
        QByteArray("bplist00 broken"),
    };
    for (const QByteArray& bytes : refused)
        EXPECT_FALSE(ZVBankListReader::read(bytes)) << bytes.left(60).constData();
}

// The search field against a bank list on this machine.
class ZVFactorySettingsSearchFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QBUserDefaults::standardUserDefaults()->setObject(server.baseURL().toString(),
                                                          ZVFactorySettingsSearchField::BankListURLKey);
        field = std::make_unique<ZVFactorySettingsSearchField>();
        field->updateAvailability();
        field->setFactorySettingsConnectionParameters({{QStringLiteral("ofx"), QStringLiteral("1")}});
        field->show();
    }
    void TearDown() override
    {
        field.reset();
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(ZVFactorySettingsSearchField::BankListURLKey);
        server.verify();
    }
    static ZVScriptedHTTPServer::Response plist(int count)
    {
        QList<QByteArray> records;
        for (int i = 1; i <= count; ++i)
            records << bank(i);
        return ZVTestHTTPServer::Response::text(200, xmlList(records), "application/x-plist");
    }
    void expectSearch(const QString& text, const ZVScriptedHTTPServer::Response& reply)
    {
        server.expect("GET", "banks.php", reply).query
            = ZVScriptedHTTPServer::Fields{{"mode", "plist"}, {"ofx", "1"}, {"search", text}};
    }
    void typeAndSearch(const QString& text)
    {
        field->setFocus();
        field->setText(text);
        emit field->textEdited(text);
        EXPECT_TRUE(field->searchTimer()->isActive());
        EXPECT_EQ(field->searchTimer()->interval(), ZVFactorySettingsSearchField::SearchDelayMs);
        field->search();
        EXPECT_TRUE(runUntil([&] { return field->factorySettingsConnection() == nullptr; }));
    }

    ZVScriptedHTTPServer server;
    std::unique_ptr<ZVFactorySettingsSearchField> field;
};

TEST_F(ZVFactorySettingsSearchFieldTest, ResultsOpenAListOfAtMostTenRowsAndAChoiceFillsTheField)
{
    expectSearch(QStringLiteral("Ban"), plist(12));
    typeAndSearch(QStringLiteral("Ban"));
    ASSERT_EQ(field->factorySettings().size(), 12);
    ASSERT_NE(field->popover(), nullptr);
    const int row = int(field->factorySettingsController()->rowHeight());
    EXPECT_EQ(field->popoverContentHeight(), 10 * row);
    EXPECT_TRUE(field->hasFocus()) << "typing goes on while the list shows";

    expectSearch(QStringLiteral("Bank"), plist(3));
    typeAndSearch(QStringLiteral("Bank"));
    EXPECT_EQ(field->popoverContentHeight(), 3 * row);

    ZVFinancialInstitution* chosen = nullptr;
    field->setSelectBlock([&](ZVFactorySettingsSearchField*, ZVFinancialInstitution* institution) { chosen = institution; });
    QBTreeNodesDataSource* list = field->factorySettingsController()->dataSource();
    list->observer()->makeUpdates();
    ASSERT_EQ(list->rows().size(), 3);
    list->setSelectedNodes({list->rows().at(1)});
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->name(), QStringLiteral("Bank 2"));
    EXPECT_EQ(field->text(), QStringLiteral("Bank 2"));
    EXPECT_TRUE(runUntil([&] { return field->popover() == nullptr; }));
}

TEST_F(ZVFactorySettingsSearchFieldTest, FailuresKeepOrCloseTheResultsAsTheyShould)
{
    expectSearch(QStringLiteral("Ban"), plist(2));
    typeAndSearch(QStringLiteral("Ban"));
    ASSERT_EQ(field->factorySettings().size(), 2);

    // A cut-off reply: the previous results stay.
    expectSearch(QStringLiteral("Banq"), ZVScriptedHTTPServer::reset(xmlList({bank(9)}), 10));
    typeAndSearch(QStringLiteral("Banq"));
    EXPECT_EQ(field->factorySettings().size(), 2);
    EXPECT_NE(field->popover(), nullptr);

    // An answer that is no property list closes the list.
    expectSearch(QStringLiteral("Banqu"), ZVTestHTTPServer::Response::text(500, "<html>down</html>", "text/html"));
    typeAndSearch(QStringLiteral("Banqu"));
    EXPECT_TRUE(field->factorySettings().isEmpty());
    EXPECT_EQ(field->popover(), nullptr);

    // A cleared field sends nothing.
    field->setText(QString());
    field->search();
    EXPECT_EQ(field->factorySettingsConnection(), nullptr);
}

TEST_F(ZVFactorySettingsSearchFieldTest, WithoutABankListAddressTheFieldIsDisabledAndSendsNothing)
{
    for (const char* address : {"", "http://banks.example/"}) {
        QBUserDefaults::standardUserDefaults()->setObject(QString::fromLatin1(address),
                                                          ZVFactorySettingsSearchField::BankListURLKey);
        field->updateAvailability();
        EXPECT_FALSE(field->isEnabled()) << address;
        EXPECT_EQ(field->placeholderText(), QBLocalizedString(QStringLiteral("BankListNotConfigured")));
        field->setText(QStringLiteral("Ban"));
        field->search();
        EXPECT_EQ(field->factorySettingsConnection(), nullptr);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ZVFactorySettingsSearchFieldTest, ALogoIsDownloadedOncePerInstitutionOverHTTPSOnly)
{
    server.expect("GET", "logo.png", ZVTestHTTPServer::Response::text(404, "gone"));
    ZVFinancialInstitution bank({{"name", QStringLiteral("Bank")}, {"iconURL", server.baseURL().toString() + QStringLiteral("logo.png")}});
    const QImage fallback = bank.displayIcon();
    EXPECT_FALSE(fallback.isNull()) << "the application image FinancialInstitution";
    bank.displayIcon();
    EXPECT_TRUE(runUntil([&] { return bank.iconConnection() == nullptr; }));
    // Every later paint asks the host no more.
    bank.displayIcon();
    bank.roundedIcon();
    EXPECT_EQ(bank.iconConnection(), nullptr);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(bank.icon().isNull());

    ZVFinancialInstitution plain({{"iconURL", QStringLiteral("http://cdn.example/logo.png")}});
    plain.displayIcon();
    EXPECT_EQ(plain.iconConnection(), nullptr);
}

TEST_F(ZVOFXDirectConnectPaneTest, ABankChoiceFillsTheOFXSettingsButLeavesTheCredentials)
{
    typeCredentials();
    type(pane->bankIDField(), QStringLiteral("typed"));
    type(pane->institutionIDField(), QStringLiteral("typed"));
    ZVFinancialInstitution chosen({{"name", QStringLiteral("Bank")},
                                   {"serverURL", QStringLiteral("https://ofx.bank.example/")},
                                   {"organization", QStringLiteral("BNK")},
                                   {"institutionIDEnabled", true},
                                   {"institutionID", QStringLiteral("1234")},
                                   {"bankIDEnabled", false},
                                   {"bankID", QStringLiteral("999")}});
    const QString login = provider->login();
    lastStepName();
    pane->searchField()->choose(&chosen);
    EXPECT_EQ(provider->serverURL(), QStringLiteral("https://ofx.bank.example/"));
    EXPECT_EQ(provider->organization(), QStringLiteral("BNK"));
    EXPECT_EQ(provider->institutionID(), QStringLiteral("1234"));
    EXPECT_TRUE(provider->bankID().isEmpty()) << "a bank ID typed before is cleared";
    EXPECT_EQ(provider->login(), login);
    EXPECT_EQ(pane->searchField()->text(), QStringLiteral("Bank"));
    EXPECT_EQ(lastStepName(), QBLocalizedString(QStringLiteral("ChooseBank")));
    EXPECT_EQ(pane->searchField()->factorySettingsConnectionParameters(),
              (ZVFactorySettingsSearchField::Parameters{{QStringLiteral("ofx"), QStringLiteral("1")}}));
}

} // namespace
