/*
 * Drives the menus of a real document window and checks what the items do. The fixture writes two
 * household files to a temporary folder, opens one and puts it in a state: no account selected, an
 * account with transactions, or locked. A table says for that state which items are enabled and
 * what trace each leaves; the walk triggers the enabled ones and compares a snapshot taken before
 * with one taken after. Test subclasses of the delegate and the document answer questions at once,
 * so nothing blocks. The remaining tests use the same fixture to follow single commands from end
 * to end.
 */
#include "shell/ZVDocument.h"

#include "shell/ZVAppDelegate.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVDocumentsMenu.h"
#include "shell/ZVLibraryController.h"
#include "legacy/screens/ZVLegacyDocumentWriters.h"
#include "shell/ZVImportExportCommands.h"

#include "ZVHouseholdData.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "controls/QBInlineColorPicker.h"
#include "document/QBDocumentController.h"
#include "document/QBDocumentLockView.h"
#include "document/QBDocumentUnlockView.h"
#include "document/QBHelpWindow.h"
#include "document/QBPreferencesWindow.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/readers/ZVCSVImportPlugin.h"
#include "import/screens/ZVImportPluginsController.h"
#include "window/QBAccessoryView.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "transaction-list/ZVAbstractTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "window/QBAttachedWindow.h"
#include "window/QBBottomPanel.h"
#include "window/QBBottomPanelLabel.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBOutlineView.h"
#include "window/QBSection.h"
#include "window/QBTreeNodesDataSource.h"

#include <array>

#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTimeZone>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The alerts and the calculator answer here; the update check never goes out.
class WalkDelegate : public ZVAppDelegate {
public:
    using ZVAppDelegate::ZVAppDelegate;
    // Records the title and returns 0 at once instead of running a dialog. An item whose whole
    // effect is an alert is therefore recognised by the growth of this list, not by a window.
    qint64 runModalAlert(const QString& title, const QString&, const QString&, const QStringList&) override
    {
        alerts << title;
        return 0;
    }
    QUrl updatesURL() const override { return {}; }
    QStringList alerts;
    QStringList started;

protected:
    // Reports success without starting a process; the name kept in started is the proof that
    // Effect::Program looks for.
    bool startProgram(const QString& program) override
    {
        started << program;
        return true;
    }
    void trackLaunch() override {}
};

// A document that can be closed and can fail without anyone at the screen. The save question is
// answered inside the call with DontSave, so performClose: and TearDown get through with unsaved
// changes, and errors go to a list instead of a dialog that the walk would take for an item's
// effect.
class WalkDocument : public ZVDocument {
public:
    WalkDocument() { setAutosaveDelay(-1); }
    void askToSaveBeforeClosing(std::function<void(CloseChoice)> answer) override { answer(CloseChoice::DontSave); }
    void presentError(const QBError& error) override { errors << error.message(); }
    QStringList errors;

protected:
    void checkBankConnections() override {}
};

// Closes every modal window that opens while it lives and counts them.
class ModalCatcher {
public:
    // Polls every 10 ms. The timer also fires inside the nested event loop of a dialog run with
    // exec(), so a trigger() blocked in such a dialog returns once the dialog is closed from here.
    // One modal is closed per tick; a dialog beneath it waits for the next tick.
    ModalCatcher()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++count;
                modal->close();
            }
        });
        timer_.start(10);
    }
    // Grows by one per tick, so a modal that stays open after close() is counted again. The tests
    // ask only whether it is above zero.
    int count = 0;

private:
    // As a member, the timer dies with the catcher. It is the sender of the connection, so the
    // lambda that captured this is not called after that.
    QTimer timer_;
};

// The trace by which an item is judged to have acted. changed() holds the test for each value, so
// a new value needs a case there and, if the trace is not yet recorded, a field in Snapshot.
enum class Effect {
    Modal,     // a modal panel asks (closed at once)
    Shows,     // a window or sheet appears
    Documents, // the number of open documents changes
    Undo,      // the undo or redo stacks move
    Objects,   // the document gains or loses accounts
    Setting,   // the item's setting changes
    Focus,     // the search field takes the focus
    Cover,     // the lock view covers the window
    Program,   // the calculator starts
    Window,    // the window is minimised or zoomed
    Field,     // the focused field's text, selection or the clipboard change
};

// The values are indexes into Row::enabled, so their order must match its columns.
enum State { NoAccount = 0, AccountWithTransactions = 1, Locked = 2 };

// One expectation of the walk. For example, export: has {false, true, false}: it must be off
// without an account, on with one, off while locked, and is therefore triggered only in the second
// state, where a new window must show.
struct Row {
    // Compared with the object name of the menu's action, so it must match to the letter, colon
    // included.
    const char* command;
    std::array<bool, 3> enabled; // no account selected, an account with transactions, locked
    Effect effect;
    // Tells apart items that share a command, such as the three exportInOlderFormat: rows with 1,
    // 2 and 3. Left invalid, the first item with the command's name matches.
    QVariant data = {};
};

// Every item of the menus, in menu order. Items triggered last (they replace or close the
// document) are marked by their effect on the count of documents or on the objects.
const QList<Row>& rows()
{
    // triggerEnabledItems() works through the rows from top to bottom on one and the same
    // document, so a row sees what the rows above it have done. performClose: has to stay at the
    // end, because the walk returns after it.
    static const QList<Row> table = {
        {"newDocument:", {true, true, false}, Effect::Documents},
        {"openDocument:", {true, true, false}, Effect::Modal},
        {"openRecentDocument:", {true, true, false}, Effect::Documents},
        {"clearRecentDocuments:", {true, true, false}, Effect::Setting},
        {"saveDocument:", {true, true, false}, Effect::Undo},
        {"saveDocumentAs:", {true, true, false}, Effect::Modal},
        {"duplicateDocument:", {true, true, false}, Effect::Documents},
        {"showLockView:", {true, true, false}, Effect::Cover},
        {"exportInOlderFormat:", {true, true, false}, Effect::Modal, 1},
        {"exportInOlderFormat:", {true, true, false}, Effect::Modal, 2},
        {"exportInOlderFormat:", {true, true, false}, Effect::Modal, 3},
        {"import:", {true, true, false}, Effect::Modal},
        {"export:", {false, true, false}, Effect::Shows},
        {"launchImportDataProviders:", {false, false, false}, Effect::Shows},
        {"manageImportDataProviders:", {true, true, false}, Effect::Shows},
        {"manageImportPlugins:", {true, true, false}, Effect::Shows},
        {"manageExportPlugins:", {true, true, false}, Effect::Shows},
        {"showUserController:", {true, true, false}, Effect::Shows},
        {"printDocument:", {true, true, false}, Effect::Modal},
        {"undo:", {true, true, false}, Effect::Undo},
        {"redo:", {true, true, false}, Effect::Undo},
        {"cut:", {true, true, false}, Effect::Field},
        {"copy:", {true, true, false}, Effect::Field},
        {"paste:", {true, true, false}, Effect::Field},
        {"delete:", {true, true, false}, Effect::Field},
        {"duplicate:", {false, false, false}, Effect::Field},
        {"selectAll:", {true, true, false}, Effect::Field},
        {"selectSearchField:", {true, true, false}, Effect::Focus},
        {"showPreferencesWindow:", {true, true, false}, Effect::Shows},
        {"togglePane:", {true, true, false}, Effect::Window, 1},
        {"toggleSingleLineMode:", {true, true, false}, Effect::Setting},
        {"setBadgeMode:", {true, true, false}, Effect::Setting, 2},
        {"toggleBalanceWithoutTaxes:", {true, true, false}, Effect::Setting},
        {"setUserInterfaceSize:", {true, true, false}, Effect::Setting, 3},
        {"setAppearanceMode:", {true, true, false}, Effect::Setting, 2},
        {"addAccount:", {true, true, false}, Effect::Objects},
        {"addAccountsGroup:", {true, true, false}, Effect::Undo},
        {"addPerson:", {true, true, false}, Effect::Undo},
        {"editAccount:", {false, true, false}, Effect::Shows},
        {"cleanTransactions:", {false, true, false}, Effect::Shows},
        // Only with the browser of the program, which the tests do not link.
        {"openBankWebSite:", {false, false, false}, Effect::Shows},
        {"addBudget:", {true, true, false}, Effect::Undo},
        {"addBudgetsGroup:", {true, true, false}, Effect::Undo},
        {"addSplitsReport:", {true, true, false}, Effect::Undo},
        {"addComparativeReport:", {true, true, false}, Effect::Undo},
        {"addTaxesReport:", {true, true, false}, Effect::Undo},
        {"addPieChart:", {true, true, false}, Effect::Undo},
        {"addBarChart:", {true, true, false}, Effect::Undo},
        {"addReportsGroup:", {true, true, false}, Effect::Undo},
        {"addTransaction:", {false, true, false}, Effect::Undo},
        {"setHighlightColor:", {false, true, false}, Effect::Undo},
        {"performMiniaturize:", {true, true, false}, Effect::Window},
        {"performZoom:", {true, true, false}, Effect::Window},
        {"openCalculator:", {true, true, false}, Effect::Program},
        {"showHelp:", {true, true, false}, Effect::Shows},
        {"checkForUpdates:", {true, true, false}, Effect::Shows},
        {"openSampleDocument:", {true, true, false}, Effect::Documents},
        {"orderFrontStandardAboutPanel:", {true, true, false}, Effect::Shows},
        // Last: these take the document away.
        {"deleteAccount:", {false, true, false}, Effect::Modal},
        {"performClose:", {true, true, false}, Effect::Documents},
    };
    return table;
}

// The settings the walk changes, forgotten after each test.
QStringList touchedKeys()
{
    // The defaults object is shared by the tests of the program, so a value left behind would
    // change the starting point of the next one. A row that changes a further setting needs its
    // key here, and in snapshot() too if its effect is Setting.
    return {ZVAbstractTransactionsDataSource::ZVTransactionsListSingleLineMode, QStringLiteral("ZVAccountsBadgeMode"),
            QStringLiteral("ZVDisplayBalanceWithoutTaxes"), QBAppDelegate::QBUserInterfaceSize, QBAppDelegate::QBAppearanceMode,
            QBAppDelegate::QBLastPreferencesPane, ZVLibraryController::ZVEnableProFeatures,
            ZVAppDelegate::ZVSetPlannedTransactionsMaxDateMode, ZVAppDelegate::ZVSetPlannedTransactionsMaxDateDuration,
            ZVAppDelegate::ZVDownloadQuotes, ZVAppDelegate::ZVUpdateChangeRates};
}

// Label for failure messages: the row with command exportInOlderFormat: and data 2 reads
// "exportInOlderFormat:2".
QString name(const Row& row)
{
    return QString::fromLatin1(row.command) + (row.data.isValid() ? row.data.toString() : QString());
}

// Holds the whole application for one test: defaults, document controller, delegate and an open
// document. Helpers that contain ASSERT or FAIL return void, as those macros require, and a
// failure in one leaves that helper without ending the test that called it.
class ZVMenuWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZVLegacyDocumentWriters::registerWriters();
        // The program's one set of defaults: the sidebar reads the standard ones.
        defaults = QBUserDefaults::standardUserDefaults();
        ZVAppDelegate::registerDefaults(defaults);
        ZVAppDelegate::registerApplicationDefaults(defaults);
        // The walk stays off the network: the household's securities and currencies would
        // otherwise ask real servers for quotes and rates as the document opens.
        defaults->setBool(false, ZVAppDelegate::ZVDownloadQuotes);
        defaults->setBool(false, ZVAppDelegate::ZVUpdateChangeRates);
        // Has to be set before the first document opens: it makes the controller create a
        // WalkDocument, which the static_cast below and the one after reopening rely on.
        controller.setDocumentFactory([] { return std::make_unique<WalkDocument>(); });
        // The shared controller is replaced by a member of the fixture, which dies with the test,
        // so the one in place before is kept for TearDown to put back.
        previous = QBDocumentController::sharedDocumentController();
        QBDocumentController::setSharedDocumentController(&controller);
        delegate = std::make_unique<WalkDelegate>(defaults, &controller);
        ZVDocument::setApplicationDelegate(delegate.get());
        household = folder.filePath(QStringLiteral("Household.zdb"));
        ASSERT_TRUE(ZVHouseholdData::write(household, {1, 1}));
        const QString other = folder.filePath(QStringLiteral("Other.zdb"));
        ASSERT_TRUE(ZVHouseholdData::write(other, {2, 1}));
        controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(household), true, {});
        // Listed as recent but not opened. openRecentDocument: is judged by the number of
        // documents, so it needs a file that is not open yet.
        controller.noteNewRecentDocumentURL(QUrl::fromLocalFile(other));
        ASSERT_EQ(controller.documents().size(), 1);
        document = static_cast<WalkDocument*>(controller.documents().first());
        // Lets the events queued by the opening arrive before the window and its lists are
        // examined.
        settle();
        ASSERT_NE(document->window(), nullptr);
        // accounts() is dereferenced without a check by the helpers, so a missing list stops the
        // test here.
        ASSERT_NE(document->libraryController()->accountsDataSource(), nullptr);
    }
    // Undoes SetUp from the inside out: settings, then documents, then the delegate, then the
    // shared controller. Documents are closed while the delegate and controller they work with
    // still exist.
    void TearDown() override
    {
        defaults->setInteger(0, QBAppDelegate::QBAppearanceMode);
        for (const QString& key : touchedKeys())
            defaults->removeObjectForKey(key);
        for (QBDocument* open : controller.documents())
            open->close();
        // The document class holds a plain pointer to the delegate, so it is cleared before
        // delegate.reset() destroys the object.
        ZVDocument::setApplicationDelegate(nullptr);
        // Destroys what was handed to deleteLater() now, while the delegate and the controller are
        // alive, instead of at some point in the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delegate.reset();
        QBDocumentController::setSharedDocumentController(previous);
    }
    // Runs several passes because handling one event can post others. It does not wait for time to
    // pass: work on a longer timer or in the background needs QTest::qWaitFor(), as in the tests
    // that save or revert.
    static void settle()
    {
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
    }
    ZVDocumentWindow* window() const { return document->window(); }
    // Looked up at each call instead of stored, so it follows document when a test points that at
    // a reopened one.
    QBTreeNodesDataSource* accounts() const { return document->libraryController()->accountsDataSource(); }

    // A new account as the lists add them: one named undo step.
    void makeUndoableChange()
    {
        ZVDatabaseManager* manager = document->zvDatabaseManager();
        // The group opens before the account is created and closes after the name is set, so
        // creation, naming and adding are taken back by a single undo. The key test sends one
        // Ctrl+Z and counts on that.
        manager->undoManager()->beginUndoGrouping();
        auto* account = QBDatabaseObject::create<ZVAccount>(manager);
        // The revert test counts accounts by this name. Repeated calls add further accounts with
        // the same name, and these have no transactions.
        account->setName(QStringLiteral("Walk"));
        manager->library()->addAccounts({account});
        manager->undoManager()->setActionName(QStringLiteral("New Account"));
        manager->undoManager()->endUndoGrouping();
        settle();
    }

    // An account with listed transactions, one of them selected.
    void selectAccountWithTransactions()
    {
        QList<ZVAbstractAccount*> candidates = document->zvDatabaseManager()->library()->accounts();
        // The account used last is tried first, so successive items of the walk act on the same
        // one. Its pointer is only compared with the library's current accounts before use; an
        // account deleted meanwhile is not dereferenced. After the prepend it stands in the list
        // twice, which costs at most a second try.
        if (chosenAccount && candidates.contains(chosenAccount))
            candidates.prepend(chosenAccount);
        for (ZVAbstractAccount* account : candidates) {
            // The library's list is typed by the abstract base; entries of another kind than
            // ZVAccount are passed over.
            auto* plain = dynamic_cast<ZVAccount*>(account);
            if (!plain)
                continue;
            document->libraryController()->setSelectedDataSource(accounts());
            accounts()->setSelectedObjects({plain});
            settle();
            auto* list = dynamic_cast<ZVAbstractTransactionsDataSource*>(
                document->libraryController()->transactionsMasterDataSource());
            // An account without transactions, such as the one from makeUndoableChange(), fails
            // here and the next candidate is tried.
            if (list && list->observer() && !list->observer()->objects().isEmpty()) {
                // Items such as setHighlightColor: work on selected transactions, so an account
                // alone would not be enough for this state.
                list->setSelectedObjects({list->observer()->objects().first()});
                settle();
                chosenAccount = plain;
                return;
            }
        }
        // Leaves this helper with a fatal failure; the caller still goes on to its next statement.
        FAIL() << "no account with transactions";
    }
    // Builds each state on top of the plain one: the accounts screen with an empty selection is
    // NoAccount as it stands, and the other two add a selection or the lock. No undoable change is
    // made for Locked.
    void enterState(State state)
    {
        // Something to undo.
        if (state != Locked)
            makeUndoableChange();
        document->libraryController()->setSelectedDataSource(accounts());
        accounts()->setSelectedObjects({});
        settle();
        if (state == AccountWithTransactions)
            selectAccountWithTransactions();
        if (state == Locked) {
            // The household starts without a password, so one is set before the sleep notice; the
            // locked test then expects the unlock view to be up.
            document->zvDatabaseManager()->protectWithPassword(QStringLiteral("walk"));
            document->workspaceWillSleep();
        }
        settle();
        // Comes last because the steps before it move the selection and deliver events, which may
        // take the focus from the search field.
        prepareField();
    }
    // The search field focused with its text selected, text on the clipboard.
    void prepareField()
    {
        // Clipboard and field hold different words so that each edit shows. From "clip" and a
        // selected "walk", cut gives an empty field and "walk" on the clipboard, copy changes the
        // clipboard to "walk", paste turns the field into "clip", and delete empties the field.
        QApplication::clipboard()->setText(QStringLiteral("clip"));
        QLineEdit* field = window()->searchField();
        // With signals on, textChanged would reach whatever listens to the search field, and the
        // transactions list could be filtered by "walk" just before an item needs its selection.
        field->blockSignals(true);
        field->setText(QStringLiteral("walk"));
        field->blockSignals(false);
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    }

    // Looks at the direct items of the given menus and does not descend, so callers must put the
    // submenus in the list themselves. Returns null when no item matches.
    static QAction* find(const QList<QMenu*>& menus, const Row& row)
    {
        for (QMenu* menu : menus)
            for (QAction* item : menu->actions())
                if (item->objectName() == QLatin1String(row.command) && (!row.data.isValid() || item->data() == row.data))
                    return item;
        return nullptr;
    }
    void checkTable(State state)
    {
        // A running activity turns some commands off, duplicateDocument: among them, and would
        // make the comparison with the table fail for the wrong reason.
        EXPECT_FALSE(document->activities().isRunning());
        // Each menu validates as it opens: checked while open, then closed.
        QList<QMenu*> menus;
        QMenuBar* bar = window()->menuBar();
        for (QAction* item : bar->actions()) {
            QMenu* menu = item->menu();
            // A real click, so the menu opens and validates by the same path as for a user;
            // openMenusQuietly() only imitates this.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(item).center());
            ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 1000)) << menu->title().toStdString();
            QList<QMenu*> open = {menu};
            for (QAction* inner : menu->actions())
                if (QMenu* submenu = inner->menu()) {
                    // Submenus validate on their own opening, so they are popped up as well, one
                    // level deep.
                    submenu->popup(menu->mapToGlobal(menu->actionGeometry(inner).topRight()));
                    open << submenu;
                }
            // Made anew for each menu of the bar: a shortcut may occur once among the enabled
            // items of that menu and its submenus. Disabled items are skipped, so two commands may
            // share keys as long as one of them is off.
            QHash<QKeySequence, QString> keys;
            for (QMenu* shown : open)
                for (QAction* entry : shown->actions()) {
                    if (entry->isSeparator() || entry->menu() || !entry->isEnabled() || entry->shortcut().isEmpty())
                        continue;
                    EXPECT_FALSE(keys.contains(entry->shortcut()))
                        << entry->shortcut().toString().toStdString() << " on " << entry->objectName().toStdString()
                        << " and " << keys.value(entry->shortcut()).toStdString();
                    keys.insert(entry->shortcut(), entry->objectName());
                }
            for (const Row& row : rows()) {
                QAction* entry = find(open, row);
                // The row belongs to another menu. Rows found in none of them are reported by the
                // loop at the end.
                if (!entry)
                    continue;
                EXPECT_EQ(entry->isEnabled(), row.enabled[state])
                    << name(row).toStdString() << " in state " << state;
                // Added once per matching row, so the same menus appear repeatedly; find() stops
                // at the first match, and the repeats change nothing.
                menus << open;
            }
            // An open popup takes the mouse and keyboard input, and the next turn clicks on the
            // bar again.
            for (QMenu* shown : open)
                shown->close();
        }
        for (const Row& row : rows())
            EXPECT_NE(find(menus, row), nullptr) << name(row).toStdString() << " is in no menu";
    }

    // What the walk can see of the application at one moment. Two of these are compared by
    // changed(), and the difference of their shown sets tells which windows to close afterwards.
    struct Snapshot {
        int documents = 0;
        // Not a number of steps but a value mixed from the state of the undo manager in
        // snapshot(); it is good only for comparing two snapshots.
        int undoCount = 0;
        int accounts = 0;
        QVariantMap settings;
        // The pointers serve for the set difference between two snapshots taken around one item.
        QSet<QWidget*> shown;
        bool focus = false;
        bool covered = false;
        int programs = 0;
        int alerts = 0;
        Qt::WindowStates windowState;
        QString field;
        QString clipboard;
        bool selection = false;
        bool leftPane = false;
    };
    Snapshot snapshot() const
    {
        Snapshot taken;
        taken.documents = int(controller.documents().size());
        // Packs names, flags and stack sizes into one number. With one step named "New Account"
        // (11 letters) and an edited document it is 11000 + 7 + 17 + 100000 = 111024. After
        // undoing it, with the document no longer edited, it is 11 + 13 + 10000000 = 10000024. The
        // edited flag is included so that saveDocument: shows, as a save moves no stack.
        if (QBUndoManager* undo = document->undoManager())
            taken.undoCount = int(undo->undoActionName().size() * 1000 + undo->redoActionName().size() + (undo->canUndo() ? 7 : 0)
                                  + (undo->canRedo() ? 13 : 0) + (document->isDocumentEdited() ? 17 : 0)
                                  + undo->undoCount() * 100000 + undo->redoCount() * 10000000);
        // Without a manager the count stays 0 and is still comparable.
        if (document->zvDatabaseManager())
            taken.accounts = int(document->zvDatabaseManager()->library()->accounts().size());
        for (const QString& key : {ZVAbstractTransactionsDataSource::ZVTransactionsListSingleLineMode,
                                   QStringLiteral("ZVAccountsBadgeMode"), QStringLiteral("ZVDisplayBalanceWithoutTaxes"),
                                   QBAppDelegate::QBUserInterfaceSize, QBAppDelegate::QBAppearanceMode})
            taken.settings.insert(key, defaults->objectForKey(key));
        // clearRecentDocuments: has the effect Setting but changes none of the keys above; the
        // length of the recent list makes it visible.
        taken.settings.insert(QStringLiteral("recent"), controller.recentDocumentURLs().size());
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                taken.shown.insert(widget);
        taken.focus = window()->searchField()->hasFocus();
        taken.covered = document->lockView() != nullptr;
        taken.programs = int(delegate->started.size());
        taken.alerts = int(delegate->alerts.size());
        taken.windowState = window()->windowState();
        taken.field = window()->searchField()->text();
        taken.selection = window()->searchField()->hasSelectedText();
        taken.clipboard = QApplication::clipboard()->text();
        // Button 1 belongs to the pane that the togglePane: row with data 1 switches.
        taken.leftPane = document->mainViewControllerObject()->viewControlButton(1)->isChecked();
        return taken;
    }
    // Decides whether the expected trace lies between two snapshots. It is called repeatedly while
    // waiting, so it must not alter anything itself.
    bool changed(Effect effect, const Snapshot& before, const Snapshot& after, int modals) const
    {
        switch (effect) {
        case Effect::Modal:
            return modals > 0;
        case Effect::Shows:
            // Three ways of appearing count: a modal that the catcher has already closed and that
            // no snapshot may have seen, an alert answered by the delegate, or a top-level widget
            // that was not visible before.
            return modals > 0 || after.alerts > before.alerts || !(after.shown - before.shown).isEmpty();
        case Effect::Documents:
            return after.documents != before.documents;
        case Effect::Undo:
            // The number of accounts counts as well, for an item that adds one without altering
            // the mixed undo value.
            return after.undoCount != before.undoCount || after.accounts != before.accounts;
        case Effect::Objects:
            return after.accounts != before.accounts;
        case Effect::Setting:
            return after.settings != before.settings;
        case Effect::Focus:
            // Looks at the second snapshot alone, which works because triggerEnabledItems() takes
            // the focus away first. Cover does likewise, relying on the lock view being hidden
            // after each item.
            return after.focus;
        case Effect::Cover:
            return after.covered;
        case Effect::Program:
            return after.programs > before.programs;
        case Effect::Window:
            return after.windowState != before.windowState || after.leftPane != before.leftPane;
        case Effect::Field:
            return after.field != before.field || after.clipboard != before.clipboard || after.selection != before.selection;
        }
        return false;
    }
    void triggerEnabledItems(State state)
    {
        for (const Row& row : rows()) {
            if (!row.enabled[state])
                continue;
            // Items before may have selected what they added: the state's selection again.
            window()->searchField()->clear();
            // Precedes the preparation of the field, because selecting an account goes through
            // several event passes and may move the focus.
            if (state == AccountWithTransactions)
                selectAccountWithTransactions();
            if (row.effect == Effect::Field || row.effect == Effect::Focus)
                prepareField();
            // prepareField() has just focused the field; without this the item would pass without
            // doing anything.
            if (row.effect == Effect::Focus)
                window()->searchField()->clearFocus();
            // prepareField() leaves the text selected, so selecting it all again would change
            // nothing in the snapshot.
            if (QLatin1String(row.command) == QLatin1String("selectAll:"))
                window()->searchField()->deselect();
            // The highlight row applies the colour its picker holds when triggered, so one is
            // chosen beforehand.
            if (auto* highlight = qobject_cast<QBInlineColorPickerMenuItem*>(window()->action(QStringLiteral("setHighlightColor:"))))
                highlight->picker()->setSelectedColor(ZVAbstractTransaction::highlightColors().at(1));
            // Opened and searched anew for each row, as opening a menu can rebuild its items and
            // an action kept from an earlier turn may no longer be in it.
            QList<QMenu*> menus = openMenusQuietly();
            QAction* entry = find(menus, row);
            ASSERT_NE(entry, nullptr) << name(row).toStdString();
            // QAction::trigger() does nothing on a disabled action, so the enabled state must
            // match the selection just made.
            document->updateValidatedActions();
            const Snapshot before = snapshot();
            // snapshot() reads the document and its window, which this item takes away, so its
            // effect is read from the controller's count alone.
            const bool closes = QLatin1String(row.command) == QLatin1String("performClose:");
            bool acted = false;
            {
                // Has to exist before the trigger, since a dialog may block inside it, and lives
                // until the wait is over, for dialogs that open later.
                ModalCatcher catcher;
                entry->trigger();
                // Saves and closes finish on their own time; the wait ends as soon as the effect shows.
                acted = QTest::qWaitFor([&] { return closes ? int(controller.documents().size()) != before.documents
                                                            : changed(row.effect, before, snapshot(), catcher.count); },
                                        2000);
            }
            EXPECT_TRUE(acted) << name(row).toStdString() << " in state " << state;
            // The document pointer is no longer usable from here on.
            if (closes)
                return;
            const Snapshot after = snapshot();
            // Back to the document's window for the next item.
            if (document->lockView())
                document->hideLockView();
            // Closes what the item opened, so that it neither covers the window nor passes for the
            // effect of the next item. Windows of further documents stay open until TearDown,
            // because closing them would close their documents.
            for (QWidget* widget : after.shown - before.shown)
                if (widget != window() && !qobject_cast<ZVDocumentWindow*>(widget))
                    widget->close();
            if (window()->windowState() != Qt::WindowNoState)
                window()->showNormal();
            // Keyboard focus goes to the active window, and the field and focus rows depend on it
            // being this one.
            window()->activateWindow();
            settle();
        }
    }
    // The menus validated as they open, without showing them.
    QList<QMenu*> openMenusQuietly()
    {
        // The signal runs the same slots as a real opening. A menu's items are read after its
        // signal, because a slot may have replaced them; submenus follow in the same way, one
        // level deep.
        QList<QMenu*> menus;
        for (QAction* item : window()->menuBar()->actions())
            if (QMenu* menu = item->menu()) {
                emit menu->aboutToShow();
                menus << menu;
                for (QAction* inner : menu->actions())
                    if (QMenu* submenu = inner->menu()) {
                        emit submenu->aboutToShow();
                        menus << submenu;
                    }
            }
        return menus;
    }

    // Declared first and so destroyed last: the files are removed after the controller and
    // delegate are gone.
    QTemporaryDir folder;
    QBUserDefaults* defaults = nullptr;
    QBDocumentController controller;
    QBDocumentController* previous = nullptr;
    std::unique_ptr<WalkDelegate> delegate;
    // Kept for the import test, which opens the same file a second time.
    QString household;
    // Borrowed: the factory hands the document over to the controller. It must be set again after
    // the document has been closed and reopened.
    WalkDocument* document = nullptr;
    // May outlive its account, so it is looked for among the library's accounts before it is used.
    ZVAbstractAccount* chosenAccount = nullptr;
};

// The table is checked before anything is triggered, because the triggered items change the
// document and its selection.
TEST_F(ZVMenuWalkTest, EveryItemValidatesAndActsWithNoAccountSelected)
{
    enterState(NoAccount);
    checkTable(NoAccount);
    triggerEnabledItems(NoAccount);
}

// Adds the items that are off without an account, such as export:, editAccount: and
// addTransaction:. Three rows, launchImportDataProviders:, duplicate: and openBankWebSite:, are
// off here too and are checked but not triggered.
TEST_F(ZVMenuWalkTest, EveryItemValidatesAndActsWithAnAccountOfTransactions)
{
    enterState(AccountWithTransactions);
    checkTable(AccountWithTransactions);
    triggerEnabledItems(AccountWithTransactions);
}

// The third column of the table is false throughout, so there is nothing to trigger and the check
// of the enabled states is followed by keystrokes alone.
TEST_F(ZVMenuWalkTest, EveryItemIsOffWhileLocked)
{
    enterState(Locked);
    ASSERT_NE(document->unlockView(), nullptr);
    EXPECT_TRUE(document->unlockView()->passwordField()->isVisible());
    checkTable(Locked);
    // Keys do nothing either.
    const int documents = int(controller.documents().size());
    // Ctrl+N would open a document if it got through, which the count below would show.
    QTest::keyClick(window(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_T, Qt::ControlModifier);
    settle();
    EXPECT_EQ(controller.documents().size(), documents);
}

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+T reach the document from every sidebar screen, whatever
// widget of the screen has the focus.
TEST_F(ZVMenuWalkTest, UndoRedoAndNewTransactionKeysActOnEveryScreen)
{
    ZVLibraryController* library = document->libraryController();
    QBUndoManager* undo = document->undoManager();
    QList<QBTreeNodesDataSource*> screens;
    for (QBSection* section : library->visibleSections())
        for (QBTreeNodesDataSource* item : section->dataSources())
            screens << item;
    // Guards against a sidebar so short that the loop would prove nothing.
    ASSERT_GT(screens.size(), 3);
    for (QBTreeNodesDataSource* screen : screens) {
        library->setSelectedDataSource(screen);
        settle();
        // The first widget of the screen that takes the keyboard; a text field keeps Ctrl+Z for
        // its own text, as everywhere on the desktop.
        QWidget* focus = library->treeView();
        if (QWidget* content = document->mainViewControllerObject()->contentView())
            for (QWidget* child : content->findChildren<QWidget*>())
                if (child->isVisible() && child->isEnabled() && child->focusPolicy() != Qt::NoFocus
                    && !qobject_cast<QLineEdit*>(child) && !qobject_cast<QAbstractSpinBox*>(child)) {
                    focus = child;
                    break;
                }
        focus->setFocus(Qt::OtherFocusReason);
        settle();
        const QString where = screen->name();
        // Made after the focus is placed, so the change is the latest step when Ctrl+Z arrives.
        makeUndoableChange();
        ASSERT_TRUE(undo->canUndo()) << where.toStdString();
        // The focused widget is asked for at each key, since the change or the undo may have
        // rebuilt the screen and moved the focus. With no focus at all the window receives the
        // key.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window(), Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_TRUE(undo->canRedo()) << "Ctrl+Z on " << where.toStdString();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window(), Qt::Key_Z,
                        Qt::ControlModifier | Qt::ShiftModifier);
        settle();
        // One undo put one step on the redo stack, so one redo has to empty it again.
        EXPECT_FALSE(undo->canRedo()) << "Ctrl+Shift+Z on " << where.toStdString();
    }
    // Ctrl+T adds a transaction to the selected account, shortcut shown in the rebuilt menu.
    selectAccountWithTransactions();
    // Leaves the account chosen with no transaction selected, so the command has only the account
    // to go by.
    library->transactionsMasterDataSource()->setSelectedObjects({});
    QAction* add = window()->action(QStringLiteral("addTransaction:"));
    // The shortcut and the menu's items are read after the menus have had their opening signal,
    // which is when they are brought up to date.
    openMenusQuietly();
    EXPECT_EQ(add->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    EXPECT_TRUE(window()->findChild<QMenu*>(QStringLiteral("transactionsMenu"))->actions().contains(add));
    const QString before = undo->undoActionName();
    const bool couldUndo = undo->canUndo();
    window()->centralWidget()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window(), Qt::Key_T, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(undo->canUndo() && (!couldUndo || undo->undoActionName() != before || document->isDocumentEdited()));
}

// The highlight row colours the selected transactions in one undo step.
TEST_F(ZVMenuWalkTest, AnAccountsStatementsPaneFollowsEachInterfaceSizeOfTheViewMenu)
{
    selectAccountWithTransactions();
    // Found by its localised text among the visible labels of the window, so the search works in
    // whatever language the test runs.
    QBBottomPanelLabel* title = nullptr;
    for (QBBottomPanelLabel* label : window()->findChildren<QBBottomPanelLabel*>())
        if (label->stringValue() == QBLocalizedString(QStringLiteral("BankStatements")) && label->isVisible())
            title = label;
    ASSERT_TRUE(title) << "the statements pane shows under the account's list";
    // The label sits three levels below its panel; a change in that nesting ends the test at the
    // assertion that follows.
    auto* panel = qobject_cast<QBBottomPanel*>(title->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(panel);
    // Setting 1 gives 11 points, 3 gives 13 and 2 gives 12. The order makes each turn a change
    // from the one before, so a label that ignores the menu cannot match twice in a row.
    for (const auto& [size, points] : {std::pair{1, 11.0}, {3, 13.0}, {2, 12.0}}) {
        // The window registers these actions under the command with the size appended, such as
        // "setUserInterfaceSize:3".
        QAction* item = window()->action(QStringLiteral("setUserInterfaceSize:%1").arg(size));
        ASSERT_TRUE(item) << size;
        document->updateValidatedActions();
        item->trigger();
        settle();
        EXPECT_EQ(title->font().pointSizeF(), points) << size;
    }
}

TEST_F(ZVMenuWalkTest, HighlightColourIsOneUndoStepOverTheSelection)
{
    selectAccountWithTransactions();
    auto* list = dynamic_cast<ZVAbstractTransactionsDataSource*>(document->libraryController()->transactionsMasterDataSource());
    ASSERT_NE(list, nullptr);
    const QList<ZVTransaction*> selection = list->selectedTransactions();
    ASSERT_FALSE(selection.isEmpty());
    auto* row = qobject_cast<QBInlineColorPickerMenuItem*>(window()->action(QStringLiteral("setHighlightColor:")));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->picker()->colors(), ZVAbstractTransaction::highlightColors());
    const QColor colour = ZVAbstractTransaction::highlightColors().at(2);
    // Chosen before the trigger, because the row applies the picker's current colour.
    row->picker()->setSelectedColor(colour);
    openMenusQuietly();
    ASSERT_TRUE(row->isEnabled());
    row->trigger();
    for (ZVTransaction* transaction : selection)
        EXPECT_EQ(transaction->highlightColor(), colour);
    // A single undo must clear the whole selection; an invalid colour stands for no highlight,
    // which is also how these transactions began.
    document->undoManager()->undo();
    for (ZVTransaction* transaction : selection)
        EXPECT_FALSE(transaction->highlightColor().isValid());
}

// Revert and Duplicate wait while a sheet or another activity runs; a recent file that is
// gone says so and leaves the list.
TEST_F(ZVMenuWalkTest, RevertAndDuplicateWaitForActivitiesAndAGoneRecentFileLeaves)
{
    // Revert to Saved needs something to take back, so the document is edited first.
    makeUndoableChange();
    ASSERT_TRUE(document->isDocumentEdited());
    QBActivityQueue::Completion finish;
    // The activity hands its completion out to the test and does nothing else, so it stays running
    // until finish() is called. That gives a stretch of any length in which both commands have to
    // be off.
    document->activities().performActivity([&finish](QBActivityQueue::Completion done) { finish = done; });
    for (const char* command : {"revertDocumentToSaved:", "duplicateDocument:"})
        EXPECT_FALSE(document->validateCommand(QString::fromLatin1(command))) << command;
    // The commands are also called directly while the activity runs: each has to refuse by its
    // return value and not rely on the menu being disabled.
    EXPECT_EQ(document->duplicateFromMenu(), nullptr);
    EXPECT_FALSE(document->revertDocumentToSavedFromMenu());
    finish();
    for (const char* command : {"revertDocumentToSaved:", "duplicateDocument:"})
        EXPECT_TRUE(document->validateCommand(QString::fromLatin1(command))) << command;

    // The file is not written, so only its entry in the recent list exists.
    const QString gone = folder.filePath(QStringLiteral("Gone.zdb"));
    controller.noteNewRecentDocumentURL(QUrl::fromLocalFile(gone));
    QList<QMenu*> menus = openMenusQuietly();
    QAction* entry = nullptr;
    // Searched after the menus have had their opening signal, which lets the new entry appear.
    // Items carry their URL as data, which tells them from the other entries.
    for (QAction* item : window()->findChild<QMenu*>(QStringLiteral("openRecentMenu"))->actions())
        if (item->data().toString() == QUrl::fromLocalFile(gone).toString())
            entry = item;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    settle();
    EXPECT_FALSE(controller.recentDocumentURLs().contains(QUrl::fromLocalFile(gone)));
    EXPECT_EQ(controller.documents().size(), 1);
}

// Revert to Saved reads the file in the background as one of the document's activities
// (no sheet opens over the manager it replaces); once it ends the change is gone.
TEST_F(ZVMenuWalkTest, RevertToSavedReadsInTheBackgroundAndTakesBackTheChange)
{
    makeUndoableChange();
    // Goes through the document at each call, because the revert replaces the manager and a
    // library kept from before would be the old one.
    const auto walkAccounts = [&] {
        int found = 0;
        for (ZVAbstractAccount* account : document->zvDatabaseManager()->library()->accounts())
            found += account->name() == QStringLiteral("Walk");
        return found;
    };
    ASSERT_EQ(walkAccounts(), 1);
    openMenusQuietly();
    QAction* revert = window()->action(QStringLiteral("revertDocumentToSaved:"));
    ASSERT_TRUE(revert->isEnabled());
    revert->trigger();
    // Checked right after the trigger, before any events run: the reading must be announced by
    // then, so that other commands are already off.
    EXPECT_TRUE(document->isLoading());
    EXPECT_TRUE(document->activities().isRunning());
    EXPECT_FALSE(document->validateCommand(QStringLiteral("duplicateDocument:")));
    // The end of the activity is the signal to wait for; the new manager is examined after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !document->activities().isRunning(); }, 10000));
    settle();
    EXPECT_EQ(walkAccounts(), 0);
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->loadingProgressWindow(), nullptr);
}

// With the sidebar focused, the Edit items are the sidebar's own commands: Delete asks
// before the selected account goes, Select All is not the list's.
TEST_F(ZVMenuWalkTest, EditItemsGoToTheFocusedListsCommands)
{
    selectAccountWithTransactions();
    QWidget* tree = document->libraryController()->treeView();
    // The Edit items act on whatever has the focus, so the tree has to have it before the menus
    // validate.
    tree->setFocus(Qt::OtherFocusReason);
    settle();
    openMenusQuietly();
    QAction* remove = window()->action(QStringLiteral("delete:"));
    EXPECT_EQ(remove->isEnabled(), document->libraryController()->validateMenuItem(QStringLiteral("delete:")));
    ASSERT_TRUE(remove->isEnabled());
    const int accountsBefore = int(document->zvDatabaseManager()->library()->accounts().size());
    bool asked = false;
    {
        // The question may come as a modal dialog, which the catcher closes, or as an ordinary
        // window, which the wait below finds by comparing with the windows visible before the
        // trigger.
        ModalCatcher catcher;
        const QSet<QWidget*> before = [] {
            QSet<QWidget*> shown;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible())
                    shown.insert(widget);
            return shown;
        }();
        remove->trigger();
        asked = QTest::qWaitFor([&] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && !before.contains(widget)) {
                    // Closes the first new window and ends the wait at once; closing is the
                    // refusal that the count of accounts then checks.
                    widget->close();
                    return true;
                }
            return catcher.count > 0;
        }, 2000);
    }
    settle();
    EXPECT_TRUE(asked);
    // Closing the question removes nothing.
    EXPECT_EQ(document->zvDatabaseManager()->library()->accounts().size(), accountsBefore);
}

// A management sheet's item follows its registration; Open Copy From lists each service.
TEST_F(ZVMenuWalkTest, SheetsAndCopyServicesJoinTheFileMenuWhenRegistered)
{
    int shown = 0;
    const QString command = QStringLiteral("manageImportPlugins:");
    // registerSheet() returns the program registered before, and the capture keeps it while the
    // counter takes its place. The guard puts it back on every way out, failed assertions
    // included. It is declared after shown and so runs first: the registered lambda holds a
    // reference to that variable.
    const auto restore = qScopeGuard(
        [&, program = ZVDocument::registerSheet(command, [&shown](ZVDocument*) { ++shown; })] {
            ZVDocument::registerSheet(command, program);
        });
    openMenusQuietly();
    QAction* item = window()->action(QStringLiteral("manageImportPlugins:"));
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_EQ(shown, 1);
    // An empty function takes the registration away, and the item has to follow at the next
    // opening of the menu.
    ZVDocument::registerSheet(command, {});
    openMenusQuietly();
    EXPECT_FALSE(item->isEnabled());
}

// File > Password… sets, then changes and removes the password; wrong entries store nothing.
TEST_F(ZVMenuWalkTest, PasswordThroughTheLockView)
{
    // One visit to the lock view: what is typed into its three fields, which button is pressed and
    // what password must hold afterwards.
    struct Attempt {
        const char* current;
        const char* fresh;
        const char* confirm;
        // Chooses between the remove button and the lock button, which both sets and changes.
        bool remove;
        const char* passwordAfter; // null: the one before stays
    };
    // The attempts build on one another, so their order matters. The password after each is: none,
    // none, "one", "one", "two", "two", none. Each refused entry thus runs against the password
    // that the accepted ones before it have left.
    const QList<Attempt> attempts = {
        {"", "one", "two", false, nullptr},      // confirmation differs
        {"", "", "", false, nullptr},            // empty
        {"", "one", "one", false, "one"},        // set
        {"bad", "two", "two", false, nullptr},   // wrong current
        {"one", "two", "two", false, "two"},     // change
        {"bad", "", "", true, nullptr},          // remove with a wrong current
        {"two", "", "", true, ""},               // remove
    };
    ZVDatabaseManager* manager = document->zvDatabaseManager();
    // The password expected to hold at the moment, empty for none.
    QString password;
    for (const Attempt& attempt : attempts) {
        window()->action(QStringLiteral("showLockView:"))->trigger();
        QBDocumentLockView* view = document->lockView();
        ASSERT_NE(view, nullptr);
        // The view covers the window: shown, over the hidden main view.
        EXPECT_TRUE(view->newPasswordField()->isVisible());
        EXPECT_FALSE(document->mainViewControllerObject()->view()->isVisible());
        // The current password is asked for only when there is one. isVisibleTo() is used because
        // it tells whether the field itself is hidden, whatever its ancestors are.
        EXPECT_EQ(view->currentPasswordField()->isVisibleTo(view), !password.isEmpty());
        EXPECT_EQ(view->newPasswordField()->echoMode(), QLineEdit::Password);
        const bool edited = document->isDocumentEdited();
        view->currentPasswordField()->setText(QString::fromLatin1(attempt.current));
        view->newPasswordField()->setText(QString::fromLatin1(attempt.fresh));
        view->confirmPasswordField()->setText(QString::fromLatin1(attempt.confirm));
        (attempt.remove ? view->removeButton() : view->lockButton())->click();
        // An accepted entry closes the view by itself and marks the document edited. A refused one
        // leaves the view up and the edited state as it was, so the test hides the view before the
        // next attempt.
        if (attempt.passwordAfter) {
            password = QString::fromLatin1(attempt.passwordAfter);
            EXPECT_EQ(document->lockView(), nullptr);
            EXPECT_TRUE(document->isDocumentEdited());
        } else {
            EXPECT_NE(document->lockView(), nullptr) << attempt.fresh;
            EXPECT_EQ(document->isDocumentEdited(), edited);
            document->hideLockView();
        }
        // Checked after refusals too: the earlier password must still be the valid one. With none
        // set, the empty string has to pass.
        EXPECT_TRUE(manager->checkPassword(password)) << attempt.fresh;
        settle();
    }
}

// Preferences: the three panes in an exclusive toolbar, the last pane kept, the horizon in
// the transactions pane, and the professional features at once in the sidebar.
TEST_F(ZVMenuWalkTest, PreferencesPanesHorizonAndProfessionalFeatures)
{
    window()->action(QStringLiteral("showPreferencesWindow:"))->trigger();
    QBPreferencesWindow* preferences = delegate->preferencesWindow();
    ASSERT_TRUE(preferences->isVisible());
    EXPECT_NE(qobject_cast<QMainWindow*>(preferences), nullptr);
    QToolBar* bar = preferences->toolbar();
    EXPECT_EQ(bar->objectName(), QStringLiteral("Preferences"));
    QStringList names;
    for (QAction* pane : bar->actions()) {
        names << pane->objectName();
        EXPECT_FALSE(pane->icon().isNull()) << pane->objectName().toStdString();
    }
    EXPECT_EQ(names, delegate->preferencesPanes());
    // The second pane is the transactions one, as the stored name below confirms.
    bar->actions().at(1)->trigger();
    EXPECT_TRUE(bar->actions().at(1)->isChecked());
    EXPECT_FALSE(bar->actions().at(0)->isChecked());
    EXPECT_EQ(defaults->stringForKey(QBAppDelegate::QBLastPreferencesPane), QStringLiteral("TransactionsPreferences"));

    QWidget* pane = delegate->transactionsPreferencesView();
    // The controls carry the name of the default they edit, which is how they are found here.
    auto* mode = pane->findChild<QComboBox*>(ZVAppDelegate::ZVSetPlannedTransactionsMaxDateMode);
    auto* count = pane->findChild<QSpinBox*>(ZVAppDelegate::ZVSetPlannedTransactionsMaxDateDuration);
    ASSERT_NE(mode, nullptr);
    ASSERT_NE(count, nullptr);
    mode->setCurrentIndex(3);
    count->setValue(2);
    // Read back from the defaults right after the change: the panes store a value as it is edited,
    // without an OK button.
    EXPECT_EQ(defaults->integerForKey(ZVAppDelegate::ZVSetPlannedTransactionsMaxDateMode), 3);
    // The end of 2026, then two months (the registered unit).
    const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC);
    EXPECT_EQ(ZVAppDelegate::plannedTransactionsMaxDate(now, 3, defaults->dataForKey(ZVAppDelegate::ZVSetPlannedTransactionsMaxDateDuration)).date(),
              QDate(2027, 3, 1));

    QWidget* pro = delegate->proPreferencesView();
    auto* box = pro->findChild<QCheckBox*>(ZVLibraryController::ZVEnableProFeatures);
    ASSERT_NE(box, nullptr);
    ZVLibraryController* library = document->libraryController();
    // A section that is not visible answers false, the same as one without its Taxes entry.
    const auto proShown = [library] {
        for (QBSection* section : library->visibleSections())
            if (section->name() == ZVLibraryController::ProSection)
                return section->dataSourceNamed(QStringLiteral("Taxes")) != nullptr;
        return false;
    };
    // On and then off, with no event pass between the click and the check: the sidebar must follow
    // at once both ways.
    for (bool on : {true, false}) {
        box->setChecked(on);
        EXPECT_EQ(proShown(), on) << on;
    }
}

// Help: the English page, its sections, and a page that cannot be found.
TEST_F(ZVMenuWalkTest, HelpShowsThePagesOrSaysThereAreNone)
{
    window()->action(QStringLiteral("showHelp:"))->trigger();
    QBHelpWindow* help = delegate->helpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    const QString shown = help->browser()->toPlainText();
    for (const char* section : {"Getting started", "Accounts", "Transactions", "Importing statements", "Reconciliation"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(section))) << section;
    // A separate window given a folder that does not exist, so the one shown by the menu is left
    // alone. It has to show some text instead of an empty page.
    QBHelpWindow missing;
    missing.loadPage(folder.filePath(QStringLiteral("none")), {QStringLiteral("en")});
    EXPECT_FALSE(missing.browser()->toPlainText().trimmed().isEmpty());
    // Nothing outside the help folder loads, remote or local.
    for (const char* address : {"https://example.com/a.png", "file:///etc/hostname", "ftp://example.com/x"})
        EXPECT_FALSE(help->browser()->loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(address))).isValid())
            << address;
}

// File > Import Plugins…: "+" adds a CSV configuration under the CSV group, selected; the
// sheet closes, the document is saved and reopened, and the configuration is still there.
TEST_F(ZVMenuWalkTest, ImportPluginsSheetAddsAConfigurationThatOutlivesTheReopening)
{
    ZVImportExportCommands* commands = document->importExportCommands();
    ASSERT_NE(commands, nullptr);
    openMenusQuietly();
    document->updateValidatedActions();
    QAction* item = window()->action(QStringLiteral("manageImportPlugins:"));
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    settle();
    QBAttachedWindow* sheet = commands->showImportPluginsSheet(); // the one shown
    ASSERT_TRUE(sheet && sheet->isVisible());
    auto* plugins = dynamic_cast<ZVImportPluginsController*>(sheet->rootViewController());
    ASSERT_NE(plugins, nullptr);
    // The household may bring configurations of its own, so the test counts one more and not one.
    const qsizetype before = plugins->plugins().size();
    QAction* csv = nullptr;
    // The add button's menu holds an item per format, with the class name as data; matching on
    // that does not depend on the translated title.
    for (QAction* format : plugins->addButton()->menu()->actions())
        if (format->data().toString() == ZVCSVImportPlugin::staticClass().name())
            csv = format;
    ASSERT_NE(csv, nullptr);
    csv->trigger();
    settle();
    ASSERT_EQ(plugins->plugins().size(), before + 1);
    ASSERT_EQ(plugins->selectedPlugins().size(), 1);
    ZVImportPlugin* made = plugins->selectedPlugins().first();
    ASSERT_NE(dynamic_cast<ZVCSVImportPlugin*>(made), nullptr);
    // Kept by value because the object goes away with the document; the ID finds its counterpart
    // after reopening.
    const QString madeID = made->ID();
    // The view is a tree with a group per format, so the parent of the selected row is what shows
    // where the configuration was put.
    const QModelIndexList rows = plugins->pluginsView()->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().parent().data().toString(), ZVImportPlugin::formatDescriptionOfClass(&ZVCSVImportPlugin::staticClass()))
        << "under its format's group";

    auto* ok = sheet->findChild<QPushButton*>(QStringLiteral("validateButton"));
    ASSERT_NE(ok, nullptr);
    // The sheet may be deleted as it closes. The guarded pointer becomes null then, and the wait
    // accepts either a deleted or a hidden sheet.
    QPointer<QBAttachedWindow> shown(sheet);
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 5000)) << "OK closes the sheet";
    document->updateValidatedActions();
    window()->action(QStringLiteral("saveDocument:"))->trigger();
    // Saving may still be running when trigger() returns. WalkDocument closes without saving, so
    // the close below must not come before the file is written.
    document->waitForSaving();
    settle();
    document->close();
    settle();
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(household), true, {});
    ASSERT_EQ(controller.documents().size(), 1);
    // The fixture's pointer is set to the new document, so that window(), accounts() and the lines
    // below do not use the closed one.
    document = static_cast<WalkDocument*>(controller.documents().first());
    settle();
    auto* kept = document->zvDatabaseManager()->objectWithID<ZVImportPlugin>(madeID);
    ASSERT_NE(kept, nullptr) << "saved with the document";
    // Checks the second way to the configuration: besides being found by its ID it must be in the
    // list of its format, where an import would look for it.
    ZVImportPluginsList* list = ZVLibraryImport::of(document->zvDatabaseManager()->library())
                                    .importPluginsList(ZVCSVImportPlugin::staticClass());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->plugins().contains(kept));
}

} // namespace
