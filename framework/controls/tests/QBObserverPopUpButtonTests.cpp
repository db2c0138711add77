/*
 * Checks a pop-up button whose menu lists a tree of accounts and whose selection is bound to an
 * editor object. A triggered item goes through the binding, where the editor may refuse it, and
 * the button then shows the value that holds; a change made in the editor takes the opposite way.
 * The menu's open and close signals are emitted by hand, because some titles and placeholders
 * differ between the two states. In pull-down mode a choice only reports the object and leaves the
 * bound value alone.
 */
#include "controls/QBMenu.h"
#include "controls/QBObserverPopUpButton.h"

#include "platform/QBBindingMarker.h"
#include "platform/QBClass.h"

#include <QAction>
#include <QSignalSpy>

#include <deque>

#include <gtest/gtest.h>

namespace {

class Account : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Account)
public:
    explicit Account(QString name = {}) : name_(std::move(name)) {}
    const QString& name() const { return name_; }
    void setName(const QString& name) { setAndNotify(name_, name, u"name"); }
    // An account without children gives no list at all rather than an empty one, so it is treated
    // as a leaf.
    QVariant accounts() const { return accounts_.isEmpty() ? QVariant() : qbWrapList(accounts_); }
    // Filled directly and without a notification, so it has to be complete before an observer is
    // built on it, as SetUp() does.
    QList<Account*> accounts_;

private:
    QString name_;
};

// The edited object: its account may be refused.
class Editor : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Editor)
public:
    const QVariant& account() const { return account_; }
    void setAccount(const QVariant& account) { setAndNotify(account_, account, u"account"); }
    bool validateValue(QVariant& value, const QString& keyPath) const override
    {
        // The middle test matters while nothing is refused: without it, a value that unwraps to
        // null would equal the null pointer and be turned down.
        return keyPath != "account" || !refused || qbUnwrap(value) != refused;
    }
    QBRuntimeObject* refused = nullptr;

private:
    QVariant account_;
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(Account, QBRuntimeObject, [](QBClassBuilder<Account>& c) {
    c.property("name", &Account::name, &Account::setName);
    c.list("accounts", [](const Account& a) -> QVariant { return a.accounts(); });
})

QB_DEFINE_RUNTIME_CLASS(Editor, QBRuntimeObject, [](QBClassBuilder<Editor>& c) {
    c.property("account", &Editor::account, &Editor::setAccount);
})

namespace {

class ObserverPopUpButtonTest : public testing::Test {
public:
    // Growing a deque at its end leaves the elements where they are, so the account pointers below
    // remain valid.
    std::deque<Account> pool;
    Account* bank;
    Account* checking;
    Account* savings;
    Account* cash;
    Editor editor;
    QList<QBRuntimeObject*> chosen;

    Account* make(const QString& name) { return &pool.emplace_back(name); }
    void SetUp() override
    {
        bank = make("Bank");
        checking = make("Checking");
        savings = make("Savings");
        cash = make("Cash");
        bank->accounts_ = {checking, savings};
    }
    void configure(QBObserverPopUpButton& button)
    {
        button.setTitleKeyPath("name");
        button.setMultipleValuesPlaceholder("Multiple values");
        button.setNoSelectionPlaceholder("No selection");
        auto observer = std::make_unique<QBObserver>(QList<QBRuntimeObject*>{bank, cash});
        observer->setChildrenKeyPath("accounts");
        // The fixture keeps the observer, while each button is a local of its test and is
        // destroyed first.
        observers.push_back(std::move(observer));
        button.setObserver(observers.back().get());
        button.bindSelectedObject(&editor, "account");
        button.setBlock([this](QBObserverPopUpButton*, QBRuntimeObject* value) { chosen << value; });
    }
    QAction* item(QBObserverPopUpButton& button, QBRuntimeObject* object)
    {
        // The observer keeps the menu item associated with each represented object; the result is
        // null when there is none.
        return button.observer()->associatedObject(object).value<QAction*>();
    }
    std::vector<std::unique_ptr<QBObserver>> observers;
};

TEST_F(ObserverPopUpButtonTest, NestedChoiceRelabelsTheRootItemOnlyWhileClosed)
{
    QBObserverPopUpButton button;
    configure(button);
    QSignalSpy actions(&button, &QBObserverPopUpButton::action);
    ASSERT_NE(item(button, savings), nullptr);
    item(button, savings)->trigger();
    EXPECT_EQ(qbUnwrap(editor.account()), savings);
    EXPECT_EQ(button.selectedRepresentedObject(), savings);
    EXPECT_EQ(button.shownTitle(), "Savings");
    // Savings sits in Bank's submenu, so the closed button stands on the top-level item Bank,
    // which borrows the title "Savings".
    EXPECT_EQ(button.selectedRootItem(), item(button, bank));
    EXPECT_EQ(QBMenu::itemTitle(item(button, bank)), "Savings");
    EXPECT_EQ(chosen, QList<QBRuntimeObject*>{savings});
    EXPECT_EQ(actions.count(), 1);

    emit button.observerMenu()->aboutToShow();
    // While the menu is open, Bank must read as itself again, and the check mark belongs to the
    // nested item instead.
    EXPECT_EQ(QBMenu::itemTitle(item(button, bank)), "Bank");
    EXPECT_TRUE(item(button, savings)->isChecked());
    EXPECT_FALSE(item(button, bank)->isChecked());
    emit button.observerMenu()->aboutToHide();
    EXPECT_EQ(QBMenu::itemTitle(item(button, bank)), "Savings");

    // The model changes the value: the button follows through the binding.
    editor.setAccount(qbWrap(cash));
    EXPECT_EQ(button.shownTitle(), "Cash");
    // Cash is a top-level item of its own, so Bank gives up the borrowed title even though the
    // menu is closed.
    EXPECT_EQ(QBMenu::itemTitle(item(button, bank)), "Bank");
}

TEST_F(ObserverPopUpButtonTest, RefusedChoiceKeepsTheModelAndShowsThePreviousValue)
{
    QBObserverPopUpButton button;
    configure(button);
    editor.setAccount(qbWrap(checking));
    editor.refused = cash;
    QSignalSpy actions(&button, &QBObserverPopUpButton::action);
    item(button, cash)->trigger();
    EXPECT_EQ(qbUnwrap(editor.account()), checking);
    EXPECT_EQ(button.shownTitle(), "Checking");
    // The single entry also shows that setting the account in the editor did not run the block;
    // only the user's choice did.
    EXPECT_EQ(chosen, QList<QBRuntimeObject*>{checking}); // the block still runs, with the previous value
    EXPECT_EQ(actions.count(), 1);
}

TEST_F(ObserverPopUpButtonTest, PlaceholdersForNoneAndTheMarkers)
{
    QBObserverPopUpButton button;
    configure(button);
    QAction* none = button.observerMenu()->nullPlaceholderItem();
    EXPECT_TRUE(none->isVisible()); // a nil value: the empty placeholder while closed
    EXPECT_EQ(button.shownTitle(), "");
    emit button.observerMenu()->aboutToShow();
    // The item serves just to show the empty state on the closed button, so it is hidden on
    // opening and returns on closing.
    EXPECT_FALSE(none->isVisible()); // never offered as a choice
    emit button.observerMenu()->aboutToHide();
    EXPECT_TRUE(none->isVisible());

    button.setNullPlaceholder("No account");
    editor.setAccount(qbWrap(cash));
    // The account passes through cash first, so the empty value arrives as a real change.
    editor.setAccount(QVariant());
    EXPECT_EQ(button.shownTitle(), "No account");

    editor.setAccount(QBMultipleValuesMarker());
    EXPECT_EQ(button.shownTitle(), "Multiple values");
    EXPECT_TRUE(button.multipleValuesPlaceholderItem()->isVisible());
    emit button.observerMenu()->aboutToShow();
    EXPECT_FALSE(button.multipleValuesPlaceholderItem()->isVisible());
    emit button.observerMenu()->aboutToHide();

    editor.setAccount(QBNoSelectionMarker());
    EXPECT_EQ(button.shownTitle(), "No selection");
    EXPECT_FALSE(button.isEnabled());
    button.setEnabled(false);
    // While the no-selection marker holds, the button stays disabled and only remembers the
    // request.
    button.setEnabled(true);
    EXPECT_FALSE(button.isEnabled()); // kept for later
    // This replaces the remembered request, so the button remains disabled when a real value
    // arrives and needs the explicit call further down.
    button.setEnabled(false);
    editor.setAccount(qbWrap(cash));
    EXPECT_FALSE(button.isEnabled()); // the last request applies
    button.setEnabled(true);
    EXPECT_TRUE(button.isEnabled());
}

TEST_F(ObserverPopUpButtonTest, PullDownChangesNoSelectionButRunsBlockAndAction)
{
    QBObserverPopUpButton button(true);
    configure(button);
    button.setTitle("Add");
    editor.setAccount(qbWrap(checking));
    QSignalSpy actions(&button, &QBObserverPopUpButton::action);
    item(button, cash)->trigger();
    // The editor keeps checking while the block receives cash, the clicked object; in pop-up mode
    // the block gets the resulting selection instead.
    EXPECT_EQ(qbUnwrap(editor.account()), checking);
    EXPECT_EQ(chosen, QList<QBRuntimeObject*>{cash});
    EXPECT_EQ(actions.count(), 1);
    EXPECT_EQ(button.shownTitle(), "Add");
}

TEST_F(ObserverPopUpButtonTest, SelectionFollowsRebuiltItemsAndUnknownObjectsSelectNothing)
{
    QBObserverPopUpButton button;
    configure(button);
    editor.setAccount(qbWrap(savings));
    savings->setName("Savings & Loans");
    // The rename is brought to the menu before the title is read; the ampersand comes back single,
    // as in the model.
    button.observer()->makeUpdates();
    EXPECT_EQ(button.shownTitle(), "Savings & Loans");
    Account stranger("Stranger");
    // This account is not in the observed tree, so no menu item can stand for it.
    button.setSelectedRepresentedObject(&stranger);
    EXPECT_EQ(button.selectedMenuItem(), nullptr);
}

} // namespace
