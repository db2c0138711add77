/*
 * Walks a new user's first set-up through a document window: rows chosen in the sidebar, add
 * buttons and menus of the lists, names typed in place, then undo, save and reopen. The fixture
 * installs its own document controller, whose factory makes documents that answer the save panel
 * and report errors by themselves. A test opens one, keeps it in the document member, and the
 * helpers reach the library, the undo manager and the sidebar through that pointer. Most helpers
 * run the event queue after acting, so that the next check sees the finished result.
 */
#include "shell/ZVDocument.h"

#include "shell/ZVAbstractAccountController.h"
#include "shell/ZVDocumentWindow.h"
#include "shell/ZVLibraryController.h"
#include "shell/ZVListCommands.h"
#include "shell/ZVPlannedTransactionsDataSource.h"
#include "shell/ZVRulesController.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVTax.h"
#include "controls/QBAlert.h"
#include "controls/QBPeoplePickerController.h"
#include "controls/QBPopover.h"
#include "controls/QBTextField.h"
#include "controls/QBVCardReader.h"
#include "document/QBDocumentController.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBActivityQueue.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBRule.h"
#include "window/QBAttachedWindow.h"
#include "window/QBMainViewController.h"
#include "window/QBMainViewControllerButton.h"
#include "window/QBOutlineView.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A global because the document factory takes no arguments; set-up points it into the fixture's
// folder before a document can ask for it.
QString saveTarget;

// A document that needs nobody at the screen: the save location is fixed, an error becomes a test
// failure instead of a dialog, and the check of bank connections does nothing.
class SetUpDocument : public ZVDocument {
public:
    SetUpDocument() { setAutosaveDelay(-1); }
    QUrl chooseSaveURL() override { return QUrl::fromLocalFile(saveTarget); }
    void presentError(const QBError& error) override { ADD_FAILURE() << error.message().toStdString(); }

protected:
    void checkBankConnections() override {}
};

// A new user's first set-up, through the window: the sidebar's rows, the lists'
// bars, their pop-ups and in-place name editing, the account editor sheet.
class ZVSetUpWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saveTarget = folder.filePath(QStringLiteral("SetUp.zdb"));
        QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
        // Kept as a variant rather than a bool, so that a preference nobody had set can be told
        // from one set to false.
        proFeatures = defaults->objectForKey(ZVLibraryController::ZVEnableProFeatures);
        defaults->setBool(true, ZVLibraryController::ZVEnableProFeatures);
        // A sidebar of an earlier test seeds its expanded sections without the pro ones: a new
        // user's sidebar seeds its own.
        expandedSections = defaults->objectForKey(expandedSectionsKey());
        defaults->removeObjectForKey(expandedSectionsKey());
        // A horizon left by an earlier test would be in the past: the library sets it anew.
        defaults->removeObjectForKey(ZVPlannedTransactionsDataSource::ZVPlannedTransactionsMaxDate);
        // The shared pointer will refer to a member of this fixture, so the earlier controller is
        // kept and must be back in place before the fixture is destroyed.
        previous = QBDocumentController::sharedDocumentController();
        controller.setDocumentFactory([] { return std::make_unique<SetUpDocument>(); });
        QBDocumentController::setSharedDocumentController(&controller);
    }
    void TearDown() override
    {
        for (QBDocument* document : controller.documents())
            document->close();
        // With no event loop running around the test, processEvents() leaves deleteLater()
        // requests pending. Delivering them by type destroys the closed documents while this
        // fixture's controller is still the shared one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QBDocumentController::setSharedDocumentController(previous);
        // The preferences come last, when the documents and their sidebars can no longer change
        // them.
        QBUserDefaults::standardUserDefaults()->setObject(proFeatures, ZVLibraryController::ZVEnableProFeatures);
        QBUserDefaults::standardUserDefaults()->setObject(expandedSections, expandedSectionsKey());
    }
    static QString expandedSectionsKey()
    {
        return QStringLiteral("NSOutlineView Items %1").arg(ZVLibraryController::AutosaveName);
    }
    // Null for no document and for several alike, so a test's assertion on the result also catches
    // a stray second one. The cast holds because the factory makes nothing but SetUpDocument.
    ZVDocument* only() const
    {
        return controller.documents().size() == 1 ? static_cast<ZVDocument*>(controller.documents().first()) : nullptr;
    }
    // This and the two accessors below go through the document member without checking it, so a
    // test has to set that first.
    ZVLibrary* library() const { return document->zvDatabaseManager()->library(); }
    QBUndoManager* undo() const { return document->zvDatabaseManager()->undoManager(); }
    ZVLibraryController* sidebar() const { return document->libraryController(); }

    // Clicks the sidebar's row and answers the bar it puts under the content.
    ZVListCommands* show(const QString& row)
    {
        QBTreeNodesDataSource* item = sidebar()->dataSourceNamed(row);
        // EXPECT with a return of its own, as the ASSERT macros work only in functions returning
        // void. Callers assert on the result instead.
        EXPECT_TRUE(item && !item->nodes().isEmpty()) << row.toStdString();
        if (!item || item->nodes().isEmpty())
            return nullptr;
        // ClearAndSelect drops the row of the previous step, so one row at a time decides the
        // screen.
        sidebar()->treeView()->selectionModel()->select(sidebar()->indexForItem(item->nodes().first()),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const ZVLibraryController::Screen* screen = sidebar()->screenNamed(row);
        // The screen's commands member is a callable that may be empty; it is tested before it is
        // called.
        ZVListCommands* commands = screen && screen->commands ? screen->commands() : nullptr;
        EXPECT_TRUE(commands) << row.toStdString();
        // Compares the widgets themselves: the bar in the window has to be this list's own, not
        // one left by the row before.
        if (commands)
            EXPECT_EQ(document->mainViewControllerObject()->contentBarView(), commands->barView()) << row.toStdString();
        return commands;
    }
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes
    // on. The enabled check comes first because a disabled button ignores the click, and the cause
    // would show only later as a missing object.
    static void click(QToolButton* button)
    {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Chooses the item of the bar's actions pop-up as the user does: the menu
    // validates on opening.
    static void choose(ZVListCommands* commands, const QString& action)
    {
        QMenu* menu = commands->actionsMenu();
        // The menu is never really opened, so the signal is sent by hand; without it the enabled
        // states could be those of an earlier selection.
        emit menu->aboutToShow();
        // Matched by object name, so the wording of the item plays no part. The loop ends with the
        // first match, and the failure below is reached only when there is none.
        for (QAction* item : menu->actions())
            if (item->objectName() == action) {
                ASSERT_TRUE(item->isEnabled()) << action.toStdString();
                item->trigger();
                QCoreApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no item " << action.toStdString();
    }
    // The new row's name is in edit: type it and press Return.
    static void typeName(ZVListCommands* commands, const QString& name)
    {
        QLineEdit* editor = nullptr;
        // Climbs from the empty hint to its list: the hint's parent is the viewport, and the
        // viewport's parent is the outline. A list without a hint gives null and fails the
        // assertion.
        const QBOutlineView* outline = qobject_cast<QBOutlineView*>(commands->emptyHint()
                                                                          ? commands->emptyHint()->parentWidget()->parentWidget()
                                                                          : nullptr);
        ASSERT_TRUE(outline);
        // In-place editors are children of the viewport. Hidden and read-only fields are passed
        // over, and if several remain the last one found is used.
        for (QLineEdit* field : outline->viewport()->findChildren<QLineEdit*>())
            if (field->isVisible() && !field->isReadOnly())
                editor = field;
        ASSERT_TRUE(editor) << "the new row's name is in edit";
        // The default name is selected so that the typed one replaces it rather than being added
        // to it.
        editor->selectAll();
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // Checks the step on top of the undo stack, that is the latest one. Events run first, so a
    // step that is closed only on return to the event loop is counted too.
    void expectStep(const QString& name)
    {
        QCoreApplication::processEvents();
        EXPECT_EQ(undo()->undoActionName(), name);
        steps.append(name);
    }

    template <class Object>
    static QStringList namesOf(const QList<Object*>& objects)
    {
        QStringList names;
        for (const Object* object : objects)
            names << object->name();
        return names;
    }
    // The library's list mixes kinds of accounts, persons among them; the cast keeps the plain
    // accounts.
    QStringList accountNames() const
    {
        QStringList names;
        for (ZVAbstractAccount* account : library()->accounts())
            if (dynamic_cast<ZVAccount*>(account))
                names << account->name();
        return names;
    }
    QStringList currencyCodes() const
    {
        QStringList codes;
        for (const ZVCurrency* currency : library()->currencies())
            codes << currency->code();
        return codes;
    }
    // Null both for an empty list and for a first entry of another rule type, so callers assert
    // before using it.
    QBRule* firstRule() const
    {
        return library()->rules().isEmpty() ? nullptr : dynamic_cast<QBRule*>(library()->rules().first());
    }

    // Declared before the controller and so destroyed after it: the folder with the saved file
    // outlasts whatever the controller still holds.
    QTemporaryDir folder;
    QBDocumentController controller;
    QBDocumentController* previous = nullptr;
    QVariant proFeatures;
    QVariant expandedSections;
    // Set by each test after opening and again after reopening, since closing ends the document it
    // pointed to.
    ZVDocument* document = nullptr;
    QStringList steps;
};

// One long walk on purpose: the later steps work in a library already filled by the earlier ones,
// and the reopened file is compared with the counts taken along the way.
TEST_F(ZVSetUpWalkTest, ANewUserSetsUpListsAndAnAccountSavesReopensAndUndoesEachStep)
{
    QBError error;
    ASSERT_TRUE(controller.openUntitledDocumentAndDisplay(true, &error)) << error.message().toStdString();
    document = only();
    ASSERT_TRUE(document && document->window());
    // New libraries may start with categories of their own, so the checks count from here instead
    // of from zero.
    const qsizetype initialCategories = library()->categories().size();

    // A category, then a subcategory under it.
    ZVListCommands* categories = show(QStringLiteral("Categories"));
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->addButton()->toolTip(), QStringLiteral("New Category"));
    // Adding and naming are two undo steps: the row is created under its default name, then Return
    // in its editor stores the typed one.
    click(categories->addButton());
    expectStep(QStringLiteral("New Category"));
    typeName(categories, QStringLiteral("Hobbies"));
    expectStep(QStringLiteral("Rename"));
    ASSERT_EQ(library()->categories().size(), initialCategories + 1);
    ZVCategory* hobbies = library()->categories().last();
    EXPECT_EQ(hobbies->name(), QStringLiteral("Hobbies"));
    // The count includes separators, which are actions of the menu as well.
    ASSERT_EQ(categories->actionsMenu()->actions().size(), 6);
    // The new category is still the selected row after its rename, so the child goes under it.
    choose(categories, ZVListCommands::AddChild);
    expectStep(QStringLiteral("New Subcategory"));
    typeName(categories, QStringLiteral("Climbing"));
    ASSERT_EQ(hobbies->categories().size(), 1);
    EXPECT_EQ(hobbies->categories().first()->name(), QStringLiteral("Climbing"));

    // A currency.
    const QStringList codes = currencyCodes();
    ZVListCommands* currencies = show(QStringLiteral("Currencies"));
    ASSERT_TRUE(currencies);
    click(currencies->addButton());
    QCoreApplication::processEvents();
    ASSERT_EQ(library()->currencies().size(), codes.size() + 1);
    // The currency is left as created, so its creation stays the latest step, with no rename after
    // it.
    expectStep(QStringLiteral("New Currency"));

    // A rule, with a condition from its condition editor's bar.
    ZVListCommands* rules = show(QStringLiteral("Rules"));
    ASSERT_TRUE(rules);
    EXPECT_TRUE(rules->emptyHint()->isVisible()) << "an empty list says how to add";
    click(rules->addButton());
    expectStep(QStringLiteral("New Rule"));
    typeName(rules, QStringLiteral("Groceries"));
    expectStep(QStringLiteral("Rename"));
    EXPECT_FALSE(rules->emptyHint()->isVisible());
    QBRule* rule = firstRule();
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->name(), QStringLiteral("Groceries"));
    // The screen's target is the controller behind it, which owns a second bar for the conditions
    // of the selected rule, apart from the bar of the rule list.
    auto* rulesScreen = qobject_cast<ZVRulesController*>(sidebar()->screenNamed(QStringLiteral("Rules"))->target());
    ASSERT_TRUE(rulesScreen && rulesScreen->conditionsCommands());
    ASSERT_TRUE(rule->condition());
    // Taken before the click because a new rule comes with a condition object that may already
    // hold entries.
    const qsizetype conditions = rule->condition()->conditions().size();
    click(rulesScreen->conditionsCommands()->addButton());
    EXPECT_EQ(rule->condition()->conditions().size(), conditions + 1);
    expectStep(QStringLiteral("New Condition"));

    // A schedule, in the first account.
    const qsizetype schedules = library()->scheduledTransactions().size();
    ZVListCommands* scheduler = show(QStringLiteral("Scheduler"));
    ASSERT_TRUE(scheduler);
    click(scheduler->addButton());
    EXPECT_EQ(library()->scheduledTransactions().size(), schedules + 1);
    expectStep(QStringLiteral("New Schedule"));
    // Transactions > New Transaction on this screen adds a schedule too.
    QAction* newTransaction = document->window()->action(QStringLiteral("addTransaction:"));
    ASSERT_TRUE(newTransaction);
    // Refreshes the menu's enabled states by hand, as the window would before showing the menu.
    document->updateValidatedActions();
    ASSERT_TRUE(newTransaction->isEnabled());
    newTransaction->trigger();
    EXPECT_EQ(library()->scheduledTransactions().size(), schedules + 2);
    expectStep(QStringLiteral("New Schedule"));
    // Takes back only the schedule added through the menu: the count goes from two above the start
    // to one, which is also what the reopened file must hold.
    undo()->undo();
    EXPECT_EQ(library()->scheduledTransactions().size(), schedules + 1);

    // A tax.
    ZVListCommands* taxes = show(QStringLiteral("Taxes"));
    ASSERT_TRUE(taxes);
    click(taxes->addButton());
    expectStep(QStringLiteral("New Tax"));
    typeName(taxes, QStringLiteral("VAT"));
    ASSERT_EQ(library()->taxes().size(), 1);
    EXPECT_EQ(library()->taxes().first()->name(), QStringLiteral("VAT"));

    // The initial account renamed in its editor sheet, then a second one deleted.
    auto* account = dynamic_cast<ZVAccount*>(library()->accounts().first());
    ASSERT_TRUE(account);
    // The sheet is opened directly on the account; its root controller is the editor whose name
    // field and OK button are used below.
    QBAttachedWindow* sheet = ZVAbstractAccountController::editNode(account, document->window());
    ASSERT_TRUE(sheet);
    auto* editor = dynamic_cast<ZVAbstractAccountController*>(sheet->rootViewController());
    ASSERT_TRUE(editor);
    auto* nameEditor = editor->nameField()->findChild<QLineEdit*>();
    ASSERT_TRUE(nameEditor);
    // The sheet has to be the active window before the field asks for focus, since Qt gives focus
    // only within the active window.
    sheet->activateWindow();
    QApplication::setActiveWindow(sheet);
    nameEditor->setFocus();
    nameEditor->selectAll();
    QTest::keyClicks(nameEditor, QStringLiteral("Everyday"));
    auto* ok = editor->view()->findChild<QPushButton*>(QStringLiteral("validateSheet:"));
    ASSERT_TRUE(ok);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(account->name(), QStringLiteral("Everyday"));
    steps.append(undo()->undoActionName());

    // Made straight in the model, because only its deletion is under test here.
    auto* doomed = QBDatabaseObject::create<ZVAccount>(document->zvDatabaseManager());
    doomed->setName(QStringLiteral("Closed"));
    library()->addAccounts({doomed});
    QCoreApplication::processEvents();
    QBTreeNodesDataSource* accounts = sidebar()->accountsDataSource();
    // The list has to take in the new account before it can be selected in it.
    accounts->observer()->makeUpdates();
    accounts->setSelectedObjects({doomed});
    // The confirmation is a sheet queued behind the document's running activity.
    QBActivityQueue::Completion running;
    // Stores the completion instead of calling it, which keeps an activity running until the test
    // ends it and so holds the queue.
    document->activities().performActivity([&running](QBActivityQueue::Completion ended) { running = std::move(ended); });
    // Looked up anew at each call: the alert may not exist until the queue reaches it, so the
    // result can be null.
    const auto confirmation = [this] {
        return document->window()->findChild<QBAlert*>(QStringLiteral("QBRemoveConfirmation"));
    };
    accounts->remove();
    QCoreApplication::processEvents();
    EXPECT_FALSE(confirmation() && confirmation()->isVisible()) << "it waits for the running activity";
    ASSERT_TRUE(running);
    // Ends the held activity, and the queue moves on to the confirmation.
    running();
    QCoreApplication::processEvents();
    ASSERT_TRUE(confirmation() && confirmation()->isVisible());
    confirmation()->buttons().first()->click(); // OK
    // The deletion may need more than one pass of the event queue. Up to five are given, fewer
    // once the name is gone, and the check below decides.
    for (int turn = 0; turn < 5 && accountNames().contains(QStringLiteral("Closed")); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(accountNames().contains(QStringLiteral("Closed")));
    EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Delete"));
    undo()->undo();
    EXPECT_TRUE(accountNames().contains(QStringLiteral("Closed"))) << "undo brings the deleted account back";
    // Redone so that the account is deleted in the file that is saved next.
    undo()->redo();
    EXPECT_FALSE(accountNames().contains(QStringLiteral("Closed")));

    // Save, close, reopen: everything is there.
    document->saveDocument();
    // Closing has to wait until the file is written, or the reopened document could lack the last
    // changes.
    document->waitForSaving();
    QCoreApplication::processEvents();
    document->close();
    // Destroys the closed document before its file is opened again. Pointers such as hobbies, rule
    // and account are dead from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller.openDocumentWithContentsOfURL(QUrl::fromLocalFile(saveTarget), true, {});
    document = only();
    ASSERT_TRUE(document);
    // One more than at the start although two categories were created: the subcategory is listed
    // under its parent, not by the library.
    EXPECT_EQ(library()->categories().size(), initialCategories + 1);
    ZVCategory* reopened = library()->categories().last();
    EXPECT_EQ(reopened->name(), QStringLiteral("Hobbies"));
    EXPECT_EQ(namesOf(reopened->categories()), QStringList{QStringLiteral("Climbing")});
    EXPECT_EQ(library()->currencies().size(), codes.size() + 1);
    ASSERT_TRUE(firstRule());
    // The condition was added in the rule's own editor, so this shows that nested objects are
    // stored with their rule.
    EXPECT_EQ(firstRule()->condition()->conditions().size(), conditions + 1);
    EXPECT_EQ(library()->scheduledTransactions().size(), schedules + 1);
    EXPECT_EQ(namesOf(library()->taxes()), QStringList{QStringLiteral("VAT")});
    EXPECT_TRUE(accountNames().contains(QStringLiteral("Everyday")));
    EXPECT_FALSE(accountNames().contains(QStringLiteral("Closed")));
}

// Each list command is one named step that undo takes back whole.
TEST_F(ZVSetUpWalkTest, EachListCommandIsOneNamedStepThatUndoTakesBack)
{
    QBError error;
    ASSERT_TRUE(controller.openUntitledDocumentAndDisplay(true, &error)) << error.message().toStdString();
    document = only();
    ASSERT_TRUE(document);
    // Baselines for the lists that may start filled. Rules and taxes have none, so the test also
    // relies on a new library having neither.
    const qsizetype categories = library()->categories().size();
    const qsizetype currencies = library()->currencies().size();
    const qsizetype schedules = library()->scheduledTransactions().size();
    // Each case pairs a sidebar row with the undo name it must leave and a count of what was added
    // since opening: 0 before, 1 after the click, 0 again after undo.
    const struct {
        const char* row;
        const char* step;
        std::function<qsizetype()> count;
    } cases[] = {
        {"Categories", "New Category", [&] { return library()->categories().size() - categories; }},
        {"Currencies", "New Currency", [&] { return library()->currencies().size() - currencies; }},
        {"Rules", "New Rule", [&] { return library()->rules().size(); }},
        {"Scheduler", "New Schedule", [&] { return library()->scheduledTransactions().size() - schedules; }},
        {"Taxes", "New Tax", [&] { return library()->taxes().size(); }},
    };
    for (const auto& c : cases) {
        ZVListCommands* commands = show(QString::fromLatin1(c.row));
        ASSERT_TRUE(commands) << c.row;
        click(commands->addButton());
        // The name editor is left by clicking elsewhere: nothing more is stored.
        sidebar()->treeView()->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(c.count(), 1) << c.row;
        // Also shows that leaving the name editor added no rename step on top of the creation.
        EXPECT_EQ(undo()->undoActionName(), QString::fromLatin1(c.step)) << c.row;
    }
    // Undo works from the latest step back, so the cases are taken in reverse: Taxes first,
    // Categories last.
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
        // An assertion, because with another step on top the undo below would take back something
        // that belongs to a different case.
        ASSERT_EQ(undo()->undoActionName(), QString::fromLatin1(it->step));
        undo()->undo();
        QCoreApplication::processEvents();
        EXPECT_EQ(it->count(), 0) << it->row;
    }
}

// Accounts > New Person From Address Book…: the picker opens under the sidebar's +,
// and the chosen card becomes a person.
TEST_F(ZVSetUpWalkTest, APersonComesFromACardOfTheContactsFolderUnderTheAccountsAddButton)
{
    QTemporaryDir cards;
    ASSERT_TRUE(cards.isValid());
    {
        // The surrounding block ends the file's life, which flushes and closes the card before the
        // picker reads the folder.
        QFile card(cards.filePath(QStringLiteral("ann.vcf")));
        ASSERT_TRUE(card.open(QIODevice::WriteOnly));
        // A card's N field gives the family name before the given name, so this one has to become
        // "Ann Lee".
        card.write("BEGIN:VCARD\nN:Lee;Ann\nEND:VCARD\n");
    }
    // Set before the document opens, so the picker finds this folder as its source of contacts;
    // taken out again at the end.
    QBUserDefaults::standardUserDefaults()->setObject(cards.path(), QBVCardContactsSource::FolderKey);
    QBError error;
    ASSERT_TRUE(controller.openUntitledDocumentAndDisplay(true, &error)) << error.message().toStdString();
    document = only();
    ASSERT_TRUE(document);
    auto* add = sidebar()->barView()->findChild<QToolButton*>(QStringLiteral("addAccountsNode"));
    ASSERT_TRUE(add && add->menu());
    // The fourth entry of the + menu. value() gives null when the menu is shorter, where at()
    // would fail on the index.
    QAction* fromCard = add->menu()->actions().value(3);
    ASSERT_TRUE(fromCard);
    EXPECT_EQ(fromCard->text(), QStringLiteral("New Person From Address Book…"));

    document->addPersonFromAddressBook();
    // The popover is a window of its own, so it is looked for among the application's top-level
    // widgets; the cast of its content tells the picker from other popovers.
    QBPeoplePickerController* picker = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popover = qobject_cast<QBPopover*>(widget); popover && popover->isVisible())
            picker = qobject_cast<QBPeoplePickerController*>(popover->contentViewController());
    ASSERT_TRUE(picker) << "the picker shows in a popover";
    // The popover has to belong to the window that holds the + button; without a parent there is
    // nothing to compare.
    EXPECT_EQ(picker->popover()->parentWidget() ? picker->popover()->parentWidget()->window() : add->window(),
              add->window());
    ASSERT_EQ(picker->pickerView()->count(), 1);
    picker->pickerView()->setCurrentRow(0);
    // Stands in for the user's activation of the row, which is how a card is chosen.
    emit picker->pickerView()->itemActivated(picker->pickerView()->item(0));
    QCoreApplication::processEvents();
    QStringList people;
    // Persons sit in the same list as the accounts and are told apart by type.
    for (ZVAbstractAccount* node : library()->accounts())
        if (dynamic_cast<ZVPerson*>(node))
            people << node->name();
    EXPECT_TRUE(people.contains(QStringLiteral("Ann Lee"))) << people.join(u',').toStdString();
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBVCardContactsSource::FolderKey);
}

} // namespace
