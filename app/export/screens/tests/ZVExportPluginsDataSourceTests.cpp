/*
 * Tests the screens that manage stored export configurations: the grouped list, the sheet around
 * it with its Add menu, and the settings panes for the single formats. Configurations are made in
 * the library's per-format lists, changed through the model or through widgets, and then compared
 * on both sides. The list applies model changes when its observer's makeUpdates() is called, so
 * the tests call it before they read rows. Undo is exercised throughout, to show that an edit is
 * one step and that the screens follow it back.
 */
#include "export/screens/ZVCSVExportPluginSettingsController.h"
#include "export/screens/ZVExportPluginSettingsController.h"
#include "export/screens/ZVExportPluginsController.h"
#include "export/screens/ZVExportPluginsDataSource.h"
#include "export/screens/ZVJSONExportPluginSettingsController.h"
#include "export/screens/ZVXMLExportPluginSettingsController.h"
#include "export/screens/ZVExportPaneBinder.h"

#include "ZVModelTestSupport.h"

#include "export/ZVExportPluginsList.h"
#include "export/ZVLibraryExport.h"
#include "export/ZVURLExportDataHandler.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "foundation/QBCharacterSeparator.h"
#include "foundation/QBStringEncoding.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManager.h"
#include "window/QBAccessoryView.h"
#include "window/QBOutlineView.h"
#include "window/QBSection.h"
#include "window/QBTreeNode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {

// Helpers that create listed configurations, flatten the list into titles and names that compare
// easily, and imitate user input on pop-ups and text fields.
class ZVExportPluginsDataSourceTest : public ZVModelTest {
protected:
    // Creating, listing and naming run inside one step(), so they count as a single change. The
    // static class of T picks the list, so a CSV configuration lands in the CSV list. The pointer
    // is set within the lambda and is valid once step() has run it.
    template <class T>
    T* configuration(const QString& name)
    {
        T* plugin = nullptr;
        step([&] {
            plugin = QBDatabaseObject::create<T>(manager.get());
            ZVLibraryExport::of(library).exportPluginsList(T::staticClass())->addPlugins({plugin});
            plugin->setName(name);
        });
        return plugin;
    }
    static QStringList groupTitles(const QBMasterTreeNodesDataSource& list)
    {
        QStringList titles;
        for (const QBSection* group : list.groups())
            titles << group->title();
        return titles;
    }
    // Names come in display order, running through the groups one after another without the group
    // titles. The cast is unchecked and relies on the rows of this list holding export
    // configurations.
    static QStringList rowNames(QBMasterTreeNodesDataSource& list)
    {
        QStringList names;
        for (QBTreeNode* node : list.rows())
            names << static_cast<ZVExportPlugin*>(list.objectForItem(node))->name();
        return names;
    }
    static void choose(QComboBox* button, const void* constant)
    {
        // An ASSERT in a helper leaves only the helper. If the constant is not offered, the test
        // goes on without the edit and its later checks fail as well.
        const int row = button->findData(ZVExportPaneBinder::constantData(constant));
        ASSERT_GE(row, 0);
        button->setCurrentIndex(row);
        emit button->activated(row);
    }
    static void type(QLineEdit* field, const QString& text)
    {
        // Setting the text alone does not count as an edit; editingFinished is what a user leaving
        // the field would send.
        field->setText(text);
        emit field->editingFinished();
    }
    QBUndoManager* undoManager() const { return manager->undoManager(); }
};

TEST_F(ZVExportPluginsDataSourceTest, ConfigurationsAreGroupedByFormatSortedByNameAndFollowRenamesAndRemovals)
{
    configuration<ZVCSVExportPlugin>(QStringLiteral("Zeta"));
    ZVCSVExportPlugin* alpha = configuration<ZVCSVExportPlugin>(QStringLiteral("Alpha"));
    configuration<ZVOFXExportPlugin>(QStringLiteral("Bank"));
    ZVExportPluginsDataSource list;
    list.setDatabaseManager(manager.get());
    // Applies the pending model changes now, so the rows can be read without running the event
    // loop.
    list.observer()->makeUpdates();
    EXPECT_EQ(groupTitles(list), (QStringList{"CSV", "OFX"}));
    // "Bank" comes last although it sorts before "Zeta": names are sorted within their format, and
    // CSV stands before OFX.
    EXPECT_EQ(rowNames(list), (QStringList{"Alpha", "Zeta", "Bank"}));

    // "Alpha" takes a name already used in the CSV list and becomes "Zeta 2", which moves it from
    // the first row to the second.
    step([&] { alpha->setName(QStringLiteral("Zeta")); });
    list.observer()->makeUpdates();
    EXPECT_EQ(rowNames(list), (QStringList{"Zeta", "Zeta 2", "Bank"})) << "a duplicate name gets a number and re-sorts";

    // A list the library makes later shows up with its rows.
    configuration<ZVJSONExportPlugin>(QStringLiteral("Feed"));
    list.observer()->makeUpdates();
    // The new JSON group takes its alphabetical place between the two existing ones instead of
    // going to the end.
    EXPECT_EQ(groupTitles(list), (QStringList{"CSV", "JSON", "OFX"}));

    // Removing deletes the configuration and detaches the handler using it.
    auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(manager.get());
    handler->setPlugin(alpha);
    // The configuration knows the handlers that use it. This back reference is checked first, so
    // that the detachment below proves something.
    ASSERT_EQ(alpha->dataHandlers().size(), 1);
    // With the confirmation off, remove() goes through without waiting for an answer.
    list.setShowsRemoveConfirmation(false);
    list.setSelectedObjects({alpha});
    list.remove();
    list.observer()->makeUpdates();
    EXPECT_EQ(rowNames(list), (QStringList{"Zeta", "Feed", "Bank"}));
    EXPECT_TRUE(alpha->isDeleted());
    // The handler must not keep pointing at a deleted configuration.
    EXPECT_EQ(handler->plugin(), nullptr);
    undo();
    list.observer()->makeUpdates();
    EXPECT_EQ(rowNames(list), (QStringList{"Zeta", "Zeta 2", "Feed", "Bank"})) << "one undo brings it back";
}

// Follows the selection from list to pane: two rows selected, one row clicked, a row renamed in
// place, nothing selected.
TEST_F(ZVExportPluginsDataSourceTest, TheFirstSelectedConfigurationsPaneShowsBelowTheList)
{
    ZVCSVExportPlugin* csv = configuration<ZVCSVExportPlugin>(QStringLiteral("Accountant"));
    ZVQIFExportPlugin* qif = configuration<ZVQIFExportPlugin>(QStringLiteral("Home"));
    ZVExportPluginsController sheet;
    sheet.setDatabaseManager(manager.get());
    sheet.view();
    ZVExportPluginsDataSource* list = sheet.pluginsDataSource();
    list->observer()->makeUpdates();

    // With two objects selected the pane belongs to the first in the list passed in, here the CSV
    // one.
    list->setSelectedObjects({csv, qif});
    ASSERT_NE(list->settingsController(), nullptr);
    EXPECT_EQ(list->settingsController()->plugin(), csv);
    EXPECT_EQ(sheet.accessoryView()->contentView(), list->settingsController()->view());
    // The list keeps a minimum height while a pane is shown below it. The end of the test expects
    // 0 again once the pane is gone.
    EXPECT_EQ(list->scrollViewMinimumHeight(), ZVExportPluginsDataSource::MinimumListHeight);
    EXPECT_NE(dynamic_cast<ZVCSVExportPluginSettingsController*>(list->settingsController()->customSettingsController()),
              nullptr);

    // A click on a row of the sheet's list.
    QBTreeNode* qifRow = list->nodeWithID(QBTreeNodesDataSource::IDOfObject(qif));
    ASSERT_NE(qifRow, nullptr);
    // ClearAndSelect drops the earlier two-row selection, which leaves QIF as the first and only
    // selected object.
    sheet.treeView()->selectionModel()->select(sheet.indexForItem(qifRow),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_NE(list->settingsController(), nullptr);
    EXPECT_EQ(list->settingsController()->plugin(), qif);
    EXPECT_EQ(list->settingsController()->customSettingsController(), nullptr) << "QIF has only the common controls";

    // Renamed in place: a name taken in its list gets a number.
    ZVQIFExportPlugin* other = configuration<ZVQIFExportPlugin>(QStringLiteral("Budget"));
    list->observer()->makeUpdates();
    // Renaming goes through the model's setData with EditRole, the path an in-place editor takes.
    // "Budget" is already used in the QIF list, so the row ends as "Budget 2" and the earlier
    // owner keeps its name.
    ASSERT_TRUE(sheet.model()->setData(sheet.indexForItem(list->nodeWithID(QBTreeNodesDataSource::IDOfObject(qif))),
                                       QStringLiteral("Budget"), Qt::EditRole));
    EXPECT_EQ(qif->name(), QStringLiteral("Budget 2"));
    EXPECT_EQ(other->name(), QStringLiteral("Budget"));
    // An empty selection must take away the pane, the reserved height and the content of the
    // accessory view together.
    list->setSelectedObjects({});
    EXPECT_EQ(list->settingsController(), nullptr);
    EXPECT_EQ(list->scrollViewMinimumHeight(), 0);
    EXPECT_EQ(sheet.accessoryView()->contentView(), nullptr);
}

// Checks the whole path of the Add menu: the formats offered, the object made, the list it joins,
// its selection, and its removal by a single undo.
TEST_F(ZVExportPluginsDataSourceTest, TheAddMenuOffersEveryWriterAndMakesOneUndoableConfiguration)
{
    ZVExportPluginsController sheet;
    sheet.setDatabaseManager(manager.get());
    sheet.view();
    QStringList formats;
    QAction* csvItem = nullptr;
    for (QAction* item : sheet.addButton()->menu()->actions()) {
        formats << item->text();
        // A menu item carries the writer's class name as data, so the CSV item is found without
        // relying on its title.
        if (item->data().toString() == ZVCSVExportPlugin::staticClass().name())
            csvItem = item;
    }
    // Only presence is checked, so another format in the menu would not break the test.
    for (const char* format : {"CSV", "OFX", "QIF", "XML", "JSON"})
        EXPECT_TRUE(formats.contains(QLatin1String(format))) << format;
    ASSERT_NE(csvItem, nullptr);
    csvItem->trigger();
    ZVExportPluginsDataSource* list = sheet.pluginsDataSource();
    ASSERT_EQ(list->selectedObjects().size(), 1);
    // The new configuration is expected to be selected right away, which is how the test gets hold
    // of it.
    auto* made = dynamic_cast<ZVCSVExportPlugin*>(list->selectedObjects().first());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->list(), ZVLibraryExport::of(library).exportPluginsList(ZVCSVExportPlugin::staticClass()));
    EXPECT_EQ(list->settingsController()->plugin(), made);
    undo();
    // The object is still readable after the undo and marked as deleted, so the pointer can be
    // used for this check.
    EXPECT_TRUE(made->isDeleted());
}

// Runs the controls of the common pane and of the CSV pane through one pattern: edit, check the
// stored value, undo, redo.
TEST_F(ZVExportPluginsDataSourceTest, EachControlEditsThroughTheSetterAsOneNamedStepAndFollowsUndo)
{
    ZVCSVExportPlugin* plugin = configuration<ZVCSVExportPlugin>(QStringLiteral("Accountant"));
    ZVExportPluginSettingsController pane(plugin);
    pane.view();
    auto* csvPane = static_cast<ZVCSVExportPluginSettingsController*>(pane.customSettingsController());
    ASSERT_NE(csvPane, nullptr);
    EXPECT_EQ(pane.accessoryView()->contentView(), csvPane->view());

    // In each row, setting is the expected undo name, edit works the control, stored asks the
    // configuration and shown asks the widget. The lambdas refer to the panes above, which outlive
    // the loop. "Show settings" is reversed: clicking the skip button makes showSettings() false
    // while the button reads as checked.
    const struct {
        const char* setting;
        std::function<void()> edit;
        std::function<bool()> stored;
        std::function<bool()> shown;
    } cases[] = {
        {"Decimal separator", [&] { choose(pane.decimalSeparatorButton(), QBCharacterSeparator::commaSeparator()); },
         [&] { return plugin->decimalSeparator() == QBCharacterSeparator::commaSeparator(); },
         [&] { return pane.decimalSeparatorButton()->currentData() == ZVExportPaneBinder::constantData(QBCharacterSeparator::commaSeparator()); }},
        {"Grouping separator", [&] { choose(pane.groupingSeparatorButton(), QBCharacterSeparator::spaceSeparator()); },
         [&] { return plugin->groupingSeparator() == QBCharacterSeparator::spaceSeparator(); },
         [&] { return pane.groupingSeparatorButton()->currentData() == ZVExportPaneBinder::constantData(QBCharacterSeparator::spaceSeparator()); }},
        {"Encoding", [&] { choose(pane.encodingButton(), QBStringEncoding::ISOLatin1StringEncoding()); },
         [&] { return plugin->encoding() == QBStringEncoding::ISOLatin1StringEncoding(); },
         [&] { return pane.encodingButton()->currentData() == ZVExportPaneBinder::constantData(QBStringEncoding::ISOLatin1StringEncoding()); }},
        {"Date format", [&] { type(pane.dateFormatField(), QStringLiteral("dd/MM/yyyy")); },
         [&] { return plugin->dateFormat() == QStringLiteral("dd/MM/yyyy"); },
         [&] { return pane.dateFormatField()->text() == QStringLiteral("dd/MM/yyyy"); }},
        {"Show settings", [&] { pane.skipSettingsButton()->click(); }, [&] { return !plugin->showSettings(); },
         [&] { return pane.skipSettingsButton()->isChecked(); }},
        {"Separator", [&] { choose(csvPane->separatorButton(), QBCharacterSeparator::tabSeparator()); },
         [&] { return plugin->separator() == QBCharacterSeparator::tabSeparator(); },
         [&] { return csvPane->separatorButton()->currentData() == ZVExportPaneBinder::constantData(QBCharacterSeparator::tabSeparator()); }},
        {"Account name column", [&] { type(csvPane->accountNameColumnField(), QStringLiteral("Ledger")); },
         [&] { return plugin->accountNameColumn() == QStringLiteral("Ledger"); },
         [&] { return csvPane->accountNameColumnField()->text() == QStringLiteral("Ledger"); }},
    };
    // The new value must differ from the one before, or stored() would still be true after the
    // undo. The redo leaves the edit in place, so the next row starts with the earlier edits
    // applied.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        c.edit();
        EXPECT_TRUE(c.stored());
        // The name is read before undoing, while the edit is still the latest step.
        EXPECT_EQ(undoManager()->undoActionName(), QString::fromUtf8(c.setting));
        undoManager()->undo();
        EXPECT_FALSE(c.stored()) << "one step";
        // No event loop runs between the undo and this check, so the widget has to follow the
        // model directly.
        EXPECT_FALSE(c.shown()) << "the undo shows at once";
        undoManager()->redo();
        EXPECT_TRUE(c.shown());
    }

    // An emptied date format shows the locale's pattern.
    type(pane.dateFormatField(), QString());
    EXPECT_EQ(pane.dateFormatField()->text(), ZVConfiguredPlugin::localeDateFormat());
    EXPECT_EQ(plugin->dateFormat(), ZVConfiguredPlugin::localeDateFormat());
}

// Checks how a pane's class name is derived from a writer's, and then edits paths in the two panes
// that consist of them.
TEST_F(ZVExportPluginsDataSourceTest, WritersFindTheirPanesByClassName)
{
    // The pane's name is the writer's name with "SettingsController" added. It is built for OFX
    // and QIF as well, although they have no such pane; the factory then returns null, and that is
    // what exists stands for.
    const struct {
        QString pluginClass;
        QString pane;
        bool exists;
    } cases[] = {
        {QStringLiteral("ZVCSVExportPlugin"), QStringLiteral("ZVCSVExportPluginSettingsController"), true},
        {QStringLiteral("ZVXMLExportPlugin"), QStringLiteral("ZVXMLExportPluginSettingsController"), true},
        {QStringLiteral("ZVJSONExportPlugin"), QStringLiteral("ZVJSONExportPluginSettingsController"), true},
        {QStringLiteral("ZVOFXExportPlugin"), QStringLiteral("ZVOFXExportPluginSettingsController"), false},
        {QStringLiteral("ZVQIFExportPlugin"), QStringLiteral("ZVQIFExportPluginSettingsController"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pluginClass.toStdString());
        EXPECT_EQ(ZVExportPluginSettingsController::customSettingsClassName(c.pluginClass), c.pane);
        EXPECT_EQ(ZVExportPluginSettingsController::makeCustomSettingsController(c.pane, nullptr) != nullptr, c.exists);
    }

    // The path panes edit their five paths; JSON shows its one encoding without a choice.
    ZVJSONExportPlugin* json = configuration<ZVJSONExportPlugin>(QStringLiteral("Feed"));
    ZVExportPluginSettingsController pane(json);
    pane.view();
    // The pop-up is disabled but not blank: it still shows UTF-8 as its current entry.
    EXPECT_FALSE(pane.encodingButton()->isEnabled());
    EXPECT_EQ(pane.encodingButton()->currentData(), ZVExportPaneBinder::constantData(QBStringEncoding::UTF8StringEncoding()));
    auto* paths = static_cast<ZVJSONExportPluginSettingsController*>(pane.customSettingsController());
    ASSERT_NE(paths, nullptr);
    // An ASSERT in this loop ends the test at the first missing name, so the lookups below never
    // use a null field.
    for (const char* name : {"accountsPath", "accountNamePath", "accountNumberPath", "transactionsPath", "splitsPath"})
        ASSERT_NE(paths->pathField(QLatin1String(name)), nullptr) << name;
    type(paths->pathField(QStringLiteral("transactionsPath")), QStringLiteral("entries"));
    EXPECT_EQ(json->transactionsPath(), QStringLiteral("entries"));
    // The undo name is the row's readable label, not the field name "transactionsPath".
    EXPECT_EQ(undoManager()->undoActionName(), QStringLiteral("Transactions path"));

    ZVXMLExportPlugin* xml = configuration<ZVXMLExportPlugin>(QStringLiteral("Archive"));
    ZVExportPluginSettingsController xmlPane(xml);
    xmlPane.view();
    auto* xmlPaths = static_cast<ZVXMLExportPluginSettingsController*>(xmlPane.customSettingsController());
    type(xmlPaths->pathField(QStringLiteral("accountsPath")), QStringLiteral("ledger/account"));
    EXPECT_EQ(xml->accountsPath(), QStringLiteral("ledger/account"));
    undo();
    // The field is compared with the configuration instead of a literal, so the test need not know
    // the default path. The next check makes sure the undo really took the typed value away.
    EXPECT_EQ(xmlPaths->pathField(QStringLiteral("accountsPath"))->text(), xml->accountsPath());
    EXPECT_NE(xml->accountsPath(), QStringLiteral("ledger/account"));
}

} // namespace
