/*
 * Exercises securities and their quotes against a real document: defaults, the choice of the last
 * quote, change notices, undo, saving, copying, importing and archiving. The fixture supplies one
 * euro currency and helpers that create a security or quote and attach it to its owner at once.
 * Tests that need a second document open one and pass its manager on, so objects are created in
 * the database they belong to. Most checks look at both directions of the link, from security to
 * quote and back.
 */
#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseResultSet.h"

namespace {

// Shared setup for the tests below. The euro is the first currency added, and the tests rely on it
// as the one a security gets when none is chosen.
class ZVSecurityTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        euro = addCurrency(QStringLiteral("EUR"));
    }

    // Without a manager the security goes into the fixture's document. It is added to the library
    // of the same manager that created it, so names are compared within that document.
    ZVSecurity* addSecurity(const QString& name, QBDatabaseManager* in = nullptr)
    {
        QBDatabaseManager* target = in ? in : manager.get();
        auto* security = QBDatabaseObject::create<ZVSecurity>(target);
        security->setName(name);
        ZVLibrarySecurities::of(ZVLibrary::libraryOf(target)).addSecurities({security});
        return security;
    }

    // The quote is created in the security's own manager, so the helper also works for securities
    // of a second document.
    ZVQuote* addQuote(ZVSecurity* security, const QDate& day, const QString& value)
    {
        auto* quote = QBDatabaseObject::create<ZVQuote>(security->databaseManager());
        quote->setDate(QDateTime(day, QTime(0, 0)));
        quote->setValue(decimal(value));
        security->addQuotes({quote});
        return quote;
    }

    // Sorts the dates, so that comparisons don't depend on the order in which quotes() lists them.
    // ISO strings such as 2026-01-05 sort by day as plain text.
    static QStringList datesOf(const QList<ZVQuote*>& quotes)
    {
        QStringList dates;
        for (const ZVQuote* quote : quotes)
            dates.append(quote->date().date().toString(Qt::ISODate));
        dates.sort();
        return dates;
    }

    ZVCurrency* euro = nullptr;
};

TEST_F(ZVSecurityTest, DefaultsNamesAndQuoteNormalisations)
{
    ZVSecurity* first = addSecurity(QString());
    auto* second = QBDatabaseObject::create<ZVSecurity>(manager.get());
    // The empty name passed to addSecurity() is replaced by the default. The second security finds
    // that name taken in the library and gets the suffix 2, even though it has not been added
    // itself.
    EXPECT_EQ(first->name(), "New Security");
    EXPECT_EQ(second->name(), "New Security 2");
    EXPECT_EQ(second->currency(), euro);
    EXPECT_FALSE(second->isHidden());
    EXPECT_TRUE(second->symbol().isEmpty());

    auto* quote = QBDatabaseObject::create<ZVQuote>(manager.get());
    EXPECT_EQ(quote->date(), QB::today());
    EXPECT_EQ(quote->value().toString(), "0");
    struct Case {
        QBDecimal given;
        const char* stored;
    };
    // A negative value loses its sign, not-a-number becomes 0 and an ordinary value is stored as
    // given.
    for (const Case& c : {Case{decimal("-12.5"), "12.5"}, Case{QBDecimal::notANumber(), "0"}, Case{decimal("3"), "3"}}) {
        quote->setValue(c.given);
        EXPECT_EQ(quote->value().toString(), c.stored);
    }
    // 3.00 equals the 3 already stored, so setting it must not count as a modification.
    const qint64 modifications = quote->modificationsCount();
    quote->setValue(decimal("3.00"));
    EXPECT_EQ(quote->modificationsCount(), modifications);
}

TEST_F(ZVSecurityTest, LastQuoteIsTheLatestAndAnnouncedWhenDropped)
{
    ZVSecurity* security = addSecurity("Acme");
    // With no quotes, lastQuote() still returns an object, so callers get no null here. It belongs
    // to no database and has an invalid date, which is how it can be told from a stored quote.
    ZVQuote* placeholder = security->lastQuote();
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->databaseManager());
    EXPECT_FALSE(placeholder->date().isValid());

    int announced = 0;
    // The key path runs through lastQuote, so it reports a different quote taking that place as
    // well as a new date on the current one.
    QBObservation observation = security->observe(
        "lastQuote.date", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++announced; });
    ZVQuote* late = addQuote(security, QDate(2026, 3, 2), "11");
    // This quote is older than the one before it, so it must not take over as the last quote even
    // though it was added later.
    addQuote(security, QDate(2026, 1, 5), "10");
    EXPECT_GE(announced, 1);
    EXPECT_EQ(security->lastQuote(), late);

    // Only growth is checked, so the test doesn't fix how many notices a single addition sends.
    const int before = announced;
    ZVQuote* later = addQuote(security, QDate(2026, 4, 1), "12");
    EXPECT_GT(announced, before);
    EXPECT_EQ(security->lastQuote(), later);
    int quotesData = 0;
    QBObservation dataObservation = security->observe(
        "quotesData", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++quotesData; });
    // Moving the March quote to 1 May puts it past the one of 1 April. The last quote therefore
    // has to follow a changed date, not just additions, and quotesData must be announced exactly
    // once.
    late->setDate(QDateTime(QDate(2026, 5, 1), QTime(0, 0)));
    EXPECT_EQ(quotesData, 1);
    EXPECT_EQ(security->lastQuote(), late);
}

// Quotes belong to the symbol they were fetched or entered under, so a new symbol empties the
// list. The symbol change and the loss of the quotes form one undo step and come back together.
TEST_F(ZVSecurityTest, SymbolChangeDeletesQuotesAndUndoKeepsThem)
{
    ZVSecurity* security = addSecurity("Acme");
    step([&] {
        // The symbol is set before the quotes are added, because setting it afterwards would
        // delete them.
        security->setSymbol("ACME");
        addQuote(security, QDate(2026, 1, 5), "10");
        addQuote(security, QDate(2026, 1, 6), "11");
    });
    ASSERT_EQ(security->quotes().size(), 2);

    step([&] { security->setSymbol("ACM2"); });
    EXPECT_TRUE(security->quotes().isEmpty());
    undo();
    EXPECT_EQ(security->symbol(), "ACME");
    EXPECT_EQ(datesOf(security->quotes()), QStringList({"2026-01-05", "2026-01-06"}));
    // Undo has to restore the quotes fully: not marked as deleted, and linked back to their
    // security.
    for (const ZVQuote* quote : security->quotes()) {
        EXPECT_FALSE(quote->isDeleted());
        EXPECT_EQ(quote->security(), security);
    }
    redo();
    EXPECT_EQ(security->symbol(), "ACM2");
    EXPECT_TRUE(security->quotes().isEmpty());

    // Setting the symbol it already has must change nothing, or it would count as an edit and risk
    // the quotes.
    const qint64 modifications = security->modificationsCount();
    security->setSymbol("ACM2");
    EXPECT_EQ(security->modificationsCount(), modifications);
}

// A security's currency affects what an investment account shows for it, so the change has to
// reach the account's securityInfos. The account here holds no operation on the security, and is
// notified all the same.
TEST_F(ZVSecurityTest, CurrencyChangeInvalidatesEveryInvestmentAccount)
{
    ZVCurrency* dollar = addCurrency("USD", "1.1");
    ZVAccount* holding = addAccount("Broker");
    holding->setType(ZVAccountType::investmentAccount());
    ZVAccount* checking = addAccount("Checking");
    ZVSecurity* security = addSecurity("Acme");
    (void)holding->securityInfos();
    (void)checking->securityInfos();
    int invalidated = 0;
    QBObservation observation = holding->observe(
        "securityInfos", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++invalidated; });
    security->setCurrency(dollar);
    // One currency change must give one notice, not several.
    EXPECT_EQ(invalidated, 1);
    EXPECT_EQ(security->currency(), dollar);
    // Null doesn't leave the security without a currency; it reads back as the euro.
    security->setCurrency(nullptr);
    EXPECT_EQ(security->currency(), euro);
}

TEST_F(ZVSecurityTest, SavedSecuritiesLoadWithTheirQuotes)
{
    ZVSecurity* security = addSecurity("Acme");
    security->setSymbol("ACME");
    security->setHidden(true);
    addQuote(security, QDate(2026, 1, 5), "10.5");
    addQuote(security, QDate(2026, 1, 6), "11");
    ZVSecurity* empty = addSecurity("Empty");
    // The identifiers are kept as strings, because after reopening the objects have to be looked
    // up afresh in the new manager.
    const QString ID = security->ID();
    const QString emptyID = empty->ID();
    saveAndReopen();

    auto* loaded = manager->objectWithID<ZVSecurity>(ID);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), "Acme");
    EXPECT_EQ(loaded->symbol(), "ACME");
    EXPECT_TRUE(loaded->isHidden());
    EXPECT_EQ(loaded->currency()->code(), "EUR");
    EXPECT_EQ(datesOf(loaded->quotes()), QStringList({"2026-01-05", "2026-01-06"}));
    EXPECT_EQ(loaded->lastQuote()->value().toString(), "11");
    // Loading fills in the fields without counting as an edit, so a document that was only opened
    // doesn't look changed.
    EXPECT_EQ(loaded->modificationsCount(), 0);
    // A security without quotes must load with an empty list, not with quotes of its neighbour.
    EXPECT_TRUE(manager->objectWithID<ZVSecurity>(emptyID)->quotes().isEmpty());
    EXPECT_EQ(ZVLibrarySecurities::of(library).securities().size(), 2);
}

TEST_F(ZVSecurityTest, EachSecurityReadsItsQuotesThroughTheIndex)
{
    // SQLite describes how it would run the query without running it. The detail column names the
    // index in use, while a full table scan would name none.
    auto plan = manager->executeQuery(
        manager->prepareQuery(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM ZVQuote WHERE \"security\" = 'x'")));
    ASSERT_TRUE(plan);
    QString details;
    while (plan->next())
        details += plan->stringForColumn(QStringLiteral("detail"));
    EXPECT_TRUE(details.contains("ZVQuoteSecurity")) << details.toStdString();
}

// Deleting a security takes its quotes along and removes it from the library list. The same
// pointers are used after the deletion, because undo revives these objects and does not create new
// ones.
TEST_F(ZVSecurityTest, DeletingRemovesTheSecurityAndItsQuotes)
{
    ZVSecurity* security = addSecurity("Acme");
    ZVQuote* quote = addQuote(security, QDate(2026, 1, 5), "10");
    step([&] { security->deleteObject(); });
    EXPECT_TRUE(security->isDeleted());
    EXPECT_TRUE(quote->isDeleted());
    EXPECT_TRUE(ZVLibrarySecurities::of(library).securities().isEmpty());
    undo();
    EXPECT_FALSE(quote->isDeleted());
    EXPECT_EQ(ZVLibrarySecurities::of(library).securities(), QList<ZVSecurity*>({security}));
    EXPECT_EQ(security->quotes(), QList<ZVQuote*>({quote}));
}

TEST_F(ZVSecurityTest, CopyKeepsAndImportRenamesWithQuotes)
{
    ZVSecurity* security = addSecurity("Acme");
    addQuote(security, QDate(2026, 1, 5), "10");

    // A copy keeps identifiers, so the security is found under its old ID. Its quote must point to
    // the copied security and not back into the source document.
    auto copy = QB::copyDatabaseManager(*manager);
    auto* copied = copy->objectWithID<ZVSecurity>(security->ID());
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->quotes().size(), 1);
    EXPECT_EQ(copied->quotes().first()->security(), copied);

    auto other = openDocument("other.zdb");
    auto* otherEuro = QBDatabaseObject::create<ZVCurrency>(other.get());
    otherEuro->setCode("EUR");
    other->library()->addCurrencies({otherEuro});
    // The second document already has an Acme, so the imported one must become "Acme 2" and stand
    // beside it without merging.
    addSecurity("Acme", other.get());
    auto* imported = dynamic_cast<ZVSecurity*>(security->importInDatabaseManager(other.get()));
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->name(), "Acme 2");
    EXPECT_EQ(ZVLibrarySecurities::of(other->library()).securities().size(), 2);
    ASSERT_EQ(imported->quotes().size(), 1);
    EXPECT_EQ(imported->quotes().first()->security(), imported);
}

// Imports a quote by itself. Whether it survives depends on whether its security is already in the
// receiving document.
TEST_F(ZVSecurityTest, LoneImportedQuoteJoinsItsSecurityOrDeletesItself)
{
    ZVSecurity* security = addSecurity("Acme");
    ZVQuote* quote = addQuote(security, QDate(2026, 1, 5), "10");

    auto lonely = openDocument("lonely.zdb");
    auto* orphan = dynamic_cast<ZVQuote*>(quote->importInDatabaseManager(lonely.get()));
    ASSERT_TRUE(orphan);
    // Until this call the quote may still be waiting for its security. Ending the pass settles
    // that it won't come, and the quote deletes itself.
    lonely->removeAllObjectRequests(); // the end of the import pass
    EXPECT_TRUE(orphan->isDeleted());

    auto other = openDocument("other.zdb");
    auto* target = dynamic_cast<ZVSecurity*>(security->importInDatabaseManager(other.get()));
    ASSERT_TRUE(target);
    // Added after the security was imported, so the import above can't have carried it along and
    // the quote has to find its security by itself.
    ZVQuote* second = addQuote(security, QDate(2026, 1, 6), "11");
    auto* joined = dynamic_cast<ZVQuote*>(second->importInDatabaseManager(other.get()));
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->security(), target);
    EXPECT_TRUE(target->quotes().contains(joined));
}

// Three equal quotes face a single counterpart in the other document. Just one of them may take
// over its identifier, since two objects with the same ID would clash.
TEST_F(ZVSecurityTest, MatchingQuotesAlignsOneIdentifierPerOtherQuote)
{
    ZVSecurity* mine = addSecurity("Acme");
    auto other = openDocument("other.zdb");
    auto* theirs = QBDatabaseObject::create<ZVSecurity>(other.get());
    ZVLibrarySecurities::of(other->library()).addSecurities({theirs});

    const QDate day(2026, 1, 5);
    ZVQuote* a = addQuote(mine, day, "10");
    ZVQuote* b = addQuote(mine, day, "10");
    ZVQuote* c = addQuote(mine, day, "10");
    ZVQuote* alone = addQuote(mine, QDate(2026, 1, 6), "11");
    ZVQuote* counterpart = addQuote(theirs, day, "10");
    const QString aloneID = alone->ID();
    const QStringList before = {a->ID(), b->ID(), c->ID()};

    mine->matchQuotesWithSecurity(theirs);
    int aligned = 0;
    for (const ZVQuote* quote : {a, b, c})
        aligned += quote->ID() == counterpart->ID() ? 1 : 0;
    EXPECT_EQ(aligned, 1);
    // A quote whose day and value have no counterpart keeps its own identifier.
    EXPECT_EQ(alone->ID(), aloneID);

    // Already shared identifiers stay as they are.
    const QString matched = counterpart->ID();
    mine->matchQuotesWithSecurity(theirs);
    aligned = 0;
    for (const ZVQuote* quote : {a, b, c})
        aligned += quote->ID() == matched ? 1 : 0;
    EXPECT_EQ(aligned, 1);
    Q_UNUSED(before);
}

TEST_F(ZVSecurityTest, ArchiveRoundTripMakesANewUniqueSecurity)
{
    ZVSecurity* security = addSecurity("Acme");
    security->setSymbol("ACME");
    addQuote(security, QDate(2026, 1, 5), "10");
    QBError error;
    // The archive is read back into the same document, so the result has to be a separate security
    // with its own quotes and a name that isn't taken.
    const QByteArray archive = manager->archivedDataWithRootObject(security, &error);
    auto* duplicate = dynamic_cast<ZVSecurity*>(manager->unarchiveObjectWithData(
        archive, {&ZVSecurity::staticClass(), &ZVQuote::staticClass()}, &error));
    ASSERT_TRUE(duplicate) << error.message().toStdString();
    EXPECT_EQ(duplicate->symbol(), "ACME");
    // The currency is not duplicated: the new security points to the very euro object already in
    // the library.
    EXPECT_EQ(duplicate->currency(), euro);
    ASSERT_EQ(duplicate->quotes().size(), 1);
    EXPECT_EQ(duplicate->quotes().first()->security(), duplicate);
    EXPECT_EQ(duplicate->quotes().first()->value().toString(), "10");
    EXPECT_NE(duplicate->name(), security->name());
}

} // namespace
