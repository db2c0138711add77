/*
 * Checks how the folder panel and the Dropbox panel switch synchronization on and off. The folder
 * tests put a real panel in a window, replace its folder dialog with the chosen string, and follow
 * each click through to the stored setting, the handler and the status text. The Dropbox test
 * gives a manager an in-memory secret store and follows one button through login and logout. The
 * panel's hooks are static and the defaults are shared by the process, so the fixture has to reset
 * both after each test.
 */
#include "controls/QBAlert.h"
#include "document/QBDropboxDocumentSynchronizationHandlerController.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVDocument.h"
#include "shell/ZVSynchronizationFolderPanel.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "sync/cloud/QBDropboxManager.h"
#include "sync/cloud/QBFolderDocumentSynchronizationHandler.h"

#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ZVTestEnvironment.h"

namespace {

using ZVTestEnvironment::waitUntil;

const QString& folderKey()
{
    return QBFolderDocumentSynchronizationHandler::FolderPathDefaultsKey;
}

class ZVSynchronizationFolderPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The plugin is registered before the document is set up, since the test looks up the
        // "Folder" handler on that document's manager.
        QBFolderDocumentSynchronizationHandler::registerPlugin();
        ASSERT_TRUE(document.initializeUntitled(nullptr));
        handler = document.databaseManager()->synchronizationHandler(QStringLiteral("Folder"));
        ASSERT_NE(handler, nullptr);
        // Both hooks belong to the class, not to this panel, and their lambdas capture the
        // fixture. They must be cleared in TearDown, or a later panel would call into a destroyed
        // fixture.
        ZVSynchronizationFolderPanel::setManagers([this] { return QList<QBDatabaseManager*>{document.databaseManager()}; });
        ZVSynchronizationFolderPanel::setFolderChooser([this](QWidget*) { return chosen; });
        // The window takes ownership of its central widget and deletes the panel.
        window.setCentralWidget(panel = new ZVSynchronizationFolderPanel);
        window.show();
    }
    void TearDown() override
    {
        // Turns the handler off first, while the document and the chosen folder still exist.
        handler->setActive(false);
        ZVSynchronizationFolderPanel::setManagers({});
        ZVSynchronizationFolderPanel::setFolderChooser({});
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(folderKey());
    }
    QString setting() const { return QBUserDefaults::standardUserDefaults()->stringForKey(folderKey()); }
    // Null while the window has no alert, which is how the tests see that one has been closed.
    QBAlert* alert() const { return window.findChild<QBAlert*>(); }

    QTemporaryDir folder;
    ZVDocument document;
    QBDocumentSynchronizationHandler* handler = nullptr;
    QMainWindow window;
    ZVSynchronizationFolderPanel* panel = nullptr;
    QString chosen;
};

TEST_F(ZVSynchronizationFolderPanelTest, OnlyAUsableFolderIsTakenAndTurnsTheHandlersOn)
{
    QFile plainFile(folder.filePath(QStringLiteral("file.txt")));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    // The unusable paths come first: after each refusal the setting must still be empty, which
    // could not be expected once a good folder had been stored.
    const struct {
        QString path;
        bool usable;
    } cases[] = {
        {folder.filePath(QStringLiteral("missing")), false},
        {plainFile.fileName(), false},
        {folder.path(), true},
    };
    for (const auto& c : cases) {
        chosen = c.path;
        panel->chooseButton()->click();
        EXPECT_EQ(setting().isEmpty(), !c.usable) << c.path.toStdString();
        EXPECT_EQ(handler->isActive(), c.usable) << c.path.toStdString();
        if (!c.usable) {
            // The alert comes and goes through the event loop. Waiting for both keeps the next
            // case from finding the previous alert.
            ASSERT_TRUE(waitUntil([&] { return alert() && alert()->isVisible(); })) << c.path.toStdString();
            alert()->buttons().first()->click();
            ASSERT_TRUE(waitUntil([&] { return !alert(); }));
        }
    }
    EXPECT_TRUE(panel->statusLabel()->text().contains(QDir::toNativeSeparators(folder.path())));
    // The dialog cancelled: nothing changes.
    chosen.clear();
    panel->chooseButton()->click();
    EXPECT_TRUE(handler->isActive());

    panel->stopButton()->click();
    EXPECT_FALSE(handler->isActive());
    EXPECT_TRUE(setting().isEmpty());
    // With no folder stored there is nothing left to stop.
    EXPECT_FALSE(panel->stopButton()->isEnabled());
}

TEST_F(ZVSynchronizationFolderPanelTest, AFolderGoneSinceItWasChosenIsNamedAndStaysOff)
{
    const QString gone = folder.filePath(QStringLiteral("gone"));
    // Writes the setting directly, as if the folder had been chosen in an earlier run; the
    // directory is never created.
    QBUserDefaults::standardUserDefaults()->setObject(gone, folderKey());
    panel->updateStatus();
    EXPECT_TRUE(panel->statusLabel()->text().contains(QDir::toNativeSeparators(gone)));
    handler->setActive(true);
    // The request to turn on must be refused because the folder is missing, yet Stop stays enabled
    // so that the stale setting can still be removed.
    EXPECT_FALSE(handler->isActive());
    EXPECT_TRUE(panel->stopButton()->isEnabled());
}

// The secret store in memory: what the sign-out deletes.
class MemoryStore : public QBDropboxManager::SecretStore {
public:
    QString password(const QString& service, const QString&) override { return items.value(service); }
    // An empty password removes the item, so an empty table after logout means that every token
    // was deleted and not just blanked. Items are keyed by service alone; the account is ignored.
    bool setPassword(const QString& password, const QString& service, const QString&) override
    {
        if (password.isEmpty())
            items.remove(service);
        else
            items.insert(service, password);
        return true;
    }
    QHash<QString, QString> items;
};

TEST(ZVDropboxPanelTest, SignInNeedsAKeyAndSignOutDeletesEveryTokenItem)
{
    QBDropboxManager manager;
    auto store = std::make_shared<MemoryStore>();
    manager.setSecretStore(store);
    int logins = 0;
    QBDropboxDocumentSynchronizationHandlerController panel(&manager);
    panel.setLoginAction([&] { ++logins; });
    QPushButton* button = panel.toggleDropboxButton();

    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(panel.statusLabel()->text().isEmpty());

    manager.setAppKey(QStringLiteral("key"));
    // The test asks for this update after setting the key, whereas setting the token further down
    // changes the button without such a call.
    panel.updateButton();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Login"));
    button->click();
    EXPECT_EQ(logins, 1);

    manager.setRefreshToken(QStringLiteral("refresh"));
    manager.setTokenExpirationDate(QDateTime::currentDateTimeUtc().addSecs(3600));
    // The token comes last: its announcement updates the button, and by then the refresh token and
    // the expiry date are in place.
    manager.setToken(QStringLiteral("token"));
    EXPECT_EQ(button->text(), QStringLiteral("Logout")); // the token's announcement
    // The same button now signs out, so the login count must stay at 1.
    button->click();
    EXPECT_TRUE(manager.token().isEmpty());
    EXPECT_TRUE(store->items.isEmpty()) << store->items.keys().join(',').toStdString();
    EXPECT_EQ(button->text(), QStringLiteral("Login"));
    EXPECT_EQ(logins, 1);
}

} // namespace
