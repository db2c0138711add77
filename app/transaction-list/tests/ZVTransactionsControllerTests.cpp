#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVPerson.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transaction-list/ZVTransactionsScreenProtocols.h"
#include "transactions/ZVTransaction.h"

#include <gtest/gtest.h>

namespace {

struct RecordingBankStatements : ZVBankStatementsControllerProtocol {
    void setAccount(ZVAccount* account) override { accounts << account; }
    QList<ZVAccount*> accounts;
};

class ZVTransactionsControllerTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        current = addAccount(QStringLiteral("Current"));
        savings = addAccount(QStringLiteral("Savings"));
        controller.setDatabaseManager(manager.get());
    }
    void TearDown() override
    {
        controller.setDatabaseManager(nullptr);
        ZVModelTest::TearDown();
    }
    ZVTransaction* addTransaction(ZVAccount* account, const QString& name)
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setName(name);
        account->addTransactions({transaction});
        return transaction;
    }

    ZVAccount* current = nullptr;
    ZVAccount* savings = nullptr;
    ZVTransactionsController controller;
};

TEST_F(ZVTransactionsControllerTest, ShowsTheTransactionsOfTheLiveAccountsAndTellsTheReconciliationSlot)
{
    addTransaction(current, QStringLiteral("Bakery"));
    addTransaction(savings, QStringLiteral("Interest"));
    RecordingBankStatements statements;
    controller.setBankStatementsController(&statements);
    controller.setAccounts({current});
    EXPECT_EQ(controller.masterDataSource()->observer()->objects().size(), 1);
    controller.setAccounts({current, savings});
    EXPECT_EQ(controller.masterDataSource()->observer()->objects().size(), 2);
    savings->setDeleted(true);
    controller.setAccounts({current, savings});
    EXPECT_EQ(controller.accounts(), QList<ZVAbstractAccount*>{current}) << "a deleted account is ignored";
    EXPECT_EQ(statements.accounts, (QList<ZVAccount*>{nullptr, current, nullptr, current}));
    EXPECT_TRUE(controller.view());
    EXPECT_TRUE(controller.barView());
    EXPECT_TRUE(controller.treeView());
    controller.setBankStatementsController(nullptr);
}

} // namespace
