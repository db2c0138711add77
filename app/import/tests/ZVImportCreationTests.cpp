/*
 * Feeds short statements in the test plug-in's line format through reading and transaction
 * creation, then compares what was made with compact text. The fixture maps short statement keys
 * to transaction and split fields, and create() reads a statement, ties the imported accounts to
 * one checking account and returns the new transactions. Settings changed on the shared plug-in
 * last until the end of a test, so the order of calls inside a test matters. The last two tests
 * read and create by themselves, because they also need the imported accounts that create() drops.
 */
#include "ZVImportTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class ZVImportCreationTest : public ZVImportTest {
protected:
    void SetUp() override
    {
        ZVImportTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        account = addAccount(QStringLiteral("Checking"));
        addCategory(QStringLiteral("Food"));
        addCategory(QStringLiteral("Home"));
        addCategory(QStringLiteral("Misc"));
        plugin = newPlugin();
        // These pairs run from field name to statement key, whereas mapTransactionsField() and
        // mapSplitsField() take the key first and the field second.
        plugin->setTransactionsMapping({{QStringLiteral("date"), QStringLiteral("D")},
                                        {QStringLiteral("name"), QStringLiteral("N")},
                                        {QStringLiteral("amount"), QStringLiteral("A")},
                                        {QStringLiteral("amountSign"), QStringLiteral("SG")},
                                        {QStringLiteral("debit"), QStringLiteral("DB")},
                                        {QStringLiteral("credit"), QStringLiteral("CR")},
                                        {QStringLiteral("status"), QStringLiteral("ST")},
                                        {QStringLiteral("category"), QStringLiteral("C")}});
        // Split keys are in lower case to tell them from the transaction's. The ratio is left
        // unmapped here because the first test maps it case by case.
        plugin->setSplitsMapping({{QStringLiteral("amount"), QStringLiteral("a")},
                                  {QStringLiteral("category"), QStringLiteral("c")},
                                  {QStringLiteral("credit"), QStringLiteral("cr")}});
        plugin->mapValue(QStringLiteral("Debit"), QStringLiteral("ZVAmountSign.-"));
        plugin->setDateFormat(QStringLiteral("yyyy-MM-dd"));
    }

    // Takes only the "t" and "s" lines and puts the account line in front itself. The imported
    // accounts are local to this call, so a test that has to look at them afterwards must do these
    // steps on its own.
    QList<ZVTransaction*> create(const QString& statement)
    {
        ZVImportedAccountList accounts = read(plugin, QStringLiteral("account;A;1\n") + statement);
        for (const auto& imported : accounts)
            imported->setAccount(account);
        return plugin->createTransactions(accounts, manager.get());
    }

    // "amount [ratio] : split amount/category/ratio, ..."
    static QString describe(const ZVTransaction* transaction)
    {
        QStringList splits;
        for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
            const ZVCategory* category = split->category();
            // A split without a category shows "-", so "-20/-" is an amount of -20 with no
            // category.
            QString text = split->amount().toString() + u'/' + (category ? category->name() : QStringLiteral("-"));
            // The ratio is written only for a transaction that does not sum its splits, the same
            // condition that adds " ratio" after the amount. A split of 25 % therefore ends in
            // "/0.25".
            if (!transaction->useSumOfSplits())
                text += u'/' + split->valueForKey(QStringLiteral("ratio")).value<QBDecimal>().toString();
            splits.append(text);
        }
        return transaction->amount().toString() + (transaction->useSumOfSplits() ? QString() : QStringLiteral(" ratio"))
               + QStringLiteral(" : ") + splits.join(QStringLiteral(", "));
    }

    ZVAccount* account = nullptr;
    ZVTestImportPlugin* plugin = nullptr;
};

TEST_F(ZVImportCreationTest, StatementTransactionsBecomeTransactionsAndSplits)
{
    struct Case {
        const char* what;
        bool ratioMapped;
        const char* statement;
        const char* expected;
    };
    // In the second case the splits give -60 - 30 = -90, so the missing -10 becomes a third split
    // under the transaction's own category, Misc. With ratios on both splits, -100 is shared out
    // as 25 % and 75 %, and the split amounts -1 and -2 are ignored. If one split lacks its ratio,
    // the amounts -60 and -40 count again.
    const std::vector<Case> cases{
        {"no splits", false, "t;A=-100;C=Food", "-100 : -100/Food"},
        {"splits short of the amount", false, "t;A=-100;C=Misc\ns;a=-60;c=Food\ns;a=-30;c=Home",
         "-100 : -60/Food, -30/Home, -10/Misc"},
        {"splits that add up", false, "t;A=-100\ns;a=-60;c=Food\ns;a=-40;c=Home", "-100 : -60/Food, -40/Home"},
        {"one split inherits the category", false, "t;A=-100;C=Food\ns;a=-100", "-100 : -100/Food"},
        {"ratios", true, "t;A=-100\ns;a=-1;r=25;c=Food\ns;a=-2;r=75;c=Home",
         "-100 ratio : -25/Food/0.25, -75/Home/0.75"},
        {"a missing ratio falls back to sums", true, "t;A=-100\ns;a=-60;r=25;c=Food\ns;a=-40;c=Home",
         "-100 : -60/Food, -40/Home"},
        {"a zero credit beside a debit", false, "t;DB=20;CR=0.00", "-20 : -20/-"},
        // A placeholder in the credit column says nothing: the debit stays.
        {"a placeholder credit beside a debit", false, "t;DB=20;CR=–", "-20 : -20/-"},
        {"a placeholder split credit", false, "t;A=-10\ns;a=-4\ns;a=-6;cr=n/a", "-10 : -4/-, -6/-"},
        {"an unsigned amount and a debit sign", false, "t;A=15;SG=-", "-15 : -15/-"},
        {"an accounting negative", false, "t;A=(12.50)", "-12.5 : -12.5/-"},
    };
    for (const Case& c : cases) {
        // The plug-in is shared by the cases, so both branches have to set the mapping. An empty
        // key takes it away, which keeps a ratio mapped for one case from reaching the next.
        if (c.ratioMapped)
            plugin->mapSplitsField(QStringLiteral("r"), QStringLiteral("ratio"));
        else
            plugin->mapSplitsField(QString(), QStringLiteral("ratio"));
        // One statement holds a dash outside ASCII as its placeholder, hence the decoding from
        // UTF-8.
        const QList<ZVTransaction*> made = create(QString::fromUtf8(c.statement));
        // Has to stop the test on a wrong count, since first() may not be called on an empty list.
        ASSERT_EQ(made.size(), 1) << c.what;
        EXPECT_EQ(describe(made.first()), QString::fromUtf8(c.expected)) << c.what;
        EXPECT_EQ(made.first()->account(), account) << c.what;
    }
}

TEST_F(ZVImportCreationTest, StatusIsImportedOrClearedUnlessMapped)
{
    EXPECT_EQ(create(QStringLiteral("t;A=1")).first()->status(), ZVTransactionStatus::importedStatus());
    // The option replaces the default status only. It is still on in the last check, where the
    // status given in the statement wins over it.
    plugin->setSetClearedStatusByDefault(true);
    EXPECT_EQ(create(QStringLiteral("t;A=1")).first()->status(), ZVTransactionStatus::clearedStatus());
    EXPECT_EQ(create(QStringLiteral("t;A=1;ST=LockedStatus")).first()->status(), ZVTransactionStatus::lockedStatus());
}

TEST_F(ZVImportCreationTest, TransactionsOfADayAreNumberedInChronologicalOrder)
{
    // Gives each name followed by its number within the day, in the order the transactions were
    // returned.
    auto indexes = [](const QList<ZVTransaction*>& made) {
        QStringList texts;
        for (const ZVTransaction* transaction : made)
            texts.append(transaction->name() + QString::number(transaction->index()));
        return texts.join(u' ');
    };
    // Newest first: numbered from the bottom of the statement up.
    EXPECT_EQ(indexes(create(QStringLiteral("t;N=a;D=2026-03-06\nt;N=b;D=2026-03-05\nt;N=c;D=2026-03-05\n"
                                            "t;N=d;D=2026-03-05\nt;N=e;D=2026-03-04"))),
              QStringLiteral("a0 b2 c1 d0 e0"));
    // Oldest first, so the numbers run down the statement. The call before already made three
    // transactions for 5 March in the same account, yet b starts at 0: only the statement being
    // created counts.
    EXPECT_EQ(indexes(create(QStringLiteral("t;N=a;D=2026-03-04\nt;N=b;D=2026-03-05\nt;N=c;D=2026-03-05"))),
              QStringLiteral("a0 b0 c1"));
    // Without a mapped date every transaction is today's, in statement order.
    plugin->mapTransactionsField(QString(), QStringLiteral("date"));
    EXPECT_EQ(indexes(create(QStringLiteral("t;N=a\nt;N=b\nt;N=c"))), QStringLiteral("a0 b1 c2"));
}

TEST_F(ZVImportCreationTest, EachImportedTransactionKnowsItsTransaction)
{
    ZVImportedAccountList accounts = read(plugin, QStringLiteral("account;A;1\nt;A=1\nt;A=2\naccount;B;2\nt;A=3"));
    for (const auto& imported : accounts)
        imported->setAccount(account);
    // One flat list comes back for both accounts, in statement order: made[0] and made[1] belong
    // to A, made[2] is the first of B.
    const QList<ZVTransaction*> made = plugin->createTransactions(accounts, manager.get());
    ASSERT_EQ(made.size(), 3);
    EXPECT_EQ(accounts[0]->transactions()[1]->transaction(), made[1]);
    EXPECT_EQ(accounts[1]->transactions()[0]->transaction(), made[2]);
    EXPECT_EQ(made[2]->amount().toString(), QStringLiteral("3"));
}

TEST_F(ZVImportCreationTest, ACreationGivenTheChecksDatesMakesWhatOneOnItsOwnMakes)
{
    // Each transaction's date, name and day number, over the statement's accounts.
    auto made = [this](const ZVImportedAccountList& accounts, const QList<QVariant>* readDates) {
        const ZVImportValueConverters converters = plugin->transformersForDatabaseManager(manager.get());
        QStringList texts;
        for (const ZVTransaction* transaction : plugin->createTransactions(accounts, manager.get(), converters, readDates))
            texts.append(transaction->name() + u'@' + transaction->date().toString(Qt::ISODate) + u'#'
                         + QString::number(transaction->index()));
        return texts;
    };
    const QList<const char*> statements{
        // Repeated days, a blank date (read as any text would be) and no date at all, over two accounts.
        "account;A;1\nt;N=a;D=2026-03-05\nt;N=b;D= \nt;N=c\nt;N=d;D=2026-03-05\naccount;B;2\nt;N=e;D=2026-03-04",
        "account;A;1\nt;N=a;D=2026-03-06\nt;N=b;D=2026-03-05",
        "account;A;1",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        const ZVImportedAccountList accounts = read(plugin, QString::fromLatin1(statement));
        for (const auto& imported : accounts)
            imported->setAccount(account);
        // The same imported accounts go through three creations, so creating must not change what
        // a later creation gets from them.
        const QStringList alone = made(accounts, nullptr);
        QList<QVariant> readDates;
        ASSERT_TRUE(plugin->unreadableDates(accounts, plugin->transformersForDatabaseManager(manager.get()), &readDates)
                        .isEmpty());
        qsizetype lines = 0;
        for (const auto& imported : accounts)
            lines += imported->transactions().size();
        // The check adds one entry for each transaction line over all the accounts, also where the
        // date is blank or absent. The first statement gives 4 + 1 = 5 entries, the last one none.
        EXPECT_EQ(readDates.size(), lines);
        EXPECT_EQ(made(accounts, &readDates), alone);
        // Dates of another statement are not taken.
        const QList<QVariant> others(lines + 1, QVariant(QDateTime(QDate(2001, 1, 1), QTime(0, 0))));
        EXPECT_EQ(made(accounts, &others), alone);
    }
}

} // namespace
