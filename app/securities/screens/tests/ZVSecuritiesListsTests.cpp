/*
 * Checks the securities list, the quotes list, the quotes import and the price graph against a
 * test document, calling them directly rather than through a shown window. The fixture adds a euro
 * currency and supplies helpers that create securities and quotes, and that turn results into
 * strings for comparison. Tests call makeUpdates on an observer before they read its objects, so
 * changes to the model, the search text or the settings are applied first. The import and editing
 * tests also use the document's undo manager to prove that one user action is one step. The hidden
 * items setting and the fixed clock are shared beyond one test, so they are reset here.
 */
#include "securities/screens/ZVQuotesDataSource.h"
#include "securities/screens/ZVQuotesImport.h"
#include "securities/screens/ZVSecuritiesDataSource.h"
#include "securities/screens/ZVSecuritiesGraphView.h"
#include "securities/screens/ZVSecurityAmountCell.h"
#include "securities/screens/ZVSecurityCurrencyCell.h"
#include "controls/QBCurrencyField.h"

#include "ZVModelTestSupport.h"

#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "foundation/QBCurrencyFormatter.h"
#include "controls/QBButton.h"
#include "foundation/QBDateFormatter.h"
#include "foundation/QBNumberFormatter.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "window/QBTreeNode.h"

#include <QCoreApplication>

namespace {

class ZVSecuritiesListsTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        // The inherited fixture is set up before anything here touches the document.
        ZVModelTest::SetUp();
        euro = addCurrency(QStringLiteral("EUR"));
        // The setting lives in the standard defaults, not in the fixture, so a value left by
        // another test would change which securities the list shows.
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(ZVSecuritiesDataSource::ShowsHiddenItemsKey);
        // The import reads days with this formatter, so the format has to match the ISO days
        // written by row().
        dates.setDateFormat(QStringLiteral("yyyy-MM-dd"));
    }

    // Creates a security and adds it to the library. Without a currency the setter is not called
    // at all, so the security keeps what it was created with.
    ZVSecurity* addSecurity(const QString& name, const QString& symbol = QString(), ZVCurrency* currency = nullptr)
    {
        auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        security->setName(name);
        security->setSymbol(symbol);
        if (currency)
            security->setCurrency(currency);
        ZVLibrarySecurities::of(library).addSecurities({security});
        return security;
    }

    // Stores the quote at midnight of the given day. The value goes in as decimal text, so 20.5 is
    // not first rounded through a floating point number.
    void addQuote(ZVSecurity* security, const QDate& day, const QString& value)
    {
        auto* quote = QBDatabaseObject::create<ZVQuote>(manager.get());
        quote->setDate(QDateTime(day, QTime(0, 0)));
        quote->setValue(decimal(value));
        security->addQuotes({quote});
    }

    // Writes each quote as "day=value" and sorts the strings. ISO days sort by date as plain text,
    // so expected lists can be written in date order whatever order the security holds its quotes
    // in.
    static QStringList quotesOf(const ZVSecurity* security)
    {
        QStringList out;
        for (const ZVQuote* quote : security->quotes())
            out << quote->date().date().toString(Qt::ISODate) + QLatin1Char('=') + quote->value().toString();
        out.sort();
        return out;
    }

    // Builds one import row keyed by the column headings of a file, not by field names; allFields
    // connects the two. An empty string stands for an empty cell.
    static QVariantMap row(const QString& name, const QString& symbol, const QString& date, const QString& value)
    {
        return {{QStringLiteral("Name"), name}, {QStringLiteral("Ticker"), symbol}, {QStringLiteral("Day"), date},
                {QStringLiteral("Price"), value}};
    }

    // Applies pending updates, then returns the names in the list's own order, so that callers
    // test sorting as well as filtering. The cast is unchecked and relies on this list holding
    // securities only.
    QStringList shownNames(ZVSecuritiesDataSource& list)
    {
        list.observer()->makeUpdates();
        QStringList names;
        for (QBRuntimeObject* object : list.observer()->objects())
            names << static_cast<ZVSecurity*>(object)->name();
        return names;
    }

    ZVCurrency* euro = nullptr;
    QBDateFormatter dates;
    QBNumberFormatter numbers;
    // Maps each field the import knows to a heading used by row(). Removing an entry makes that
    // field unmapped.
    const QVariantMap allFields{{"name", "Name"}, {"symbol", "Ticker"}, {"date", "Day"}, {"value", "Price"}};
};

TEST_F(ZVSecuritiesListsTest, ImportRoutesRowsByNameThenSymbolThenTheSelectedSecurity)
{
    ZVSecurity* apple = addSecurity(QStringLiteral("Apple"), QStringLiteral("AAPL"));
    ZVSecurity* bond = addSecurity(QStringLiteral("Bond"));
    const QVariantList rows = {row("Apple", "", "2026-01-02", "10"), row("", "AAPL", "2026-01-03", "11"),
                               row("Unknown", "NONE", "2026-01-04", "12")};
    // The first row matches Apple by name. The second has no name and matches AAPL by symbol. The
    // third matches neither and falls back to the selected Bond.
    const auto result = ZVQuotesImport::importRows({apple, bond}, bond, rows, allFields, dates, numbers);
    EXPECT_EQ(result.imported, 3);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(quotesOf(apple), (QStringList{"2026-01-02=10", "2026-01-03=11"}));
    EXPECT_EQ(quotesOf(bond), (QStringList{"2026-01-04=12"}));

    // Without a name or symbol match and nothing selected, nothing is imported.
    ZVSecurity* empty = addSecurity(QStringLiteral("Empty"));
    // The same kind of unmatched row with a null selection has nowhere to go, so it counts as
    // skipped rather than failing the import.
    const auto none = ZVQuotesImport::importRows({empty}, nullptr, {row("Other", "X", "2026-02-01", "5")}, allFields,
                                                 dates, numbers);
    EXPECT_EQ(none.imported, 0);
    EXPECT_EQ(none.skipped, 1);
    EXPECT_TRUE(empty->quotes().isEmpty());
}

TEST_F(ZVSecuritiesListsTest, ImportSkipsBadRowsAndKeepsTheFirstRowOfADay)
{
    ZVSecurity* fund = addSecurity(QStringLiteral("Fund"));
    addQuote(fund, QDate(2026, 1, 1), QStringLiteral("9"));
    const QVariantList rows = {
        row("Fund", "", "2026-01-01", "99"),     // a stored day
        row("Fund", "", "2026-01-05", "-20.5"),  // negative: its absolute value
        row("Fund", "", "2026-01-05", "21"),     // the same day again: the first row stays
        row("Fund", "", "", "3"),                // no date
        row("Fund", "", "2026-01-06", ""),       // no value
        row("Fund", "", "2026-01-07", "0"),      // worth 0
        row("Fund", "", "2026-01-08", "2+3"),    // never evaluated
    };
    // Of the seven rows only the one with -20.5 is stored, as 20.5, which gives 1 imported and 6
    // skipped. The quote of 9 already stored for 1 January is not overwritten by 99.
    const auto result = ZVQuotesImport::importRows({fund}, nullptr, rows, allFields, dates, numbers);
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.skipped, 6);
    EXPECT_EQ(quotesOf(fund), (QStringList{"2026-01-01=9", "2026-01-05=20.5"}));
}

TEST_F(ZVSecuritiesListsTest, ImportNeedsDateAndValueMappedAndIsOneUndoStep)
{
    ZVSecurity* fund = addSecurity(QStringLiteral("Fund"));
    ZVSecurity* other = addSecurity(QStringLiteral("Other"));
    // Each pass removes one required field while the row and the selection stay valid, so the flag
    // can only come from the mapping.
    for (const char* missing : {"date", "value"}) {
        QVariantMap mapping = allFields;
        mapping.remove(QString::fromLatin1(missing));
        EXPECT_TRUE(ZVQuotesImport::importRows({fund}, fund, {row("Fund", "", "2026-01-02", "1")}, mapping, dates,
                                               numbers)
                        .missingMapping)
            << missing;
    }
    // No rows at all sets the same flag although every field is mapped, so the flag alone does not
    // prove that a column was left out.
    EXPECT_TRUE(ZVQuotesImport::importRows({fund}, fund, {}, allFields, dates, numbers).missingMapping);
    EXPECT_TRUE(fund->quotes().isEmpty());

    // Events pending from the setup are delivered now, so they are no longer queued when the
    // import makes its undo step.
    QCoreApplication::processEvents();
    const auto result = ZVQuotesImport::importRows(
        {fund, other}, nullptr, {row("Fund", "", "2026-01-02", "1"), row("Other", "", "2026-01-02", "2")}, allFields,
        dates, numbers);
    EXPECT_EQ(result.imported, 2);
    QBUndoManager* undo = manager->undoManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Import Quotes"));
    // The import touched two securities, yet a single undo has to empty both.
    undo->undo();
    EXPECT_TRUE(fund->quotes().isEmpty());
    EXPECT_TRUE(other->quotes().isEmpty());

    // A long import reports its progress, rising to the whole, and stays one step.
    QVariantList many;
    // Each row gets its own day, starting on 1 January 2020, so none is dropped as a repeated day
    // and all 1200 must arrive.
    for (int d = 0; d < 1200; ++d)
        many << row("Fund", "", QDate(2020, 1, 1).addDays(d).toString(Qt::ISODate), "3");
    QList<qsizetype> reported;
    const auto long_ = ZVQuotesImport::importRows({fund}, fund, many, allFields, dates, numbers,
                                                  [&](qsizetype done, qsizetype total) {
                                                      EXPECT_EQ(total, 1200);
                                                      reported << done;
                                                  });
    EXPECT_EQ(long_.imported, 1200);
    // Progress is reported at the start, after every 500 rows and at the end: 0, 500, 1000, then
    // 1200 for the shorter last part. Another interval would change this list.
    EXPECT_EQ(reported, (QList<qsizetype>{0, 500, 1000, 1200}));
    // Reporting progress along the way must not split the import: one undo removes all 1200
    // quotes.
    undo->undo();
    EXPECT_TRUE(fund->quotes().isEmpty());
}

TEST_F(ZVSecuritiesListsTest, ListSortsByNameFindsSymbolsAndFollowsTheHiddenItemsSetting)
{
    addSecurity(QStringLiteral("Fund 10"), QStringLiteral("TEN"));
    addSecurity(QStringLiteral("fund 9"), QStringLiteral("NINE"));
    ZVSecurity* hidden = addSecurity(QStringLiteral("Écu"), QStringLiteral("ECU"));
    hidden->setHidden(true);
    ZVSecuritiesDataSource list;
    list.setDatabaseManager(manager.get());
    // Numbers in names compare by value and case is ignored, so 9 comes before 10. Plain character
    // order would put "Fund 10" first.
    EXPECT_EQ(shownNames(list), (QStringList{"fund 9", "Fund 10"}));

    QBUserDefaults::standardUserDefaults()->setBool(true, ZVSecuritiesDataSource::ShowsHiddenItemsKey);
    // The list picks up the changed setting by itself. The accented É sorts as an E, before both
    // funds, and not after the plain letters.
    EXPECT_EQ(shownNames(list), (QStringList{"Écu", "fund 9", "Fund 10"}));

    list.setSearchString(QStringLiteral("nin"));
    // "nin" occurs in no name, only in the symbol NINE, so this match proves that symbols are
    // searched, without regard to case.
    EXPECT_EQ(shownNames(list), (QStringList{"fund 9"}));
    list.setSearchString(QStringLiteral("ecu"));
    EXPECT_EQ(shownNames(list), (QStringList{"Écu"}));
    // The search for "ecu" is still active here. Its only match is hidden, so turning the setting
    // off leaves nothing: a search does not bring hidden securities back.
    QBUserDefaults::standardUserDefaults()->setBool(false, ZVSecuritiesDataSource::ShowsHiddenItemsKey);
    EXPECT_TRUE(shownNames(list).isEmpty());
}

TEST_F(ZVSecuritiesListsTest, CellsShowAmountsInTheSecuritysCurrencyAndEditInOneStep)
{
    // A currency other than the fixture's euro, so that a cell formatting in the wrong currency
    // would be noticed.
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"));
    ZVSecurity* fund = addSecurity(QStringLiteral("Fund"), QString(), dollar);
    addQuote(fund, QDate(2026, 5, 1), QStringLiteral("12.5"));
    ZVSecuritiesDataSource list;
    list.setDatabaseManager(manager.get());
    list.observer()->makeUpdates();
    // On an empty list value(0) gives a null node, which the assertion below reports instead of
    // the test crashing.
    QBTreeNode* node = list.registeredNodes().value(0);
    ASSERT_TRUE(node);

    auto* amount = qobject_cast<ZVSecurityAmountCell*>(list.viewForItem(node, QStringLiteral("lastQuote.value")));
    ASSERT_TRUE(amount);
    amount->setObjectValue(fund);
    EXPECT_EQ(amount->amountField()->text(), QBCurrencyFormatter::formatValue(decimal("12.5"), dollar));
    // With both colors equal, the sign of the value cannot change how the price looks.
    EXPECT_EQ(amount->amountField()->debitColor(), amount->amountField()->creditColor()) << "a price is never a debit";

    // A quote's value typed in its editor: stored in one named step; unreadable text changes nothing.
    auto* quotes = list.quotesDataSource();
    quotes->setDatabaseManager(manager.get());
    // Selecting the fund is what fills the quotes list, so this comes before the quotes observer
    // is updated and its first node read.
    list.setSelectedObjects({fund});
    quotes->observer()->makeUpdates();
    QBTreeNode* quoteNode = quotes->registeredNodes().value(0);
    ASSERT_TRUE(quoteNode);
    auto* valueCell = qobject_cast<ZVSecurityAmountCell*>(quotes->viewForItem(quoteNode, QStringLiteral("value")));
    ASSERT_TRUE(valueCell);
    ZVQuote* quote = fund->quotes().first();
    // The editor is created without a parent widget, so the test owns it and has to delete it.
    std::unique_ptr<QWidget> editor(valueCell->createEditor(nullptr, quote));
    auto* field = qobject_cast<QBCurrencyField*>(editor.get());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->currency(), dollar);
    // Setting the text and sending the action signal stands for a user typing a value and
    // confirming it.
    field->setStringValue(QStringLiteral("13.25"));
    emit field->action(field);
    EXPECT_EQ(quote->value(), decimal("13.25"));
    QBUndoManager* undo = manager->undoManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Value"));
    field->setStringValue(QStringLiteral("abc"));
    emit field->action(field);
    EXPECT_EQ(quote->value(), decimal("13.25"));
    // One undo leads from 13.25 straight back to 12.5, which also shows that the unreadable "abc"
    // left no step of its own.
    undo->undo();
    EXPECT_EQ(quote->value(), decimal("12.5"));

    // The currency pop-up lists the document's currencies; a choice is the security's currency.
    auto* currencyCell = qobject_cast<ZVSecurityCurrencyCell*>(list.viewForItem(node, QStringLiteral("currency.code")));
    ASSERT_TRUE(currencyCell);
    std::unique_ptr<QWidget> chooser(currencyCell->createEditor(nullptr, fund));
    auto* button = qobject_cast<QBObserverPopUpButton*>(chooser.get());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->selectedRepresentedObject(), dollar);
    // Choosing an entry changes the security at once and under its own action name, so the undo
    // below restores the dollar and nothing else needs confirming.
    button->choose(euro);
    EXPECT_EQ(fund->currency(), euro);
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Currency"));
    undo->undo();
    EXPECT_EQ(fund->currency(), dollar);
}

TEST_F(ZVSecuritiesListsTest, SelectionDrivesTheQuotesListAndTheGraph)
{
    ZVSecurity* apple = addSecurity(QStringLiteral("Apple"));
    ZVSecurity* bond = addSecurity(QStringLiteral("Bond"));
    addQuote(apple, QDate(2026, 1, 1), QStringLiteral("10"));
    addQuote(apple, QDate(2026, 1, 3), QStringLiteral("12"));
    addQuote(bond, QDate(2026, 1, 2), QStringLiteral("100"));
    ZVSecuritiesDataSource list;
    ZVSecuritiesGraphView graph;
    list.setGraphView(&graph);
    list.setDatabaseManager(manager.get());
    list.observer()->makeUpdates();
    ZVQuotesDataSource* quotes = list.quotesDataSource();

    list.setSelectedObjects({apple});
    // With one security selected, its name would be the same on every quote, and the column stays
    // away.
    EXPECT_FALSE(quotes->showsNameColumn());
    quotes->observer()->makeUpdates();
    // The days are deliberately not sorted here, because the order itself is tested: the newest
    // quote comes first.
    QStringList order;
    for (QBRuntimeObject* object : quotes->observer()->objects())
        order << static_cast<ZVQuote*>(object)->date().date().toString(Qt::ISODate);
    EXPECT_EQ(order, (QStringList{"2026-01-03", "2026-01-01"}));
    EXPECT_EQ(graph.securities(), (QList<ZVSecurity*>{apple}));

    list.setSelectedObjects({apple, bond});
    EXPECT_TRUE(quotes->showsNameColumn());
    // The export name joins the names of the selected securities, in the order of the selection.
    EXPECT_EQ(quotes->fileNameForExporting(), QStringLiteral("Apple, Bond"));
    // The list's cells read the column's key path on the quote.
    ZVQuote* bondQuote = bond->quotes().first();
    EXPECT_EQ(bondQuote->valueForKey(ZVQuotesDataSource::NameColumn).toString(), QStringLiteral("Bond"));
    EXPECT_EQ(graph.securities().size(), 2);

    // A new quote goes into the first selected security.
    quotes->add();
    // Apple goes from two quotes to three while Bond keeps its one, although both are selected.
    EXPECT_EQ(apple->quotes().size(), 3);
    EXPECT_EQ(bond->quotes().size(), 1);
}

TEST_F(ZVSecuritiesListsTest, LegendTextShowsSignChangeAndRatio)
{
    struct Case {
        const char* first;
        const char* last;
        const char* expected;
    };
    // The ratio is the change divided by the first price: 10 to 12 gives 2/10, or 20%, and 12 to 9
    // gives 3/12, or 25%. No change counts as a plus.
    const Case cases[] = {
        {"10", "12", "+ %1 (20%)"},
        {"12", "9", "- %1 (25%)"},
        {"10", "10", "+ %1 (0%)"},
        // A first price of 0: no ratio, the change alone.
        {"0", "5", "+ %1"},
    };
    for (const Case& c : cases) {
        // The absolute change is formatted because the sign already stands in the expected text.
        const QBDecimal change = (decimal(c.last) - decimal(c.first)).absoluteDecimalNumber();
        // Only %1 is replaced; the percent sign before the closing bracket is followed by no digit
        // and stays as it is.
        const QString expected = QString::fromLatin1(c.expected).arg(QBCurrencyFormatter::formatValue(change, euro));
        EXPECT_EQ(ZVSecuritiesGraphView::changeText(decimal(c.first), decimal(c.last), euro), expected) << c.first;
    }
}

TEST_F(ZVSecuritiesListsTest, GraphConvertsIntoTheFirstCurrencyAndFiltersThePeriod)
{
    ZVCurrency* dollar = addCurrency(QStringLiteral("USD"), QStringLiteral("0.5"));
    ZVCurrency* norate = addCurrency(QStringLiteral("XXX"), QStringLiteral("0"));
    // At a rate of 0.5, 10 dollars become 5 euros. An amount already in the target currency is
    // unchanged, and so is one whose currency has a rate of 0.
    EXPECT_EQ(ZVSecuritiesGraphView::convertedValue(decimal("10"), dollar, euro), decimal("5"));
    EXPECT_EQ(ZVSecuritiesGraphView::convertedValue(decimal("10"), euro, euro), decimal("10"));
    EXPECT_EQ(ZVSecuritiesGraphView::convertedValue(decimal("10"), norate, euro), decimal("10"));
    EXPECT_EQ(ZVSecuritiesGraphView::colors().size(), 4);

    // The periods count back from today, so the day is fixed to keep the same quotes inside them
    // on every run.
    QBClock::setFixedNow(QDateTime(QDate(2026, 3, 15), QTime(12, 0)));
    ZVSecurity* us = addSecurity(QStringLiteral("US"), QString(), dollar);
    ZVSecurity* eu = addSecurity(QStringLiteral("EU"), QString(), euro);
    addQuote(us, QDate(2026, 1, 10), QStringLiteral("40"));
    addQuote(us, QDate(2026, 3, 1), QStringLiteral("20"));
    addQuote(eu, QDate(2026, 3, 10), QStringLiteral("30"));
    ZVSecuritiesGraphView graph;
    graph.setSecurities({us, eu});
    EXPECT_EQ(graph.currency(), library->firstCurrency());
    ASSERT_TRUE(graph.yRealMin() && graph.yRealMax());
    // In euros the dollar quotes of 40 and 20 become 20 and 10, next to EU's 30. The range is
    // therefore 10 to 30, not 20 to 40.
    EXPECT_EQ(*graph.yRealMax(), decimal("30"));
    EXPECT_EQ(*graph.yRealMin(), decimal("10"));

    graph.filterButton(QStringLiteral("1MonthFilter"))->click();
    EXPECT_FALSE(graph.filterButton(QStringLiteral("MaxFilter"))->isChecked());
    ASSERT_TRUE(graph.yRealMin());
    EXPECT_EQ(*graph.yRealMin(), decimal("10"));
    // One month drops the January quote. The minimum is 10 before and after, so only the count of
    // dates shows that the filter worked.
    EXPECT_EQ(graph.series().first().dates.size(), 1);
    EXPECT_TRUE(graph.canPrint());

    graph.filterButton(QStringLiteral("1WeekFilter"))->click();
    // The US security has no quote in the last week but keeps its empty series, so the first
    // series is still the first security's.
    EXPECT_EQ(graph.series().first().dates.size(), 0);
    EXPECT_EQ(*graph.yRealMin(), decimal("30"));
    // EU's first quote is of 10 March: a day earlier the text leaves it out, a day later it is
    // named.
    EXPECT_TRUE(graph.selectionText(QDateTime(QDate(2026, 3, 9), QTime(0, 0))).indexOf(QStringLiteral("EU")) < 0);
    EXPECT_GE(graph.selectionText(QDateTime(QDate(2026, 3, 11), QTime(0, 0))).indexOf(QStringLiteral("EU")), 0);

    // A deleted security leaves the graph at its reload; no quote left: no ranges, no print.
    const int reloads = graph.reloadCount();
    ZVLibrarySecurities::of(library).removeSecurities({eu});
    eu->deleteObject();
    // The graph reloads through the event loop. The second round handles whatever the first one
    // has posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_GT(graph.reloadCount(), reloads);
    // US still has quotes, but none within the chosen week, so nothing is left to print once EU is
    // gone.
    EXPECT_FALSE(graph.canPrint());
    // The fixed time is static and would otherwise carry over into the next test.
    QBClock::setFixedNow(QDateTime());
}

} // namespace
