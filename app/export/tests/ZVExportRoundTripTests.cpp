#include "ZVExportTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

// What a file written here gives back through our own readers.
namespace {

class ZVExportRoundTripTest : public ZVExportTest {
protected:
    QByteArray write(ZVExportPlugin* plugin, const QList<ZVTransaction*>& transactions)
    {
        ZVExportedAccountList accounts = group(transactions);
        plugin->checkUnmappedValues(accounts);
        plugin->formatTransactions(accounts);
        std::optional<QString> text;
        return plugin->dataForAccounts(accounts, &text).value_or("<none>");
    }
    template <class Reader>
    ZVImportedAccountList read(const QByteArray& bytes, const QString& dateFormat = {})
    {
        auto* reader = QBDatabaseObject::create<Reader>(manager.get());
        if (!dateFormat.isEmpty())
            reader->setDateFormat(dateFormat);
        std::optional<QString> text;
        return reader->parseData(bytes, &text).value_or(ZVImportedAccountList{});
    }
};

TEST_F(ZVExportRoundTripTest, OFXGivesBackAccountsIdentifiersAmountsAndTexts)
{
    current->setNumber("FR76-1");
    ZVTransaction* rent = book(current, "M&S <Rent>", "-1000.25");
    rent->setComment("two\nlines");
    rent->setNumber("12");
    ZVTransaction* other = book(current, "Other", "5");
    const ZVImportedAccountList accounts = read<ZVOFXImportPlugin>(write(newPlugin<ZVOFXExportPlugin>(), {rent, other}));
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0]->number(), QStringLiteral("FR76-1"));
    ASSERT_EQ(accounts[0]->transactions().size(), 2);
    const ZVImportedValues& first = accounts[0]->transactions()[0]->values();
    EXPECT_EQ(first.value("NAME"), QStringLiteral("M&S <Rent>"));
    EXPECT_EQ(first.value("MEMO"), QStringLiteral("two lines"));
    EXPECT_EQ(first.value("TRNAMT"), QStringLiteral("-1000.25"));
    EXPECT_EQ(first.value("CHECKNUM"), QStringLiteral("12"));
    EXPECT_EQ(first.value("DTPOSTED"), QStringLiteral("20240305"));
    // Identifiers differ per transaction, so that matching keeps them apart.
    EXPECT_NE(first.value("FITID"), accounts[0]->transactions()[1]->values().value("FITID"));
}

TEST_F(ZVExportRoundTripTest, QIFGivesBackDatesAmountsNamesCategoriesAndSplits)
{
    ZVCategory* food = addCategory("Food");
    ZVTransaction* shared = book(current, "Shared", "-30");
    shared->setComment("memo");
    shared->splits().first()->setAmount(decimal("-20"));
    shared->splits().first()->setCategory(food);
    shared->addSplit()->setAmount(decimal("-10"));
    auto* plugin = newPlugin<ZVQIFExportPlugin>();
    plugin->setDateFormat("yyyy-MM-dd");
    const ZVImportedAccountList accounts = read<ZVQIFImportPlugin>(write(plugin, {shared}), "yyyy-MM-dd");
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0]->name(), QStringLiteral("Current"));
    ASSERT_EQ(accounts[0]->transactions().size(), 1);
    const ZVImportedTransaction& read = *accounts[0]->transactions()[0];
    EXPECT_EQ(read.values().value("D"), QStringLiteral("2024-03-05"));
    EXPECT_EQ(read.values().value("P"), QStringLiteral("Shared"));
    EXPECT_EQ(read.values().value("M"), QStringLiteral("memo"));
    EXPECT_EQ(read.values().value("T"), QStringLiteral("-30"));
    ASSERT_EQ(read.splits().size(), 2);
    EXPECT_EQ(read.splits()[0].value("S"), QStringLiteral("Food"));
    EXPECT_EQ(read.splits()[0].value("$"), QStringLiteral("-20"));
    EXPECT_EQ(read.splits()[1].value("$"), QStringLiteral("-10"));
}

} // namespace
