#include "import/screens/ZVImportPluginsController.h"

#include "ZVModelTestSupport.h"

#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/screens/ZVCSVImportPluginSettingsController.h"
#include "import/screens/ZVImportPluginSettingsController.h"
#include "platform/QBUndoManager.h"

#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

namespace {

class ZVImportPluginsControllerTest : public ZVModelTest {
protected:
    QAction* addItem(ZVImportPluginsController& controller, const QString& format)
    {
        for (QAction* item : controller.addButton()->menu()->actions())
            if (item->text() == format)
                return item;
        return nullptr;
    }
    static QStringList rows(const ZVImportPluginsController& controller)
    {
        QStringList out;
        for (int group = 0; group < controller.pluginsView()->topLevelItemCount(); ++group) {
            const QTreeWidgetItem* item = controller.pluginsView()->topLevelItem(group);
            for (int child = 0; child < item->childCount(); ++child)
                out << item->text(0) + QLatin1Char('/') + item->child(child)->text(0);
        }
        return out;
    }
};

// The add menu offers every registered format; configurations sit under their format by
// name; the first selected one shows its pane; adding and removing are one undo step each.
TEST_F(ZVImportPluginsControllerTest, ConfigurationsByFormatWithTheFirstSelectionsPaneAndUndoableEdits)
{
    ZVImportPluginsController controller;
    controller.setDatabaseManager(manager.get());
    controller.view();
    QStringList formats;
    for (QAction* item : controller.addButton()->menu()->actions())
        formats << item->text();
    for (const char* format : {"QIF", "OFX", "CSV", "XML", "JSON"})
        EXPECT_TRUE(formats.contains(QString::fromLatin1(format))) << format << " in " << formats.join(u',').toStdString();
    EXPECT_EQ(formats.size(), QSet<QString>(formats.begin(), formats.end()).size()) << "each once";

    addItem(controller, QStringLiteral("CSV"))->trigger();
    ZVImportPlugin* bank = controller.selectedPlugins().value(0);
    ASSERT_NE(dynamic_cast<ZVCSVImportPlugin*>(bank), nullptr);
    EXPECT_EQ(manager->undoManager()->undoActionName(), QStringLiteral("New Configuration"));
    ASSERT_NE(controller.settingsController(), nullptr);
    EXPECT_NE(dynamic_cast<ZVCSVImportPluginSettingsController*>(controller.settingsController()->customSettingsController()),
              nullptr);
    step([&] { bank->setName(QStringLiteral("Bank CSV")); });
    addItem(controller, QStringLiteral("QIF"))->trigger();
    ZVImportPlugin* qif = controller.selectedPlugins().value(0);
    addItem(controller, QStringLiteral("CSV"))->trigger();
    ZVImportPlugin* other = controller.selectedPlugins().value(0);
    controller.reloadPlugins();
    EXPECT_EQ(rows(controller), (QStringList{QStringLiteral("CSV/Bank CSV"), QStringLiteral("CSV/") + other->name(),
                                             QStringLiteral("QIF/") + qif->name()}));

    controller.setSelectedPlugins({qif, bank});
    EXPECT_EQ(controller.settingsController()->plugin(), bank) << "the first selected in list order";
    controller.removeSelectedPlugins();
    EXPECT_EQ(rows(controller), (QStringList{QStringLiteral("CSV/") + other->name()}));
    EXPECT_EQ(controller.settingsController(), nullptr);
    undo();
    controller.reloadPlugins();
    EXPECT_EQ(rows(controller).size(), 3) << "one step brings both back";
}

} // namespace
