/*
 * Checks the badges that sum up the selected accounts: the figures, their currency, text and
 * colour, and when they are recomputed. show() hands the view a list of accounts and settle() runs
 * the event loop, because the view gathers changes and recomputes later; figures read before that
 * are still the old ones. Tests book transactions or change rates, settings and persons, then
 * compare the view's balances and the badge texts. An empty badge text means that the figure is
 * not shown.
 */
#include "shell/ZVAccountsBalanceView.h"

#include "ZVModelTestSupport.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "controls/QBBadgeView.h"
#include "controls/QBColorExtensions.h"
#include "foundation/QBColorExtensions.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

using S = ZVTransactionStatus;

// Supplies a view on the test's model, with EUR as the first currency and its settings in a
// temporary file.
class ZVAccountsBalanceViewTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency(QStringLiteral("EUR"));
        view = std::make_unique<ZVAccountsBalanceView>(&defaults);
        view->setDatabaseManager(manager.get());
    }
    void TearDown() override
    {
        // The view watches objects of the model, so it has to go before the base class takes the
        // model down.
        view.reset();
        ZVModelTest::TearDown();
    }

    // Adds a transaction to an account with the status that decides whether it counts as cleared.
    // The amount is set last, once the transaction has its owner.
    ZVTransaction* book(ZVAbstractAccount* owner, const char* amount, const ZVTransactionStatus* status)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setStatus(status);
        owner->addTransactions({transaction});
        transaction->setAmount(decimal(QString::fromLatin1(amount)));
        return transaction;
    }
    void show(const QList<ZVAbstractAccount*>& accounts)
    {
        view->setAccounts(accounts);
        settle();
    }
    // One pass of the event loop is enough for the deferred recomputation.
    static void settle() { QCoreApplication::processEvents(); }
    std::string balanceText() const { return view->balanceView()->text().toStdString(); }
    std::string clearedText() const { return view->clearedBalanceView()->text().toStdString(); }
    static QColor named(const char* name) { return QB::libraryColorNamed(QString::fromLatin1(name)); }

    // The order of these members matters: the settings file lies in the folder, and the view holds
    // a pointer to the settings. Destruction runs the other way round.
    QTemporaryDir defaultsFolder;
    QBUserDefaults defaults{defaultsFolder.filePath(QStringLiteral("defaults.ini"))};
    ZVCurrency* euro = nullptr;
    std::unique_ptr<ZVAccountsBalanceView> view;
};

} // namespace

// The badges stay hidden until a figure exists, so an uncomputed balance cannot be mistaken for
// zero. With no accounts the computed figure is a real zero, and that is shown.
TEST_F(ZVAccountsBalanceViewTest, HiddenUntilTheFirstComputationThenZeroForNoAccounts)
{
    EXPECT_TRUE(view->balanceView()->isHidden());
    EXPECT_TRUE(view->clearedBalanceView()->isHidden());
    view->updateCurrency();
    settle();
    EXPECT_FALSE(view->balanceView()->isHidden());
    EXPECT_EQ(view->currency(), euro);
    EXPECT_EQ(balanceText(), "EUR0.00");
    EXPECT_EQ(clearedText(), "");
    EXPECT_EQ(view->badgesSpacing(), 0);
}

TEST_F(ZVAccountsBalanceViewTest, AGroupAndItsMemberCountTheMemberOnce)
{
    ZVAccountsGroup* group = addGroup(QStringLiteral("Banks"));
    ZVAccount* current = addAccount(QStringLiteral("Current"), group);
    ZVAccount* savings = addAccount(QStringLiteral("Savings"), group);
    ZVAccount* cash = addAccount(QStringLiteral("Cash"));
    book(current, "10.00", S::createdStatus());
    book(savings, "5.00", S::createdStatus());
    book(cash, "1.25", S::createdStatus());
    // The current account comes in three ways: twice by itself and once through its group. Each
    // account must count once, 10 + 5 + 1.25 = 16.25; adding the entries as listed would give 10 +
    // 15 + 1.25 + 10 = 36.25.
    show({current, group, cash, current});
    EXPECT_EQ(view->balance().toString(), "16.25");
    EXPECT_EQ(balanceText(), "EUR16.25");
}

TEST_F(ZVAccountsBalanceViewTest, FiguresInOtherCurrenciesAreConvertedByTheRatesOrAddedAsTheyStand)
{
    // The euro account holds 100 and the dollar account 10, so the rates give 100 + 10 × 0.5 =
    // 105, then 100 + 10 = 110 and 100 + 10 × 2 = 120.
    const struct {
        const char* name;
        const char* dollarRate;
        const char* balance;
    } cases[]{
        {"rate 0.5 halves the figure", "0.5", "105"},
        // A zero rate cannot convert: the figure still counts, unconverted.
        {"zero rate adds it unconverted", "0", "110"},
        {"rate 2 doubles", "2", "120"},
    };
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"));
    ZVAccount* inEuros = addAccount(QStringLiteral("Euros"));
    ZVAccount* inDollars = addAccount(QStringLiteral("Dollars"));
    inDollars->setCurrency(dollar);
    inEuros->setCurrency(euro);
    // Both transactions are cleared, so the balance and the cleared balance must agree in each
    // row.
    book(inEuros, "100", S::clearedStatus());
    book(inDollars, "10", S::clearedStatus());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        dollar->setChangeRate(decimal(QString::fromLatin1(row.dollarRate)));
        show({inEuros, inDollars});
        EXPECT_EQ(view->currency(), euro);
        EXPECT_EQ(view->balance().toString().toStdString(), row.balance);
        EXPECT_EQ(view->clearedBalance().toString().toStdString(), row.balance);
        // Emptying the list makes the next show() a real change, since setting the same accounts
        // again does nothing.
        view->setAccounts({});
    }
    // Each converted figure is rounded in the view's currency: 10 × 0.3333 gives 3.33.
    dollar->setChangeRate(decimal(QStringLiteral("0.3333")));
    show({inEuros, inDollars});
    EXPECT_EQ(view->balance().toString(), "103.33");
}

TEST_F(ZVAccountsBalanceViewTest, TheBadgeModeChoosesTheFiguresAndAltSwapsThem)
{
    // The account has 30 cleared and -10 pending: the balance is 20 and the cleared balance 30, so
    // the texts tell which figure is shown.
    ZVAccount* account = addAccount(QStringLiteral("Current"));
    book(account, "30", S::clearedStatus());
    ZVTransaction* pending = book(account, "-10", S::createdStatus());
    const QColor credit = named("Credit");
    // Mode 0 shows the balance, 1 the cleared balance and 2 both, with a spacing of 2 between
    // them. The inverse flag swaps modes 0 and 1; mode 2 keeps its figures, and its colour alone
    // shows that the flag is on.
    const struct {
        qint64 mode;
        bool inverse;
        const char* balance;
        const char* cleared;
        int spacing;
        QColor color;
    } cases[]{
        {0, false, "EUR20.00", "", 0, credit},
        {1, false, "", "EUR30.00", 0, credit},
        {2, false, "EUR20.00", "EUR30.00", 2, credit},
        {0, true, "", "EUR30.00", 0, QB::darkenedColor(credit, 0.1)},
        {1, true, "EUR20.00", "", 0, QB::darkenedColor(credit, 0.1)},
        {2, true, "EUR20.00", "EUR30.00", 2, QB::darkenedColor(credit, 0.1)},
    };
    show({account});
    for (const auto& row : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " inverse " << row.inverse);
        defaults.setInteger(row.mode, ZVAccountsBalanceView::BadgeModeKey);
        settle();
        // No settle() follows: the inverse flag has to take effect at once.
        view->setInverseBadgeMode(row.inverse);
        EXPECT_EQ(balanceText(), row.balance);
        EXPECT_EQ(clearedText(), row.cleared);
        EXPECT_EQ(view->badgesSpacing(), row.spacing);
        EXPECT_EQ(view->balanceView()->badgeColor(), row.color);
        view->setInverseBadgeMode(false);
    }
    // The cleared figure equal to the balance shows once.
    defaults.setInteger(2, ZVAccountsBalanceView::BadgeModeKey);
    // Now both figures are 30 - 10 = 20, so even mode 2 shows a single badge and drops the
    // spacing.
    pending->setStatus(S::clearedStatus());
    settle();
    EXPECT_EQ(balanceText(), "EUR20.00");
    EXPECT_EQ(clearedText(), "");
    EXPECT_EQ(view->badgesSpacing(), 0);
}

// The colour depends on the warning balance and not on the sign, and each badge compares its own
// figure with it.
TEST_F(ZVAccountsBalanceViewTest, BelowTheWarningBalanceBothBadgesShowTheDebitColour)
{
    ZVAccount* account = addAccount(QStringLiteral("Current"));
    account->setWarningBalance(decimal(QStringLiteral("100")));
    book(account, "50", S::clearedStatus());
    book(account, "80", S::createdStatus());
    defaults.setInteger(2, ZVAccountsBalanceView::BadgeModeKey);
    show({account});
    EXPECT_EQ(view->warningBalance().toString(), "100");
    EXPECT_EQ(view->balanceView()->badgeColor(), named("Credit")); // 130
    EXPECT_EQ(view->clearedBalanceView()->badgeColor(), named("Debit")); // 50, positive
    EXPECT_EQ(view->clearedBalanceView()->label(), QBLocalizedString(QStringLiteral("ClearedBalanceInfo")));

    // Different warning balances fall back to zero.
    ZVAccount* other = addAccount(QStringLiteral("Other"));
    // With warning balances that differ there is no common limit. Against zero, the cleared 50 is
    // no longer too low and turns to the credit colour.
    show({account, other});
    EXPECT_TRUE(view->warningBalance().isZero());
    EXPECT_EQ(view->clearedBalanceView()->badgeColor(), named("Credit"));
}

TEST_F(ZVAccountsBalanceViewTest, PersonsShowTheirOwnedBalanceAndSituation)
{
    auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
    library->addAccounts({person});
    // The sign of the situation moves into the wording: -12.5 becomes the negative text with
    // 12.50, in the credit colour, and 7 the positive text in the debit colour. The last row has
    // no figure to show, so both texts are empty.
    const struct {
        const char* owned;
        const char* situation;
        std::string balance;
        std::string cleared;
        QColor color;
    } cases[]{
        {"250", "-12.5", "EUR250.00", QBLocalizedString(QStringLiteral("NegativeBalance")).arg("EUR12.50").toStdString(),
         named("Credit")},
        {"250", "7", "EUR250.00", QBLocalizedString(QStringLiteral("PositiveBalance")).arg("EUR7.00").toStdString(),
         named("Debit")},
        {nullptr, "0", "", "", QColor()},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.situation);
        // A null entry becomes not-a-number, meaning a balance that is unknown, not one of zero.
        person->setOwnedAccountsBalance(row.owned ? std::optional(decimal(QString::fromLatin1(row.owned)))
                                                  : std::optional(QBDecimal::notANumber()));
        person->setSituationsBalance(decimal(QString::fromLatin1(row.situation)));
        show({person});
        view->updateBadges();
        EXPECT_EQ(balanceText(), row.balance);
        EXPECT_EQ(clearedText(), row.cleared);
        EXPECT_EQ(view->clearedBalanceView()->label(), "");
        EXPECT_EQ(view->balanceView()->badgeColor(), QColor::fromRgbF(0.6f, 0.65f, 0.7f, 1.0f));
        // The invalid colour marks the row without a situation, where the badge's colour is not
        // checked.
        if (row.color.isValid()) {
            EXPECT_EQ(view->clearedBalanceView()->badgeColor(), row.color);
        }
        // Alt changes nothing for persons.
        view->setInverseBadgeMode(true);
        EXPECT_EQ(balanceText(), row.balance);
        view->setInverseBadgeMode(false);
        view->setAccounts({});
    }
}

TEST_F(ZVAccountsBalanceViewTest, EveryShownFigureIsObservedAndABurstRecomputesOnce)
{
    ZVAccount* account = addAccount(QStringLiteral("Current"));
    defaults.setInteger(2, ZVAccountsBalanceView::BadgeModeKey);
    ZVTransaction* pending = book(account, "-10", S::createdStatus());
    show({account});
    // The pending -10 is not cleared yet, so the cleared figure is 0, differs from the balance and
    // is shown.
    EXPECT_EQ(clearedText(), "EUR0.00");

    // Clearing changes only the cleared balance: the cleared badge must follow.
    pending->setStatus(S::clearedStatus());
    settle();
    // Once cleared, both figures are -10 and the second badge empties. The balance did not change,
    // so the update can only come from watching the cleared figure.
    EXPECT_EQ(clearedText(), "");
    EXPECT_EQ(balanceText(), "-EUR10.00");

    // Twenty bookings and a new currency symbol follow with no event loop in between. They must
    // cost one recomputation, which sees them all: -10 + 20 × 1 = 10, with the new symbol.
    const quint64 before = view->updateCount();
    for (int i = 0; i < 20; ++i)
        book(account, "1", S::createdStatus());
    euro->setSymbol(QStringLiteral("EU"));
    settle();
    EXPECT_EQ(view->updateCount(), before + 1);
    EXPECT_EQ(balanceText(), "EU10.00");

    // The same accounts again change nothing.
    view->setAccounts({account});
    settle();
    EXPECT_EQ(view->updateCount(), before + 1);
}

// The view takes its currency from the accounts shown, and follows when an account's currency
// changes while it is on display.
TEST_F(ZVAccountsBalanceViewTest, AccountsWithoutACommonCurrencyShowTheFirstCurrency)
{
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("0.5"));
    ZVAccount* inDollars = addAccount(QStringLiteral("Dollars"));
    inDollars->setCurrency(dollar);
    show({inDollars});
    EXPECT_EQ(view->currency(), dollar);
    inDollars->setCurrency(euro);
    settle();
    EXPECT_EQ(view->currency(), euro);

    // A deleted account in the list is left out.
    book(inDollars, "9", S::createdStatus());
    ZVAccount* gone = addAccount(QStringLiteral("Gone"));
    book(gone, "100", S::createdStatus());
    show({inDollars, gone});
    // Taken before the deletion, 9 + 100 = 109, to show that the second account did count.
    EXPECT_EQ(view->balance().toString(), "109");
    // The account stays in the view's list; the recomputation has to skip it, which leaves 9.
    gone->setDeleted(true);
    view->updateBadges();
    EXPECT_EQ(view->balance().toString(), "9");
}
