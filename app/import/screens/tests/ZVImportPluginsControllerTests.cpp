/*
 * Checks the screen that lists import configurations grouped by format and shows the settings of
 * the selected one beneath the list. Changes come in from three sides: the add menu and remove
 * command, the list's model and selection, and the document itself. After a change the tests
 * compare the visible rows, the pane on show and the undo history, which should agree whichever
 * side the change came from. The controller gets its database manager before view() is called, and
 * its data source is brought up to date before the rows are read.
 */
#include "import/screens/ZVImportPluginsController.h"

#include "ZVModelTestSupport.h"

#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "store/QBDatabaseManager.h"
#include "import/screens/ZVCSVImportPluginSettingsController.h"
#include "import/screens/ZVImportPluginSettingsController.h"
#include "platform/QBUndoManager.h"

#include <QItemSelectionModel>
#include <QMenu>
#include <QToolButton>
#include "import/screens/ZVImportPluginsDataSource.h"
#include "window/QBAccessoryView.h"
#include "window/QBOutlineView.h"
#include "window/QBSection.h"
#include "window/QBTreeNode.h"

namespace {

// Gives the tests two ways to look at the screen: an entry of the add menu by its text, and the
// whole list flattened into strings that can be compared in one go.
class ZVImportPluginsControllerTest : public ZVModelTest {
protected:
    // Returns null when no entry has this text. The callers trigger the result straight away, so
    // ask only for a format the menu is known to offer.
    QAction* addItem(ZVImportPluginsController& controller, const QString& format)
    {
        for (QAction* item : controller.addButton()->menu()->actions())
            if (item->text() == format)
                return item;
        return nullptr;
    }
    // "Group/Name" for each row, group by group.
    static QStringList rows(ZVImportPluginsController& controller)
    {
        ZVImportPluginsDataSource* list = controller.pluginsDataSource();
        // The observer makes its updates before the groups are read, so a change made on the line
        // before a call to rows() is already in the result.
        list->observer()->makeUpdates();
        QStringList out;
        for (QBSection* group : list->groups())
            for (QBTreeNodesDataSource* rowsOfGroup : group->dataSources())
                for (QBTreeNode* node : rowsOfGroup->rows())
                    out << group->title() + QLatin1Char('/')
                               + static_cast<ZVImportPlugin*>(rowsOfGroup->objectForItem(node))->name();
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
    // The check is for containment, so further registered formats do not break it. Duplicates are
    // caught below by comparing the list's size with that of a set made from it.
    for (const char* format : {"QIF", "OFX", "CSV", "XML", "JSON"})
        EXPECT_TRUE(formats.contains(QString::fromLatin1(format))) << format << " in " << formats.join(u',').toStdString();
    EXPECT_EQ(formats.size(), QSet<QString>(formats.begin(), formats.end()).size()) << "each once";

    // Adding also selects the new configuration, which is how the test gets hold of it. value(0)
    // gives null for an empty selection, so a failed add ends at the assertion instead of reading
    // past the list.
    addItem(controller, QStringLiteral("CSV"))->trigger();
    ZVImportPlugin* bank = controller.selectedPlugins().value(0);
    ASSERT_NE(dynamic_cast<ZVCSVImportPlugin*>(bank), nullptr);
    EXPECT_EQ(manager->undoManager()->undoActionName(), QStringLiteral("New Configuration"));
    ASSERT_NE(controller.settingsController(), nullptr);
    EXPECT_NE(dynamic_cast<ZVCSVImportPluginSettingsController*>(controller.settingsController()->customSettingsController()),
              nullptr);
    // The first CSV configuration gets a name of its own so that it can be told from the second,
    // whose default name is read from the object and not written out here.
    step([&] { bank->setName(QStringLiteral("Bank CSV")); });
    addItem(controller, QStringLiteral("QIF"))->trigger();
    ZVImportPlugin* qif = controller.selectedPlugins().value(0);
    addItem(controller, QStringLiteral("CSV"))->trigger();
    ZVImportPlugin* other = controller.selectedPlugins().value(0);
    EXPECT_EQ(rows(controller), (QStringList{QStringLiteral("CSV/Bank CSV"), QStringLiteral("CSV/") + other->name(),
                                             QStringLiteral("QIF/") + qif->name()}));

    // The selection is passed with QIF first, but the CSV group stands above the QIF group in the
    // list, so the pane belongs to bank.
    controller.setSelectedPlugins({qif, bank});
    EXPECT_EQ(controller.settingsController()->plugin(), bank) << "the first selected in list order";
    controller.removeSelectedPlugins();
    // Two of the three are gone and nothing is selected any more, so there is no settings
    // controller left either.
    EXPECT_EQ(rows(controller), (QStringList{QStringLiteral("CSV/") + other->name()}));
    EXPECT_EQ(controller.settingsController(), nullptr);
    undo();
    EXPECT_EQ(rows(controller).size(), 3) << "one step brings both back";
}

// The list follows the document (a rename re-sorts, a list the library makes later shows
// its rows), a click on a row shows that configuration's pane in the accessory view with
// the list's least height kept, a name is edited in place, and the list's own removal is
// one named step.
TEST_F(ZVImportPluginsControllerTest, TheListFollowsTheDocumentAndItsRowsAreClickedRenamedAndRemoved)
{
    // Makes a configuration behind the screen's back, through the library's list for its format.
    // Creating, adding and naming share one step. The class is known only at run time, so create()
    // returns a general object that has to be cast.
    const auto configuration = [this](const QBClass& format, const QString& name) {
        ZVImportPlugin* made = nullptr;
        step([&] {
            made = dynamic_cast<ZVImportPlugin*>(QBDatabaseObject::create(format, manager.get()));
            ZVLibraryImport::of(library).importPluginsList(format)->addPlugins({made});
            made->setName(name);
        });
        return made;
    };
    // Zeta is made before Alpha, so the order expected below cannot come from the order of
    // creation.
    ZVImportPlugin* zeta = configuration(ZVCSVImportPlugin::staticClass(), QStringLiteral("Zeta"));
    ZVImportPlugin* alpha = configuration(ZVCSVImportPlugin::staticClass(), QStringLiteral("Alpha"));
    ZVImportPluginsController controller;
    controller.setDatabaseManager(manager.get());
    controller.view();
    ZVImportPluginsDataSource* list = controller.pluginsDataSource();
    EXPECT_EQ(rows(controller), (QStringList{QStringLiteral("CSV/Alpha"), QStringLiteral("CSV/Zeta")}));
    step([&] { alpha->setName(QStringLiteral("Omega")); });
    EXPECT_EQ(rows(controller), (QStringList{QStringLiteral("CSV/Omega"), QStringLiteral("CSV/Zeta")}));
    // The first QIF configuration arrives after the view is built, so a whole group has to appear,
    // not just a row in an existing one.
    ZVImportPlugin* qif = configuration(ZVQIFImportPlugin::staticClass(), QStringLiteral("Home"));
    EXPECT_EQ(rows(controller), (QStringList{QStringLiteral("CSV/Omega"), QStringLiteral("CSV/Zeta"), QStringLiteral("QIF/Home")}));

    QBTreeNode* qifRow = list->nodeWithID(QBTreeNodesDataSource::IDOfObject(qif));
    ASSERT_NE(qifRow, nullptr);
    // Selecting through the view's selection model takes the path of a click, whereas
    // setSelectedPlugins would start from the controller.
    controller.pluginsView()->selectionModel()->select(controller.indexForItem(qifRow),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_NE(controller.settingsController(), nullptr);
    EXPECT_EQ(controller.settingsController()->plugin(), qif);
    EXPECT_EQ(controller.settingsController()->customSettingsController(), nullptr) << "QIF has the common pane alone";
    EXPECT_EQ(controller.accessoryView()->contentView(), controller.settingsController()->view());
    EXPECT_EQ(controller.pluginsView()->minimumHeight(), ZVImportPluginsDataSource::MinimumListHeight);
    EXPECT_TRUE(controller.removeButton()->isEnabled());

    // setData with the edit role is what an in-place editor calls when it commits. True means that
    // the model took the new name.
    ASSERT_TRUE(controller.model()->setData(controller.indexForItem(list->nodeWithID(QBTreeNodesDataSource::IDOfObject(qif))),
                                            QStringLiteral("Bank"), Qt::EditRole));
    EXPECT_EQ(qif->name(), QStringLiteral("Bank"));

    // With the confirmation off, remove() acts at once and the test need not answer a question.
    list->setShowsRemoveConfirmation(false);
    controller.setSelectedPlugins({zeta});
    list->remove();
    // The pointer can still be read after the removal: the configuration is marked as deleted and
    // remains there for undo.
    EXPECT_TRUE(zeta->isDeleted());
    EXPECT_EQ(manager->undoManager()->undoActionName(), QStringLiteral("Delete Configurations"));
    EXPECT_EQ(rows(controller), (QStringList{QStringLiteral("CSV/Omega"), QStringLiteral("QIF/Bank")}));
    EXPECT_EQ(controller.accessoryView()->contentView(), nullptr);
    // The least height belongs to a list with a pane beneath it. With the accessory view empty it
    // goes back to 0.
    EXPECT_EQ(controller.pluginsView()->minimumHeight(), 0);
    // Only the removal is undone: Zeta returns to its sorted place, and the earlier renames to
    // Omega and Bank stand.
    undo();
    EXPECT_EQ(rows(controller), (QStringList{QStringLiteral("CSV/Omega"), QStringLiteral("CSV/Zeta"), QStringLiteral("QIF/Bank")}));
}

} // namespace
