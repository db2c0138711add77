#include "legacy/ZV5ManagedObjectContext.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <map>

// Random links between accounts and transactions, made from both sides, against
// a plain model of what they mean: a transaction belongs to at most one account,
// which lists it once, in the order it joined. Adding to a to-many that has no
// inverse (a budget's accounts) lists each account once.
TEST(ZV5ManagedObjectTests, linksFromEitherSideKeepBothSidesInStep)
{
    ZV5ManagedObjectContext context;
    QList<ZV5ManagedObject*> accounts;
    QList<ZV5ManagedObject*> transactions;
    for (int i = 0; i < 4; ++i)
        accounts.append(context.insert(QStringLiteral("Account")));
    for (int i = 0; i < 12; ++i)
        transactions.append(context.insert(QStringLiteral("Transaction")));
    ZV5ManagedObject* budget = context.insert(QStringLiteral("Budget"));

    std::map<const ZV5ManagedObject*, ZV5ManagedObject*> ownerOf;
    std::map<const ZV5ManagedObject*, QList<ZV5ManagedObject*>> members;
    QList<ZV5ManagedObject*> budgetAccounts;
    auto join = [&](ZV5ManagedObject* transaction, ZV5ManagedObject* account) {
        if (ownerOf[transaction] == account)
            return;
        if (ZV5ManagedObject* former = ownerOf[transaction])
            members[former].removeAll(transaction);
        ownerOf[transaction] = account;
        if (account)
            members[account].append(transaction);
    };

    QRandomGenerator random(67);
    for (int step = 0; step < 2000; ++step) {
        ZV5ManagedObject* transaction = transactions[int(random.bounded(transactions.size()))];
        const int pick = int(random.bounded(accounts.size() + 1));
        ZV5ManagedObject* account = pick < accounts.size() ? accounts[pick] : nullptr;
        switch (random.bounded(3)) {
        case 0:
            transaction->setObject(QStringLiteral("account"), account);
            join(transaction, account);
            break;
        case 1:
            if (account) {
                account->addObject(QStringLiteral("transactions"), transaction);
                join(transaction, account);
            }
            break;
        default:
            if (account) {
                budget->addObject(QStringLiteral("accounts"), account);
                if (!budgetAccounts.contains(account))
                    budgetAccounts.append(account);
            }
        }
        SCOPED_TRACE(step);
        for (ZV5ManagedObject* t : transactions)
            ASSERT_EQ(t->object(QStringLiteral("account")), ownerOf[t]);
        for (ZV5ManagedObject* a : accounts)
            ASSERT_EQ(a->objects(QStringLiteral("transactions")), members[a]);
        ASSERT_EQ(budget->objects(QStringLiteral("accounts")), budgetAccounts);
    }
}
