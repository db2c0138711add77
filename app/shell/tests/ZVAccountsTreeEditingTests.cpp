/*
 * Checks that double-clicking a node of the accounts tree opens the editor of that node's kind in
 * an attached sheet. Each case calls the tree's double-click handler directly, looks for the
 * visible sheet among the application's widgets, and reads the sheet's autosave name and root view
 * controller. Sheets are found through global widget lists, so one case has to be closed before
 * the next one opens.
 */
#include "shell/ZVAbstractAccountController.h"
#include "shell/ZVAccountController.h"
#include "shell/ZVLibraryController.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "bank/ZVUser.h"
#include "platform/QBUserDefaults.h"
#include "window/QBAttachedWindow.h"
#include "window/QBTreeNodesDataSource.h"

#include <QApplication>

namespace {

class ZVAccountsTreeEditingTest : public ZVModelTest {
protected:
    void TearDown() override
    {
        // A failed assertion leaves the test before cancelSheet(), so a sheet may still be around
        // here. It goes before the controller that opened it.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<QBAttachedWindow*>(widget))
                delete sheet;
        controller.reset();
        ZVModelTest::TearDown();
    }
    QBAttachedWindow* openSheet() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<QBAttachedWindow*>(widget); sheet && sheet->isVisible())
                return sheet;
        // A sheet with a parent widget may not be a window of its own and is then absent from
        // topLevelWidgets(), hence the second, wider search.
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* sheet = qobject_cast<QBAttachedWindow*>(widget); sheet && sheet->isVisible())
                return sheet;
        return nullptr;
    }

    std::unique_ptr<ZVLibraryController> controller;
};

TEST_F(ZVAccountsTreeEditingTest, ADoubleClickEditsTheNodeInTheSheetOfItsKind)
{
    ZVAccount* account = nullptr;
    ZVAccountsGroup* group = nullptr;
    step([&] {
        group = addGroup(QStringLiteral("Banks"));
        account = addAccount(QStringLiteral("Current"));
    });
    controller = std::make_unique<ZVLibraryController>(QBUserDefaults::standardUserDefaults(), nullptr, ZVUser::currentUser());
    controller->view();
    QBTreeNodesDataSource* tree = controller->accountsDataSource();
    ASSERT_TRUE(tree);
    ASSERT_TRUE(tree->doubleClickHandler());

    struct Case {
        ZVAbstractAccount* node;
        QString autosaveName;
        bool accountEditor;
    };
    const QList<Case> cases = {
        {account, ZVAbstractAccountController::AccountFrameAutosaveName, true},
        {group, ZVAbstractAccountController::AbstractAccountFrameAutosaveName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autosaveName.toStdString());
        // The handler is called with a null second argument, so the node in the third one has to
        // be enough to pick the editor.
        tree->doubleClickHandler()(tree, nullptr, c.node);
        QBAttachedWindow* sheet = openSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->frameAutosaveName(), c.autosaveName);
        auto* editor = dynamic_cast<ZVAbstractAccountController*>(sheet->rootViewController());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->account(), c.node);
        // Both editors pass the cast to the base class above; this one tells them apart. It must
        // succeed for the account and fail for the group.
        EXPECT_EQ(dynamic_cast<ZVAccountController*>(editor) != nullptr, c.accountEditor);
        sheet->cancelSheet();
        // No event loop runs between the cases, so pending deleteLater() calls are carried out
        // here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
