/*
 * Checks the records that stand between a parsed statement and the account book: imported
 * accounts, their transactions, the actions a transaction can take, and the match that carries
 * imported data into existing transactions. The account tests work on records made on the spot,
 * with Holder supplying a list where position matters. The match tests share a fixture that makes
 * real transactions in one account and uses a test plug-in as the settings. Each of them builds
 * both sides, runs the update, then reads the existing side again.
 */
#include "ZVImportTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "import/session/ZVTransactionsMatch.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// Stands in for whatever lists the imported accounts, so that an account can find its position
// among its siblings. The shared pointers in accounts keep ownership; importedAccounts hands out
// plain pointers that are valid only while that list holds them.
class Holder : public ZVImportedAccountsHolder {
public:
    QList<const ZVImportedAccount*> importedAccounts() const override
    {
        QList<const ZVImportedAccount*> list;
        for (const auto& account : accounts)
            list.append(account.get());
        return list;
    }
    ZVImportedAccountList accounts;
};

using ZVImportedAccountTest = ZVImportTest;

// Walks through the states in order. A new record wants an account created; choosing an account
// turns that off, and asking for creation again clears the chosen account. Turning creation off
// afterwards does not bring the account back, so a record may have neither.
TEST_F(ZVImportedAccountTest, AccountAndCreationExcludeEachOther)
{
    ZVImportedAccount imported;
    EXPECT_TRUE(imported.createAccount());
    EXPECT_EQ(imported.account(), nullptr);
    EXPECT_EQ(imported.type(), ZVAccountType::checkingAccount());
    ZVAccount* account = addAccount(QStringLiteral("Checking"));
    imported.setAccount(account);
    EXPECT_FALSE(imported.createAccount());
    imported.setCreateAccount(true);
    EXPECT_EQ(imported.account(), nullptr);
    imported.setCreateAccount(false);
    EXPECT_FALSE(imported.createAccount());
    EXPECT_EQ(imported.account(), nullptr);
}

TEST_F(ZVImportedAccountTest, CreatingTheAccountHappensOnce)
{
    ZVImportedAccount imported;
    imported.setName(QStringLiteral("Savings"));
    imported.setNumber(QStringLiteral("42"));
    imported.setType(ZVAccountType::savingsAccount());
    // Counted first, so the test does not depend on how many accounts the library starts with.
    const qsizetype before = library->accounts().size();
    imported.createAccountInDatabaseManager(manager.get());
    // The second call must find the account made by the first and add nothing, hence before + 1
    // below.
    imported.createAccountInDatabaseManager(manager.get());
    ASSERT_EQ(library->accounts().size(), before + 1);
    // A null from the cast covers both a missing account and one of another class, and the
    // assertion stops before it is used.
    auto* made = dynamic_cast<ZVAccount*>(imported.account());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name(), QStringLiteral("Savings"));
    EXPECT_EQ(made->number(), QStringLiteral("42"));
    EXPECT_EQ(made->type(), ZVAccountType::savingsAccount());
}

TEST_F(ZVImportedAccountTest, NamesAreObjectPathsAndTitlesNameTheAccount)
{
    ZVImportedAccount imported;
    // Outer blanks are trimmed and the colon between path parts gets a space on each side, so "
    // Bank:Checking" becomes "Bank : Checking".
    imported.setName(QStringLiteral(" Bank:Checking"));
    EXPECT_EQ(imported.name(), QStringLiteral("Bank : Checking"));
    imported.setName(QStringLiteral("  Checking  "));
    EXPECT_EQ(imported.name(), QStringLiteral("Checking"));
    EXPECT_EQ(imported.title(), QStringLiteral("Checking"));

    // Without a name the title comes from the position in the holder, counted from one, and the
    // number: index 2 with number 123 gives "Account 3 [123]".
    Holder holder;
    for (int i = 0; i < 3; ++i) {
        holder.accounts.append(std::make_shared<ZVImportedAccount>());
        holder.accounts.last()->setDataProvider(&holder);
    }
    holder.accounts[2]->setNumber(QStringLiteral("123"));
    EXPECT_EQ(holder.accounts[2]->title(), QStringLiteral("Account 3 [123]"));
}

TEST_F(ZVImportedAccountTest, TransactionsKnowTheirAccount)
{
    ZVImportedAccount imported;
    auto transaction = std::make_shared<ZVImportedTransaction>();
    EXPECT_EQ(transaction->action(), ZVImportedTransactionAction::importAction());
    imported.addTransaction(transaction);
    EXPECT_EQ(transaction->account(), &imported);
    // Removal takes a plain pointer. The test's own shared pointer keeps the transaction alive, so
    // its cleared account can still be read on the next line.
    imported.removeTransaction(transaction.get());
    EXPECT_EQ(transaction->account(), nullptr);
    EXPECT_TRUE(imported.transactions().isEmpty());
}

// Position and value must agree for each action, since constantWithValue(i) is expected to return
// the entry at index i. Inserting or reordering an action changes the values and fails here.
TEST(ZVImportedTransactionAction, TheFourActionsInOrder)
{
    const auto constants = ZVImportedTransactionAction::constants();
    // Fatal, because the loop below indexes four entries.
    ASSERT_EQ(constants.size(), 4);
    const QStringList names{"NoAction", "IgnoreAction", "ImportAction", "ReconcileAction"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(constants[i]->name(), names[i]);
        EXPECT_EQ(constants[i]->value(), i);
        EXPECT_EQ(ZVImportedTransactionAction::constantWithValue(i), constants[i]);
    }
    EXPECT_EQ(ZVImportedTransactionAction::ignoreAction()->color(), QColor::fromRgbF(0.7f, 0.7f, 0.7f));
    EXPECT_EQ(ZVImportedTransactionAction::reconcileAction()->color(), QColor::fromRgbF(0.52f, 0.72f, 1.0f));
    EXPECT_EQ(ZVImportedTransactionAction::noAction()->color(), ZVImportedTransactionAction::libraryColorNamed("Debit"));
    EXPECT_EQ(ZVImportedTransactionAction::importAction()->color(), ZVImportedTransactionAction::libraryColorNamed("Credit"));
    // Two invalid colors compare equal, so the comparison with "Credit" alone would pass even if
    // that name gave no color.
    EXPECT_TRUE(ZVImportedTransactionAction::importAction()->color().isValid());
}

// Gives each test a currency, an account and a plug-in whose options steer the update. The base
// SetUp must come first, because the helpers called after it work on the manager.
class ZVTransactionsMatchTest : public ZVImportTest {
protected:
    void SetUp() override
    {
        ZVImportTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        account = addAccount(QStringLiteral("Checking"));
        settings = newPlugin();
    }

    // Makes a transaction in the shared account, for either side of a match. With sumOfSplits set,
    // a test goes on to give amounts to the splits.
    ZVTransaction* transaction(const QString& amount, bool sumOfSplits = false, const QString& name = {})
    {
        auto* made = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({made});
        made->setUseSumOfSplits(sumOfSplits);
        made->setAmount(decimal(amount));
        made->setName(name);
        return made;
    }

    ZVAccount* account = nullptr;
    ZVTestImportPlugin* settings = nullptr;
};

TEST_F(ZVTransactionsMatchTest, TheFirstExistingTransactionAbsorbsTheDifference)
{
    ZVTransaction* imported = transaction(QStringLiteral("100.00"), false, QStringLiteral("Statement"));
    imported->setExternalID(QStringLiteral("OFX_1"));
    imported->setStatus(ZVTransactionStatus::importedStatus());
    ZVTransaction* existing = transaction(QStringLiteral("98.50"), false, QStringLiteral("Mine"));
    ZVTransactionsMatch match({imported}, {existing});
    // The difference is imported minus existing: 100.00 - 98.50 = 1.50. The update adds it to the
    // existing amount, giving 100, and a second call then returns zero.
    EXPECT_EQ(match.difference(), decimal(QStringLiteral("1.50")));
    // The name is replaced under this option, which has to be set before the update runs. Status
    // and external ID are carried over as well.
    settings->setUpdateName(true);
    match.updateExistingTransactionsWithSettings(*settings);
    EXPECT_EQ(existing->amount(), decimal(QStringLiteral("100")));
    EXPECT_EQ(existing->name(), QStringLiteral("Statement"));
    EXPECT_EQ(existing->status(), ZVTransactionStatus::importedStatus());
    EXPECT_EQ(existing->externalID(), QStringLiteral("OFX_1"));
    EXPECT_TRUE(match.difference().isZero());
}

TEST_F(ZVTransactionsMatchTest, InSumModeTheLastSplitGrows)
{
    ZVTransaction* imported = transaction(QStringLiteral("100"));
    ZVTransaction* existing = transaction(QStringLiteral("0"), true);
    // A transaction in sum mode already has a split, so first() is valid here and addSplit makes
    // the second.
    existing->splits().first()->setAmount(decimal(QStringLiteral("60")));
    existing->addSplit()->setAmount(decimal(QStringLiteral("38.5")));
    // The splits add up to 60 + 38.5 = 98.5, which leaves 1.5 to reach 100. The last split takes
    // it and becomes 40, while the first stays at 60.
    ZVTransactionsMatch({imported}, {existing}).updateExistingTransactionsWithSettings(*settings);
    EXPECT_EQ(existing->splits().last()->amount(), decimal(QStringLiteral("40")));
    EXPECT_EQ(existing->splits().first()->amount(), decimal(QStringLiteral("60")));
    // The imported side has no external ID in this test, so none appears on the existing one.
    EXPECT_EQ(existing->externalID(), QString());
}

TEST_F(ZVTransactionsMatchTest, SeveralExistingTransactionsShareTheFieldsButNotTheIdentifier)
{
    ZVTransaction* imported = transaction(QStringLiteral("50"), false, QStringLiteral("Statement"));
    imported->setExternalID(QStringLiteral("OFX_2"));
    ZVTransaction* first = transaction(QStringLiteral("20"), false, QStringLiteral("One"));
    ZVTransaction* second = transaction(QStringLiteral("30"), false, QStringLiteral("Two"));
    settings->setUpdateName(true);
    ZVTransactionsMatch match({imported}, {first, second});
    // 20 + 30 equals the imported 50, so the update has nothing to spread and both amounts must
    // stay as they are.
    EXPECT_TRUE(match.difference().isZero());
    match.updateExistingTransactionsWithSettings(*settings);
    EXPECT_EQ(first->amount(), decimal(QStringLiteral("20")));
    EXPECT_EQ(second->amount(), decimal(QStringLiteral("30")));
    EXPECT_EQ(first->name(), QStringLiteral("Statement"));
    EXPECT_EQ(second->name(), QStringLiteral("Statement"));
    // With a single existing transaction the external ID is copied, as the first match test shows;
    // with two, neither receives it, so no two transactions end up with the same one.
    EXPECT_TRUE(first->externalID().isEmpty());
    EXPECT_TRUE(second->externalID().isEmpty());
}

} // namespace
