/*
 * Drives a library controller over the test model to check when the securities screen comes
 * forward and how the positions pane follows the selected accounts. The fixture turns the
 * securities preference on, builds the controller over a shared data manager and hands it the
 * database manager last. The tests then add a security, act on a list, button or handler, and read
 * back which data source is selected. The preferences outlive a test, so set-up and tear-down
 * mirror each other around the controller's lifetime.
 */
#include "shell/ZVLibraryController.h"
#include "shell/ZVSettingsScreens.h"
#include "shell/ZVSharedDataManager.h"

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "bank/ZVUser.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "securities/screens/ZVSecurityInfoRow.h"
#include "securities/screens/ZVSecurityInfosController.h"
#include "securities/screens/ZVSecurityInfosDataSource.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "foundation/QBObserver.h"

#include <QAbstractButton>
#include "platform/QBUserDefaults.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "window/QBSection.h"
#include "window/QBTreeNodesDataSource.h"

#include <gtest/gtest.h>

namespace {

// The securities row of the sidebar: its screen comes forward for a search typed in
// its list and for a security opened from elsewhere (the positions pane).
class ZVSecuritiesSidebarTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The folder and manager used below belong to the base fixture, so its set-up goes first.
        ZVModelTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        // The sidebar seeds its expanded sections in the defaults: later tests find them as they were.
        expandedSections = QBUserDefaults::standardUserDefaults()->objectForKey(expandedSectionsKey());
        QBUserDefaults::standardUserDefaults()->setBool(true, ZVLibraryController::ZVEnableSecurities);
        sharedData = std::make_unique<ZVSharedDataManager>(folder.filePath(QStringLiteral("group/ZVUnclassifiedTransactions.plist")));
        controller = std::make_unique<ZVLibraryController>(QBUserDefaults::standardUserDefaults(), sharedData.get(),
                                                           ZVUser::currentUser());
        controller->view();
        controller->setDatabaseManager(manager.get());
    }
    void TearDown() override
    {
        // The controller was given a bare pointer to the shared data, so it goes first, and both
        // go before the base fixture takes the model down.
        controller.reset();
        sharedData.reset();
        QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVLibraryController::ZVEnableSecurities);
        // Put back after the controller is gone, so that it cannot write its own sections over the
        // restored value.
        QBUserDefaults::standardUserDefaults()->setObject(expandedSections, expandedSectionsKey());
        ZVModelTest::TearDown();
    }
    // Reading and restoring share this key; it has to match the one the sidebar stores under, or
    // the saved state would be some other entry.
    static QString expandedSectionsKey()
    {
        return QStringLiteral("NSOutlineView Items %1").arg(ZVLibraryController::AutosaveName);
    }
    QBTreeNodesDataSource* row() const { return controller->dataSourceNamed(QStringLiteral("Securities")); }
    QBTreeNodesDataSource* list() const { return controller->screenNamed(QStringLiteral("Securities"))->searchedList(); }

    // Declared before the controller so that plain member destruction, which runs in reverse, also
    // ends the controller first.
    std::unique_ptr<ZVSharedDataManager> sharedData;
    std::unique_ptr<ZVLibraryController> controller;
    QVariant expandedSections;
};

// Both ways in start from another selected row; otherwise the checks would pass without any
// switch.
TEST_F(ZVSecuritiesSidebarTest, ASearchOrAnOpenedSecurityBringsTheScreenForward)
{
    auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
    security->setName(QStringLiteral("Acme"));
    ZVLibrarySecurities::of(library).addSecurities({security});
    ASSERT_TRUE(row() && list());
    EXPECT_NE(controller->selectedDataSource(), row());

    list()->setSearchString(QStringLiteral("ac"));
    EXPECT_EQ(controller->selectedDataSource(), row());
    list()->setSearchString(QString());

    // Leaves the securities row, which the search has just selected, so that opening the security
    // has to bring it back.
    controller->dataSourceNamed(QStringLiteral("Currencies"))->selectAllNodes();
    ASSERT_NE(controller->selectedDataSource(), row());
    ZVSettingsScreens::openSecurity(controller.get(), security);
    EXPECT_EQ(controller->selectedDataSource(), row());
    // No event loop runs in this test, so the list's pending changes are applied by hand before
    // its selection is read.
    list()->observer()->makeUpdates();
    EXPECT_EQ(list()->selectedObjects(), (QList<QBRuntimeObject*>{security}));
}

TEST_F(ZVSecuritiesSidebarTest, ThePositionsButtonShowsTheSelectedAccountsPositionsAndOpensTheirSecurity)
{
    auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
    security->setName(QStringLiteral("Acme"));
    ZVLibrarySecurities::of(library).addSecurities({security});
    ZVAccount* broker = addAccount(QStringLiteral("Broker"));
    broker->setType(ZVAccountType::investmentAccount());
    auto* purchase = QBDatabaseObject::create<ZVTransaction>(manager.get());
    broker->addTransactions({purchase});
    // A purchase of 10 shares for 100: the money leaves the account, hence the negative split. The
    // pane's row must show the 10.
    purchase->addSplit()->setAmount(decimal("-100"));
    purchase->setDate(QDateTime(QDate(2026, 6, 1), QTime(0, 0)));
    purchase->investmentTransactionInfo()->setType(ZVInvestmentTransactionType::buyTransaction());
    purchase->investmentTransactionInfo()->setSecurity(security);
    purchase->investmentTransactionInfo()->setShares(decimal("10"));

    ZVTransactionsController* screen = controller->transactionsController();
    screen->view();
    QAbstractButton* button = screen->positionsButton();
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden());
    // Switched while the screen exists: the button has to follow the preference without being
    // rebuilt.
    QBUserDefaults::standardUserDefaults()->setBool(false, ZVLibraryController::ZVEnableSecurities);
    EXPECT_TRUE(button->isHidden()) << "no positions while securities are off";
    QBUserDefaults::standardUserDefaults()->setBool(true, ZVLibraryController::ZVEnableSecurities);
    ASSERT_FALSE(button->isHidden());

    auto* pane = dynamic_cast<ZVSecurityInfosController*>(screen->positionsController());
    ASSERT_TRUE(pane);
    // The accounts are set while the pane is closed and reach it only with the click below.
    screen->setAccounts({broker});
    EXPECT_TRUE(pane->accounts().isEmpty()) << "a hidden pane computes nothing";
    button->click();
    EXPECT_TRUE(screen->isPositionsShown());
    EXPECT_EQ(pane->view()->parentWidget(), screen->view());
    EXPECT_EQ(pane->accounts(), (QList<ZVAbstractAccount*>{broker}));
    QBObserver* rows = pane->securityInfosDataSource()->observer();
    rows->makeUpdates();
    ASSERT_EQ(rows->objects().size(), 2); // Total and Acme
    // The cast relies on the order just checked: the total is at 0, the security's own row at 1.
    auto* held = static_cast<ZVSecurityInfoRow*>(rows->objects().at(1));
    EXPECT_EQ(held->figure(QStringLiteral("shares")).value<QBDecimal>(), decimal("10"));

    controller->dataSourceNamed(QStringLiteral("Currencies"))->selectAllNodes();
    // The handler is called directly in place of a real double click on the row.
    pane->securityInfosDataSource()->doubleClickHandler()(pane->securityInfosDataSource(), nullptr, held);
    EXPECT_EQ(controller->selectedDataSource(), row());

    button->click();
    EXPECT_FALSE(screen->isPositionsShown());
    EXPECT_TRUE(pane->view()->isHidden());
}

} // namespace
