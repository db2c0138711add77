#include "shell/ZVLibraryController.h"
#include "shell/ZVSettingsScreens.h"
#include "shell/ZVSharedDataManager.h"

#include "ZVModelTestSupport.h"

#include "bank/ZVUser.h"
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
        ZVModelTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        QBUserDefaults::standardUserDefaults()->setBool(true, ZVLibraryController::ZVEnableSecurities);
        sharedData = std::make_unique<ZVSharedDataManager>(folder.filePath(QStringLiteral("group/ZVUnclassifiedTransactions.plist")));
        controller = std::make_unique<ZVLibraryController>(QBUserDefaults::standardUserDefaults(), sharedData.get(),
                                                           ZVUser::currentUser());
        controller->view();
        controller->setDatabaseManager(manager.get());
    }
    void TearDown() override
    {
        controller.reset();
        sharedData.reset();
        QBUserDefaults::standardUserDefaults()->setObject(QVariant(), ZVLibraryController::ZVEnableSecurities);
        ZVModelTest::TearDown();
    }
    QBTreeNodesDataSource* row() const { return controller->dataSourceNamed(QStringLiteral("Securities")); }
    QBTreeNodesDataSource* list() const { return controller->screenNamed(QStringLiteral("Securities"))->searchedList(); }

    std::unique_ptr<ZVSharedDataManager> sharedData;
    std::unique_ptr<ZVLibraryController> controller;
};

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

    controller->dataSourceNamed(QStringLiteral("Currencies"))->selectAllNodes();
    ASSERT_NE(controller->selectedDataSource(), row());
    ZVSettingsScreens::openSecurity(controller.get(), security);
    EXPECT_EQ(controller->selectedDataSource(), row());
    list()->observer()->makeUpdates();
    EXPECT_EQ(list()->selectedObjects(), (QList<QBRuntimeObject*>{security}));
}

} // namespace
