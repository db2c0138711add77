/*
 * Checks the rules a library's currencies keep, both on the single object and in the ordered list.
 * Codes and symbols are cleared of white space and made unique, rates and decimal places are
 * forced into a valid range, and the first currency in the list is the base of the rates. Putting
 * another one first divides the rates by its own, and deleting a currency moves its holders to one
 * that remains. These effects have to come back together with one undo(), which is why the tests
 * compare whole lists of codes and rates.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVLibraryBudgets.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "platform/QBUndoManager.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManagerCopy.h"

namespace {

using ZVCurrencyTest = ZVModelTest;

// Keeps the order of the list, so one comparison checks both which currencies there are and where
// they stand.
QStringList codesOf(const QList<ZVCurrency*>& currencies)
{
    QStringList codes;
    for (const ZVCurrency* currency : currencies)
        codes << currency->code();
    return codes;
}

// Rates are compared as text, so a result has to print exactly as expected: 1.5 would not match
// 1.50.
QStringList ratesOf(const QList<ZVCurrency*>& currencies)
{
    QStringList rates;
    for (const ZVCurrency* currency : currencies)
        rates << currency->changeRate().toString();
    return rates;
}

TEST_F(ZVCurrencyTest, NewCurrenciesTakeNumberedPlaceholders)
{
    auto* first = QBDatabaseObject::create<ZVCurrency>(manager.get());
    library->addCurrencies({first});
    auto* second = QBDatabaseObject::create<ZVCurrency>(manager.get());
    library->addCurrencies({second});
    // Not added to the library, yet its code is numbered after the two that are listed. Only its
    // index waits for a list.
    auto* third = QBDatabaseObject::create<ZVCurrency>(manager.get());
    EXPECT_EQ(first->code(), "???");
    EXPECT_EQ(first->symbol(), "?");
    EXPECT_EQ(second->code(), "???2");
    EXPECT_EQ(second->symbol(), "?2");
    EXPECT_EQ(third->code(), "???3");
    // Defaults of a new currency: two decimal places and a rate of 1.
    EXPECT_EQ(second->fractionDigits(), 2);
    EXPECT_EQ(second->changeRate().toString(), "1");
    EXPECT_EQ(second->title(), "???2 (?2)");
    EXPECT_EQ(second->index(), 1);
    EXPECT_EQ(third->index(), 0) << "not numbered before a list takes it";
}

TEST_F(ZVCurrencyTest, CodesLoseWhiteSpaceAndAreMadeUnique)
{
    addCurrency("EUR");
    addCurrency("EUR12");
    ZVCurrency* other = addCurrency("USD");
    struct Case {
        const char* given;
        const char* stored;
    };
    // The first case stores USD on the currency that already has that code, so its own code does
    // not count as taken. EUR is taken and becomes EUR2; EUR12 already ends in a number, which is
    // counted up to EUR13 instead of getting another digit. Text that is blank or missing falls
    // back to the placeholder.
    for (const Case& c : {Case{" U S\tD\n", "USD"}, Case{"   ", "???"}, Case{"EUR", "EUR2"}, Case{"EUR12", "EUR13"},
                          Case{nullptr, "???"}}) {
        // One case has a null pointer, which must not reach the trace as a string.
        SCOPED_TRACE(c.given ? c.given : "(none)");
        other->setCode(c.given ? QString::fromUtf8(c.given) : QString());
        EXPECT_EQ(other->code(), c.stored);
    }
    other->setSymbol(" $ ");
    EXPECT_EQ(other->symbol(), "$");
    // The helper gave the first currency the symbol EUR too, so symbols are numbered among
    // themselves in the same way as codes.
    other->setSymbol("EUR");
    EXPECT_EQ(other->symbol(), "EUR2");
}

TEST_F(ZVCurrencyTest, ChangeRateIsNeverMissingNorNegative)
{
    ZVCurrency* currency = addCurrency("EUR");
    struct Case {
        QBDecimal given;
        const char* stored;
    };
    // A negative rate and one that is not a number both become 1, while zero is accepted as it is.
    // The last case leaves the rate at 0.5, which the check after the loop builds on.
    for (const Case& c : {Case{decimal("-2"), "1"}, Case{decimal("0"), "0"}, Case{QBDecimal::notANumber(), "1"},
                          Case{decimal("0.5"), "0.5"}}) {
        currency->setChangeRate(c.given);
        EXPECT_EQ(currency->changeRate().toString(), c.stored);
    }
    const qint64 modifications = currency->modificationsCount();
    const qsizetype undoSteps = manager->undoManager()->undoCount();
    // The same value written with another digit: the setter has to compare numbers, not their
    // text, and must register neither a modification nor an undo step.
    currency->setChangeRate(decimal("0.50"));
    EXPECT_EQ(currency->modificationsCount(), modifications) << "an equal number changes nothing";
    EXPECT_EQ(manager->undoManager()->undoCount(), undoSteps);
}

TEST_F(ZVCurrencyTest, FractionDigitsStayWithinZeroToEighteen)
{
    ZVCurrency* currency = addCurrency("EUR");
    // Values out of range are moved to the nearest bound and not rejected: 25 becomes 18 and -3
    // becomes 0.
    currency->setFractionDigits(25);
    EXPECT_EQ(currency->fractionDigits(), 18);
    currency->setFractionDigits(-3);
    EXPECT_EQ(currency->fractionDigits(), 0);
    currency->setFractionDigits(3);
    saveAndReopen();
    ASSERT_EQ(library->currencies().size(), 1);
    EXPECT_EQ(library->currencies().first()->fractionDigits(), 3);

    // A damaged document: out of range digits and a missing rate.
    ASSERT_TRUE(manager->executeStatements(QStringLiteral("UPDATE ZVCurrency SET fractionDigits = 99, changeRate = NULL"), nullptr));
    // The statement went past the setters, so the row itself now holds 99 and no rate. The manager
    // is dropped and the file opened anew to make loading correct both, and library is fetched
    // again because it pointed into the dropped manager.
    manager.reset();
    manager = openDocument("test.zdb");
    library = manager->library();
    EXPECT_EQ(library->currencies().first()->fractionDigits(), 18);
    EXPECT_EQ(library->currencies().first()->changeRate().toString(), "1");
}

TEST_F(ZVCurrencyTest, SavedAndLoadedInListOrder)
{
    addCurrency("EUR");
    addCurrency("USD", "0.9");
    addCurrency("CHF", "1.05");
    saveAndReopen();
    EXPECT_EQ(codesOf(library->currencies()), QStringList({"EUR", "USD", "CHF"}));
    EXPECT_EQ(ratesOf(library->currencies()), QStringList({"1", "0.9", "1.05"}));
    // The index is the place in the list counted from zero, so the last of three has 2.
    EXPECT_EQ(library->currencies().last()->index(), 2);
}

TEST_F(ZVCurrencyTest, TheOnlyCurrencyIsNeverDeleted)
{
    ZVCurrency* only = addCurrency("EUR");
    // Three ways to empty the list are tried in turn: deleting the object, removing it from the
    // library and setting an empty list. Each must leave the currency in place.
    only->deleteObject();
    EXPECT_FALSE(only->isDeleted());
    library->removeCurrencies({only});
    library->setCurrencies({});
    EXPECT_EQ(library->currencies(), QList<ZVCurrency*>({only}));
    EXPECT_EQ(only->index(), 0);
}

TEST_F(ZVCurrencyTest, DeletingTheFirstRebasesRatesAndMovesHoldersToTheNewFirst)
{
    ZVCurrency* euro = addCurrency("EUR");
    ZVCurrency* dollar = addCurrency("USD", "0.8");
    ZVCurrency* franc = addCurrency("CHF", "1.2");
    ZVAccount* account = addAccount("Current");
    ZVAccountsGroup* group = addGroup("Home");
    ZVAccount* inner = addAccount("Savings", group);
    // Gives one account a currency that is not deleted, to show that only holders of the deleted
    // one are moved.
    inner->setCurrency(franc);
    EXPECT_EQ(account->currency(), euro);
    EXPECT_EQ(group->currency(), euro);

    step([&] { euro->deleteObject(); });
    EXPECT_TRUE(euro->isDeleted());
    // An index of -1 marks a currency that is no longer in the list.
    EXPECT_EQ(euro->index(), -1);
    EXPECT_EQ(library->currencies(), QList<ZVCurrency*>({dollar, franc}));
    EXPECT_EQ(account->currency(), dollar);
    EXPECT_EQ(group->currency(), dollar);
    EXPECT_EQ(inner->currency(), franc);
    // Rates are divided by that of the new first currency: 0.8 / 0.8 gives 1 for the dollar and
    // 1.2 / 0.8 gives 1.5 for the franc.
    EXPECT_EQ(ratesOf(library->currencies()), QStringList({"1", "1.5"}));

    // The list, the rates and the currency of the accounts all changed in one step, so one undo
    // has to restore them all.
    undo();
    EXPECT_FALSE(euro->isDeleted());
    EXPECT_EQ(library->currencies(), QList<ZVCurrency*>({euro, dollar, franc}));
    EXPECT_EQ(ratesOf(library->currencies()), QStringList({"1", "0.8", "1.2"}));
    EXPECT_EQ(account->currency(), euro);
}

// What the features keep in a currency is theirs, not the ledger's: each
// must still let a deleted currency go.
TEST_F(ZVCurrencyTest, DeletingACurrencyMovesWhatEveryFeatureKeepsInItToTheFirst)
{
    addCurrency("EUR");
    ZVCurrency* dollar = addCurrency("USD", "0.8");
    // Reads the currency of an object later without knowing its class; kind names the object in a
    // failure message.
    struct Holder {
        const char* kind;
        std::function<ZVCurrency*()> currency;
    };
    QList<Holder> holders;
    // Puts the object in dollars, remembers how to read its currency and returns it, so that it
    // can be passed straight to the call that adds it. The reader captures the pointer by value
    // because it is used long after this call has returned.
    const auto hold = [&](const char* kind, auto* object) {
        object->setCurrency(dollar);
        holders.append({kind, [object] { return object->currency(); }});
        return object;
    };
    ZVLibrarySecurities::of(library).addSecurities({hold("security", QBDatabaseObject::create<ZVSecurity>(manager.get()))});
    ZVLibraryReports::of(library).addReports({hold("report", QBDatabaseObject::create<ZVReport>(manager.get()))});
    ZVLibraryReports::of(library).setInlineReport(hold("inline report", QBDatabaseObject::create<ZVReport>(manager.get())));
    ZVLibraryBudgets::of(library).addBudgets({hold("budget", QBDatabaseObject::create<ZVBudget>(manager.get()))});
    ZVLibraryInvoicing::of(library).addCompanies({hold("company", QBDatabaseObject::create<ZVCompany>(manager.get()))});
    ZVLibraryInvoicing::of(library).addClients({hold("client", QBDatabaseObject::create<QBZVClient>(manager.get()))});
    ZVLibraryInvoicing::of(library).addInvoices({hold("invoice", QBDatabaseObject::create<ZVInvoice>(manager.get()))});

    // The deletion is one step for all the features, so the undo below must put every holder back
    // to dollars as well.
    step([&] { dollar->deleteObject(); });
    for (const Holder& holder : holders)
        EXPECT_NE(holder.currency(), dollar) << holder.kind;
    undo();
    for (const Holder& holder : holders)
        EXPECT_EQ(holder.currency(), dollar) << holder.kind;
}

TEST_F(ZVCurrencyTest, AnyNewFirstCurrencyRebasesEveryRateInTheSameStep)
{
    ZVCurrency* euro = addCurrency("EUR");
    ZVCurrency* dollar = addCurrency("USD", "0.5");
    step([&] { library->setCurrencies({dollar, euro}); });
    // With the dollar first, both rates are divided by 0.5: the dollar becomes 1 and the euro 1 /
    // 0.5 = 2.
    EXPECT_EQ(ratesOf(library->currencies()), QStringList({"1", "2"}));
    undo();
    EXPECT_EQ(ratesOf(library->currencies()), QStringList({"1", "0.5"}));

    auto* pound = QBDatabaseObject::create<ZVCurrency>(manager.get());
    pound->setCode("GBP");
    pound->setChangeRate(decimal("1.25"));
    step([&] { library->insertCurrencies({pound}, {0}); });
    // Inserted at the top with 1.25, the pound becomes the base: 1.25 / 1.25 = 1, the euro 1 /
    // 1.25 = 0.8 and the dollar 0.5 / 1.25 = 0.4.
    EXPECT_EQ(ratesOf(library->currencies()), QStringList({"1", "0.8", "0.4"}));

    // A zero rate cannot be a base: rates stay as they are.
    auto* token = QBDatabaseObject::create<ZVCurrency>(manager.get());
    token->setCode("XTS");
    token->setChangeRate(decimal("0"));
    step([&] { library->insertCurrencies({token}, {0}); });
    EXPECT_EQ(ratesOf(library->currencies()), QStringList({"0", "1", "0.8", "0.4"}));
}

TEST_F(ZVCurrencyTest, CopyKeepsValuesImportMakesThemUniqueAndKeepsTheOrder)
{
    addCurrency("EUR");
    ZVCurrency* dollar = addCurrency("USD", "0.9");
    dollar->setFractionDigits(3);

    auto other = openDocument("other.zdb");
    ZVLibrary* otherLibrary = other->library();
    auto* otherDollar = QBDatabaseObject::create<ZVCurrency>(other.get());
    // Only the code is set, not the symbol, which is why the import below has to number the code
    // but can keep the symbol.
    otherDollar->setCode("USD");
    otherLibrary->addCurrencies({otherDollar});

    // A copy keeps ID and code as they are, unlike an import, which has to fit into a document
    // that has currencies of its own.
    auto copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVCurrency>(dollar->ID());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->code(), "USD");
    EXPECT_EQ(copied->fractionDigits(), 3);
    EXPECT_EQ(ZVLibrary::libraryOf(copy.get())->currencies().size(), 2);

    // The source's order: the euro comes first (at the top, a rate of 1 leaves the others), the dollar after it.
    library->currencies().first()->importInDatabaseManager(other.get());
    auto* imported = dynamic_cast<ZVCurrency*>(dollar->importInDatabaseManager(other.get()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->code(), "USD2");
    EXPECT_EQ(imported->symbol(), "USD") << "no other symbol is USD";
    EXPECT_EQ(imported->fractionDigits(), 3);
    EXPECT_EQ(imported->changeRate().toString(), "0.9");
    // The imported pair keeps its order and stands before the dollar that was already there.
    EXPECT_EQ(codesOf(otherLibrary->currencies()), QStringList({"EUR", "USD2", "USD"}));
}

TEST_F(ZVCurrencyTest, ComparesCodeSymbolDigitsAndRate)
{
    ZVCurrency* euro = addCurrency("EUR");
    ZVCurrency* dollar = addCurrency("USD", "0.9");
    EXPECT_TRUE(euro->compareWithObject(euro).isEmpty());
    EXPECT_EQ(dollar->synchronizationDescription(), "Currency USD");
    // A new currency has two decimal places, so this makes the pair differ in every field
    // compared. The titles are expected in a fixed order.
    dollar->setFractionDigits(0);
    const QBSynchronizationChangeList changes = euro->compareWithObject(dollar);
    QStringList titles;
    for (const QBSynchronizationChangePtr& change : changes)
        titles << change->title();
    EXPECT_EQ(titles, QStringList({"Code", "Symbol", "Decimal places", "Change rate"}));
}

TEST_F(ZVCurrencyTest, ArchivedCurrencyIsMadeUniqueWhereItIsDecoded)
{
    ZVCurrency* euro = addCurrency("EUR");
    euro->setChangeRate(decimal("0.75"));
    euro->setFractionDigits(4);
    // The duplicate ends up beside its source in the same document, so code and symbol are both
    // numbered. Decimal places and rate need not be unique and are taken over unchanged.
    auto* duplicate = dynamic_cast<ZVCurrency*>(euro->duplicate());
    ASSERT_TRUE(duplicate);
    EXPECT_NE(duplicate->ID(), euro->ID());
    EXPECT_EQ(duplicate->code(), "EUR2");
    EXPECT_EQ(duplicate->symbol(), "EUR2");
    EXPECT_EQ(duplicate->fractionDigits(), 4);
    EXPECT_EQ(duplicate->changeRate().toString(), "0.75");
}

} // namespace
