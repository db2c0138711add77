/*
 * Exercises invoices against a real document: their defaults, the sums with discounts and taxes,
 * payments and lateness, booking as a transaction, and what survives undo, reloading, copying,
 * synchronization and import. Most tests build an invoice with the fixture's helpers, change it or
 * its payments, and read the computed amounts back. Those amounts are cached and depend on items,
 * currencies and transaction splits, so several tests read a value before a change to make sure
 * that a cached one is renewed. Expected figures are exact decimals, which makes a rounding
 * difference of one cent visible.
 */
#include "ZVInvoicingTestSupport.h"

#include "foundation/QBClock.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

using ZVInvoiceTest = ZVInvoicingTest;

TEST_F(ZVInvoiceTest, ANewInvoiceHasItsDefaultsAndEmptyTextsFallBack)
{
    // Holds the current time still, so the date of the invoice is known: 15:30 on 14 March is
    // stored as midnight UTC of that day.
    QBScopedClock clock(QDateTime(QDate(2026, 3, 14), QTime(15, 30), Qt::UTC));
    ZVInvoice* invoice = addInvoice();
    EXPECT_EQ(invoice->number(), "0000001");
    EXPECT_EQ(invoice->title(), "New Invoice");
    EXPECT_EQ(invoice->type(), ZVInvoiceType::invoice());
    EXPECT_EQ(invoice->date(), QDateTime(QDate(2026, 3, 14), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(invoice->company(), company);
    EXPECT_EQ(invoice->currency(), euro);
    EXPECT_TRUE(company->invoices().contains(invoice));
    // An invoice can't be left without a number: clearing it brings a generated one back.
    invoice->setNumber(QString());
    EXPECT_EQ(invoice->number(), "0000001");
    invoice->setNumber(QStringLiteral("F-7"));
    EXPECT_EQ(invoice->fullTitle(), "F-7 (New Invoice)");
    // The invoice's own "F-7" is no obstacle: with no other invoice in the company the count
    // starts at 1, and the next number offered is 2.
    invoice->generateNumber();
    EXPECT_EQ(invoice->number(), "0000001");
    EXPECT_EQ(company->nextInvoiceNumber(), "0000002");
}

// A discount is a share above 0 and up to 1 inclusive. Anything else is stored as not-a-number,
// meaning no discount: 1.5 leaves 150 as it is, 0.1 gives 150 x 0.9 = 135 and 1 gives 0.
TEST_F(ZVInvoiceTest, DiscountsOutsideZeroToOneAreNone)
{
    const struct {
        const char* discount;
        const char* stored;
        const char* amount;
    } cases[] = {{"0", nullptr, "150"}, {"1.5", nullptr, "150"}, {"-0.1", nullptr, "150"},
                 {"1", "1", "0"},       {"0.1", "0.1", "135"}};
    ZVInvoice* invoice = addInvoice();
    addItem(invoice, {"100.00"});
    addItem(invoice, {"50.00"});
    for (const auto& test : cases) {
        invoice->setDiscount(decimal(test.discount));
        SCOPED_TRACE(test.discount);
        // Comparing with not-a-number needs QBDecimal to hold two such values equal, which
        // floating-point numbers would not do.
        EXPECT_EQ(invoice->discount(), test.stored ? decimal(test.stored) : QBDecimal::notANumber());
        EXPECT_EQ(invoice->amountWithoutTaxes(), decimal(test.amount));
    }
}

// Without the free item the sum is 100 + 50 + 10 + 5 = 165 and the taxes are 20 + 10 + 1 = 31, so
// the total is 196.
TEST_F(ZVInvoiceTest, FreeItemsCountOnlyInTheTaxLines)
{
    ZVInvoice* invoice = addInvoice();
    addItem(invoice, {"100", nullptr, "0.2"})->setTaxesName(QStringLiteral("VAT"));
    addItem(invoice, {"50", nullptr, "0.2"})->setTaxesName(QStringLiteral("VAT"));
    addItem(invoice, {"10", nullptr, "0.1"})->setTaxesName(QStringLiteral("VAT"));
    // Left out of the sums above, yet it still has its tax line: 30 x 0.055 = 1.65. Adding up the
    // tax lines therefore gives more than taxes().
    addItem(invoice, {"30", nullptr, "0.055", false, true})->setTaxesName(QStringLiteral("Books"));
    // Has no rate, so it adds to the amount but makes no tax line.
    addItem(invoice, {"5"});
    EXPECT_EQ(invoice->amountWithoutTaxes(), decimal("165"));
    EXPECT_EQ(invoice->amount(), decimal("196"));
    EXPECT_EQ(invoice->taxes(), decimal("31"));
    const QList<ZVInvoiceTaxLine> lines = invoice->taxesDetails();
    // Items sharing name and rate are merged into one line, and the lines are ordered by name,
    // then by rate. Both 20 % items end up in the last one: 20 + 10 = 30.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].name, "Books");
    EXPECT_EQ(lines[0].amount, decimal("1.65"));
    EXPECT_EQ(lines[1].rate, decimal("0.1"));
    EXPECT_EQ(lines[1].amount, decimal("1"));
    EXPECT_EQ(lines[2].rate, decimal("0.2"));
    EXPECT_EQ(lines[2].amount, decimal("30"));
}

// Cleared, created and locked payments count as paid, planned ones are summed apart, and canceled
// ones count nowhere. The remaining amount ignores the planned 5: 100 - 35 = 65.
TEST_F(ZVInvoiceTest, PaymentsCountByStatusAndAreConvertedFromTheAccountCurrency)
{
    ZVCurrency* dollar = addCurrency("USD", "0.5");
    euro->setChangeRate(decimal("1"));
    ZVInvoice* invoice = addInvoice();
    addItem(invoice, {"100"});
    ZVAccount* bank = accountIn(euro);
    ZVAccount* dollars = accountIn(dollar);
    pay(invoice, bank, "10", ZVTransactionStatus::clearedStatus());
    pay(invoice, bank, "20", ZVTransactionStatus::createdStatus());
    pay(invoice, bank, "5", ZVTransactionStatus::plannedStatus());
    pay(invoice, bank, "7", ZVTransactionStatus::canceledStatus());
    // At a rate of 0.5 this is 4.995 euros, which is rounded to 5.00 and brings the paid amount to
    // 10 + 20 + 5 = 35.
    pay(invoice, dollars, "9.99", ZVTransactionStatus::lockedStatus());
    EXPECT_EQ(invoice->paidAmount(), decimal("35"));
    EXPECT_EQ(invoice->plannedPaidAmount(), decimal("5"));
    EXPECT_EQ(invoice->remainingAmount(), decimal("65"));
    EXPECT_DOUBLE_EQ(invoice->progress(), 0.35);
    EXPECT_DOUBLE_EQ(invoice->plannedProgress(), 0.05);
}

// Paid amounts are kept converted: a new rate or a new currency of the paying
// account converts them again.
TEST_F(ZVInvoiceTest, ANewRateOrPayingAccountCurrencyConvertsThePaymentsAgain)
{
    ZVCurrency* dollar = addCurrency("USD", "0.5");
    euro->setChangeRate(decimal("1"));
    ZVInvoice* invoice = addInvoice();
    addItem(invoice, {"100"});
    ZVAccount* dollars = accountIn(dollar);
    pay(invoice, dollars, "20");
    // Reading the amount here matters: the converted value is then already kept when the rate
    // changes, and the test can see whether it is renewed.
    EXPECT_EQ(invoice->paidAmount(), decimal("10"));
    dollar->setChangeRate(decimal("0.25"));
    EXPECT_EQ(invoice->paidAmount(), decimal("5"));
    // The amount of the split stays 20 and is now read as euros, so no conversion is left to do.
    dollars->setCurrency(euro);
    EXPECT_EQ(invoice->paidAmount(), decimal("20"));
}

// A change has to be announced only to those who may have read the old value. An amount nobody has
// read yet is not cached, so there is nothing to take back.
TEST_F(ZVInvoiceTest, InvalidationIsSilentWhenNothingIsCachedAndReachesCompanyAndClient)
{
    ZVInvoice* invoice = addInvoice();
    QBZVClient* client = addClient("Acme");
    invoice->setClient(client);
    ZVInvoiceItem* item = addItem(invoice, {"10"});
    int companyChanges = 0;
    QBObservation watch = company->observe(QStringLiteral("amount"),
                                           [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++companyChanges; });
    item->setAmount(decimal("20"));
    EXPECT_EQ(companyChanges, 0) << "nothing was cached";
    // Reading the amounts fills the caches of the company and, through it, of the invoice; the
    // next change of an item has something to invalidate.
    EXPECT_EQ(company->amount(), decimal("20"));
    EXPECT_EQ(client->amount(), decimal("20"));
    item->setAmount(decimal("30"));
    // Exactly one notice for one changed item, though the client's amount depends on the same
    // invoice.
    EXPECT_EQ(companyChanges, 1);
    EXPECT_EQ(company->amount(), decimal("30"));
    EXPECT_EQ(client->amount(), decimal("30"));
}

// The due date is compared as an instant: at 9:00 an invoice due today at midnight is already
// late. Without a due date, or once paid in full or beyond, it never is, and neither are estimates
// and credit notes, even nine days past.
TEST_F(ZVInvoiceTest, LatenessNeedsAnUnpaidInvoicePastItsDueInstant)
{
    QBScopedClock clock(QDateTime(QDate(2026, 5, 10), QTime(9, 0), Qt::UTC));
    const QDateTime today(QDate(2026, 5, 10), QTime(0, 0), Qt::UTC);
    const struct {
        const ZVInvoiceType* type;
        QDateTime due;
        const char* paid;
        bool late;
    } cases[] = {
        {ZVInvoiceType::invoice(), today, nullptr, true},
        {ZVInvoiceType::invoice(), today.addDays(1), nullptr, false},
        {ZVInvoiceType::invoice(), QDateTime(), nullptr, false},
        {ZVInvoiceType::invoice(), today, "100", false},
        {ZVInvoiceType::invoice(), today, "150", false},
        {ZVInvoiceType::estimate(), today.addDays(-9), nullptr, false},
        {ZVInvoiceType::creditNote(), today.addDays(-9), nullptr, false},
    };
    ZVAccount* bank = accountIn(euro);
    for (const auto& test : cases) {
        // A new invoice for each case, so that a payment made for one case doesn't count in the
        // next.
        ZVInvoice* invoice = addInvoice();
        addItem(invoice, {"100"});
        invoice->setType(test.type);
        invoice->setDueDate(test.due);
        if (test.paid)
            pay(invoice, bank, QString::fromLatin1(test.paid));
        EXPECT_EQ(invoice->isLate(), test.late) << test.type->name().toStdString() << " " << test.due.toString().toStdString();
    }
}

// Two items of 1.00 with taxes included at 20 % once left a planned
// transaction of 1.99 for an invoice of 2.00: cleared, it never paid it.
TEST_F(ZVInvoiceTest, BookingTheInvoicePaysItExactlyOnceCleared)
{
    ZVCategory* sales = addCategory("Sales");
    ZVInvoice* invoice = addInvoice();
    addItem(invoice, {"1.00", nullptr, "0.2", true}, sales);
    addItem(invoice, {"1.00", nullptr, "0.2", true}, sales);
    ZVAccount* bank = accountIn(euro);
    ZVTransaction* transaction = invoice->createTransactionInAccount(bank);
    ASSERT_TRUE(transaction);
    ASSERT_EQ(transaction->splits().size(), 1);
    // Each item holds 1.00 / 1.2 = 0.83 without taxes, and the two share one split of 1.66. Taxes
    // worked out again from that sum would give 1.992, so 1.99; the transaction has to come to 2
    // all the same.
    EXPECT_EQ(transaction->splits()[0]->amountWithoutTaxes(), decimal("1.66"));
    EXPECT_EQ(transaction->amount(), decimal("2"));
    // Booking only plans the payment: the 2 show up as planned and nothing is paid until the
    // status changes.
    EXPECT_EQ(transaction->status(), ZVTransactionStatus::plannedStatus());
    EXPECT_EQ(invoice->plannedPaidAmount(), decimal("2"));
    transaction->setStatus(ZVTransactionStatus::clearedStatus());
    EXPECT_EQ(invoice->paidAmount(), invoice->amount());
    EXPECT_EQ(invoice->remainingAmount(), decimal("0"));
    EXPECT_FALSE(invoice->isLate());
}

// A discounted item is worth 3.015, or 3.02 once rounded. Rounding each split alone would give
// 3.02 + 3.02 + 3.62 = 9.66, one cent more than the invoice, whose exact total of 9.648 makes
// 9.65.
TEST_F(ZVInvoiceTest, ADiscountOverSeveralSplitsLeavesNothingToPay)
{
    ZVInvoice* invoice = addInvoice();
    invoice->setDiscount(decimal("0.1"));
    addItem(invoice, {"3.35"}, addCategory("A"));
    addItem(invoice, {"3.35"}, addCategory("B"));
    addItem(invoice, {"3.35", nullptr, "0.2"}, addCategory("C"));
    // Neither this item nor the free one below brings any money, so they get no split although
    // this one has a category of its own.
    addItem(invoice, {"0"}, addCategory("D"));
    addItem(invoice, {"9", nullptr, nullptr, false, true});
    ZVTransaction* transaction = invoice->createTransactionInAccount(accountIn(euro));
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->splits().size(), 3) << "no split for a zero or a free item";
    transaction->setStatus(ZVTransactionStatus::clearedStatus());
    // Each split rounds up its discounted share; the last takes the remainder.
    EXPECT_EQ(invoice->amount(), decimal("9.65"));
    EXPECT_EQ(transaction->amount(), decimal("9.65"));
    EXPECT_EQ(invoice->remainingAmount(), decimal("0"));
    EXPECT_EQ(invoice->remainingAmountWithoutTaxes(), decimal("0"));
    // Without an account there is nowhere to book, and no transaction is made.
    EXPECT_EQ(invoice->createTransactionInAccount(nullptr), nullptr);
}

// Category and rate together decide the split. The 7 at 10 % stays apart from the other sales, and
// the 1 at 20 % stays apart because of its category, which leaves 15, 7 and 1.
TEST_F(ZVInvoiceTest, ItemsSharingCategoryAndRateShareASplit)
{
    ZVCategory* sales = addCategory("Sales");
    ZVInvoice* invoice = addInvoice();
    addItem(invoice, {"10", nullptr, "0.2"}, sales);
    addItem(invoice, {"5", nullptr, "0.2"}, sales);
    addItem(invoice, {"7", nullptr, "0.1"}, sales);
    addItem(invoice, {"1", nullptr, "0.2"}, addCategory("Other"));
    ZVTransaction* transaction = invoice->createTransactionInAccount(accountIn(euro));
    ASSERT_EQ(transaction->splits().size(), 3);
    EXPECT_EQ(transaction->splits()[0]->amountWithoutTaxes(), decimal("15"));
    EXPECT_EQ(transaction->splits()[0]->amount(), decimal("18"));
    EXPECT_EQ(transaction->splits()[0]->invoice(), invoice);
    // The link works from both ends: the splits name the invoice, and the invoice lists them.
    EXPECT_EQ(invoice->splits().size(), 3);
}

TEST_F(ZVInvoiceTest, DeletingKeepsPaymentsUnlinkedAndUndoRelinksEverything)
{
    ZVInvoice* invoice = addInvoice();
    QBZVClient* client = addClient("Acme");
    invoice->setClient(client);
    ZVInvoiceItem* item = addItem(invoice, {"10"});
    ZVTransaction* payment = pay(invoice, accountIn(euro), "10");
    // Runs as a single undoable step, so the one undo below has to bring back the invoice, its
    // items and its links together.
    step([&] { invoice->deleteObject(); });
    EXPECT_TRUE(invoice->isDeleted());
    EXPECT_TRUE(item->isDeleted());
    // The items belong to the invoice and go with it, but a payment is money that moved in an
    // account: it stays and merely loses its link.
    EXPECT_FALSE(payment->isDeleted());
    EXPECT_EQ(payment->splits()[0]->invoice(), nullptr);
    EXPECT_FALSE(company->invoices().contains(invoice));
    EXPECT_FALSE(client->invoices().contains(invoice));
    EXPECT_FALSE(ZVLibraryInvoicing::of(library).invoices().contains(invoice));
    undo();
    EXPECT_FALSE(invoice->isDeleted());
    // The same objects come back rather than copies, so the pointers taken before the deletion can
    // still be compared.
    EXPECT_EQ(payment->splits()[0]->invoice(), invoice);
    EXPECT_EQ(invoice->items(), QList<ZVInvoiceItem*>{item});
    EXPECT_TRUE(company->invoices().contains(invoice));
    EXPECT_TRUE(client->invoices().contains(invoice));
    EXPECT_TRUE(ZVLibraryInvoicing::of(library).invoices().contains(invoice));
    // The paid amount has to follow the link restored by the undo.
    EXPECT_EQ(invoice->paidAmount(), decimal("10"));
}

TEST_F(ZVInvoiceTest, ItemListOperationsRenumberAndUndo)
{
    ZVInvoice* invoice = addInvoice();
    ZVInvoiceItem* a = addItem(invoice, {"1"});
    ZVInvoiceItem* b = addItem(invoice, {"2"});
    a->setTitle(QStringLiteral("item 10"));
    b->setTitle(QStringLiteral("Item 9"));
    // Puts 9 before 10; comparing character by character without regard to case would place "item
    // 10" first, since 1 comes before 9.
    step([&] { invoice->sortItemsAlphabetically(); });
    EXPECT_EQ(invoice->items(), QList<ZVInvoiceItem*>({b, a}));
    EXPECT_EQ(b->index(), 0);
    EXPECT_EQ(a->index(), 1);
    undo();
    EXPECT_EQ(invoice->items(), QList<ZVInvoiceItem*>({a, b}));
    step([&] { invoice->removeItems({a}); });
    // Removing an item doesn't delete it. It is left without an invoice and with index -1, and the
    // items after it move up.
    EXPECT_EQ(a->invoice(), nullptr);
    EXPECT_EQ(a->index(), -1);
    EXPECT_EQ(b->index(), 0);
    EXPECT_EQ(invoice->amount(), decimal("2"));
    undo();
    EXPECT_EQ(a->invoice(), invoice);
    // Undoing gives the item back to the invoice and must also renew the amount read as 2 just
    // before.
    EXPECT_EQ(invoice->amount(), decimal("3"));
}

TEST_F(ZVInvoiceTest, ReloadingKeepsFieldsItemOrderAndLinks)
{
    QBZVClient* client = addClient("Acme");
    ZVInvoice* invoice = addInvoice();
    invoice->setClient(client);
    invoice->setType(ZVInvoiceType::creditNote());
    invoice->setDueDate(QDateTime(QDate(2026, 1, 31), QTime(0, 0), Qt::UTC));
    invoice->setDiscount(decimal("0.25"));
    ZVInvoiceItem* second = addItem(invoice, {"2"});
    ZVInvoiceItem* first = addItem(invoice, {"1"});
    // The items were added the other way round, so the saved order can't be mistaken for the order
    // of creation.
    invoice->setItems({first, second});
    pay(invoice, accountIn(euro), "1");
    // IDs are noted before reopening, because the objects themselves belong to the closed
    // document.
    const QString ID = invoice->ID();
    const QStringList order{first->ID(), second->ID()};
    saveAndReopen();
    auto* reloaded = manager->objectWithID<ZVInvoice>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->type(), ZVInvoiceType::creditNote());
    EXPECT_EQ(reloaded->discount(), decimal("0.25"));
    EXPECT_EQ(reloaded->dueDate().date(), QDate(2026, 1, 31));
    EXPECT_EQ(ZVModelSupport::IDsOf(reloaded->items()), order);
    ASSERT_TRUE(reloaded->client());
    EXPECT_TRUE(reloaded->client()->invoices().contains(reloaded));
    EXPECT_TRUE(reloaded->company()->invoices().contains(reloaded));
    // Items of 1 and 2 less a quarter: 3 x 0.75 = 2.25. A credit note keeps a positive amount.
    EXPECT_EQ(reloaded->amount(), decimal("2.25"));
    EXPECT_EQ(reloaded->paidAmount(), decimal("1"));
    EXPECT_TRUE(ZVLibraryInvoicing::of(library).invoices().contains(reloaded));
}

TEST_F(ZVInvoiceTest, CopiesAndArchivesKeepTheItemsInOrder)
{
    ZVInvoice* invoice = addInvoice();
    ZVInvoiceItem* a = addItem(invoice, {"1"});
    ZVInvoiceItem* b = addItem(invoice, {"2"});
    // Copying the whole document keeps the IDs, which is why the copied invoice is found under the
    // original's one.
    auto copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVInvoice>(invoice->ID());
    ASSERT_TRUE(copied);
    EXPECT_EQ(ZVModelSupport::IDsOf(copied->items()), QStringList({a->ID(), b->ID()}));
    // The links must lead to objects of the copy, not back to the invoice it was made from.
    EXPECT_EQ(copied->items()[1]->invoice(), copied);
    EXPECT_EQ(copied->amount(), decimal("3"));

    // Pasted with the classes an invoice holds.
    QBError error;
    // Unlike the copied document, an archive read back into the same document makes new objects,
    // so the duplicate has items of its own beside a and b. The items must be among the classes
    // listed, as the invoice brings them along.
    const QByteArray archive = manager->archivedDataWithRootObject(invoice, &error);
    auto* duplicate = dynamic_cast<ZVInvoice*>(manager->unarchiveObjectWithData(
        archive, {&ZVInvoice::staticClass(), &ZVInvoiceItem::staticClass()}, &error));
    ASSERT_TRUE(duplicate) << error.message().toStdString();
    ASSERT_EQ(duplicate->items().size(), 2);
    EXPECT_NE(duplicate->items()[0], a);
    EXPECT_EQ(duplicate->items()[1]->amount(), decimal("2"));
    EXPECT_EQ(duplicate->items()[1]->index(), 1);
    EXPECT_EQ(duplicate->items()[0]->invoice(), duplicate);
}

// The order of the items belongs to the invoice, so it is compared there and offered as a change
// of its own.
TEST_F(ZVInvoiceTest, SynchronizationComparesTheItemOrder)
{
    ZVInvoice* invoice = addInvoice();
    ZVInvoiceItem* a = addItem(invoice, {"1"});
    ZVInvoiceItem* b = addItem(invoice, {"2"});
    auto local = QB::copyDatabaseManager(*manager);
    auto other = QB::copyDatabaseManager(*manager);
    auto* otherInvoice = other->objectWithID<ZVInvoice>(invoice->ID());
    // Only the order differs between the two copies; the items are the same, with the same IDs.
    otherInvoice->setItems({otherInvoice->items()[1], otherInvoice->items()[0]});
    auto* localInvoice = local->objectWithID<ZVInvoice>(invoice->ID());
    bool compared = false;
    for (const QBSynchronizationChangePtr& change : localInvoice->compareWithObject(otherInvoice)) {
        if (change->title() == QLatin1String("Order of the items")) {
            compared = true;
            // The choice is made first and then carried out; applyChoice acts on what was set
            // here.
            change->setKeepOther(true);
            change->applyChoice();
        }
    }
    EXPECT_TRUE(compared);
    EXPECT_EQ(invoice->items(), QList<ZVInvoiceItem*>({b, a}));
}

} // namespace

namespace {

// A reference to an object that isn't in the document must load as none, and the rest of the
// invoice must still load and compute.
TEST_F(ZVInvoiceTest, StoredReferencesNamingNothingLoadAsNone)
{
    ZVInvoice* invoice = addInvoice();
    ZVInvoiceItem* item = addItem(invoice, {"10.005"});
    item->setCategory(addCategory("Sales"));
    const QString ID = invoice->ID();
    saveAndReopen();
    // Written straight to the tables, since the model's setters take objects and can't store the
    // ID of something that doesn't exist. The document was saved before, so the rows are there to
    // change.
    ASSERT_TRUE(manager->executeStatements(
        QStringLiteral("UPDATE ZVInvoice SET company = 'missing', client = 'gone', currency = 'nowhere';"
                       "UPDATE ZVInvoiceItem SET category = 'lost';"),
        nullptr));
    // The old manager is closed before the document is opened again, so that the objects are read
    // anew from the altered rows. The library pointer belongs to the manager and must be fetched
    // again too.
    manager.reset();
    manager = openDocument(QStringLiteral("test.zdb"));
    library = manager->library();
    auto* reloaded = manager->objectWithID<ZVInvoice>(ID);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->company(), nullptr);
    EXPECT_EQ(reloaded->client(), nullptr);
    EXPECT_EQ(reloaded->currency(), nullptr);
    ASSERT_EQ(reloaded->items().size(), 1);
    EXPECT_EQ(reloaded->items()[0]->category(), nullptr);
    // The currency sets how amounts are rounded. Without one the third decimal of 10.005 is kept.
    EXPECT_EQ(reloaded->amount(), decimal("10.005")) << "no currency: unrounded";
}

} // namespace

namespace {

// An item can be imported alone, into an invoice that already exists here, or along with its
// invoice. In the first case its place comes from its neighbors in the other copy.
TEST_F(ZVInvoiceTest, ImportsBringTheItemsAndPlaceALoneItemByTheOtherCopysOrder)
{
    ZVInvoice* invoice = addInvoice();
    ZVInvoiceItem* a = addItem(invoice, {"1"});
    ZVInvoiceItem* c = addItem(invoice, {"3"});
    auto other = QB::copyDatabaseManager(*manager);
    auto* otherInvoice = other->objectWithID<ZVInvoice>(invoice->ID());
    auto* b = QBDatabaseObject::create<ZVInvoiceItem>(other.get());
    b->setAmount(decimal("2"));
    // The other copy now reads a, b, c while this document has a and c only, so b belongs between
    // them, at index 1.
    otherInvoice->insertItems({b}, {1});
    auto* imported = dynamic_cast<ZVInvoiceItem*>(b->importInDatabaseManager(manager.get()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(invoice->items(), QList<ZVInvoiceItem*>({a, imported, c}));
    EXPECT_EQ(imported->index(), 1);
    // The amount takes the new item in: 1 + 2 + 3.
    EXPECT_EQ(invoice->amount(), decimal("6"));

    // Given neither a company nor a place in the other document's library here; the import has to
    // link it to this library and its company.
    auto* fresh = QBDatabaseObject::create<ZVInvoice>(other.get());
    auto* only = QBDatabaseObject::create<ZVInvoiceItem>(other.get());
    only->setAmount(decimal("9"));
    fresh->addItems({only});
    auto* arrived = dynamic_cast<ZVInvoice*>(fresh->importInDatabaseManager(manager.get()));
    ASSERT_TRUE(arrived);
    ASSERT_EQ(arrived->items().size(), 1);
    EXPECT_EQ(arrived->items()[0]->invoice(), arrived);
    EXPECT_EQ(arrived->amount(), decimal("9"));
    EXPECT_TRUE(ZVLibraryInvoicing::of(library).invoices().contains(arrived));
    EXPECT_EQ(arrived->company(), company);
    EXPECT_TRUE(company->invoices().contains(arrived));
}

} // namespace
