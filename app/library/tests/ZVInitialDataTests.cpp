/*
 * Creates documents in a temporary folder and checks what they contain at first and what the
 * sample data adds. The clock is fixed and the locale is set where a result depends on it, since
 * dates, statuses and currencies are derived from them. Small parsers used for the sample, for yes
 * or no fields and for the amounts' multiplier, are tested on their own with tables of cases. The
 * document tests go through one helper that opens a manager by file name, so calling it again with
 * the same name reopens the saved document.
 */
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVOwner.h"
#include "accounts/ZVPerson.h"
#include "foundation/QBClock.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVLibraryInvoicing.h"
#include "library/ZVInitialData.h"
#include "platform/QBUndoManager.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVSecurity.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using ZVTestEnvironment::ScopedLocale;

// New documents through the application's manager, with its initial data.
class ZVInitialDataTest : public ::testing::Test {
protected:
    // The sample's dates and statuses depend on today. With 17 May 2026 as today, the current
    // month starts on 1 May, and the expected dates below are counted from there.
    void SetUp() override { QBClock::setFixedNow(QDateTime(QDate(2026, 5, 17), QTime(12, 0), Qt::UTC)); }
    void TearDown() override { QBClock::restore(clock); }

    // The manager belongs to the caller. A test that reopens the same file lets go of the first
    // manager before it calls this again.
    std::unique_ptr<ZVDatabaseManager> newDocument(const QString& name = QStringLiteral("new.zdb"))
    {
        QBError error;
        auto made = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(folder.filePath(name)), &document,
                                                               false, false, &error);
        EXPECT_TRUE(made) << error.message().toStdString();
        // Turns off grouping by event, so undo groups are opened and closed explicitly by the test
        // that needs one. The check for null lets the caller's own assertion report a failed
        // opening.
        if (made)
            made->undoManager()->setGroupsByEvent(false);
        return made;
    }

    static QStringList names(const QList<ZVAbstractAccount*>& nodes)
    {
        QStringList result;
        for (const ZVAbstractAccount* node : nodes)
            result.append(node->name());
        return result;
    }

    // Works on a copy, so the account's own collection keeps its order. Only the date is compared
    // and std::sort is not stable, so transactions of the same date come in no fixed order.
    static QList<ZVTransaction*> transactionsOf(ZVAbstractAccount* account)
    {
        QList<ZVTransaction*> list(account->transactions().cbegin(), account->transactions().cend());
        std::sort(list.begin(), list.end(), [](ZVTransaction* a, ZVTransaction* b) { return a->date() < b->date(); });
        return list;
    }

    // The two sample securities, in order, in the securities' currency.
    static void expectSampleSecurities(const ZVLibrary& library, ZVCurrency* currency)
    {
        const QList<ZVSecurity*>& securities = ZVLibrarySecurities::of(library).securities();
        // A failed ASSERT leaves only this helper, not the calling test; here it keeps the loop
        // from indexing past the end of a shorter list.
        ASSERT_EQ(securities.size(), 2);
        const QStringList expected[] = {{"Apple", "Yahoo:AAPL"}, {"Google", "Yahoo:GOOG"}};
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(QStringList({securities[i]->name(), securities[i]->symbol()}), expected[i]);
            EXPECT_EQ(securities[i]->currency(), currency) << i;
        }
    }

    // Initialised when the fixture is constructed, thus before SetUp fixes the time, so it holds
    // the setting that TearDown has to bring back.
    QBClock::Setting clock = QBClock::setting();
    // The folder is deleted with the fixture. The managers are locals of the test bodies and are
    // therefore gone before it.
    QTemporaryDir folder;
    ZVTestDocument document;
};

TEST_F(ZVInitialDataTest, ANewDocumentStartsWithItsCurrencyCategoriesPersonAndAccount)
{
    ScopedLocale locale(QStringLiteral("en_US"));
    auto manager = newDocument();
    ASSERT_TRUE(manager);
    ZVLibrary* library = manager->library();

    ASSERT_EQ(library->currencies().size(), 1);
    EXPECT_EQ(library->currencies().first()->code(), QStringLiteral("USD"));
    EXPECT_EQ(library->currencies().first()->symbol(), QStringLiteral("$"));
    EXPECT_EQ(library->currencies().first()->fractionDigits(), 2);

    QStringList categories;
    for (const ZVCategory* category : library->categories())
        categories.append(category->name());
    EXPECT_EQ(categories, QStringList({"Wage", "Rent", "Food", "Health", "Car", "Holiday", "Other"}));
    // The colour is compared with one built from the same floating point components, which avoids
    // rounding them to 8 bits by hand.
    EXPECT_EQ(library->categories().first()->color(), QColor::fromRgbF(0.52f, 1.0f, 0.04f, 1.0f));
    // Seven categories are numbered from 0, so the last one has index 6.
    EXPECT_EQ(library->categories().last()->index(), 6);

    ASSERT_EQ(library->accounts().size(), 2);
    EXPECT_TRUE(dynamic_cast<ZVAccount*>(library->accounts()[0]));
    EXPECT_TRUE(dynamic_cast<ZVPerson*>(library->accounts()[1]));
    EXPECT_EQ(library->accounts()[1]->index(), 1);
    // The account belongs wholly to the document's person.
    ASSERT_EQ(library->accounts()[0]->owners().size(), 1);
    // The owner has to be the very person in the second place of the accounts, not another object
    // with the same name; a ratio of one means the whole account.
    EXPECT_EQ(library->accounts()[0]->owners().first()->person(), library->accounts()[1]);
    EXPECT_EQ(library->accounts()[0]->owners().first()->ratio(), QBDecimal::one());
    EXPECT_FALSE(manager->undoManager()->canUndo()) << "a new document has no undo history";

    // All of it is saved with the document.
    QBError error;
    ASSERT_TRUE(manager->saveChanges(manager->computeChanges(), &error)) << error.message().toStdString();
    // The first manager is closed before the file is opened again, so what follows is read from
    // the file and not from live objects.
    manager.reset();
    auto reopened = newDocument();
    ASSERT_TRUE(reopened);
    // Still seven and not fourteen: opening an existing document does not add the initial data a
    // second time.
    EXPECT_EQ(reopened->library()->categories().size(), 7);
    EXPECT_EQ(reopened->library()->accounts().size(), 2);
}

TEST_F(ZVInitialDataTest, TheFirstCurrencyFollowsTheLocale)
{
    // The yen has no fraction digits, so the number of digits must come from the currency and not
    // be taken as 2. The "C" locale names no country and ends with USD.
    const struct {
        const char* locale;
        const char* code;
        int digits;
    } cases[] = {
        {"fr_FR", "EUR", 2},
        {"ja_JP", "JPY", 0},
        {"C", "USD", 2},
    };
    for (const auto& c : cases) {
        // The locale lasts for one turn of the loop, so a case does not influence the next one.
        ScopedLocale locale(QString::fromLatin1(c.locale));
        const ZVInitialData::CurrencyFormat format = ZVInitialData::localeCurrency();
        EXPECT_EQ(format.code, QString::fromLatin1(c.code)) << c.locale;
        EXPECT_EQ(format.fractionDigits, c.digits) << c.locale;
        EXPECT_FALSE(format.symbol.isEmpty()) << c.locale;
    }
    ScopedLocale french(QStringLiteral("fr_FR"));
    EXPECT_EQ(ZVInitialData::localeCurrency().symbol, QStringLiteral("€"));
}

TEST_F(ZVInitialDataTest, SchedulerFieldsSayYesByTheirFirstSignificantCharacter)
{
    // Leading spaces and zeros are passed over: " 001" is decided by its 1, whereas "0" and the
    // blank texts leave nothing to decide and mean no. A minus sign is itself the deciding
    // character, so "-1" means no although it is not zero.
    const struct {
        const char* field;
        bool yes;
    } cases[] = {{"Y", true}, {"yes", true}, {"t", true}, {" 001", true}, {"9", true}, {"N", false},
                 {"0", false}, {"", false}, {"  ", false}, {"false", false}, {"-1", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ZVInitialData::isYes(QString::fromLatin1(c.field)), c.yes) << '"' << c.field << '"';
}

TEST_F(ZVInitialDataTest, AMissingOrUnreadableMultiplierKeepsTheSampleAmounts)
{
    // Spaces around the number are accepted. A text that is not wholly a number gives 1, which
    // leaves the amounts unchanged: "1,5" becomes neither 1.5 nor an error.
    const struct {
        const char* text;
        const char* multiplier;
    } cases[] = {{"1", "1"}, {" 2.5 ", "2.5"}, {"100", "100"}, {"", "1"}, {"SampleAmountsMultiplier", "1"}, {"1,5", "1"}};
    for (const auto& c : cases)
        EXPECT_EQ(ZVInitialData::multiplierFromText(QString::fromLatin1(c.text)), QBDecimal::fromString(QString::fromLatin1(c.multiplier)))
            << c.text;
    EXPECT_EQ(ZVInitialData::sampleAmountsMultiplier(), QBDecimal::one());
}

TEST_F(ZVInitialDataTest, TheSampleDocumentHasTransactionsSavingsAndTheSecuritiesCurrency)
{
    ScopedLocale locale(QStringLiteral("en_US"));
    auto manager = newDocument();
    ASSERT_TRUE(manager);
    ZVLibrary* library = manager->library();
    // Grouping by event is off in these documents, so the group is opened by hand around the whole
    // sample.
    manager->undoManager()->beginUndoGrouping();
    manager->addSampleData();
    manager->undoManager()->endUndoGrouping();

    EXPECT_EQ(library->currencies().size(), 1) << "USD locales use their own currency";
    // The savings account goes between the checking account and the person. The third name is read
    // from the library itself, so that entry only fixes the length of the list at three.
    EXPECT_EQ(names(library->accounts()),
              QStringList({ZVAccountType::checkingAccount()->description(), ZVAccountType::savingsAccount()->description(),
                           library->accounts()[2]->name()}));
    auto* savings = dynamic_cast<ZVAccount*>(library->accounts()[1]);
    ASSERT_TRUE(savings);
    EXPECT_EQ(savings->type(), ZVAccountType::savingsAccount());
    const QList<ZVTransaction*> opening = transactionsOf(savings);
    ASSERT_EQ(opening.size(), 1) << "the savings account opens with its initial balance";
    EXPECT_EQ(opening.first()->amount(), QBDecimal(2000)) << "the sample amounts' multiplier is 1 in English";

    QList<ZVTransaction*> transactions;
    QList<ZVTransaction*> occurrences;
    // Occurrences made from a schedule are told apart by the "#" in their identifier; they are
    // checked separately because their status rules differ.
    for (ZVTransaction* transaction : transactionsOf(library->accounts()[0]))
        (transaction->ID().contains(u'#') ? occurrences : transactions).append(transaction);
    ASSERT_EQ(transactions.size(), 13) << "the rows of the sample file that are not schedules";
    const QDateTime currentMonth(QDate(2026, 5, 1), QTime(0, 0), Qt::UTC);
    // Two monthly schedules from 1 March to today: their occurrences before
    // this month cleared, this month's planned.
    EXPECT_EQ(library->scheduledTransactions().size(), 2);
    // Each of the two schedules falls on 1 March, 1 April and 1 May up to the fixed today, which
    // makes 2 x 3 = 6.
    EXPECT_EQ(occurrences.size(), 6);
    for (const ZVTransaction* occurrence : occurrences) {
        // The comparison is strict: an occurrence on 1 May belongs to the current month and is
        // planned, not cleared, although that day is already past on the 17th.
        const bool earlier = occurrence->date() < currentMonth;
        EXPECT_EQ(occurrence->status(), earlier ? ZVTransactionStatus::clearedStatus() : ZVTransactionStatus::plannedStatus())
            << occurrence->name().toStdString() << occurrence->date().toString().toStdString();
    }
    // The earliest row falls two months before the fixed month, and its time is midnight UTC, so
    // the local time zone of the machine has no effect.
    EXPECT_EQ(transactions.first()->date(), QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::UTC));
    for (const ZVTransaction* transaction : transactions) {
        const bool earlier = transaction->date() < currentMonth;
        // Ordinary rows of the current month get the created status, where occurrences of a
        // schedule get the planned one.
        EXPECT_EQ(transaction->status(), earlier ? ZVTransactionStatus::clearedStatus() : ZVTransactionStatus::createdStatus())
            << transaction->name().toStdString();
    }
    EXPECT_EQ(transactions.first()->name(), QStringLiteral("Supermarket"));
    EXPECT_EQ(transactions.first()->type(), QStringLiteral("Card"));
    ASSERT_EQ(transactions.first()->splits().size(), 1);
    // The expected amount is read from text, since -84.35 has no exact binary floating point form.
    EXPECT_EQ(transactions.first()->amount(), QBDecimal::fromString(u"-84.35"));
    ASSERT_TRUE(transactions.first()->splits().first()->category());
    EXPECT_EQ(transactions.first()->splits().first()->category()->name(), QStringLiteral("Food"));

    expectSampleSecurities(*library, library->currencies()[0]);
    EXPECT_TRUE(manager->undoManager()->canUndo()) << "the sample is an ordinary, undoable edit";
}

TEST_F(ZVInitialDataTest, OutsideUSDLocalesTheSampleAddsUSDAndAnUnreadableFileStillAddsTheRest)
{
    ScopedLocale locale(QStringLiteral("de_DE"));
    auto manager = newDocument();
    ASSERT_TRUE(manager);
    ZVLibrary* library = manager->library();
    // Called directly instead of through the manager, because this form takes the path of the
    // sample file and can be given one that does not exist.
    ZVInitialData::addSampleData(*manager, folder.filePath(QStringLiteral("missing.csv")));

    // The document starts in EUR, and the sample securities need USD, so a second currency is
    // appended after the first.
    ASSERT_EQ(library->currencies().size(), 2);
    EXPECT_EQ(library->currencies()[0]->code(), QStringLiteral("EUR"));
    EXPECT_EQ(library->currencies()[1]->code(), QStringLiteral("USD"));
    EXPECT_EQ(library->currencies()[1]->symbol(), QStringLiteral("$"));
    // Without a readable file the first account stays empty, while the savings account and the
    // securities, which do not come from its rows, are still added.
    EXPECT_TRUE(library->accounts()[0]->transactions().isEmpty());
    ASSERT_EQ(library->accounts().size(), 3);
    EXPECT_EQ(dynamic_cast<ZVAccount*>(library->accounts()[1])->type(), ZVAccountType::savingsAccount());
    expectSampleSecurities(*library, library->currencies()[1]);
}

} // namespace

namespace {

TEST_F(ZVInitialDataTest, ANewDocumentHasOneCompanyInItsFirstCurrency)
{
    auto made = newDocument();
    ASSERT_TRUE(made);
    ZVLibrary* library = made->library();
    ASSERT_EQ(ZVLibraryInvoicing::of(library).companies().size(), 1);
    const ZVCompany* company = ZVLibraryInvoicing::of(library).companies().first();
    EXPECT_EQ(company->name(), "New Company");
    // The next number is a text of fixed width; comparing texts also checks that the leading zeros
    // are kept.
    EXPECT_EQ(company->nextInvoiceNumber(), "0000001");
    EXPECT_EQ(company->currency(), library->firstCurrency());
    EXPECT_EQ(company->index(), 0);
}

} // namespace
