#include "export/screens/ZVExportSessionController.h"

#include "ZVModelTestSupport.h"

#include "export/ZVURLExportDataHandler.h"
#include "export/writers/ZVCSVExportPlugin.h"

#include <QCoreApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>

namespace {

// The sheet alone: a manager and nothing of a document or a window.
class ZVExportSessionControllerTest : public ZVModelTest {
protected:
    void addTarget(ZVExportSessionController& controller, const QString& path)
    {
        auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(controller.databaseManager());
        handler->setName(QFileInfo(path).fileName());
        handler->setPluginClass(&ZVCSVExportPlugin::staticClass());
        handler->createPlugin();
        // Straight to the results: no settings or mapping page is asked for.
        handler->plugin()->setShowSettings(false);
        handler->plugin()->setShowMapping(false);
        handler->setDataURL(QUrl::fromLocalFile(path));
        handler->createAccountsFromTransations({});
        controller.addDataHandler(handler);
    }
    static void settle()
    {
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

TEST_F(ZVExportSessionControllerTest, EachTargetIsListedWithItsOutcomeAndValidationEndsTheSheet)
{
    const struct {
        QString path;
        bool fails;
    } targets[] = {{folder.filePath(QStringLiteral("out.csv")), false},
                   {folder.filePath(QStringLiteral("missing/out.csv")), true}};
    ZVExportSessionController controller;
    controller.setDatabaseManager(manager.get());
    ASSERT_NE(controller.databaseManager(), manager.get()) << "the session works on a copy";
    for (const auto& target : targets)
        addTarget(controller, target.path);
    settle();
    ASSERT_EQ(controller.page(), ZVExportSessionController::Page::Results);
    ASSERT_EQ(controller.handlersList()->count(), 2);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(targets[row].path.toStdString());
        EXPECT_EQ(controller.handlersList()->item(row)->data(Qt::UserRole).toBool(), targets[row].fails);
        EXPECT_EQ(QFile::exists(targets[row].path), !targets[row].fails);
    }
    controller.handlersList()->setCurrentRow(1);
    EXPECT_FALSE(controller.logView()->toPlainText().isEmpty()) << "the failed target tells why";
    EXPECT_FALSE(controller.cancelButton()->isVisibleTo(controller.view())) << "written data is not taken back";

    controller.validateButton()->click();
    settle();
    EXPECT_TRUE(controller.hasEnded());
    EXPECT_TRUE(QFile::exists(targets[0].path));
}

} // namespace
