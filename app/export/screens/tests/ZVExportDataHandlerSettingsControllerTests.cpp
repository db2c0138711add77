/*
 * Walks one data handler pane through the choices a user makes: format, stored configuration, then
 * destination file. The test acts on the widgets and checks the handler after each step, and it
 * also changes the handler and watches the pane follow. The save dialog is replaced by a runner,
 * so nothing waits for a user.
 */
#include "export/screens/ZVExportDataHandlerSettingsController.h"
#include "export/screens/ZVExportPaneBinder.h"
#include "export/screens/ZVURLExportDataHandlerSettingsController.h"

#include "ZVModelTestSupport.h"

#include "export/ZVExportPluginsList.h"
#include "export/ZVLibraryExport.h"
#include "export/ZVURLExportDataHandler.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

class ZVExportDataHandlerSettingsControllerTest : public ZVModelTest {
protected:
    void TearDown() override
    {
        // The runner is static and the test's lambda captures locals by reference. Left installed,
        // it would outlive them and be called by a later test.
        ZVURLExportDataHandlerSettingsController::setPanelRunner(nullptr);
        ZVModelTest::TearDown();
    }
    // The configuration has to join the library's CSV list, because the pane's pop-up offers what
    // that list holds.
    ZVCSVExportPlugin* storedCSV(const QString& name)
    {
        auto* plugin = QBDatabaseObject::create<ZVCSVExportPlugin>(manager.get());
        ZVLibraryExport::of(library).exportPluginsList(ZVCSVExportPlugin::staticClass())->addPlugins({plugin});
        plugin->setName(name);
        return plugin;
    }
    static QStringList titles(const QComboBox* button)
    {
        QStringList result;
        for (int row = 0; row < button->count(); ++row)
            result << button->itemText(row);
        return result;
    }
};

TEST_F(ZVExportDataHandlerSettingsControllerTest, FormatConfigurationAndFileFollowTheHandler)
{
    ZVCSVExportPlugin* accountant = storedCSV(QStringLiteral("Accountant"));
    auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(manager.get());
    handler->setPluginClass(&ZVCSVExportPlugin::staticClass());
    ZVExportDataHandlerSettingsController pane(handler);
    pane.view();
    // The cast also checks the kind of pane: a missing one or one of another type gives null and
    // ends the test here.
    auto* file = dynamic_cast<ZVURLExportDataHandlerSettingsController*>(pane.customSettingsController());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(pane.accessoryView()->contentView(), file->view());
    EXPECT_EQ(titles(pane.pluginButton()), (QStringList{"New Configuration", "Accountant"}));
    EXPECT_EQ(pane.pluginButton()->currentIndex(), 0) << "no configuration yet";

    pane.pluginButton()->setCurrentIndex(1);
    // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it. Row 1 is "Accountant", as row 0 is "New Configuration".
    emit pane.pluginButton()->activated(1);
    EXPECT_EQ(handler->plugin(), accountant);

    // Another writer offers its own configurations.
    const int qif = pane.pluginClassButton()->findData(ZVExportPaneBinder::constantData(&ZVQIFExportPlugin::staticClass()));
    // findData returns -1 when the format is not offered, and selecting that would clear the
    // pop-up.
    ASSERT_GE(qif, 0);
    pane.pluginClassButton()->setCurrentIndex(qif);
    emit pane.pluginClassButton()->activated(qif);
    EXPECT_EQ(handler->pluginClass(), &ZVQIFExportPlugin::staticClass());
    EXPECT_EQ(titles(pane.pluginButton()), QStringList{"New Configuration"});

    pane.setReadOnly(true);
    EXPECT_FALSE(pane.pluginClassButton()->isEnabled());
    EXPECT_FALSE(pane.pluginButton()->isEnabled());

    // The file as text, typed or chosen in the panel with the writer's extension.
    const QString typed = folder.filePath(QStringLiteral("typed.csv"));
    file->dataURLField()->setText(typed);
    // setText does not send editingFinished, the signal of a user who has finished typing, so it
    // is emitted by hand.
    emit file->dataURLField()->editingFinished();
    EXPECT_EQ(handler->dataURL(), QUrl::fromLocalFile(typed));

    // The handler was switched to QIF above. Giving it the CSV configuration again makes the
    // offered filter "*.csv".
    handler->setPlugin(accountant);
    QString offered;
    QString answer = folder.filePath(QStringLiteral("chosen.csv"));
    // Both locals are captured by reference: offered brings the filter out, and changing answer
    // later changes what the next panel returns.
    ZVURLExportDataHandlerSettingsController::setPanelRunner([&](const QString& filter, const QString&) {
        offered = filter;
        return answer;
    });
    file->chooseFile();
    EXPECT_EQ(offered, QStringLiteral("*.csv"));
    EXPECT_EQ(handler->dataURL(), QUrl::fromLocalFile(answer));
    EXPECT_EQ(file->dataURLField()->text(), answer);
    // An empty answer stands for a cancelled panel. The expected path is spelled out again below
    // because answer no longer holds it.
    answer.clear();
    file->chooseFile();
    EXPECT_EQ(handler->dataURL(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("chosen.csv")))) << "a cancelled panel changes nothing";
}

} // namespace
