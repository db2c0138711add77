/*
 * Exercises the lines of an invoice: how amount, quantity and tax rate become totals, which edits
 * reach the invoice's own amount, and how titles feed the manager's completion set. Items are
 * mostly made through the fixture's addItem(), which puts them in an invoice whose currency
 * decides the rounding. Totals that cannot be computed are reported as not-a-number rather than
 * zero.
 */
#include "ZVInvoicingTestSupport.h"

#include "foundation/QBCountedSet.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

using ZVInvoiceItemTest = ZVInvoicingTest;

// One row of the totals table. The expected values are text, so they become exact decimals without
// passing through binary floating point.
struct TotalsCase {
    ZVInvoicingTest::ItemFigures figures;
    const char* withoutTaxes;
    const char* total;
    const char* taxes;
};

TEST_F(ZVInvoiceItemTest, TotalsFollowTheAmountKindQuantityAndRateRoundedInTheInvoiceCurrency)
{
    // A null quantity counts as one and a null rate as no taxes. When the amount includes taxes
    // they are divided out: 3 x 10.00 = 30, and 30 / 1.2 = 25 leaves 5 of taxes. Rounding keeps
    // the parts adding up: 1 / 1.2 gives 0.83, with 0.17 as the remainder.
    const TotalsCase cases[] = {
        {{"10.00", "3", "0.2"}, "30", "36", "6"},
        {{"10.00", "3", "0.2", true}, "25", "30", "5"},
        {{"10.00"}, "10", "10", "0"},
        {{"10.00", nullptr, "0.2"}, "10", "12", "2"},
        {{"10.00", "2", nullptr, true}, "20", "20", "0"},
        {{"1.00", nullptr, "0.2", true}, "0.83", "1", "0.17"},
        {{"0.333", "1"}, "0.33", "0.33", "0"},
        {{"10.00", nullptr, nullptr, false, true}, "10", "10", "0"},
    };
    ZVInvoice* invoice = addInvoice();
    for (const TotalsCase& test : cases) {
        ZVInvoiceItem* item = addItem(invoice, test.figures);
        SCOPED_TRACE(test.figures.amount);
        EXPECT_EQ(item->totalWithoutTaxes(), decimal(test.withoutTaxes));
        EXPECT_EQ(item->total(), decimal(test.total));
        EXPECT_EQ(item->taxes(), decimal(test.taxes));
    }
}

TEST_F(ZVInvoiceItemTest, WithoutAmountThereAreNoTotalsAndADetachedItemDoesNotRound)
{
    ZVInvoice* invoice = addInvoice();
    ZVInvoiceItem* empty = addItem(invoice, {nullptr, "3", "0.2"});
    EXPECT_TRUE(empty->total().isNaN());
    EXPECT_TRUE(empty->totalWithoutTaxes().isNaN());
    // This item is in no invoice and so has no currency to round to: 3 x 0.333 stays 0.999, where
    // an invoice in euros would give 1.00.
    auto* detached = QBDatabaseObject::create<ZVInvoiceItem>(manager.get());
    detached->setAmount(decimal("0.333"));
    detached->setQuantity(decimal("3"));
    EXPECT_EQ(detached->total(), decimal("0.999"));
}

TEST_F(ZVInvoiceItemTest, ARateOfMinusOneWithTaxesIncludedIsNotANumberThroughTheInvoice)
{
    ZVInvoice* invoice = addInvoice();
    // Taking out included taxes divides by 1 + rate, which is zero here. The result spreads
    // through the sum, so one such item spoils the invoice's untaxed amount and taxes, while the
    // amount with taxes needs no division and stays 10 + 5.
    addItem(invoice, {"10.00", nullptr, "-1", true});
    addItem(invoice, {"5.00"});
    EXPECT_TRUE(invoice->amountWithoutTaxes().isNaN());
    EXPECT_EQ(invoice->amount(), decimal("15"));
    EXPECT_TRUE(invoice->taxes().isNaN());
}

TEST_F(ZVInvoiceItemTest, TaxesTitleNeedsNameAndRate)
{
    ZVInvoiceItem* item = addItem(addInvoice(), {"1"});
    EXPECT_TRUE(item->taxesTitle().isNull());
    item->setTaxesRate(decimal("0.2"));
    EXPECT_TRUE(item->taxesTitle().isNull()) << "no name";
    item->setTaxesName(QStringLiteral("VAT"));
    EXPECT_EQ(item->taxesTitle(), "VAT (20%)");
    // The rate is stored as a fraction and shown as a percentage, with decimals only where needed:
    // 0.055 reads 5.5%.
    item->setTaxesRate(decimal("0.055"));
    EXPECT_EQ(item->taxesTitle(), "VAT (5.5%)");
}

TEST_F(ZVInvoiceItemTest, OnlyAmountFieldsInvalidateTheInvoice)
{
    ZVInvoice* invoice = addInvoice();
    ZVInvoiceItem* item = addItem(invoice, {"10", nullptr, "0.1"});
    // Reading the amount first matters: each later edit has to replace a total that has already
    // been computed.
    EXPECT_EQ(invoice->amount(), decimal("11"));
    item->setTaxesName(QStringLiteral("VAT"));
    item->setTaxesCategory(QStringLiteral("Services"));
    item->setDetails(QStringLiteral("Details"));
    EXPECT_EQ(invoice->amount(), decimal("11"));
    // The edits accumulate on one item, so their order fixes the expected values: 10 x 1.2 = 12,
    // doubled to 24, then 20 once the amount includes taxes, then 2 x 5 = 10. A free item adds
    // nothing to the invoice.
    const std::vector<std::function<void()>> changes{
        [&] { item->setTaxesRate(decimal("0.2")); }, [&] { item->setQuantity(decimal("2")); },
        [&] { item->setAmountIncludesTaxes(true); }, [&] { item->setAmount(decimal("5")); },
        [&] { item->setFree(true); }};
    const char* expected[] = {"12", "24", "20", "10", "0"};
    for (size_t i = 0; i < changes.size(); ++i) {
        changes[i]();
        EXPECT_EQ(invoice->amount(), decimal(expected[i])) << i;
    }
}

TEST_F(ZVInvoiceItemTest, TitlesStayInTheCompletionSetThroughRenamingDeletionAndUndo)
{
    QBCountedSet* titles = manager->completionsSet(ZVInvoiceItem::TitleCompletionsKey);
    ZVInvoice* invoice = addInvoice();
    ZVInvoiceItem* item = addItem(invoice, {"1"});
    EXPECT_EQ(item->title(), "New Item");
    EXPECT_TRUE(titles->containsObject(QStringLiteral("New Item")));
    item->setTitle(QStringLiteral("Consulting"));
    EXPECT_FALSE(titles->containsObject(QStringLiteral("New Item")));
    EXPECT_TRUE(titles->containsObject(QStringLiteral("Consulting")));
    // A null title falls back to the default one, and the set has to follow: Consulting leaves it
    // and New Item returns.
    item->setTitle(QString());
    EXPECT_EQ(item->title(), "New Item");
    EXPECT_FALSE(titles->containsObject(QStringLiteral("Consulting")));
    // Deleting takes the title out of the set as well as the item out of the invoice; the undo
    // must restore both, or completion would miss a title still in use.
    step([&] { item->deleteObject(); });
    EXPECT_FALSE(titles->containsObject(QStringLiteral("New Item")));
    EXPECT_TRUE(invoice->items().isEmpty());
    EXPECT_EQ(item->index(), -1);
    undo();
    EXPECT_TRUE(titles->containsObject(QStringLiteral("New Item")));
    EXPECT_EQ(invoice->items(), QList<ZVInvoiceItem*>{item});
}

TEST_F(ZVInvoiceItemTest, LoadedTitlesEnterTheCompletionSetAndCopiesDoNot)
{
    ZVInvoice* invoice = addInvoice();
    addItem(invoice, {"1"})->setTitle(QStringLiteral("Design"));
    saveAndReopen();
    QBCountedSet* titles = manager->completionsSet(ZVInvoiceItem::TitleCompletionsKey);
    // The count is compared, not just presence, because a title entered twice would outlive the
    // deletion of its item.
    EXPECT_EQ(titles->countForObject(QStringLiteral("Design")), 1);
    auto copy = QB::copyDatabaseManager(*manager);
    ASSERT_TRUE(copy);
    // The copy holds the same item, but making it must not count the title a second time in the
    // original manager's set.
    EXPECT_EQ(titles->countForObject(QStringLiteral("Design")), 1);
    EXPECT_EQ(copy->completionsSet(ZVInvoiceItem::TitleCompletionsKey), nullptr) << "copies keep no completions";
}

} // namespace
