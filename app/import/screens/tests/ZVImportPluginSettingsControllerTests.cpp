/*
 * Drives the settings pane of an import configuration through its widgets and then reads the
 * configuration back, which shows what an edit writes and what the pane does in return. A test
 * makes a configuration in the document, builds the pane over it with view(), edits as a user
 * would and compares model, widgets and undo names. The pane also hands out a second controller
 * with the fields of one format, and those edits land in the same configuration and the same undo
 * history. Since undo takes back the latest change first, the order of edits within a test
 * matters.
 */
#include "import/screens/ZVImportPluginSettingsController.h"

#include "ZVModelTestSupport.h"

#include "foundation/QBCharacterSeparator.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/readers/ZVJSONImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/readers/ZVXMLImportPlugin.h"
#include "import/screens/ZVCSVImportPluginSettingsController.h"
#include "import/screens/ZVJSONImportPluginSettingsController.h"
#include "import/screens/ZVXMLImportPluginSettingsController.h"
#include "platform/QBUndoManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The common pane over a configuration of the document, edited as the user would.
class ZVImportPluginSettingsControllerTest : public ZVModelTest {
protected:
    // The object is made inside step(), so creating it is a document change of its own, apart from
    // the edits a test makes afterwards. The pointer leaves the lambda through the reference
    // capture.
    template <class Plugin>
    Plugin* configuration()
    {
        Plugin* plugin = nullptr;
        step([&] { plugin = QBDatabaseObject::create<Plugin>(manager.get()); });
        return plugin;
    }
    static void choose(QComboBox* button, int index)
    {
        // Qt emits activated when a user picks an entry, not when code calls setCurrentIndex, so
        // the signal is sent by hand. Without it, a pane listening for activated would miss the
        // choice.
        button->setCurrentIndex(index);
        emit button->activated(index);
    }
};

// Matching off greys its two options, the five take-overs and the days; the days only
// follow while matching is limited by date.
TEST_F(ZVImportPluginSettingsControllerTest, TheMatchingOptionsFollowMatchingAndTheDaysFollowTheDateLimit)
{
    auto* plugin = configuration<ZVQIFImportPlugin>();
    ZVImportPluginSettingsController pane(plugin);
    pane.view();
    // Seven boxes that share one expected state: the two matching options and the five take-overs.
    // The days field is checked apart because it has a second condition.
    const auto dependents = [&pane] {
        return QList<QCheckBox*>{pane.reconcileUsingNameButton(), pane.reconcileUsingDateButton(), pane.updateDateButton(),
                                 pane.updateValueDateButton(), pane.updateNameButton(),        pane.updateCommentButton(),
                                 pane.updateStatusButton()};
    };
    // The rows run on one pane, so each starts from the state the row before left. In the second
    // row matching goes off while the date limit stays as it was; in the third, matching comes
    // back on and the date limit is then clicked off.
    const struct {
        bool reconcile;
        bool byDate;
        bool dependentsOn;
        bool daysOn;
    } cases[] = {{true, true, true, true}, {false, true, false, false}, {true, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reconcile << c.byDate);
        // click() toggles, so it is called only when the box differs from the wanted state.
        if (pane.reconcileButton()->isChecked() != c.reconcile)
            pane.reconcileButton()->click();
        // Qt ignores click() on a disabled button, and the date box is disabled while matching is
        // off. The row with matching off therefore leaves it alone.
        if (c.reconcile && pane.reconcileUsingDateButton()->isChecked() != c.byDate)
            pane.reconcileUsingDateButton()->click();
        EXPECT_EQ(plugin->reconcile(), c.reconcile);
        for (QCheckBox* box : dependents())
            EXPECT_EQ(box->isEnabled(), c.dependentsOn) << box->objectName().toStdString();
        EXPECT_EQ(pane.numberOfDaysField()->isEnabled(), c.daysOn);
        // Categorizing does not hang on matching, so it stays enabled in the three rows.
        EXPECT_TRUE(pane.categorizeButton()->isEnabled());
    }
}

// "Automatic" clears both separators; a number of days that is no number keeps the old
// value and marks the field; each edit is one undo step named after its setting, and an
// undo shows in the open pane.
TEST_F(ZVImportPluginSettingsControllerTest, EditsAreOneNamedUndoStepEachAndAnUndoShowsInThePane)
{
    auto* plugin = configuration<ZVCSVImportPlugin>();
    ZVImportPluginSettingsController pane(plugin);
    pane.view();
    choose(pane.decimalSeparatorButton(), pane.decimalSeparatorButton()->findText(QBCharacterSeparator::commaSeparator()->description()));
    ASSERT_EQ(plugin->decimalSeparator(), QBCharacterSeparator::commaSeparator());
    // Choosing a decimal separator fills in a grouping separator too. Which one is left open here;
    // the pane only has to show the same one as the configuration.
    ASSERT_NE(plugin->groupingSeparator(), nullptr);
    EXPECT_EQ(manager->undoManager()->undoActionName(), QStringLiteral("Decimal separator"));
    EXPECT_EQ(pane.groupingSeparatorButton()->currentText(), plugin->groupingSeparator()->description());
    choose(pane.decimalSeparatorButton(), 0);
    EXPECT_EQ(pane.decimalSeparatorButton()->itemText(0), QStringLiteral("Automatic"));
    EXPECT_EQ(plugin->decimalSeparator(), nullptr);
    EXPECT_EQ(plugin->groupingSeparator(), nullptr) << "both cleared";

    // setText does not emit editingFinished, so the test emits it to commit the text. The value 3
    // expected below is the one the configuration started with, since nothing has changed it yet.
    pane.numberOfDaysField()->setText(QStringLiteral("ten"));
    emit pane.numberOfDaysField()->editingFinished();
    EXPECT_EQ(plugin->numberOfDays(), 3) << "kept";
    EXPECT_TRUE(pane.numberOfDaysField()->property("invalid").toBool());
    pane.numberOfDaysField()->setText(QStringLiteral("10"));
    emit pane.numberOfDaysField()->editingFinished();
    EXPECT_EQ(plugin->numberOfDays(), 10);
    EXPECT_FALSE(pane.numberOfDaysField()->property("invalid").toBool());

    pane.dateFormatField()->setText(QStringLiteral("dd/MM/yyyy"));
    emit pane.dateFormatField()->editingFinished();
    EXPECT_EQ(manager->undoManager()->undoActionName(), QStringLiteral("Date format"));
    // Holds the format just typed, so that the check after the second undo can tell that it is
    // gone.
    const QString before = QStringLiteral("dd/MM/yyyy");
    pane.skipSettingsButton()->click();
    EXPECT_FALSE(plugin->showSettings());
    // The first undo takes back the skip box, the latest edit, and the second the date format. The
    // box is the reverse of showSettings: checked means the settings are not shown.
    undo();
    EXPECT_TRUE(plugin->showSettings());
    EXPECT_FALSE(pane.skipSettingsButton()->isChecked());
    undo();
    EXPECT_NE(plugin->dateFormat(), before);
    EXPECT_EQ(pane.dateFormatField()->text(), plugin->dateFormat()) << "the open pane shows the undo";

    // A static_cast of null stays null, so the assertion that follows still catches a pane without
    // its own part.
    auto* csv = static_cast<ZVCSVImportPluginSettingsController*>(pane.customSettingsController());
    ASSERT_NE(csv, nullptr);
    csv->accountNameColumnField()->setText(QStringLiteral("Account"));
    emit csv->accountNameColumnField()->editingFinished();
    EXPECT_EQ(plugin->accountNameColumn(), QStringLiteral("Account"));
    EXPECT_EQ(manager->undoManager()->undoActionName(), QStringLiteral("Account name column"));
    undo();
    EXPECT_TRUE(csv->accountNameColumnField()->text().isEmpty());
}

// Each format finds its own pane by name; QIF and OFX have none.
TEST_F(ZVImportPluginSettingsControllerTest, TheFormatsOwnPaneIsFoundByItsName)
{
    auto* qif = configuration<ZVQIFImportPlugin>();
    auto* csv = configuration<ZVCSVImportPlugin>();
    auto* xml = configuration<ZVXMLImportPlugin>();
    auto* json = configuration<ZVJSONImportPlugin>();
    EXPECT_EQ(ZVImportPluginSettingsController::customSettingsControllerName(csv),
              QStringLiteral("ZVCSVImportPluginSettingsController"));
    // The temporary pane lives until the end of the whole expression, long enough to ask for its
    // own controller and compare the result with null. Nothing may keep that pointer afterwards,
    // which is why the XML and JSON panes below are named variables.
    EXPECT_EQ(ZVImportPluginSettingsController(qif).customSettingsController(), nullptr);
    EXPECT_NE(dynamic_cast<ZVCSVImportPluginSettingsController*>(ZVImportPluginSettingsController(csv).customSettingsController()),
              nullptr);
    ZVImportPluginSettingsController xmlPane(xml);
    auto* xmlOwn = dynamic_cast<ZVXMLImportPluginSettingsController*>(xmlPane.customSettingsController());
    ASSERT_NE(xmlOwn, nullptr);
    // view() comes before the fields are touched, here as in the other tests. The own controller
    // can be fetched earlier, as the lines above do.
    xmlPane.view();
    xmlOwn->transactionsPathField()->setText(QStringLiteral("//STMTTRN"));
    emit xmlOwn->transactionsPathField()->editingFinished();
    EXPECT_EQ(xml->transactionsPath(), QStringLiteral("//STMTTRN"));
    ZVImportPluginSettingsController jsonPane(json);
    auto* jsonOwn = dynamic_cast<ZVJSONImportPluginSettingsController*>(jsonPane.customSettingsController());
    ASSERT_NE(jsonOwn, nullptr);
    jsonPane.view();
    jsonOwn->accountsPathField()->setText(QStringLiteral("$.accounts"));
    emit jsonOwn->accountsPathField()->editingFinished();
    EXPECT_EQ(json->accountsPath(), QStringLiteral("$.accounts"));
}

} // namespace
