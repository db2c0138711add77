/*
 * Checks the identifiers that ZV5DerivedIdentifiers::rewrite gives to records hanging from an
 * account or a transaction. Each test builds a small object graph through the shared builder,
 * gives the records under test placeholder identifiers starting with "old", and runs the rewrite
 * once over the whole context. The expected identifiers grow from the owner downwards: account,
 * account info, schedule, then split or occurrence. A placeholder that survives shows a record the
 * rewrite leaves alone.
 */
#include "legacy/tests/ZV5StoreBuilder.h"

#include "legacy/ZV5DerivedIdentifiers.h"

#include "ZVTestEnvironment.h"

#include <QTimeZone>

using ZVTestEnvironment::ScopedTimeZone;

// Google Test constructs a new fixture for each test, so records that share a placeholder never
// carry over from one test to another.
class ZV5DerivedIdentifiersTests : public ::testing::Test {
protected:
    // Only the info record gets a placeholder, "old-" plus its key, such as old-cashAccountInfo.
    // The account keeps the identifier passed in, because the derived names start from it.
    ZV5ManagedObject* account(const QString& ID, const QString& infoKey, const QString& infoEntity)
    {
        ZV5ManagedObject* account = builder.insert(QStringLiteral("Account"), ID);
        account->setObject(infoKey, builder.insert(infoEntity, QStringLiteral("old-") + infoKey));
        return account;
    }
    // The category list sets the number of splits on the schedule and on each occurrence alike. A
    // null entry makes a split without a category, and an empty list makes no splits at all.
    ZV5ManagedObject* schedule(int occurrences, const QList<ZV5ManagedObject*>& categories)
    {
        ZV5ManagedObject* schedule = builder.insert(QStringLiteral("ScheduledTransaction"), QStringLiteral("old-schedule"));
        // This day and the monthly frequency yield the 20240105.2.1 part of the expected
        // identifiers.
        schedule->setValue(QStringLiteral("date"), QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::UTC));
        schedule->setValue(QStringLiteral("frequency"), ZV5StoreBuilder::monthly());
        for (int i = 0; i < categories.size(); ++i) {
            ZV5ManagedObject* split = builder.insert(QStringLiteral("ScheduledTransactionSplit"), QStringLiteral("old-split"));
            split->setObject(QStringLiteral("category"), categories[i]);
            schedule->addObject(QStringLiteral("splits"), split);
        }
        for (int n = 0; n < occurrences; ++n) {
            ZV5ManagedObject* occurrence = builder.insert(QStringLiteral("Transaction"), QStringLiteral("old-occurrence"));
            occurrence->setValue(QStringLiteral("occurrence"), n);
            // The first occurrence differs in amount from later ones, so a split that took its
            // amount from the wrong occurrence would show up.
            occurrence->setValue(QStringLiteral("amount"), ZV5StoreBuilder::decimal(n == 0 ? "1.5" : "2.5"));
            schedule->addObject(QStringLiteral("transactions"), occurrence);
            for (ZV5ManagedObject* category : categories) {
                // The generated split is attached to its occurrence only; no link to the matching
                // scheduled split is set here.
                ZV5ManagedObject* split = builder.insert(QStringLiteral("TransactionSplit"), QStringLiteral("old-generated"));
                split->setObject(QStringLiteral("category"), category);
                occurrence->addObject(QStringLiteral("splits"), split);
            }
        }
        return schedule;
    }

    // Declared ahead of the builder, so it is constructed first and destroyed last.
    ScopedTimeZone zone{QByteArray("UTC")};
    ZV5StoreBuilder builder;
};

// Account A carries two infos and only the checking one is renamed. The cash info of account B
// keeps its placeholder although it is the account's sole info.
TEST_F(ZV5DerivedIdentifiersTests, checkingComesBeforeCreditCard)
{
    ZV5ManagedObject* both = account(QStringLiteral("A"), QStringLiteral("checkingAccountInfo"), QStringLiteral("CheckingAccountInfo"));
    both->setObject(QStringLiteral("creditCardAccountInfo"), builder.insert(QStringLiteral("CreditCardAccountInfo"), QStringLiteral("old-card")));
    ZV5ManagedObject* cash = account(QStringLiteral("B"), QStringLiteral("cashAccountInfo"), QStringLiteral("CashAccountInfo"));
    ZV5DerivedIdentifiers::rewrite(builder.context);
    EXPECT_EQ(both->object(QStringLiteral("checkingAccountInfo"))->ID(), QStringLiteral("A-CheckingAccount"));
    EXPECT_EQ(both->object(QStringLiteral("creditCardAccountInfo"))->ID(), QStringLiteral("old-card"));
    EXPECT_EQ(cash->object(QStringLiteral("cashAccountInfo"))->ID(), QStringLiteral("old-cashAccountInfo"));
}

TEST_F(ZV5DerivedIdentifiersTests, creditCardOccurrenceSplitsNameTheirCategoryOrADash)
{
    ZV5ManagedObject* card = account(QStringLiteral("A"), QStringLiteral("creditCardAccountInfo"), QStringLiteral("CreditCardAccountInfo"));
    ZV5ManagedObject* food = builder.insert(QStringLiteral("Category"), QStringLiteral("FOOD"));
    // One occurrence with two splits, the second without a category, which is what yields the
    // dash.
    ZV5ManagedObject* transfer = schedule(1, {food, nullptr});
    card->object(QStringLiteral("creditCardAccountInfo"))->setObject(QStringLiteral("transfer"), transfer);
    ZV5DerivedIdentifiers::rewrite(builder.context);
    EXPECT_EQ(transfer->ID(), QStringLiteral("A-CreditCardAccount-Transfer"));
    EXPECT_EQ(transfer->objects(QStringLiteral("splits")).last()->ID(), QStringLiteral("A-CreditCardAccount-Transfer/-"));
    const ZV5ManagedObject* occurrence = transfer->objects(QStringLiteral("transactions")).first();
    EXPECT_EQ(occurrence->ID(), QStringLiteral("A-CreditCardAccount-Transfer.20240105.2.1#0"));
    QStringList splits;
    for (const ZV5ManagedObject* split : occurrence->objects(QStringLiteral("splits")))
        splits << split->ID();
    // The category goes in front of the occurrence number, not after it: an occurrence ending in
    // 20240105.2.1#0 has a split ending in 20240105.2.1/FOOD#0.
    EXPECT_EQ(splits, QStringList({QStringLiteral("A-CreditCardAccount-Transfer.20240105.2.1/FOOD#0"),
                                   QStringLiteral("A-CreditCardAccount-Transfer.20240105.2.1/-#0")}));
}

TEST_F(ZV5DerivedIdentifiersTests, aSplitlessInterestScheduleGetsOneSplitAndOnePerOccurrence)
{
    ZV5ManagedObject* savings = account(QStringLiteral("S"), QStringLiteral("savingsAccountInfo"), QStringLiteral("SavingsAccountInfo"));
    // Neither the schedule nor its two occurrences start with a split, so the ones checked below
    // come from the rewrite.
    ZV5ManagedObject* interest = schedule(2, {});
    savings->object(QStringLiteral("savingsAccountInfo"))->setObject(QStringLiteral("interest"), interest);
    ZV5DerivedIdentifiers::rewrite(builder.context);
    EXPECT_EQ(interest->ID(), QStringLiteral("S-SavingsAccount-Interest"));
    // This has to be an ASSERT: the next check calls first(), which must not run on an empty list.
    ASSERT_EQ(interest->objects(QStringLiteral("splits")).size(), 1);
    EXPECT_EQ(interest->objects(QStringLiteral("splits")).first()->ID(), QStringLiteral("S-SavingsAccount-Interest/-"));
    // Each entry joins identifier and amount. The amount is dereferenced unchecked, so a created
    // split must have one.
    QStringList generated;
    for (const ZV5ManagedObject* occurrence : interest->objects(QStringLiteral("transactions")))
        for (const ZV5ManagedObject* split : occurrence->objects(QStringLiteral("splits")))
            generated << split->ID() + QLatin1Char(' ') + split->decimal(QStringLiteral("amount"))->toString();
    // Unlike the credit card form, the scheduled split's whole identifier comes first, then the
    // date part and number: S-SavingsAccount-Interest/- plus .20240105.2.1#0.
    EXPECT_EQ(generated, QStringList({QStringLiteral("S-SavingsAccount-Interest/-.20240105.2.1#0 1.5"),
                                      QStringLiteral("S-SavingsAccount-Interest/-.20240105.2.1#1 2.5")}));
}

TEST_F(ZV5DerivedIdentifiersTests, aLoanNamesItsThreeSplitsOnlyWhenThereAreThree)
{
    QList<std::pair<ZV5ManagedObject*, ZV5ManagedObject*>> loans;
    for (int count : {2, 3}) {
        ZV5ManagedObject* loan = account(QStringLiteral("L%1").arg(count), QStringLiteral("loanAccountInfo"), QStringLiteral("LoanAccountInfo"));
        // The splits are identical, with no category and the same placeholder, so only their
        // position can decide which becomes Capital, Interest or Insurance.
        ZV5ManagedObject* linked = schedule(0, QList<ZV5ManagedObject*>(count, nullptr));
        loan->object(QStringLiteral("loanAccountInfo"))->setObject(QStringLiteral("linkedTransaction"), linked);
        loans.append(std::pair{loan, linked});
    }
    ZV5DerivedIdentifiers::rewrite(builder.context);
    for (const auto& [loan, linked] : loans) {
        // Counted after the rewrite, so the loan with two splits must still have two.
        const bool three = linked->objects(QStringLiteral("splits")).size() == 3;
        SCOPED_TRACE(three);
        EXPECT_EQ(loan->object(QStringLiteral("loanAccountInfo"))->ID(), loan->ID() + QStringLiteral("-LoanAccount"));
        EXPECT_EQ(linked->ID(), loan->ID() + QStringLiteral("-LoanAccount-LinkedTransaction"));
        QStringList splits;
        for (const ZV5ManagedObject* split : linked->objects(QStringLiteral("splits")))
            splits << split->ID().replace(linked->ID(), QStringLiteral("<linked>"));
        EXPECT_EQ(splits, three ? QStringList({QStringLiteral("<linked>/Capital"), QStringLiteral("<linked>/Interest"),
                                               QStringLiteral("<linked>/Insurance")})
                                : QStringList({QStringLiteral("old-split"), QStringLiteral("old-split")}));
    }
}

// The transaction has neither account nor schedule here, so the new name can only come from the
// transaction's own identifier.
TEST_F(ZV5DerivedIdentifiersTests, investmentRecordsTakeTheirTransactionsIdentifier)
{
    ZV5ManagedObject* transaction = builder.insert(QStringLiteral("Transaction"), QStringLiteral("T"));
    ZV5ManagedObject* info = builder.insert(QStringLiteral("InvestmentTransactionInfo"), QStringLiteral("old"));
    transaction->setObject(QStringLiteral("investmentTransactionInfo"), info);
    ZV5DerivedIdentifiers::rewrite(builder.context);
    EXPECT_EQ(info->ID(), QStringLiteral("T-Investment"));
}
