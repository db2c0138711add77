/*
 * Builds one sample document, exports it to the older v5 package and checks the result from
 * several sides: imported again and compared field by field, read as raw objects for the format's
 * conventions, dumped as rows to compare two exports, and held against a source document that must
 * not change. The last test covers the password. The fixture builds the document afresh before
 * each test, and the fixed IDs it gives out are how the tests find an object again. Zone, clock
 * and document have to be in place before an export runs.
 */
#include "legacy/ZV5DocumentExporter.h"
#include "budgets/ZVLibraryBudgets.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "legacy/ZV5DocumentImporter.h"
#include "legacy/ZV5ValueTransformer.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCard.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVInterestRate.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVPerson.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "accounts/ZVTax.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodAllocation.h"
#include "budgets/ZVBudgetsGroup.h"
#include "invoicing/QBZVClient.h"
#include "invoicing/ZVClientsGroup.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceItem.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "reports/ZVReportsGroup.h"
#include "rules/QBAction.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBRule.h"
#include "rules/QBRulesGroup.h"
#include "rules/QBStringParameter.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVInvestmentTransactionInfo.h"
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBClock.h"
#include "foundation/QBDuration.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBUndoManager.h"
#include "store/QBDocumentSynchronizationHandler.h"
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include <QDirIterator>
#include <QImage>
#include <QTimeZone>

#include <sqlite3.h>

namespace {

// Midnight of the day in the test's zone, as the document's dates are.
QDateTime day(int year, int month, int dayOfMonth)
{
    // The result is in UTC, so the calendar day shifts: day(2021, 3, 1) is 2021-02-28T23:00Z, and
    // in summer time day(2021, 7, 1) is 2021-06-30T22:00Z. Expected dates have to be built here
    // too, or they would be off by an hour or two.
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0), QTimeZone("Europe/Paris")).toUTC();
}

// These overloads turn a value into text that can be compared. A NaN decimal, an invalid date and
// an unset duration each become "none", so a value lost on the way shows up as a plain difference.
QString text(const QBDecimal& value) { return value.isNaN() ? QStringLiteral("none") : value.toString(); }
QString text(const QDateTime& value) { return value.isValid() ? value.toString(Qt::ISODate) : QStringLiteral("none"); }
QString text(const std::optional<QBDuration>& value)
{
    // The unit is printed as its enum number: the text serves to compare two durations, not to be
    // read. The optional is tested first because reading through an empty one is undefined.
    return value ? QStringLiteral("%1x%2").arg(value->unit()).arg(value->numberOfUnits()) : QStringLiteral("none");
}
template <class T>
QString idOf(const T* object)
{
    // T is deduced from the argument, so a typed null pointer works but a bare nullptr would not
    // compile. Callers write the null as one arm of a conditional, which gives it the type of the
    // other arm.
    return object ? object->ID() : QStringLiteral("none");
}
// Keeps the order of the collection, so a changed order counts as a difference. An empty
// collection gives an empty string, not "none".
template <class Collection>
QString ids(const Collection& objects)
{
    QStringList list;
    for (const auto* object : objects)
        list << idOf(object);
    return list.join(QLatin1Char(','));
}
// Sorted as text, for relations whose order is not part of the comparison: Q2 added before Q1
// still gives "Q1,Q2".
template <class Collection>
QString sortedIDs(const Collection& objects)
{
    QStringList list;
    for (const auto* object : objects)
        list << idOf(object);
    list.sort();
    return list.join(QLatin1Char(','));
}

// Every table of a store, row by row, without the metadata (which holds the store's own UUID).
QStringList storeRows(const QString& path)
{
    QStringList rows;
    sqlite3* db = nullptr;
    // Opened read-only, so a missing store is reported instead of being created empty, and the
    // dump cannot alter what it compares.
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    QStringList tables;
    sqlite3_stmt* s = nullptr;
    // Ordered by name so that two stores list their tables in the same sequence, whatever order
    // they were created in.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name != 'Z_METADATA' ORDER BY name", -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    for (const QString& table : tables) {
        // A table name cannot be bound as an SQL parameter, so it is put into the text. There is
        // no ORDER BY: rows count in the order SQLite hands them out, and equal rows in another
        // order would compare as different.
        sqlite3_prepare_v2(db, QStringLiteral("SELECT * FROM %1").arg(table).toUtf8().constData(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            // The table name leads the row, so equal values in two tables still give two different
            // strings.
            QStringList columns{table};
            // Each column is read as bytes and written as hex, which makes blobs comparable and
            // keeps the separator out of the values. An integer 12 is converted to text first and
            // becomes 3132 in a UTF-8 store. NULL and a zero-length value both give an empty
            // column.
            for (int i = 0; i < sqlite3_column_count(s); ++i)
                columns << QString::fromLatin1(QByteArray(static_cast<const char*>(sqlite3_column_blob(s, i)), sqlite3_column_bytes(s, i)).toHex());
            rows << columns.join(QLatin1Char('|'));
        }
        // Finalized before s takes the next table's statement. One left open would also make
        // sqlite3_close() refuse to close the store.
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return rows;
}

} // namespace

// One document holding every kind the v5 format carries, built by our own model.
class ZV5ExportTests : public ZVModelTest {
protected:
    // The base class goes first because buildDocument() works on the manager and library inherited
    // from it. The clock is set before the building, so code that asks QBClock for the time
    // meanwhile gets noon UTC on 15 June 2021 in each run.
    void SetUp() override
    {
        ZVModelTest::SetUp();
        QBClock::setFixedNow(QDateTime(QDate(2021, 6, 15), QTime(12, 0), Qt::UTC));
        buildDocument();
    }
    void TearDown() override
    {
        // The fixed time is set through a static call and would outlast this fixture, so it is
        // cleared before the base class tears down.
        QBClock::setFixedNow({});
        ZVModelTest::TearDown();
    }

    // Replaces the ID of the new object with a known one. The tests look objects up by that ID,
    // both in the converted document and in the raw store, so it must stay unique in the document.
    template <class T>
    T* make(const QString& ID)
    {
        auto* object = QBDatabaseObject::create<T>(manager.get());
        object->setID(ID);
        return object;
    }

    // Needs euro, so buildDocument() creates the currencies before its first call. The type is set
    // here because callers go straight on to checkingAccountInfo(), savingsAccountInfo() or
    // loanAccountInfo() and use the result without a null check; the type passed has to suit the
    // info they ask for.
    ZVAccount* account(const QString& ID, const ZVAccountType* type, ZVAbstractAccountParent* parent = nullptr)
    {
        ZVAccount* result = addAccount(ID.toLower(), parent);
        result->setID(ID);
        result->setType(type);
        result->setCurrency(euro);
        return result;
    }

    // The owner may be an account or a person, hence the abstract type. The amount is text so that
    // a decimal such as "-12.5" never passes through a binary float.
    ZVTransaction* transaction(const QString& ID, ZVAbstractAccount* owner, const QDateTime& date, const char* amount)
    {
        auto* result = make<ZVTransaction>(ID);
        result->setDate(date);
        result->setName(ID.toLower());
        // "0": the sum of the splits added next.
        if (qstrcmp(amount, "0") != 0) {
            // The marker is compared as exact text: "0" leaves the sum of splits in force, while
            // "0.0" would be stored as an own amount of zero. With "-40" the switch is turned off
            // and -40 is kept beside the splits.
            result->setUseSumOfSplits(false);
            result->setAmount(decimal(QString::fromLatin1(amount)));
        }
        // Joined to its owner once date, name and amount are set; the splits follow in the caller.
        owner->addTransactions({result});
        return result;
    }

    // The order follows the references. Currencies, categories and the security come first because
    // accounts, splits, budgets, reports and rules point to them, and INV has to exist before the
    // split that pays it. The tests repeat many of these IDs and values as literals, so a change
    // here has to be made there as well.
    void buildDocument()
    {
        // The inherited add helpers do not take an ID, so the known one is set right after the
        // call.
        euro = addCurrency(QStringLiteral("EUR"));
        euro->setID(QStringLiteral("EURO"));
        ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("1.0825"));
        dollar->setID(QStringLiteral("DOLLAR"));

        // The tree is three levels deep, RYE under BREAD under FOOD, so the export has to follow
        // children of children. FOOD is opaque red, which the store test expects as four written
        // components.
        food = addCategory(QStringLiteral("Food"));
        food->setID(QStringLiteral("FOOD"));
        food->setColor(QColor::fromRgbF(1, 0, 0, 1));
        ZVCategory* bread = addCategory(QStringLiteral("Bread"), food);
        bread->setID(QStringLiteral("BREAD"));
        addCategory(QStringLiteral("Rye"), bread)->setID(QStringLiteral("RYE"));
        ZVCategory* cakes = addCategory(QStringLiteral("Cakes"), food);
        cakes->setID(QStringLiteral("CAKES"));
        // An invalid QColor covers the category without a colour of its own. The store test ties
        // the presence of colorData to what color() then reports for it.
        cakes->setColor(QColor());
        addTax(QStringLiteral("VAT"), QStringLiteral("0.2"))->setID(QStringLiteral("VAT"));

        auto* security = make<ZVSecurity>(QStringLiteral("SEC"));
        security->setName(QStringLiteral("Fund"));
        security->setSymbol(QStringLiteral("FND"));
        security->setCurrency(dollar);
        // The quotes are added newest first, so insertion order and date order differ. Both values
        // have a fraction that must survive the export.
        for (const auto& [ID, date, value] : {std::tuple{"Q2", day(2021, 2, 1), "10.5"}, std::tuple{"Q1", day(2021, 1, 1), "10.25"}}) {
            auto* quote = make<ZVQuote>(QString::fromLatin1(ID));
            quote->setDate(date);
            quote->setValue(decimal(QString::fromLatin1(value)));
            security->addQuotes({quote});
        }
        ZVLibrarySecurities::of(library).addSecurities({security});

        auto* clients = make<ZVClientsGroup>(QStringLiteral("CLIENTS"));
        clients->setName(QStringLiteral("Clients"));
        // The two clients complement each other: one has a mail address but no postal address or
        // currency, the other the reverse. Both the filled and the empty state of these fields are
        // thus exported.
        auto* acme = make<QBZVClient>(QStringLiteral("ACME"));
        acme->setName(QStringLiteral("Acme"));
        acme->setMail(QStringLiteral("acme@example.org"));
        auto* bolt = make<QBZVClient>(QStringLiteral("BOLT"));
        bolt->setName(QStringLiteral("Bolt"));
        bolt->setAddress(QStringLiteral("1 Main Street"));
        bolt->setCurrency(dollar);
        clients->addClients({acme, bolt});
        ZVLibraryInvoicing::of(library).addClients({clients});
        auto* invoice = make<ZVInvoice>(QStringLiteral("INV"));
        invoice->setNumber(QStringLiteral("F-1"));
        invoice->setDate(day(2021, 3, 1));
        invoice->setTitle(QStringLiteral("Work"));
        invoice->setClient(bolt);
        // Differs on purpose from the client's dollar: had the export taken the currency from the
        // client, the comparison would show DOLLAR instead of EURO.
        invoice->setCurrency(euro);
        auto* line = make<ZVInvoiceItem>(QStringLiteral("INV-1"));
        line->setTitle(QStringLiteral("Days"));
        // 400 times 3 is 1200, and with the rate of 0.2 the invoice comes to 1440, the very amount
        // that split PAYMENT-1 pays further down. Change one and the other has to follow.
        line->setAmount(decimal(QStringLiteral("400")));
        line->setQuantity(decimal(QStringLiteral("3")));
        line->setTaxesName(QStringLiteral("VAT"));
        line->setTaxesRate(decimal(QStringLiteral("0.2")));
        invoice->addItems({line});
        ZVLibraryInvoicing::of(library).addInvoices({invoice});
        auto* invoiceTemplate = make<ZVInvoiceTemplate>(QStringLiteral("TPL"));
        invoiceTemplate->setName(QStringLiteral("Plain"));
        invoiceTemplate->setContent(QStringLiteral("<html>{{number}}</html>"));
        ZVLibraryInvoicing::of(library).addInvoiceTemplates({invoiceTemplate});

        // The group holds CHECKING and SAVINGS, while the other accounts stay at the top level.
        // The account tree thus has both a nested and a flat part to keep.
        ZVAccountsGroup* banks = addGroup(QStringLiteral("Banks"));
        banks->setID(QStringLiteral("BANKS"));
        checking = account(QStringLiteral("CHECKING"), ZVAccountType::checkingAccount(), banks);
        checking->setNumber(QStringLiteral("FR76 1234"));
        checking->setWebSite(QStringLiteral("https://bank.example"));
        checking->setWarningBalance(decimal(QStringLiteral("-150.25")));
        // A single colour is enough, because the round trip compares one pixel, (4, 4), which must
        // lie inside the image. For this blue it reads ff0000ff.
        QImage icon(8, 8, QImage::Format_ARGB32);
        icon.fill(Qt::blue);
        checking->setIcon(icon);
        auto* checkbook = make<ZVCheckbook>(QStringLiteral("CHECKBOOK"));
        checkbook->setName(QStringLiteral("Book"));
        // The check number is text; treated as a number, "0012" would lose its leading zeros.
        checkbook->setNextCheckNumber(QStringLiteral("0012"));
        checking->checkingAccountInfo()->setCheckbooks({checkbook});
        auto* card = make<ZVCard>(QStringLiteral("VISA"));
        card->setName(QStringLiteral("Visa"));
        card->setNumber(QStringLiteral("4970"));
        checking->checkingAccountInfo()->setCards({card});
        savings = account(QStringLiteral("SAVINGS"), ZVAccountType::savingsAccount(), banks);
        auto* rate = make<ZVInterestRate>(QStringLiteral("RATE"));
        rate->setDate(day(2021, 1, 1));
        rate->setRate(decimal(QStringLiteral("0.015")));
        savings->savingsAccountInfo()->setInterestRates({rate});
        // Left without interest rates and without a schedule, so that the export has to supply the
        // yearly "Interest" schedule tested below.
        account(QStringLiteral("SAVINGS2"), ZVAccountType::savingsAccount());
        // No linked account is set, which is the case where the export makes a default monthly
        // transfer pair.
        account(QStringLiteral("CARD"), ZVAccountType::creditCardAccount());
        loan = account(QStringLiteral("LOAN"), ZVAccountType::loanAccount());
        // Only the rate is set. The linked transaction amount stays unset, and the store test
        // expects no value for it, while the default repayment schedules are still made.
        loan->loanAccountInfo()->setRate(decimal(QStringLiteral("0.031")));
        account(QStringLiteral("A1"), ZVAccountType::cashAccount());
        ZVAccount* broker = account(QStringLiteral("BROKER"), ZVAccountType::investmentAccount());
        // A person plays two parts here: as half owner of CHECKING through SHARE, and as a holder
        // of transactions of its own, LUNCH being one. It is also a member of the budget's account
        // list.
        anna = make<ZVPerson>(QStringLiteral("ANNA"));
        anna->setName(QStringLiteral("Anna"));
        anna->setCurrency(euro);
        library->addAccounts({anna});
        auto* share = make<ZVAccountOwner>(QStringLiteral("SHARE"));
        share->setPerson(anna);
        share->setRatio(decimal(QStringLiteral("0.5")));
        checking->setOwners({share});

        auto* statement = make<ZVBankStatement>(QStringLiteral("STMT"));
        statement->setDate(day(2021, 3, 31));
        statement->setName(QStringLiteral("March"));
        statement->setStartingBalance(decimal(QStringLiteral("100")));
        statement->setEndingBalance(decimal(QStringLiteral("40")));
        checking->setStatements({statement});

        // Its own amount, a stored taxes rate, splits by ratio.
        ZVTransaction* dinner = transaction(QStringLiteral("DINNER"), checking, day(2021, 3, 2), "-40");
        // The rate sits on the transaction and not on its splits; PAYMENT does it the other way
        // round. The store test checks that each rate stays at the level where it was stored.
        dinner->setTaxesRate(decimal(QStringLiteral("0.1")));
        // Two days after the transaction date, so that mixing up the two dates would be noticed.
        dinner->setValueDate(day(2021, 3, 4));
        dinner->setStatus(ZVTransactionStatus::clearedStatus());
        dinner->setStatement(statement);
        dinner->setPayee(QStringLiteral("Bistro"));
        dinner->setHighlightColor(QColor::fromRgbF(0, 0.5, 1, 1));
        ZVAbstractTransactionSplit* restaurant = dinner->addSplit();
        restaurant->setID(QStringLiteral("DINNER-1"));
        restaurant->setCategory(bread);
        // The ratios 0.75 and 0.25 add up to 1. Of -40 they give -30 and -10, and -30 is the
        // amount the store test expects for DINNER-1.
        restaurant->setRatio(decimal(QStringLiteral("0.75")));
        restaurant->setComment(QStringLiteral("meal"));
        ZVAbstractTransactionSplit* sweets = dinner->addSplit();
        sweets->setID(QStringLiteral("DINNER-2"));
        sweets->setCategory(cakes);
        sweets->setRatio(decimal(QStringLiteral("0.25")));
        // The sum of its splits: one pays the invoice.
        ZVTransaction* payment = transaction(QStringLiteral("PAYMENT"), checking, day(2021, 3, 10), "0");
        // A status that the older format is expected not to carry: it is written as CreatedStatus,
        // and so comes back changed.
        payment->setStatus(ZVTransactionStatus::importedStatus());
        payment->setExternalID(QStringLiteral("EXT-7"));
        ZVAbstractTransactionSplit* paid = payment->addSplit();
        paid->setID(QStringLiteral("PAYMENT-1"));
        paid->setAmount(decimal(QStringLiteral("1440")));
        paid->setTaxesRate(decimal(QStringLiteral("0.2")));
        paid->setInvoice(invoice);
        paid->setProject(QStringLiteral("Site"));
        paid->setIgnoredInReports(true);
        // A transfer between two accounts of the group.
        ZVTransaction* out = transaction(QStringLiteral("OUT"), checking, day(2021, 4, 1), "0");
        // Both halves must exist before they can be linked. The link is set from one side, and the
        // round trip then follows it there and back, from OUT-1 to IN-1 and again to OUT-1.
        ZVAbstractTransactionSplit* outSplit = out->addSplit();
        outSplit->setID(QStringLiteral("OUT-1"));
        outSplit->setAmount(decimal(QStringLiteral("-200")));
        ZVTransaction* in = transaction(QStringLiteral("IN"), savings, day(2021, 4, 1), "0");
        ZVAbstractTransactionSplit* inSplit = in->addSplit();
        inSplit->setID(QStringLiteral("IN-1"));
        inSplit->setAmount(decimal(QStringLiteral("200")));
        outSplit->setLinkedSplit(inSplit);
        ZVTransaction* lunch = transaction(QStringLiteral("LUNCH"), anna, day(2021, 4, 2), "-12.5");
        lunch->setComment(QStringLiteral("on Anna"));
        // The figures fit together: -105 less the commission of 5 leaves 100 for 10 shares.
        ZVTransaction* buy = transaction(QStringLiteral("BUY"), broker, day(2021, 5, 3), "-105");
        auto* info = make<ZVInvestmentTransactionInfo>(QStringLiteral("BUY-INFO"));
        info->setType(ZVInvestmentTransactionType::buyTransaction());
        info->setSecurity(security);
        info->setShares(decimal(QStringLiteral("10")));
        info->setCommission(decimal(QStringLiteral("5")));
        buy->setInvestmentTransactionInfo(info);

        auto* rent = make<ZVScheduledTransaction>(QStringLiteral("RENT"));
        rent->setName(QStringLiteral("Rent"));
        // Later than the fixed clock of 15 June, so the first occurrence is still to come. No
        // status is set here, yet the store test expects CreatedStatus on the exported schedule.
        rent->setDate(day(2021, 7, 1));
        rent->setFrequency(QBDuration(QBDuration::Month, 1));
        rent->setNumberOfOccurrences(12);
        rent->setAccount(checking);
        rent->addSplit()->setAmount(decimal(QStringLiteral("-500")));
        // splits()[0] is the split added just above, the one split of this schedule. Its ID has to
        // be fixed as well, because the comparison lists it.
        rent->splits()[0]->setID(QStringLiteral("RENT-S"));
        rent->splits()[0]->setCategory(food);
        library->addScheduledTransactions({rent});

        auto* plans = make<ZVBudgetsGroup>(QStringLiteral("PLANS"));
        plans->setName(QStringLiteral("Plans"));
        ZVLibraryBudgets::of(library).addBudgets({plans});
        auto* home = make<ZVBudget>(QStringLiteral("HOME"));
        home->setName(QStringLiteral("Home"));
        home->setCurrency(euro);
        home->setComment(QStringLiteral("the house"));
        plans->addBudgets({home});
        auto* item = make<ZVBudgetItem>(QStringLiteral("ITEM"));
        item->setCategory(food);
        item->setAmount(decimal(QStringLiteral("-300")));
        item->setStartDate(day(2021, 1, 1));
        item->setEndDate(day(2021, 12, 31));
        item->setDuration(QBDuration(QBDuration::Month, 1));
        home->setItems({item});
        // A person stands in the list beside two accounts, so the export has to handle both kinds
        // in one relation.
        home->setAccounts({checking, savings, anna});
        home->setRemainingTransactionsAccounts({checking});
        // The item starts on 1 January and lasts a month at a time, so mid-January falls in its
        // first period and mid-March in its third. Dates and duration are set beforehand because
        // the periods are cut from them.
        ZVBudgetItemPeriod* january = item->periodForDate(day(2021, 1, 15), true);
        ZVBudgetItemPeriod* march = item->periodForDate(day(2021, 3, 15), true);
        if (january && march) {
            auto* allocation = make<ZVBudgetItemPeriodAllocation>(QStringLiteral("ALLOC"));
            // 25 moves from January to March, which gives one period that sends and another that
            // receives. The allocation is reached through these two periods and has no other
            // holder here.
            allocation->setSender(january);
            allocation->setReceiver(march);
            allocation->setAmount(decimal(QStringLiteral("25")));
        }

        // The group is there to be dropped: the older store is expected to hold the leaf REPORT
        // alone, which is why the round trip compares flat reports and not the tree.
        auto* reports = make<ZVReportsGroup>(QStringLiteral("REPORTS"));
        reports->setName(QStringLiteral("Reports"));
        ZVLibraryReports::of(library).addReports({reports});
        auto* report = make<ZVReport>(QStringLiteral("REPORT"));
        report->setName(QStringLiteral("Spending"));
        report->setType(ZVReportType::comparativeReport());
        report->setCurrency(euro);
        report->setStartDate(day(2021, 1, 1));
        report->setPeriod(QBDuration(QBDuration::Month, 3));
        report->setTransactionsCondition(compound(QStringLiteral("REPORT-C"), QStringLiteral("account"), checking));
        reports->addReports({report});

        auto* rule = make<QBRule>(QStringLiteral("RULE"));
        rule->setName(QStringLiteral("Groceries"));
        rule->setActive(false);
        rule->setCondition(compound(QStringLiteral("RULE-C"), QStringLiteral("status"), nullptr));
        // The older format knows the first two actions in another form. CATEGORY gets the category
        // as its first parameter, then "ratio" and 1; EXTRACT is renamed "category" and has
        // "amount" as its second. COMMENT has no special form expected of it. The import must turn
        // the rewritten ones back.
        rule->setActions({action(QStringLiteral("CATEGORY"), QStringLiteral("category"), {textParameter(QStringLiteral("value")), reference(food)}),
                          action(QStringLiteral("EXTRACT"), QStringLiteral("extractCategory"),
                                 {reference(bread), textParameter(QStringLiteral("value")), textParameter(QStringLiteral("12"))}),
                          action(QStringLiteral("COMMENT"), QStringLiteral("comment"), {textParameter(QStringLiteral("checked"))})});
        auto* rules = make<QBRulesGroup>(QStringLiteral("RULES"));
        rules->setName(QStringLiteral("Shops"));
        rules->addRules({rule});
        library->addRules({rules});

        // These IDs belong to no object built here. They are plain tombstones whose dates must
        // come through.
        manager->addDeletedID(QStringLiteral("GONE-1"), day(2021, 1, 2));
        manager->addDeletedID(QStringLiteral("GONE-2"), day(2021, 1, 3));
    }

    // Parameters get no fixed ID. The tests reach them through the action or condition that holds
    // them, by slot.
    QBStringParameter* textParameter(const QString& value)
    {
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager.get());
        parameter->setString(value);
        return parameter;
    }
    QBReferenceParameter* reference(QBDatabaseObject* object)
    {
        auto* parameter = QBDatabaseObject::create<QBReferenceParameter>(manager.get());
        parameter->setObject(object);
        return parameter;
    }
    QBAction* action(const QString& ID, const QString& name, const QList<QBParameter*>& parameters)
    {
        auto* result = make<QBAction>(ID);
        result->setName(name);
        // Parameter slots count from 1 and the list from 0, so parameters[0] goes to slot 1. The
        // round trip reads slots 1 to 5, so an action with more parameters would need that loop
        // widened.
        for (int i = 0; i < parameters.size(); ++i)
            result->setParameter(i + 1, parameters[i]);
        return result;
    }
    // "keyPath = object" (or the imported status) under an "or".
    QBCompoundCondition* compound(const QString& ID, const QString& keyPath, QBDatabaseObject* object)
    {
        // The inner condition takes its ID from the outer one: "REPORT-C" holds "REPORT-C-1". Both
        // stay unique as long as the given ID is.
        auto* comparison = make<QBComparisonCondition>(ID + QStringLiteral("-1"));
        comparison->setKeyPath(keyPath);
        comparison->setOperator(QStringLiteral("=="));
        // A null object selects the other kind of parameter, a constant. That is how the rule's
        // "status" condition is made, whereas the report compares "account" with an object.
        if (object) {
            comparison->setParameter(reference(object));
        } else {
            auto* constant = QBDatabaseObject::create<QBConstantParameter>(manager.get());
            constant->setConstant(ZVTransactionStatus::importedStatus());
            comparison->setParameter(constant);
        }
        auto* result = make<QBCompoundCondition>(ID);
        result->setType(QBCompoundCondition::Or);
        result->setConditions({comparison});
        return result;
    }

    // The path is returned even if the export failed, since EXPECT_TRUE does not stop the test. A
    // test that exports twice must pass two names to have both packages side by side.
    QString exportPackage(const QString& name = QStringLiteral("Old.zelvadb"))
    {
        const QString path = packages.filePath(name);
        ZV5DocumentExporter exporter(manager.get());
        QBError error;
        EXPECT_TRUE(exporter.exportManagedObjectContextAtURL(QUrl::fromLocalFile(path), &error)) << error.message().toStdString();
        return path;
    }

    // The exported store as written (no identifier rewritten).
    std::unique_ptr<ZV5ManagedObjectContext> readBack(const QString& package)
    {
        // Objects fetched from the context are handled as raw pointers, so a test has to hold on
        // to the returned context for as long as it looks at them.
        auto context = std::make_unique<ZV5ManagedObjectContext>();
        QBError error;
        EXPECT_TRUE(context->read(QDir(package).filePath(ZV5DocumentImporter::StorePath), &error)) << error.message().toStdString();
        return context;
    }

    // Searches one entity from the start and returns null if the ID is absent. Asking for the
    // wrong entity gives null too, even when the ID exists elsewhere in the store.
    static ZV5ManagedObject* withID(const ZV5ManagedObjectContext& context, const QString& entity, const QString& ID)
    {
        for (ZV5ManagedObject* object : context.fetch(entity))
            if (object->ID() == ID)
                return object;
        return nullptr;
    }

    // A member initializer runs before SetUp(), so the zone already applies while the document is
    // built. The store test expects this zone's name on an exported quote.
    ZVTestEnvironment::ScopedTimeZone zone{QByteArray("Europe/Paris")};
    // Made anew for each test and removed with its contents afterwards, so packages of one test
    // never meet those of another.
    QTemporaryDir packages;
    // Shortcuts to objects that later steps refer to again. buildDocument() fills them, and the
    // fixture never deletes them.
    ZVCurrency* euro = nullptr;
    ZVCategory* food = nullptr;
    ZVAccount* checking = nullptr;
    ZVAccount* savings = nullptr;
    ZVAccount* loan = nullptr;
    ZVPerson* anna = nullptr;
};

template <class T>
T* object(const ZVDatabaseManager& manager, const char* ID)
{
    return manager.objectWithID<T>(QString::fromLatin1(ID));
}

using Field = std::function<QString(const ZVDatabaseManager&)>;

// Finds out which class a getter works on. For a lambda taking const ZVCategory&, std::function is
// deduced as std::function<QString(const ZVCategory&)>, A is const ZVCategory&, and type is
// ZVCategory. The general template has no body, so a getter with two parameters fails to compile.
template <class F>
struct ArgumentOf;
template <class R, class A>
struct ArgumentOf<std::function<R(A)>> {
    using type = std::remove_cvref_t<A>;
};

// Each entry of the table writes one aspect of a document as text. The same function runs on the
// source and on the converted document and the two texts must match, unless the entry names a
// literal for a value the older format changes. To cover a new field, set it in buildDocument()
// and add it to an entry here.
TEST_F(ZV5ExportTests, aRoundTripThroughTheOlderFormatKeepsEveryMappedField)
{
    // Turns an ID and a getter into a Field. The object type comes from the getter's parameter, so
    // it need not be named twice. Both are captured by copy because the Field outlives this call;
    // the ID is a string literal, so its pointer stays valid.
    const auto of = [](const char* ID, auto get) -> Field {
        return [=](const ZVDatabaseManager& m) {
            using T = typename ArgumentOf<decltype(std::function(get))>::type;
            auto* found = object<T>(m, ID);
            return found ? get(*found) : QStringLiteral("missing");
        };
    };
    // Where the older format changes a value, what comes back.
    const struct {
        const char* name;
        Field value;
        // Null means that the source document supplies the expected text.
        const char* expected = nullptr;
    } fields[] = {
        {"currencies", [](const ZVDatabaseManager& m) {
             // The codes are joined in the library's own order, so the order of the currencies has
             // to survive too.
             QStringList codes;
             for (const ZVCurrency* c : m.library()->currencies())
                 codes << c->ID() + QLatin1Char('=') + c->code() + QLatin1Char('@') + c->changeRate().toString();
             return codes.join(QLatin1Char(' '));
         }},
        {"category tree", of("FOOD", [](const ZVCategory& c) {
             return c.fullName() + QLatin1Char(' ') + c.color().name(QColor::HexArgb) + QLatin1Char(' ') + ids(c.categories())
                    + QLatin1Char(' ') + ids(c.categories().first()->categories());
         })},
        {"top-level categories", [](const ZVDatabaseManager& m) { return ids(m.library()->categories()); }},
        {"taxes", of("VAT", [](const ZVTax& t) { return t.name() + QLatin1Char(' ') + text(t.rate()); })},
        {"security", of("SEC", [](const ZVSecurity& s) {
             return s.name() + QLatin1Char(' ') + s.symbol() + QLatin1Char(' ') + idOf(s.currency()) + QLatin1Char(' ') + sortedIDs(s.quotes());
         })},
        {"quote", of("Q2", [](const ZVQuote& q) { return text(q.date()) + QLatin1Char(' ') + text(q.value()); })},
        {"client group", of("CLIENTS", [](const ZVClientsGroup& g) { return g.name() + QLatin1Char(' ') + ids(g.clients()); })},
        {"client", of("BOLT", [](const QBZVClient& c) { return c.address() + c.mail() + QLatin1Char(' ') + idOf(c.currency()); })},
        {"invoice", of("INV", [](const ZVInvoice& i) {
             // The splits are read from the invoice's side, although the fixture set the link on
             // the split. PAYMENT-1 has to show up here without the invoice having been told of
             // it.
             return i.number() + QLatin1Char(' ') + text(i.date()) + QLatin1Char(' ') + i.title() + QLatin1Char(' ') + idOf(i.client())
                    + QLatin1Char(' ') + idOf(i.currency()) + QLatin1Char(' ') + ids(i.items()) + QLatin1Char(' ') + sortedIDs(i.splits());
         })},
        {"invoice item", of("INV-1", [](const ZVInvoiceItem& i) {
             return i.title() + QLatin1Char(' ') + text(i.amount()) + QLatin1Char('x') + text(i.quantity()) + QLatin1Char(' ')
                    + i.taxesName() + text(i.taxesRate());
         })},
        {"invoice template", of("TPL", [](const ZVInvoiceTemplate& t) { return t.name() + t.content(); })},
        {"account tree", [](const ZVDatabaseManager& m) {
             QStringList names;
             // Writes the members of a group in brackets, as in "BANKS[CHECKING,SAVINGS]", and a
             // leaf as "LOAN[]". An account that is no leaf is taken to be a group, so the cast is
             // not checked.
             for (const ZVAbstractAccount* a : m.library()->accounts())
                 names << a->ID() + QLatin1Char('[') + ids(a->isLeaf() ? QList<ZVAbstractAccount*>() : dynamic_cast<const ZVAccountsGroup*>(a)->accounts()) + QLatin1Char(']');
             return names.join(QLatin1Char(' '));
         }},
        {"account types", [](const ZVDatabaseManager& m) {
             QStringList types;
             for (const char* ID : {"CHECKING", "SAVINGS", "SAVINGS2", "CARD", "LOAN", "A1", "BROKER"})
                 types << QString::fromLatin1(ID) + QLatin1Char('=') + object<ZVAccount>(m, ID)->type()->name();
             return types.join(QLatin1Char(' '));
         }},
        {"account fields", of("CHECKING", [](const ZVAccount& a) {
             return a.name() + QLatin1Char(' ') + a.number() + QLatin1Char(' ') + a.webSite() + QLatin1Char(' ') + idOf(a.currency())
                    + QLatin1Char(' ') + text(a.warningBalance()) + QLatin1Char(' ') + QString::number(a.rawIcon().pixel(4, 4), 16)
                    + QLatin1Char(' ') + QString::number(a.isIncludedInTotal());
         })},
        {"account owners", of("CHECKING", [](const ZVAccount& a) {
             QStringList owners;
             for (const ZVOwner* o : a.owners())
                 owners << o->ID() + QLatin1Char(':') + idOf(o->person()) + QLatin1Char('@') + text(o->ratio());
             return owners.join(QLatin1Char(' '));
         })},
        {"checkbook and card", of("CHECKING", [](const ZVAccount& a) {
             // begin() is read without a test for emptiness, which relies on the one checkbook and
             // the one card given to CHECKING.
             const ZVCheckbook* b = *a.checkingAccountInfo()->checkbooks().begin();
             const ZVCard* c = *a.checkingAccountInfo()->cards().begin();
             return b->ID() + b->name() + b->nextCheckNumber() + QLatin1Char(' ') + c->ID() + c->name() + c->number();
         })},
        {"interest rates", of("SAVINGS", [](const ZVAccount& a) {
             const ZVInterestRate* r = *a.savingsAccountInfo()->interestRates().begin();
             return r->ID() + QLatin1Char(' ') + text(r->date()) + QLatin1Char(' ') + text(r->rate());
         })},
        {"loan", of("LOAN", [](const ZVAccount& a) {
             return text(a.loanAccountInfo()->rate()) + QLatin1Char(' ') + text(a.loanAccountInfo()->rawLinkedTransactionAmount());
         })},
        {"statement", of("STMT", [](const ZVBankStatement& s) {
             return s.name() + QLatin1Char(' ') + text(s.date()) + QLatin1Char(' ') + text(s.startingBalance()) + QLatin1Char('/') + text(s.endingBalance());
         })},
        {"transactions of accounts", [](const ZVDatabaseManager& m) {
             return sortedIDs(object<ZVAccount>(m, "CHECKING")->transactions()) + QLatin1Char(' ') + sortedIDs(object<ZVPerson>(m, "ANNA")->transactions());
         }},
        // The older format keeps no own amount beside the splits: the amount comes back as their sum.
        {"own amount", of("DINNER", [](const ZVTransaction& t) {
             // The amount is the computed one. The source has its own -40, the converted document
             // adds up -30 and -10, and both must give the same text. The value date is read raw,
             // so that no fallback can stand in for it.
             return text(t.date()) + QLatin1Char(' ') + text(t.rawValueDate()) + QLatin1Char(' ') + text(t.amount()) + QLatin1Char(' ')
                    + t.status()->name()
                    + QLatin1Char(' ') + idOf(t.statement()) + QLatin1Char(' ') + t.payee() + QLatin1Char(' ') + t.highlightColor().name();
         })},
        {"ratio splits", of("DINNER", [](const ZVTransaction& t) {
             QStringList splits;
             // The store holds amounts such as -30 for a split of 0.75. The ratio that comes back
             // has to match that share of -40 again, in the same order of splits.
             for (const ZVAbstractTransactionSplit* s : t.splits())
                 splits << s->ID() + QLatin1Char('=') + text(s->amount()) + QLatin1Char('/') + text(s->ratio()) + QLatin1Char('/') + idOf(s->category()) + s->comment();
             return splits.join(QLatin1Char(' '));
         })},
        {"summed splits", of("PAYMENT-1", [](const ZVAbstractTransactionSplit& s) {
             // Raw values on purpose: they show what the split itself stores, while the last term
             // is the total of its transaction.
             return text(s.rawAmount()) + QLatin1Char(' ') + text(s.rawTaxesRate()) + QLatin1Char(' ') + idOf(s.invoice()) + QLatin1Char(' ')
                    + s.project() + QString::number(s.isIgnoredInReports()) + QLatin1Char(' ') + text(s.transaction()->amount());
         })},
        {"imported becomes created", of("PAYMENT", [](const ZVTransaction& t) { return t.status()->name() + QLatin1Char(' ') + t.externalID(); }),
         "CreatedStatus EXT-7"},
        {"transfer halves", of("OUT-1", [](const ZVAbstractTransactionSplit& s) {
             return idOf(s.linkedSplit()) + QLatin1Char(' ') + idOf(s.linkedSplit() ? s.linkedSplit()->linkedSplit() : nullptr);
         })},
        {"person transaction", of("LUNCH", [](const ZVTransaction& t) { return idOf(t.account()) + QLatin1Char(' ') + text(t.amount()) + t.comment(); })},
        {"investment", of("BUY", [](const ZVTransaction& t) {
             const ZVInvestmentTransactionInfo* i = t.investmentTransactionInfo();
             // The info is tested before it is read, so a purchase that lost it reports "no info"
             // and not a crash.
             return i ? i->type()->name() + QLatin1Char(' ') + idOf(i->security()) + QLatin1Char(' ') + text(i->shares()) + QLatin1Char(' ') + text(i->commission())
                      : QStringLiteral("no info");
         })},
        {"library schedule", of("RENT", [](const ZVScheduledTransaction& s) {
             return s.name() + QLatin1Char(' ') + text(s.date()) + QLatin1Char(' ') + text(s.frequency()) + QLatin1Char(' ')
                    + QString::number(s.numberOfOccurrences().value_or(-1)) + QLatin1Char(' ') + idOf(s.account()) + QLatin1Char(' ')
                    + ids(s.splits()) + QLatin1Char(' ') + idOf(s.splits().value(0) ? s.splits()[0]->category() : nullptr);
         })},
        {"budget tree", of("PLANS", [](const ZVBudgetsGroup& g) { return g.name() + QLatin1Char(' ') + ids(g.budgets()); })},
        {"budget", of("HOME", [](const ZVBudget& b) {
             return b.name() + QLatin1Char(' ') + b.comment() + QLatin1Char(' ') + idOf(b.currency()) + QLatin1Char(' ') + sortedIDs(b.accounts())
                    + QLatin1Char(' ') + QString::number(!b.remainingTransactionsAccounts().isEmpty()) + QLatin1Char(' ') + ids(b.itemList());
         })},
        {"budget item", of("ITEM", [](const ZVBudgetItem& i) {
             QStringList periods;
             // Periods without allocations are skipped, so a differing number of empty periods is
             // no difference. January shows ALLOC before the ">" and March after it.
             for (const ZVBudgetItemPeriod* p : i.periods())
                 if (!p->sentAllocations().isEmpty() || !p->receivedAllocations().isEmpty())
                     periods << text(p->startDate()) + QLatin1Char(':') + sortedIDs(p->sentAllocations()) + QLatin1Char('>') + sortedIDs(p->receivedAllocations());
             return idOf(i.category()) + QLatin1Char(' ') + text(i.amount()) + QLatin1Char(' ') + text(i.startDate()) + QLatin1Char(' ')
                    + text(i.endDate()) + QLatin1Char(' ') + text(i.duration()) + QLatin1Char(' ') + periods.join(QLatin1Char(' '));
         })},
        {"leaf reports", [](const ZVDatabaseManager& m) { return ids(ZVLibraryReports::of(m.library()).flatReports()); }},
        {"report", of("REPORT", [](const ZVReport& r) {
             const QBCompoundCondition* c = r.transactionsCondition();
             // Each step tolerates a null from the one before, so a broken condition ends as
             // "none" in the text, and 9 takes the place of the type when there is no condition.
             // The intact one reads "account==" followed by CHECKING.
             const auto* comparison = c && !c->conditions().isEmpty() ? dynamic_cast<const QBComparisonCondition*>(c->conditions().first()) : nullptr;
             const auto* parameter = comparison ? dynamic_cast<const QBReferenceParameter*>(comparison->parameter()) : nullptr;
             return r.name() + QLatin1Char(' ') + r.type()->name() + QLatin1Char(' ') + idOf(r.currency()) + QLatin1Char(' ') + text(r.startDate())
                    + QLatin1Char(' ') + text(r.period()) + QLatin1Char(' ') + idOf(c) + QString::number(c ? c->type() : 9) + QLatin1Char(' ')
                    + (comparison ? comparison->keyPath() + comparison->conditionOperator() : QStringLiteral("none")) + QLatin1Char(' ')
                    + idOf(parameter ? parameter->object() : nullptr);
         })},
        {"rules", of("RULES", [](const QBRulesGroup& g) { return g.name() + QLatin1Char(' ') + ids(g.rules()); })},
        {"rule condition", of("RULE", [](const QBRule& r) {
             // The condition compared with the imported status, which the older format stores as
             // created; hence the literal given as expected text.
             const auto* comparison = dynamic_cast<const QBComparisonCondition*>(r.condition()->conditions().value(0));
             const auto* constant = comparison ? dynamic_cast<const QBConstantParameter*>(comparison->parameter()) : nullptr;
             return r.name() + QLatin1Char(' ') + (constant && constant->constant() ? constant->constant()->name() : QStringLiteral("none"));
         }), "Groceries CreatedStatus"},
        {"rewritten actions read back as the originals", of("RULE", [](const QBRule& r) {
             QStringList actions;
             for (const QBAction* a : r.actions()) {
                 QStringList parameters;
                 // Empty slots are left out of the text. A parameter that is neither string nor
                 // reference shows its class name, so a number left over from the rewriting would
                 // be visible. CATEGORY has to read "CATEGORY:category(value,FOOD)" again.
                 for (int number = 1; number <= 5; ++number) {
                     const QBParameter* p = a->parameter(number);
                     if (const auto* s = dynamic_cast<const QBStringParameter*>(p))
                         parameters << s->string();
                     else if (const auto* reference = dynamic_cast<const QBReferenceParameter*>(p))
                         parameters << idOf(reference->object());
                     else if (p)
                         parameters << p->objectClass().name();
                 }
                 actions << a->ID() + QLatin1Char(':') + a->name() + QLatin1Char('(') + parameters.join(QLatin1Char(',')) + QLatin1Char(')');
             }
             return actions.join(QLatin1Char(' '));
         })},
    };

    const QString package = exportPackage();
    // A separate document takes the import, so objects with the same IDs do not meet those of the
    // source, which is still needed for the comparison.
    std::unique_ptr<ZVDatabaseManager> converted = openDocument(QStringLiteral("converted.zdb"));
    ASSERT_TRUE(converted);
    ZV5DocumentImporter importer(converted.get());
    QBError error;
    ASSERT_TRUE(importer.importManagedObjectContextAtURL(QUrl::fromLocalFile(package), &error)) << error.message().toStdString();
    for (const auto& field : fields) {
        // Names the entry in the failure message; without it a mismatch in the loop would not say
        // which field it concerns.
        SCOPED_TRACE(field.name);
        EXPECT_EQ(field.value(*converted), field.expected ? QString::fromLatin1(field.expected) : field.value(*manager));
    }
    EXPECT_EQ(converted->deletedIDs().value(QStringLiteral("GONE-2")), day(2021, 1, 3));
    EXPECT_EQ(converted->library()->ID(), library->ID());
}

// Reads the store without the importer's conversion. A mistake made alike in export and import
// would cancel out in the round trip, but shows here.
TEST_F(ZV5ExportTests, theStoreFollowsTheOlderFormatsConventions)
{
    const auto context = readBack(exportPackage());
    ASSERT_TRUE(context);
    EXPECT_FALSE(context->metadata().contains(QStringLiteral("password")));
    EXPECT_TRUE(context->metadata().contains(QStringLiteral("printInfos")));
    // One entry per handler: "active", and the last synchronization only when there was one.
    for (QBDocumentSynchronizationHandler* handler : manager->synchronizationHandlers()) {
        SCOPED_TRACE(handler->objectClass().name().toStdString());
        const QString key = ZV5DocumentImporter::metadataKeyForHandlerClass(handler->objectClass().name());
        // The entry is archived data and has to be decoded to a map before its keys can be read. A
        // missing entry would fail the comparison with "active", since that expects a real
        // boolean.
        const QVariantMap state = ZV5ValueTransformer::reverseTransformedValue(context->metadata().value(key).toByteArray(),
                                                                               ZV5ArchivedKind::Values).toMap();
        EXPECT_EQ(state.value(QStringLiteral("active")), QVariant(handler->isActive()));
        EXPECT_EQ(state.contains(QStringLiteral("lastSynchronizationDate")), handler->lastSynchronizationDate().isValid());
    }
    const QList<ZV5ManagedObject*> libraries = context->fetch(QStringLiteral("Library"));
    // Has to be exactly one, and asserted, because the next line takes the first.
    ASSERT_EQ(libraries.size(), 1);
    const ZV5ManagedObject& v5 = *libraries.first();
    EXPECT_EQ(v5.ID(), library->ID());
    // One per tombstone, whatever the building of the fixture left.
    EXPECT_EQ(context->fetch(QStringLiteral("DeletedObject")).size(), manager->deletedIDs().size());
    ASSERT_TRUE(withID(*context, QStringLiteral("DeletedObject"), QStringLiteral("GONE-1")));
    EXPECT_EQ(withID(*context, QStringLiteral("DeletedObject"), QStringLiteral("GONE-1"))->date(QStringLiteral("date")), day(2021, 1, 2));
    // Only the leaves of the report tree, only the top of the category tree.
    EXPECT_EQ(ids(v5.objects(QStringLiteral("reports"))), QStringLiteral("REPORT"));
    EXPECT_EQ(ids(v5.objects(QStringLiteral("categories"))), QStringLiteral("FOOD"));
    EXPECT_EQ(ids(v5.objects(QStringLiteral("securities"))), QStringLiteral("SEC"));

    const ZV5ManagedObject* food5 = withID(*context, QStringLiteral("Category"), QStringLiteral("FOOD"));
    ASSERT_TRUE(food5);
    // Red, green, blue and alpha, each with six decimals and separated by spaces.
    EXPECT_EQ(food5->text(QStringLiteral("colorData")), QStringLiteral("1.000000 0.000000 0.000000 1.000000"));
    EXPECT_EQ(withID(*context, QStringLiteral("Category"), QStringLiteral("CAKES"))->hasValue(QStringLiteral("colorData")),
              manager->objectWithID<ZVCategory>(QStringLiteral("CAKES"))->color().isValid());
    EXPECT_EQ(withID(*context, QStringLiteral("Quote"), QStringLiteral("Q1"))->text(QStringLiteral("timeZoneName")), QStringLiteral("Europe/Paris"));
    EXPECT_EQ(withID(*context, QStringLiteral("Currency"), QStringLiteral("DOLLAR"))->value(QStringLiteral("changeRate")).value<QBDecimal>().toString(),
              QStringLiteral("1.0825"));

    // The cash account gets an info object although the fixture made none. Its ID is derived from
    // the account's, A1 giving "A1-CashAccount", so it is the same in each export, and it must
    // bear no modification date.
    const ZV5ManagedObject* cash = withID(*context, QStringLiteral("CashAccountInfo"), QStringLiteral("A1-CashAccount"));
    ASSERT_TRUE(cash);
    EXPECT_FALSE(cash->lastModificationDate().isValid());
    const ZV5ManagedObject* anna5 = withID(*context, QStringLiteral("Person"), QStringLiteral("ANNA"));
    ASSERT_TRUE(anna5);
    // The number of owner entries follows the person's owner() in the document: one if it is set,
    // otherwise none.
    EXPECT_EQ(anna5->objects(QStringLiteral("owners")).size(), anna->owner() ? 1 : 0);

    const auto status = [&](const char* ID) {
        const ZV5ManagedObject* t = withID(*context, QStringLiteral("Transaction"), QString::fromLatin1(ID));
        return t ? t->value(QStringLiteral("status")).value<ZV5Constant>().name : QStringLiteral("missing");
    };
    EXPECT_EQ(status("PAYMENT"), QStringLiteral("CreatedStatus"));
    EXPECT_EQ(status("DINNER"), QStringLiteral("ClearedStatus"));
    const ZV5ManagedObject* rent = withID(*context, QStringLiteral("ScheduledTransaction"), QStringLiteral("RENT"));
    ASSERT_TRUE(rent);
    EXPECT_EQ(rent->value(QStringLiteral("status")).value<ZV5Constant>().name, QStringLiteral("CreatedStatus"));
    // Comparing pointers is enough, because both lookups go through the same context. The relation
    // has to lead to the very CHECKING object found there.
    EXPECT_EQ(rent->object(QStringLiteral("account")), withID(*context, QStringLiteral("Account"), QStringLiteral("CHECKING")));
    EXPECT_FALSE(withID(*context, QStringLiteral("Transaction"), QStringLiteral("DINNER"))->hasValue(QStringLiteral("occurrence")));

    // The stored side of the amounts from stored values, the other as computed.
    const ZV5ManagedObject* dinner = withID(*context, QStringLiteral("Transaction"), QStringLiteral("DINNER"));
    EXPECT_EQ(dinner->decimal(QStringLiteral("taxesRate"))->toString(), QStringLiteral("0.1"));
    const ZV5ManagedObject* meal = withID(*context, QStringLiteral("TransactionSplit"), QStringLiteral("DINNER-1"));
    // compare() tests the number and not its spelling, so -30 and -30.00 are equal. The amount is
    // computed from the ratio: 0.75 of -40.
    EXPECT_EQ(meal->decimal(QStringLiteral("amount"))->compare(decimal(QStringLiteral("-30"))), 0);
    EXPECT_FALSE(meal->hasValue(QStringLiteral("taxesRate")));
    const ZV5ManagedObject* payment = withID(*context, QStringLiteral("Transaction"), QStringLiteral("PAYMENT"));
    EXPECT_EQ(payment->decimal(QStringLiteral("amount"))->compare(decimal(QStringLiteral("1440"))), 0);
    EXPECT_FALSE(payment->hasValue(QStringLiteral("taxesRate")));
    const ZV5ManagedObject* paid = withID(*context, QStringLiteral("TransactionSplit"), QStringLiteral("PAYMENT-1"));
    EXPECT_EQ(paid->decimal(QStringLiteral("taxesRate"))->toString(), QStringLiteral("0.2"));
    EXPECT_EQ(paid->object(QStringLiteral("invoice")), withID(*context, QStringLiteral("Invoice"), QStringLiteral("INV")));

    ASSERT_TRUE(withID(*context, QStringLiteral("Transaction"), QStringLiteral("BUY")));
    const ZV5ManagedObject* buy = withID(*context, QStringLiteral("Transaction"), QStringLiteral("BUY"))->object(QStringLiteral("investmentTransactionInfo"));
    ASSERT_TRUE(buy);
    EXPECT_TRUE(buy->hasValue(QStringLiteral("shares")));
    // A purchase fills the plain share count; the separate counts for shares in and out must stay
    // without a value.
    EXPECT_FALSE(buy->hasValue(QStringLiteral("sharesIn")) || buy->hasValue(QStringLiteral("sharesOut")));

    // The rewritten actions as the older format knows them.
    const ZV5ManagedObject* extract = withID(*context, QStringLiteral("Action"), QStringLiteral("EXTRACT"));
    ASSERT_TRUE(extract);
    EXPECT_EQ(extract->text(QStringLiteral("name")), QStringLiteral("category"));
    EXPECT_EQ(extract->object(QStringLiteral("parameter2"))->text(QStringLiteral("string")), QStringLiteral("amount"));
    const ZV5ManagedObject* category = withID(*context, QStringLiteral("Action"), QStringLiteral("CATEGORY"));
    ASSERT_TRUE(category);
    EXPECT_EQ(category->object(QStringLiteral("parameter1"))->object(QStringLiteral("category")), food5);
    // The shorter form "value, FOOD" is spelled out as a ratio of 1, so the whole amount goes to
    // the category.
    EXPECT_EQ(category->object(QStringLiteral("parameter2"))->text(QStringLiteral("string")), QStringLiteral("ratio"));
    EXPECT_EQ(category->object(QStringLiteral("parameter3"))->decimal(QStringLiteral("number"))->compare(QBDecimal::one()), 0);
}

TEST_F(ZV5ExportTests, twoExportsOfOneDocumentHoldTheSameRows)
{
    const QString first = exportPackage(QStringLiteral("First.zelvadb"));
    const QString second = exportPackage(QStringLiteral("Second.zelvadb"));
    const QStringList rows = storeRows(QDir(first).filePath(ZV5DocumentImporter::StorePath));
    // Two empty lists would be equal as well, so a minimum number of rows makes sure that there
    // was something to compare.
    EXPECT_GT(rows.size(), 100);
    EXPECT_EQ(storeRows(QDir(second).filePath(ZV5DocumentImporter::StorePath)), rows);
}

// The older format wants schedules on some accounts that the document does not have. The export
// has to supply them in the store while the source keeps its objects, modification counts,
// tombstones, undo steps and change count.
TEST_F(ZV5ExportTests, theDefaultSchedulesLeaveTheDocumentAsItWas)
{
    // Taken before the export and keyed by ID, so an added, removed or modified object each makes
    // the later comparison fail.
    QHash<QString, qint64> counts;
    for (const QBDatabaseObject* object : manager->allObjects())
        counts.insert(object->ID(), object->modificationsCount());
    const QHash<QString, QDateTime> tombstones = manager->deletedIDs();
    const qsizetype undoCount = manager->undoManager()->undoCount();
    const quint64 changes = manager->contentChangeCount();

    const auto context = readBack(exportPackage());
    ASSERT_TRUE(context);

    EXPECT_EQ(manager->deletedIDs(), tombstones);
    EXPECT_EQ(manager->undoManager()->undoCount(), undoCount);
    EXPECT_EQ(manager->contentChangeCount(), changes);
    QHash<QString, qint64> after;
    for (const QBDatabaseObject* object : manager->allObjects())
        after.insert(object->ID(), object->modificationsCount());
    EXPECT_EQ(after, counts);

    // A credit card without linked account: a monthly pair, A on the account, their splits linked.
    const ZV5ManagedObject* card = withID(*context, QStringLiteral("Account"), QStringLiteral("CARD"));
    ASSERT_TRUE(card && card->object(QStringLiteral("creditCardAccountInfo")));
    const ZV5ManagedObject* transfer = card->object(QStringLiteral("creditCardAccountInfo"))->object(QStringLiteral("transfer"));
    const ZV5ManagedObject* linked = card->object(QStringLiteral("creditCardAccountInfo"))->object(QStringLiteral("linkedTransaction"));
    ASSERT_TRUE(transfer && linked);
    EXPECT_EQ(transfer->object(QStringLiteral("account")), card);
    EXPECT_EQ(linked->object(QStringLiteral("account")), nullptr);
    EXPECT_EQ(transfer->value(QStringLiteral("frequency")).value<QBDuration>().months(), 1);
    EXPECT_EQ(transfer->text(QStringLiteral("name")), QStringLiteral("Transfer"));
    // The sizes are asserted because first() on an empty list is undefined.
    ASSERT_EQ(transfer->objects(QStringLiteral("splits")).size(), 1);
    ASSERT_EQ(linked->objects(QStringLiteral("splits")).size(), 1);
    EXPECT_EQ(transfer->objects(QStringLiteral("splits")).first()->object(QStringLiteral("linkedSplit")), linked->objects(QStringLiteral("splits")).first());
    // The schedule's ID is known to the store alone. It must not be found in the document, nor
    // among its deleted objects, where a schedule created and removed again would leave a trace.
    EXPECT_FALSE(manager->objectWithID(transfer->ID()));
    EXPECT_FALSE(manager->isObjectDeleted(transfer->ID()));

    // A loan: capital, interest and insurance in that order; A's split linked to the capital.
    const ZV5ManagedObject* loanInfo = withID(*context, QStringLiteral("Account"), QStringLiteral("LOAN"))->object(QStringLiteral("loanAccountInfo"));
    ASSERT_TRUE(loanInfo && loanInfo->object(QStringLiteral("linkedTransaction")));
    QStringList comments;
    for (const ZV5ManagedObject* split : loanInfo->object(QStringLiteral("linkedTransaction"))->objects(QStringLiteral("splits")))
        comments << split->text(QStringLiteral("comment"));
    // The list is put in parentheses because the preprocessor would otherwise split the macro's
    // arguments at its commas. Comparing lists checks the order of the three splits too.
    EXPECT_EQ(comments, (QStringList{QStringLiteral("Capital"), QStringLiteral("Interest"), QStringLiteral("Insurance")}));
    EXPECT_EQ(loanInfo->object(QStringLiteral("transfer"))->text(QStringLiteral("name")), QStringLiteral("Repayment"));
    EXPECT_FALSE(loanInfo->hasValue(QStringLiteral("linkedTransactionAmount")));

    // Savings without rates: a yearly "Interest" schedule; with rates, its own (none here, so also made).
    const ZV5ManagedObject* interest = withID(*context, QStringLiteral("Account"), QStringLiteral("SAVINGS2"))
                                           ->object(QStringLiteral("savingsAccountInfo"))->object(QStringLiteral("interest"));
    ASSERT_TRUE(interest);
    EXPECT_EQ(interest->text(QStringLiteral("name")), QStringLiteral("Interest"));
    EXPECT_EQ(interest->value(QStringLiteral("frequency")).value<QBDuration>().unit(), QBDuration::Year);
}

// Each case sets the protection, exports to a package of its own and expects either a stored
// digest or a refusal that leaves nothing behind.
TEST_F(ZV5ExportTests, aProtectedDocumentNeedsItsPasswordAndStoresTheOlderDigest)
{
    struct Case {
        const char* name;
        // Only tested for being empty: any text here means that the document gets protected,
        // always with the same password.
        QString stored;        // how the document keeps its password
        QString given;         // what the user typed
        // Three outcomes in one field: no value for a refusal, an empty string for an export
        // without a password, and otherwise the digest to be found in the metadata.
        std::optional<QString> digest;  // nullopt: refused
    };
    const QString oldDigest = QB::SHA1(QStringLiteral("Sésame"));
    const QList<Case> cases = {
        {"no password", QString(), QString(), QString()},
        {"the right password", QStringLiteral("verifier"), QStringLiteral("Sésame"), oldDigest},
        {"a wrong password", QStringLiteral("verifier"), QStringLiteral("sésame"), std::nullopt},
        {"no password given", QStringLiteral("verifier"), QString(), std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        manager->protectWithPassword(test.stored.isEmpty() ? QString() : QStringLiteral("Sésame"));
        const QString path = packages.filePath(QString::fromLatin1(test.name) + QStringLiteral(".zelvadb"));
        ZV5DocumentExporter exporter(manager.get());
        // setPassword() is not called at all when nothing was given, which is the state of an
        // exporter whose user was never asked.
        if (!test.given.isNull())
            exporter.setPassword(test.given);
        QBError error;
        const bool written = exporter.exportManagedObjectContextAtURL(QUrl::fromLocalFile(path), &error);
        EXPECT_EQ(written, test.digest.has_value()) << error.message().toStdString();
        if (!test.digest) {
            EXPECT_EQ(error.code(), ZV5ExportErrorPassword);
            // The refusal has to come before anything is written, so not even an empty package may
            // exist.
            EXPECT_FALSE(QFileInfo::exists(path));
            continue;
        }
        const auto context = readBack(path);
        // For the unprotected document the metadata has no such key. The missing value reads as an
        // empty string, which equals the empty digest of that case.
        EXPECT_EQ(context->metadata().value(QStringLiteral("password")).toString(), *test.digest);
        // Holds for the unprotected package too: with no digest stored, the importer's check is
        // expected to accept any password tried here.
        EXPECT_TRUE(ZV5DocumentImporter::checkPassword(QStringLiteral("Sésame"), *context));
    }
}
