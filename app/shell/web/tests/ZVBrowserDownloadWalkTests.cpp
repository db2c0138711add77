/*
 * Walks one download through the real window: sidebar row, web site button, browser page, link,
 * file, import sheet. A local HTTP server plays the bank, and the fixture puts its own browser
 * maker into the transactions controller so that the test can reach the browser and choose the
 * download folder. Page load and download run asynchronously, so the test polls for each result
 * before it takes the next step.
 */
#include "ZVTestHTTPServer.h"
#include "ZVWindowWalkTest.h"

#include "accounts/ZVAccount.h"
#include "controls/web/QBWebController.h"
#include "controls/web/QBWebView.h"
#include "import/providers/ZVImportDataProvider.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/screens/ZVImportSessionController.h"
#include "import/session/ZVImportSession.h"
#include "library/ZVDatabaseManager.h"
#include "shell/ZVImportExportCommands.h"
#include "shell/ZVLibraryController.h"
#include "transaction-list/ZVTransactionsController.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

#include <QAbstractButton>
#include <QDir>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace {

using Response = ZVTestHTTPServer::Response;

// The in-app browser, as the program makes it, saving into the test's folder.
class ZVBrowserDownloadWalkTest : public ZVWindowWalkTest {
protected:
    void SetUp() override
    {
        ZVWindowWalkTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(downloads()));
        // The maker is set on the class, not on one controller, and its lambda holds this fixture;
        // TearDown() has to take it out again.
        ZVTransactionsController::setBrowserMaker([this](QBWebViewDelegate* delegate) {
            auto browser = std::make_unique<QBWebController>(delegate);
            browser->setDownloadsFolder(downloads());
            // The plain pointer is taken before the move, which leaves the unique_ptr empty. The
            // returned Browser owns the controller; the fixture only looks at it.
            QBWebController* made = browser.get();
            this->browser = made;
            return ZVTransactionsController::Browser{std::move(browser),
                                                     [made](const QUrl& site) { made->selectWebViewWithHomeURL(site); }};
        });
    }
    void TearDown() override
    {
        // Documents close first, while the maker is still in place; after that no lambda pointing
        // to a finished fixture may stay behind for the next test.
        ZVWindowWalkTest::TearDown();
        ZVTransactionsController::setBrowserMaker({});
    }
    QString downloads() const { return folder.filePath(QStringLiteral("Downloads")); }

    ZVTestHTTPServer server;
    QBWebController* browser = nullptr; // the screen's, once made
};

// From the sidebar, "Web Site" shows the bank's page; the statement its link serves is
// downloaded into the document's import sheet.
TEST_F(ZVBrowserDownloadWalkTest, AStatementLinkOnTheBanksSiteReachesTheImportSheet)
{
    server.route("/bank", [](const auto&) {
        return Response::text(200, "<html><head><title>Bank</title></head><body>"
                                   "<a id=statement href=/export/Statement.qif>Statement</a></body></html>",
                              "text/html");
    });
    server.route("/export/Statement.qif", [](const auto&) {
        // Served as a plain byte stream, which the browser engine downloads instead of showing as
        // a page.
        return Response::text(200, "!Type:Bank\nD01/02/2024\nT-42.00\nPGrocer\n^\n", "application/octet-stream");
    });
    openWindow();
    ZVAccount* account = nullptr;
    // Keeps the first account that has transactions; later candidates fail the !account test.
    for (ZVAccount* candidate : document->zvDatabaseManager()->objectsOfClass<ZVAccount>())
        if (!account && !candidate->transactions().isEmpty())
            account = candidate;
    ASSERT_NE(account, nullptr);
    account->setWebSite(server.url(QStringLiteral("/bank")).toString());

    ZVLibraryController* library = document->libraryController();
    QBTreeNode* row = library->accountsDataSource()->nodeWithID(QBTreeNodesDataSource::IDOfObject(account));
    ASSERT_NE(row, nullptr);
    // Selecting the row in the sidebar is what hands the account to the transactions controller;
    // the assertion on accounts() below confirms it.
    library->treeView()->selectionModel()->select(library->indexForItem(row),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ZVTransactionsController* transactions = library->transactionsController();
    ASSERT_EQ(transactions->accounts(), QList<ZVAbstractAccount*>{account});
    ASSERT_NE(transactions->webSiteButton(), nullptr);
    transactions->webSiteButton()->click();
    ASSERT_TRUE(transactions->showsBrowser());

    ASSERT_NE(browser, nullptr);
    // Asked again at each poll, since there may be no view yet at the first ones.
    const auto currentView = [&] { return browser->currentWebView(); };
    // The title shows that the bank's page has arrived; run earlier, the script could find no link
    // to click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentView() && currentView()->title() == QLatin1String("Bank"); }, 30000));
    currentView()->page()->runJavaScript(QStringLiteral("document.getElementById('statement').click()"));

    ZVImportExportCommands* commands = document->importExportCommands();
    // The order of the conditions matters: each pointer is tested before the next call goes
    // through it, as the sheet and its session may not exist yet.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return commands->hasImportSessionController() && commands->importSessionController()->session()
               && !commands->importSessionController()->session()->dataProviders().isEmpty();
    }, 30000));
    const QList<ZVImportDataProvider*> providers = commands->importSessionController()->session()->dataProviders();
    ASSERT_EQ(providers.size(), 1);
    EXPECT_EQ(providers.first()->pluginClass(), &ZVQIFImportPlugin::staticClass());
    // One file in the test's own folder shows that the browser saved there, and saved once.
    EXPECT_EQ(QDir(downloads()).entryList(QDir::Files).size(), 1);
}

} // namespace
