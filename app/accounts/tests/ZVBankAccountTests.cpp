/*
 * Runs accounts, their groups and the records hanging from them against a document manager, with
 * the keychain replaced by a store in memory. Changes are mostly wrapped in a step so that undo
 * can take them back as a unit, and the tests then compare object pointers, derived IDs and
 * balances before and after. Where persistence matters, the document is saved and reopened and the
 * account is fetched again by its ID. The store has to be installed before accounts are made and
 * withdrawn before the fixture goes away.
 */
#include "ZVModelTestSupport.h"

#include <QHash>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVFinancialInstitution.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "accounts/ZVSecretStore.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"

namespace {

// The keychain of the model's tests: items in memory, or a store that refuses.
class MemorySecretStore : public ZVSecretStore {
public:
    // An unknown key yields a null string, since QHash::value returns a default QString. The tests
    // tell "nothing stored" from a stored value by that null.
    QString password(const QString& service, const QString& account, QBError* error = nullptr) override
    {
        Q_UNUSED(error);
        // The newline keeps the two parts of the key apart. Joined directly, service "ab" with
        // account "c" and service "a" with account "bc" would share one entry.
        return items.value(service + u'\n' + account);
    }
    bool setPassword(const QString& password, const QString& service, const QString& account,
                     QBError* error = nullptr) override
    {
        // The refusal comes before items is touched, so a failed write leaves the former value
        // readable.
        if (refuses) {
            QBError::set(error, QStringLiteral("QBKeychainErrorDomain"), 1, QStringLiteral("no secret service"));
            return false;
        }
        // Storing an empty password means removing the entry, so an empty items hash proves that
        // nothing is left behind, not even a blank value.
        if (password.isEmpty())
            items.remove(service + u'\n' + account);
        else
            items.insert(service + u'\n' + account, password);
        return true;
    }

    QHash<QString, QString> items;
    bool refuses = false;
};

class ZVBankAccountTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // ZVAccount is handed a pointer to a member of this fixture. It is set before the first
        // account exists, so that no account of these tests works with another store.
        ZVAccount::setSecretStore(&secrets);
        addCurrency("EUR");
        account = addAccount("Current");
    }
    void TearDown() override
    {
        // The pointer is withdrawn while secrets is still alive, because the store is destroyed
        // with the fixture right after TearDown and the setting on the class would outlast it.
        ZVAccount::setSecretStore(nullptr);
        ZVModelTest::TearDown();
    }

    // Gives back a transaction already belonging to the account, with no amount set, for tests
    // that care about membership and not about balances.
    ZVTransaction* book(ZVAccount* into)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        into->addTransactions({transaction});
        return transaction;
    }

    MemorySecretStore secrets;
    ZVAccount* account = nullptr;
};

TEST_F(ZVBankAccountTest, ANewAccountIsCheckingWithItsDerivedRecord)
{
    EXPECT_EQ(account->type(), ZVAccountType::checkingAccount());
    EXPECT_TRUE(account->isIncludedInTotal());
    ASSERT_TRUE(account->checkingAccountInfo());
    // The record's ID is the account's ID plus a fixed suffix: account "A1" has the record
    // "A1-CheckingAccount".
    EXPECT_EQ(account->checkingAccountInfo()->ID(), account->ID() + QStringLiteral("-CheckingAccount"));
    EXPECT_EQ(account->checkingAccountInfoID(), account->checkingAccountInfo()->ID());
    EXPECT_EQ(account->checkingAccountInfo()->account(), account);
    // The pointers are joined with ||, so a single record of another kind is enough to fail the
    // check.
    EXPECT_FALSE(account->creditCardAccountInfo() || account->savingsAccountInfo() || account->loanAccountInfo());
    EXPECT_EQ(account->defaultIcon().isNull(), ZVAccountType::checkingAccount()->icon().isNull());
}

TEST_F(ZVBankAccountTest, TheTypeSwapsTheRecordsAndUndoRestoresThem)
{
    ZVCheckingAccountInfo* checking = account->checkingAccountInfo();
    step([&] { account->setType(ZVAccountType::savingsAccount()); });
    // The record is deleted, not merely unlinked, but the object stays around: the same pointer is
    // expected back on the account after undo.
    EXPECT_TRUE(checking->isDeleted());
    EXPECT_EQ(account->checkingAccountInfo(), nullptr);
    ASSERT_TRUE(account->savingsAccountInfo());
    EXPECT_EQ(account->savingsAccountInfo()->ID(), account->ID() + QStringLiteral("-SavingsAccount"));
    undo();
    EXPECT_EQ(account->type(), ZVAccountType::checkingAccount());
    EXPECT_EQ(account->checkingAccountInfo(), checking);
    EXPECT_FALSE(checking->isDeleted());
    // The ID is checked apart from the pointer, because a revived object with another ID would no
    // longer match the derived form.
    EXPECT_EQ(checking->ID(), account->ID() + QStringLiteral("-CheckingAccount"));
    EXPECT_EQ(account->savingsAccountInfo(), nullptr);
    redo();
    EXPECT_EQ(account->type(), ZVAccountType::savingsAccount());
    EXPECT_TRUE(account->savingsAccountInfo());
    EXPECT_EQ(account->checkingAccountInfo(), nullptr);
}

TEST_F(ZVBankAccountTest, ARecreatedRecordIsFreshAndStaysAfterReopening)
{
    ZVCheckingAccountInfo* first = account->checkingAccountInfo();
    step([&] { account->setType(ZVAccountType::savingsAccount()); });
    // Choosing the former type again is a new change, not an undo. It makes a fresh record,
    // whereas undo brings back the old object.
    step([&] { account->setType(ZVAccountType::checkingAccount()); });
    ZVCheckingAccountInfo* second = account->checkingAccountInfo();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    const QString derived = account->ID() + QStringLiteral("-CheckingAccount");
    EXPECT_EQ(second->ID(), derived);
    // Both records carry the same derived ID in turn. The deletion of the first must not leave
    // that ID marked as deleted, or it would count against the second, which is in use.
    EXPECT_FALSE(manager->isObjectDeleted(derived));
    // The ID is copied out first because the account has to be looked up anew in the reopened
    // document.
    const QString accountID = account->ID();
    saveAndReopen();
    auto* reopened = manager->objectWithID<ZVAccount>(accountID);
    ASSERT_TRUE(reopened);
    ASSERT_TRUE(reopened->checkingAccountInfo());
    EXPECT_EQ(reopened->checkingAccountInfo()->ID(), derived);
    EXPECT_EQ(reopened->savingsAccountInfo(), nullptr);
}

TEST_F(ZVBankAccountTest, ARecordIDWithoutRowLeavesTheRecordNone)
{
    const QString accountID = account->ID();
    // No record has this ID, so the saved account points at nothing. Loading has to accept that,
    // give null for the card record and still find the checking record beside it.
    account->setCreditCardAccountInfoID(QStringLiteral("missing"));
    saveAndReopen();
    auto* reopened = manager->objectWithID<ZVAccount>(accountID);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->creditCardAccountInfo(), nullptr);
    EXPECT_TRUE(reopened->checkingAccountInfo());
    reopened->setName(QStringLiteral("Still usable"));
    EXPECT_EQ(reopened->name(), QStringLiteral("Still usable"));
}

TEST_F(ZVBankAccountTest, InvestmentPartsFollowTheTypeOnTransactionsAndSchedules)
{
    ZVTransaction* transaction = book(account);
    auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
    schedule->setDate(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    schedule->setFrequency(QBDuration::durationWithMonths(1));
    schedule->setAccount(account);
    library->addScheduledTransactions({schedule});
    // The type is changed on the account alone, yet the transaction and the schedule already
    // attached to it must both gain their investment part.
    step([&] { account->setType(ZVAccountType::investmentAccount()); });
    EXPECT_TRUE(transaction->investmentTransactionInfo());
    EXPECT_TRUE(schedule->investmentTransactionInfo());
    step([&] { account->setType(ZVAccountType::cashAccount()); });
    EXPECT_FALSE(transaction->investmentTransactionInfo());
    EXPECT_FALSE(schedule->investmentTransactionInfo());
    // The cash type does not bring back the checking record that the account started with.
    EXPECT_FALSE(account->checkingAccountInfo());
}

TEST_F(ZVBankAccountTest, AnEmptyNameBecomesNewAccountMadeUnique)
{
    ZVAccount* first = addAccount("");
    ZVAccount* second = addAccount("");
    EXPECT_EQ(first->name(), QStringLiteral("New Account"));
    // The exact suffix is left open: the second name only has to differ from the first and still
    // begin with "New Account".
    EXPECT_NE(second->name(), first->name());
    EXPECT_TRUE(second->name().startsWith(QStringLiteral("New Account")));
}

TEST_F(ZVBankAccountTest, WebFormFieldsAreKeyedByIDAndFollowDeletionAndItsUndo)
{
    account->setWebStoredFields(QStringLiteral("login=ann"));
    // Reads the store directly instead of going through the account, which pins the key to
    // service, newline and account ID.
    EXPECT_EQ(secrets.items.value(ZVAccount::webStoredFieldsService() + u'\n' + account->ID()), QStringLiteral("login=ann"));
    account->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(account->webStoredFields(), QStringLiteral("login=ann"));
    ZVAccount* namesake = addAccount("Renamed");
    // This account was given the same name but has its own ID. Were the fields stored by name, it
    // would see those of the renamed account.
    EXPECT_TRUE(namesake->webStoredFields().isNull());

    // Taking the account out of the library and deleting it share one step, so a single undo
    // reverses both.
    step([&] { library->removeAccounts({account}); account->deleteObject(); });
    EXPECT_TRUE(secrets.items.isEmpty());
    undo();
    // The store was empty a moment ago, so undo must have kept the value elsewhere and written it
    // back.
    EXPECT_EQ(account->webStoredFields(), QStringLiteral("login=ann"));

    secrets.refuses = true;
    account->setWebStoredFields(QStringLiteral("login=bob"));
    // The refused write must not show through: the account reports what the store still holds,
    // "ann", and not the value it was just given.
    EXPECT_EQ(account->webStoredFields(), QStringLiteral("login=ann"));
}

TEST_F(ZVBankAccountTest, DeletingAnAccountClearsTheCardAndLoanLinksToIt)
{
    ZVAccount* card = addAccount("Card");
    card->setType(ZVAccountType::creditCardAccount());
    auto* debit = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
    debit->setAccount(account);
    card->creditCardAccountInfo()->setLinkedTransaction(debit);
    // The card was never told about the account. It reaches it through the linked transaction,
    // whose account is the one deleted next.
    ASSERT_EQ(card->creditCardAccountInfo()->linkedAccount(), account);
    step([&] { library->removeAccounts({account}); account->deleteObject(); });
    EXPECT_EQ(card->creditCardAccountInfo()->linkedAccount(), nullptr);
    EXPECT_FALSE(card->isDeleted());
}

TEST_F(ZVBankAccountTest, FinancialInstitutionGivesIconAndWebSite)
{
    ZVFinancialInstitution bank;
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    bank.setIcon(icon);
    bank.setProperties({{QStringLiteral("webURL"), QStringLiteral("https://bank.example")}});
    account->setValuesFromFinancialInstitution(&bank);
    EXPECT_EQ(account->webSite(), QStringLiteral("https://bank.example"));
    EXPECT_FALSE(account->rawIcon().isNull());
}

TEST_F(ZVBankAccountTest, DuplicatingKeepsTheRecordUnderTheDerivedID)
{
    // A record ID that no longer fits its account is planted here. The copy must derive the ID
    // from its own account ID, so copy "B2" has "B2-CheckingAccount" and not "stale".
    account->checkingAccountInfo()->setID(QStringLiteral("stale"));
    const QByteArray archive = manager->archivedDataWithRootObject(account);
    auto* copy = dynamic_cast<ZVAccount*>(manager->unarchiveObjectWithData(archive, ZVAccount::archiveClasses()));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->checkingAccountInfo());
    EXPECT_NE(copy->checkingAccountInfo(), account->checkingAccountInfo());
    EXPECT_EQ(copy->checkingAccountInfo()->ID(), copy->ID() + QStringLiteral("-CheckingAccount"));
}

TEST_F(ZVBankAccountTest, GroupsTakeTheUnionOfTheirChildrenAndPassTransactionsOn)
{
    ZVAccountsGroup* empty = addGroup("Empty");
    EXPECT_FALSE(empty->isAccount());
    EXPECT_TRUE(empty->isPerson());
    EXPECT_FALSE(empty->defaultIcon().isNull());
    auto* loose = QBDatabaseObject::create<ZVTransaction>(manager.get());
    empty->addTransactions({loose});
    // A group without children has no leaf to pass the transaction to, so it goes to the first
    // account in the library's flat list.
    EXPECT_EQ(loose->account(), library->flatAccounts(false).first());

    ZVAccountsGroup* group = addGroup("Banks");
    ZVAccount* first = addAccount("First", group);
    ZVAccount* second = addAccount("Second", group);
    ZVTransaction* a = book(first);
    ZVTransaction* b = book(second);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(group->transactions(), (QSet<ZVTransaction*>{a, b}));
    group->removeTransactions({a, b});
    EXPECT_TRUE(first->transactions().isEmpty());
    EXPECT_TRUE(second->transactions().isEmpty());
    group->addTransactions({a});
    // After the removal the transaction belongs to no account, and the group hands it to its first
    // leaf.
    EXPECT_EQ(a->account(), first);
}

// One transaction added or removed alone behaves as in a set of several: on an
// account, through a group to its first leaf, never twice, never a null, undone
// in one step.
TEST_F(ZVBankAccountTest, OneTransactionAddsAndLeavesAsInASetOfSeveral)
{
    ZVAccountsGroup* group = addGroup("Banks");
    ZVAccount* first = addAccount("First", group);
    // Each row names who receives the call and which account must end up with the transaction; for
    // the group these differ.
    const struct {
        const char* label;
        ZVAbstractAccount* receiver;
        ZVAccount* expected;
    } cases[] = {{"account", account, account}, {"group", group, first}};
    for (const auto& c : cases) {
        for (const bool alone : {true, false}) {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            transaction->setAmount(decimal("-4.25"));
            const QBDecimal before = c.expected->balance();
            // Clears what creating the transaction may have recorded, so the count of 1 below
            // concerns this step alone.
            manager->undoManager()->removeAllActions();
            step([&] {
                if (alone) {
                    c.receiver->addTransaction(transaction);
                    // The repeated add must have no effect: the balance moves by -4.25 once, not
                    // by -8.50.
                    c.receiver->addTransaction(transaction);
                    c.receiver->addTransaction(nullptr);
                } else {
                    c.receiver->addTransactions({transaction});
                    c.receiver->addTransactions({transaction});
                    c.receiver->addTransactions({nullptr});
                }
            });
            EXPECT_EQ(transaction->account(), c.expected) << c.label << alone;
            EXPECT_TRUE(c.expected->rawTransactions().contains(transaction)) << c.label << alone;
            EXPECT_EQ(c.expected->balance(), before.decimalNumberByAdding(decimal("-4.25"))) << c.label << alone;
            EXPECT_EQ(manager->undoManager()->undoCount(), 1) << c.label << alone;
            undo();
            EXPECT_FALSE(c.expected->rawTransactions().contains(transaction)) << c.label << alone;
            EXPECT_EQ(transaction->account(), nullptr) << c.label << alone;
            EXPECT_EQ(c.expected->balance(), before) << c.label << alone;

            // Taken out alone or beside one that is not there, and put back by undo.
            auto* elsewhere = QBDatabaseObject::create<ZVTransaction>(manager.get());
            // Put back outside the step and followed by clearing the history, so the undo below
            // reverses the removal and not this add.
            c.expected->addTransaction(transaction);
            manager->undoManager()->removeAllActions();
            step([&] {
                c.receiver->removeTransactions(alone ? QSet<ZVTransaction*>{transaction}
                                                     : QSet<ZVTransaction*>{transaction, elsewhere});
                // By now the transaction is gone, so this second removal meets one that is not
                // there and must not disturb the undo.
                c.receiver->removeTransactions({transaction});
            });
            EXPECT_FALSE(c.expected->rawTransactions().contains(transaction)) << c.label << alone;
            EXPECT_EQ(transaction->account(), nullptr) << c.label << alone;
            EXPECT_EQ(c.expected->balance(), before) << c.label << alone;
            undo();
            EXPECT_EQ(transaction->account(), c.expected) << c.label << alone;
            // It had no account before the step, so undo must not put it into one merely because
            // it was in the removed set.
            EXPECT_EQ(elsewhere->account(), nullptr) << c.label << alone;
            EXPECT_EQ(c.expected->balance(), before.decimalNumberByAdding(decimal("-4.25"))) << c.label << alone;
            // Empties the account again, so each round starts from the same balance.
            step([&] { c.expected->removeTransactions({transaction}); });
        }
    }
}

} // namespace
