/*
 * Exercises companies as the issuers of invoices: default values, unique names, the running
 * invoice number, totals in the company's currency, the logo, and what becomes of invoices when
 * their company goes. The fixture supplies one company in euros, and further ones are created in
 * the manager and then added to the library, whose list order gives each its index. That order
 * matters beyond display, because the first company in the list inherits the invoices of a deleted
 * one.
 */
#include "ZVInvoicingTestSupport.h"

#include "invoicing/ZVLibraryInvoicing.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

using ZVCompanyTest = ZVInvoicingTest;

TEST_F(ZVCompanyTest, ANewCompanyHasItsDefaultsAndAUniqueName)
{
    EXPECT_EQ(company->name(), "New Company");
    EXPECT_EQ(company->nextInvoiceNumber(), "0000001");
    EXPECT_EQ(company->currency(), euro);
    EXPECT_EQ(company->index(), 0);
    // The cases build on each other, since every added company stays in the library. A name that
    // already ends in a number counts on from it: the second "Shop 7" becomes "Shop 8", and "Acme
    // 2", taken by the case before, becomes "Acme 3".
    const struct {
        const char* name;
        const char* unique;
    } cases[] = {{"", "New Company 2"}, {"Acme", "Acme"}, {"Acme", "Acme 2"}, {"Acme 2", "Acme 3"},
                 {"Shop 7", "Shop 7"}, {"Shop 7", "Shop 8"}};
    for (const auto& test : cases) {
        auto* added = QBDatabaseObject::create<ZVCompany>(manager.get());
        ZVLibraryInvoicing::of(library).addCompanies({added});
        added->setName(QString::fromUtf8(test.name));
        EXPECT_EQ(added->name(), test.unique) << test.name;
    }
}

TEST_F(ZVCompanyTest, InvoiceNumbersCountOnInTheirWidth)
{
    // Generating hands out the current number unchanged and stores its successor, padded with
    // zeros to the old length. Only a leading number is read: "2024-17" gives 2024 + 1 in seven
    // characters, "0002025", and "F12" has none, so it counts from zero to "001". A minus sign is
    // honoured, with "-1" leading to "00". The last two cases have more digits than a 64-bit
    // integer can hold or exceed its range.
    const struct {
        const char* next;
        const char* leaves;
    } cases[] = {
        {"0000001", "0000002"}, {"0000009", "0000010"}, {"0099", "0100"}, {"9", "10"}, {"999", "1000"},
        {"2024-17", "0002025"}, {"F12", "001"}, {"", "1"}, {" 41", "042"}, {"-5", "-4"}, {"-1", "00"},
        {"99999999999999999999", "100000000000000000000"}, {"000000000000000000000000000041", "000000000000000000000000000042"},
    };
    for (const auto& test : cases) {
        company->setNextInvoiceNumber(QString::fromLatin1(test.next));
        EXPECT_EQ(company->generateInvoiceNumber(), QString::fromLatin1(test.next));
        EXPECT_EQ(company->nextInvoiceNumber(), test.leaves) << test.next;
    }
    // A null number means no numbering, and it stays null after generating. isNull() is needed
    // because QString compares null and empty as equal.
    company->setNextInvoiceNumber(QString());
    EXPECT_TRUE(company->generateInvoiceNumber().isNull());
    EXPECT_TRUE(company->nextInvoiceNumber().isNull());
}

TEST_F(ZVCompanyTest, GeneratingANumberIsUndoable)
{
    company->setNextInvoiceNumber(QStringLiteral("0000009"));
    step([&] { EXPECT_EQ(company->generateInvoiceNumber(), "0000009"); });
    EXPECT_EQ(company->nextInvoiceNumber(), "0000010");
    undo();
    EXPECT_EQ(company->nextInvoiceNumber(), "0000009");
}

TEST_F(ZVCompanyTest, TotalsSkipEstimatesAndConvertOtherCurrencies)
{
    ZVCurrency* pound = addCurrency("GBP", "2");
    ZVInvoice* invoice = addInvoice();
    addItem(invoice, {"100.00"});
    ZVInvoice* estimate = addInvoice();
    addItem(estimate, {"50.00"});
    estimate->setType(ZVInvoiceType::estimate());
    EXPECT_EQ(company->amount(), decimal("100"));
    // Changing the type alone has to bring the 50 into a total that was already read as 100.
    estimate->setType(ZVInvoiceType::invoice());
    EXPECT_EQ(company->amount(), decimal("150"));
    ZVInvoice* inPounds = addInvoice(pound);
    // The invoice is rounded in its own currency before conversion: 10.255 becomes 10.26 pounds,
    // hence 20.52 euros. Converting first would give 20.51.
    addItem(inPounds, {"10.255"});
    EXPECT_EQ(company->amount(), decimal("170.52")) << "10.26 pounds at twice the rate";
    pay(invoice, accountIn(euro), "30");
    EXPECT_EQ(company->paidAmount(), decimal("30"));
    EXPECT_EQ(company->remainingAmount(), decimal("140.52"));
    // The same invoices are now expressed in pounds: 170.52 / 2 = 85.26.
    company->setCurrency(pound);
    EXPECT_EQ(company->amount(), decimal("85.26"));
}

// With no invoices the progress would be zero divided by zero; it is defined as 0 instead.
TEST_F(ZVCompanyTest, ProgressOfNothingIsZero)
{
    EXPECT_EQ(company->amount(), decimal("0"));
    EXPECT_EQ(company->progress(), 0);
    EXPECT_EQ(company->plannedProgress(), 0);
}

TEST_F(ZVCompanyTest, DeletingMovesInvoicesToTheFirstCompanyOrLeavesThemWithout)
{
    auto* second = QBDatabaseObject::create<ZVCompany>(manager.get());
    ZVLibraryInvoicing::of(library).addCompanies({second});
    ZVInvoice* invoice = addInvoice();
    invoice->setCompany(second);
    step([&] { second->deleteObject(); });
    EXPECT_EQ(invoice->company(), company);
    // An index of -1 marks a company that is no longer in the library's list.
    EXPECT_EQ(second->index(), -1);
    EXPECT_EQ(ZVLibraryInvoicing::of(library).companies(), QList<ZVCompany*>{company});
    undo();
    EXPECT_EQ(invoice->company(), second);
    EXPECT_EQ(ZVLibraryInvoicing::of(library).companies(), QList<ZVCompany*>({company, second}));
    // The invoice belongs to second again after the undo, so removing company first leaves second
    // as the last one. Once that goes too, no company is left to take the invoice.
    company->deleteObject();
    second->deleteObject();
    EXPECT_EQ(invoice->company(), nullptr);
}

TEST_F(ZVCompanyTest, LargeLogosAreFittedAtScaleThree)
{
    QImage large(600, 300, QImage::Format_ARGB32);
    large.fill(Qt::red);
    company->setLogo(large);
    // Qt divides pixels by the device pixel ratio to get this size, so 300 x 150 at a ratio of 3
    // stands for 900 x 450 pixels, with the 2:1 shape kept.
    EXPECT_EQ(company->logo().deviceIndependentSize(), QSizeF(300, 150));
    EXPECT_EQ(company->logo().devicePixelRatio(), 3);
    QImage small(80, 33, QImage::Format_ARGB32);
    small.fill(Qt::blue);
    // A logo this small keeps its exact pixel size, both when set and after a round trip through
    // the database.
    company->setLogo(small);
    EXPECT_EQ(company->logo().size(), QSize(80, 33));
    saveAndReopen();
    ASSERT_EQ(ZVLibraryInvoicing::of(library).companies().size(), 1);
    EXPECT_EQ(ZVLibraryInvoicing::of(library).companies()[0]->logo().size(), QSize(80, 33));
}

TEST_F(ZVCompanyTest, AnImportedCompanyKeepsTheOtherCopysOrderAndANameOfItsOwn)
{
    auto other = QB::copyDatabaseManager(*manager);
    ZVLibrary* otherLibrary = ZVLibrary::libraryOf(other.get());
    auto* imported = QBDatabaseObject::create<ZVCompany>(other.get());
    ZVLibraryInvoicing::of(otherLibrary).insertCompanies({imported}, {1});
    imported->setName(QStringLiteral("New Company 2"));
    auto* third = QBDatabaseObject::create<ZVCompany>(manager.get());
    ZVLibraryInvoicing::of(library).addCompanies({third});
    // Both managers now have a different company with this name at index 1, so the import has to
    // settle a clash of position and of name.
    third->setName(QStringLiteral("New Company 2"));
    auto* made = dynamic_cast<ZVCompany*>(imported->importInDatabaseManager(manager.get()));
    ASSERT_TRUE(made);
    // The imported company takes the index it had in the copy and pushes third back, while its
    // name gives way and counts on to 3.
    EXPECT_EQ(ZVLibraryInvoicing::of(library).companies(), QList<ZVCompany*>({company, made, third}));
    EXPECT_EQ(made->name(), "New Company 3");
    EXPECT_EQ(made->currency(), euro);
}

} // namespace
