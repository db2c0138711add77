/*
 * Drives import sessions from statement bytes to finalized transactions and checks what reaches
 * the document. The fixture fills a document, copies it, and lets a session fetch, parse, map and
 * create inside the copy. The document changes when the session is finalized, so tests inspect the
 * lines' actions first and the document afterwards. Whatever a session should see must be in the
 * document before startSession takes the copy. Objects of the document and of the copy are
 * different instances with equal IDs, so the tests cross between the two by ID and not by pointer.
 */
#include "ZVImportProvidersTestSupport.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>

#include "accounts/ZVAccount.h"
#include "foundation/QBClock.h"
#include "import/ZVLibraryImport.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "import/providers/ZVURLImportDataProvider.h"
#include "import/readers/ZVOFXImportPlugin.h"
#include "import/readers/ZVQIFImportPlugin.h"
#include "import/session/ZVImportSession.h"
#include "import/plugins/ZVImportProgress.h"
#include "import/session/ZVImportedTransactionAction.h"
#include "import/session/ZVTransactionsMatch.h"
#include "library/ZVRuleApplication.h"
#include "platform/QBUndoManager.h"
#include "rules/QBAction.h"
#include "rules/QBActionTemplate.h"
#include "rules/QBRule.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBStoredClass.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using Action = ZVImportedTransactionAction;

// A document with one checking account "123"; each import runs the whole road
// on a scratch copy, as the import sheet does.
class ZVImportSessionTest : public ZVProvidersTest {
protected:
    void SetUp() override
    {
        ZVProvidersTest::SetUp();
        addCurrency(QStringLiteral("EUR"));
        checking = addAccount(QStringLiteral("Checking"));
        checking->setNumber(QStringLiteral("123"));
        addAccount(QStringLiteral("Savings"));
    }

    // Adds a transaction to the document, not to the copy, so a session sees it only if
    // startSession runs later. Without an account it goes to checking. An empty FITID stands for a
    // transaction that carries no bank ID.
    ZVTransaction* existing(const QDate& day, const QString& amount, const ZVTransactionStatus* status,
                            const QString& FITID = {}, ZVAccount* account = nullptr)
    {
        auto* made = QBDatabaseObject::create<ZVTransaction>(manager.get());
        (account ? account : checking)->addTransactions({made});
        made->setDate(QDateTime(day, QTime(12, 0)));
        made->setAmount(decimal(amount));
        made->setStatus(status);
        made->setExternalID(FITID);
        made->setName(QStringLiteral("Mine"));
        return made;
    }

    // A statement file wrapped in a one-off provider of the copy.
    ZVURLImportDataProvider* addStatement(const QByteArray& bytes, const QString& fileName = QStringLiteral("s.ofx"),
                                          const QBClass& pluginClass = ZVOFXImportPlugin::staticClass())
    {
        // WriteOnly truncates, so a second statement under the same name replaces the first. The
        // file is closed before the provider learns its URL, so the bytes are on disk when the
        // fetch begins.
        QFile file(folder.filePath(fileName));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        auto* provider = QBDatabaseObject::create<ZVURLImportDataProvider>(copy.get());
        provider->setPluginClass(&pluginClass);
        provider->createPlugin();
        provider->setDataURL(QUrl::fromLocalFile(file.fileName()));
        provider->setFinalizationHandler([this](ZVImportDataProvider*, bool cancelled) {
            finalizations.append(cancelled);
        });
        // The provider joins the session with its plugin already made, so a test can still change
        // the plugin's settings between this call and runUntilReview.
        session->addDataProvider(provider);
        return provider;
    }

    // The copy is a snapshot: later edits of the document do not show in it. The lists
    // finalizations and events are not cleared here, so they keep growing over several sessions of
    // one test.
    void startSession()
    {
        copy = QB::copyDatabaseManager(*manager);
        session = std::make_unique<ZVImportSession>(copy.get());
        // Each event is flattened to "name type format", for example "Import
        // ZVURLImportDataProvider OFX", so that a test can compare whole lists of strings.
        session->setAnalyticsRecorder([this](const QString& name, const QVariantMap& properties) {
            events.append(name + u' ' + properties.value("type").toString() + u' ' + properties.value("format").toString());
        });
    }

    // Fetch (chained until nothing is getting data), parse, map, create.
    void runUntilReview()
    {
        // A call of the handler asks for another round, because a finished provider may have given
        // the session more to fetch. The loop ends after a round in which the handler was not
        // called.
        bool again = true;
        while (again) {
            again = false;
            session->getDataWithCompletionHandler([&again](ZVImportDataProvider*) { again = true; });
            // A fatal assertion returns from this helper only, which is why callers wrap it in
            // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with a half-run session.
            ASSERT_TRUE(ZVRunUntil([&] { return !session->isGettingData(); }));
        }
        // The order matters: parsing yields the statement accounts, mapping ties them to accounts
        // of the copy, createAccounts serves those left over, and only then do the lines have an
        // account to be created in.
        session->parseData();
        unmapped = session->mapAccounts();
        session->createAccounts();
        session->checkUnmappedValues();
        session->createTransactions();
    }

    // The action of the imported line whose created transaction has the FITID.
    const Action* actionOf(const QString& FITID)
    {
        // Actions are shared objects compared by address. A FITID that no created transaction has
        // gives null, so a comparison with an expected action fails instead of crashing. With a
        // repeated or empty FITID the first line found wins, so callers use IDs that are unique in
        // their statement.
        for (ZVTransaction* created : session->transactions()) {
            if (created->externalID() == FITID)
                return session->importedTransaction(created)->action();
        }
        return nullptr;
    }
    // Same search as actionOf, but returns the line itself for tests that read or change its
    // match.
    ZVImportedTransaction* lineOf(const QString& FITID)
    {
        for (ZVTransaction* created : session->transactions()) {
            if (created->externalID() == FITID)
                return session->importedTransaction(created);
        }
        return nullptr;
    }

    QStringList amountsOf(const ZVAbstractAccount* account) const
    {
        QStringList amounts;
        for (const ZVTransaction* transaction : account->transactions()) {
            if (!transaction->isDeleted())
                amounts.append(transaction->amount().toString());
        }
        // The sort is by text, not by value: "-20" comes before "-7.5" because '2' is less than
        // '7'. Expected lists must be written in that order.
        amounts.sort();
        return amounts;
    }

    // Belongs to the current document manager. After saveAndReopen it must be looked up again
    // before use.
    ZVAccount* checking = nullptr;
    // Declared before session, so the session, which works on this copy, is destroyed first.
    std::unique_ptr<ZVDatabaseManager> copy;
    std::unique_ptr<ZVImportSession> session;
    // The statement accounts that mapAccounts could not tie to an account; empty when every one
    // was recognized.
    QList<std::shared_ptr<ZVImportedAccount>> unmapped;
    // One entry for each call of a finalization handler: false for a finished provider, true for a
    // cancelled one.
    QList<bool> finalizations;
    QStringList events;
};

TEST_F(ZVImportSessionTest, AStatementFileGoesIntoTheDocumentAndOneUndoTakesItOut)
{
    // The "-20" lies one day before line F1 and is merely created, so F1 reconciles with it. The
    // "-7.5" is already cleared, so F2 is ignored. Nothing matches "42", so F3 is imported.
    existing(QDate(2024, 3, 4), "-20", ZVTransactionStatus::createdStatus());
    existing(QDate(2024, 3, 5), "-7.5", ZVTransactionStatus::clearedStatus());
    ASSERT_NO_FATAL_FAILURE(saveAndReopen());
    // Reopening replaces the objects of the document, so the old pointer must not be used any
    // longer.
    checking = dynamic_cast<ZVAccount*>(library->accounts().first());
    startSession();
    ZVURLImportDataProvider* provider
        = addStatement(ZVTestOFXStatement("123", {{"20240305", "-20", "F1"}, {"20240305", "-7.5", "F2"}, {"20240306", "42", "F3"}}));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    EXPECT_TRUE(unmapped.isEmpty()) << "the account number maps the statement";
    EXPECT_EQ(actionOf("F1"), Action::reconcileAction());
    EXPECT_EQ(actionOf("F2"), Action::ignoreAction());
    EXPECT_EQ(actionOf("F3"), Action::importAction());
    EXPECT_EQ(amountsOf(checking), QStringList({"-20", "-7.5"})) << "the document is untouched until finalization";

    // The log is taken now because finalization removes the statement's text from it. The tag is
    // looked for in its escaped form, since the log is HTML.
    const QString shownLog = provider->log();
    ASSERT_TRUE(shownLog.contains("&lt;FITID&gt;F3"));
    step([&] { ASSERT_TRUE(session->finalizeDataProviders(session->dataProviders())); });
    EXPECT_EQ(amountsOf(checking), QStringList({"-20", "-7.5", "42"}));
    EXPECT_EQ(finalizations, QList<bool>({false}));
    EXPECT_EQ(events, QStringList({"Import ZVURLImportDataProvider OFX"}));
    EXPECT_TRUE(ZVLibraryImport::of(library).importDataProviders().isEmpty()) << "the one-off provider never reaches the document";
    EXPECT_TRUE(session->dataProviders().isEmpty());
    EXPECT_FALSE(provider->accounts()) << "a finished provider lets go of its imported records";
    // The log keeps its lines: what was shown, less the statement's one run.
    const QString keptLog = provider->log();
    // Counts the characters both logs share at the start. If the rest of the kept log is also the
    // end of the shown one, exactly one run was cut out. For example, "abXXcd" shortened to "abcd"
    // shares "ab", and the remaining "cd" ends the longer text.
    qsizetype same = 0;
    while (same < keptLog.size() && keptLog[same] == shownLog[same])
        ++same;
    EXPECT_FALSE(keptLog.isEmpty());
    EXPECT_FALSE(keptLog.contains("FITID")) << "nor the statement's bytes";
    EXPECT_TRUE(shownLog.endsWith(keptLog.mid(same))) << "but keeps its log lines";
    EXPECT_FALSE(provider->hasData());

    // The ID outlives the reopening, the pointer does not.
    const QString accountID = checking->ID();
    ASSERT_NO_FATAL_FAILURE(saveAndReopen());
    auto* reopened = manager->objectWithID<ZVAccount>(accountID);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(amountsOf(reopened), QStringList({"-20", "-7.5", "42"}));
    for (const ZVTransaction* transaction : reopened->transactions()) {
        // Three transactions come back, and the amount singles out the reconciled one, whose
        // status has moved from created to imported.
        if (transaction->amount() == decimal("-20")) {
            EXPECT_EQ(transaction->status(), ZVTransactionStatus::importedStatus()) << "the reconciled line updated its status";
        }
    }
    // Searches the whole reopened document, not just its provider list, so a stray stored provider
    // would show up too.
    EXPECT_EQ(manager->objectsOfClass(ZVURLImportDataProvider::staticClass()).size(), 0);
}

TEST_F(ZVImportSessionTest, OneUndoRemovesTheWholeImport)
{
    startSession();
    // No account has the number "999", so mapping leaves the statement account over and
    // createAccounts makes a new one in the copy.
    addStatement(ZVTestOFXStatement("999", {{"20240305", "-20", "F1"}, {"20240306", "42", "F2"}}));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    ASSERT_EQ(unmapped.size(), 1);
    // Counted before finalization: the account made for the statement is so far in the copy only.
    const qsizetype accountsBefore = library->accounts().size();
    step([&] { ASSERT_TRUE(session->finalizeDataProviders(session->dataProviders())); });
    ASSERT_EQ(library->accounts().size(), accountsBefore + 1);
    // The new account sits where the copy had it: last.
    auto* made = dynamic_cast<ZVAccount*>(library->accounts().last());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->number(), "999");
    EXPECT_EQ(amountsOf(made), QStringList({"-20", "42"}));
    undo();
    EXPECT_EQ(library->accounts().size(), accountsBefore);
    // The pointer is still readable after the undo: the object is marked as deleted, not freed.
    EXPECT_TRUE(made->isDeleted());
}

// The sheet's worker counts each line twice, created then matched, and stops at its
// cancel: a creation cancelled before its first line makes nothing in the copy.
TEST_F(ZVImportSessionTest, CreationCountsEachLineCreatedAndMatchedAndStopsWhenCancelled)
{
    existing(QDate(2024, 3, 5), "-20", ZVTransactionStatus::createdStatus());
    // Both runs start from the same document, because neither is finalized. The whole run goes
    // first, and its cancel at the end leaves nothing behind for the second.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "whole");
        startSession();
        addStatement(ZVTestOFXStatement("123", {{"20240305", "-20", "F1"}, {"20240306", "42", "F2"}, {"20240307", "3", "F3"}}));
        // The steps of runUntilReview are written out here because the last one,
        // createTransactions, has to be given a progress.
        bool again = true;
        while (again) {
            again = false;
            session->getDataWithCompletionHandler([&again](ZVImportDataProvider*) { again = true; });
            ASSERT_TRUE(ZVRunUntil([&] { return !session->isGettingData(); }));
        }
        session->parseData();
        session->mapAccounts();
        session->createAccounts();
        session->checkUnmappedValues();
        ASSERT_EQ(session->linesToCreate(), 3);
        // Looks up the copy's own instance of checking, as the lines are created there and the
        // document's account would not show them.
        auto* copied = copy->objectWithID<ZVAccount>(checking->ID());
        ASSERT_TRUE(copied);
        const qsizetype before = copied->transactions().size();

        ZVImportProgress progress;
        progress.setLines(session->linesToCreate());
        // Cancelling before the call makes the outcome exact; a cancel during the run would stop
        // at a line that depends on timing.
        if (cancel)
            progress.cancel();
        session->createTransactions(&progress);
        // Three lines counted twice make 6. The cancelled run stays at 0 and never leaves the
        // Creating stage.
        EXPECT_EQ(progress.done(), cancel ? 0 : 6);
        EXPECT_EQ(progress.stage(), cancel ? ZVImportProgress::Creating : ZVImportProgress::Matching);
        EXPECT_EQ(session->transactions().size(), cancel ? 0 : 3);
        // The count before is 1, the copied "-20". The whole run raises it to 4 although F1 has a
        // counterpart, since a reconciled line also gets a created transaction in the copy.
        EXPECT_EQ(copied->transactions().size(), before + (cancel ? 0 : 3));
        if (!cancel) {
            EXPECT_EQ(actionOf("F1"), Action::reconcileAction()) << "matched as without a progress";
            EXPECT_EQ(session->linesToCreate(), 0) << "created lines are not counted again";
        }
        session->cancel();
    }
}

TEST_F(ZVImportSessionTest, AnAccountMappingIsRememberedForTheNextImport)
{
    auto* plugin = QBDatabaseObject::create<ZVOFXImportPlugin>(manager.get());
    // Membership in the library's plugin list makes this a stored configuration, in contrast to
    // the one-off plugin that addStatement creates.
    plugin->setList(ZVLibraryImport::of(library).importPluginsList(ZVOFXImportPlugin::staticClass()));
    startSession();
    // The provider starts with a one-off plugin, which is then replaced by the copy's instance of
    // the stored one. The lookup by ID is needed because plugin itself belongs to the document.
    ZVURLImportDataProvider* provider = addStatement(ZVTestOFXStatement("777", {{"20240305", "1", "F1"}}));
    // A stored configuration: the mapping it learns reaches the document.
    provider->setPlugin(copy->objectWithID<ZVOFXImportPlugin>(plugin->ID()));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    ASSERT_EQ(unmapped.size(), 1);
    // Finalization carries the mapping learned by the copy's plugin over to the document's plugin,
    // which the next lines read.
    ASSERT_TRUE(session->finalizeDataProviders(session->dataProviders()));
    const ZVAbstractAccount* made = library->accounts().last();
    ASSERT_EQ(plugin->accountsMapping().size(), 1);
    EXPECT_EQ(plugin->accountsMapping().first().toString(), made->ID());
    // The key ends with the statement's account number in brackets, and the value is the ID of the
    // document account.
    EXPECT_TRUE(plugin->accountsMapping().firstKey().endsWith("[777]"));
    EXPECT_FALSE(plugin->isDeleted()) << "a configuration of a list stays";

    // The next import maps the same statement without asking, by the remembered ID.
    auto* renumbered = dynamic_cast<ZVAccount*>(library->accounts().last());
    ASSERT_TRUE(renumbered);
    // With the number changed, "777" no longer fits any account by number. Only the remembered ID
    // can still lead to this one.
    renumbered->setNumber(QStringLiteral("other"));
    // A new copy is needed: the first was taken before the mapping reached the document.
    startSession();
    ZVURLImportDataProvider* again = addStatement(ZVTestOFXStatement("777", {{"20240306", "2", "F2"}}), "t.ofx");
    again->setPlugin(copy->objectWithID<ZVOFXImportPlugin>(plugin->ID()));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    EXPECT_TRUE(unmapped.isEmpty());
    ASSERT_TRUE(again->accounts() && !again->accounts()->isEmpty());
    // The mapped account is an instance of the copy and renumbered one of the document, so only
    // their IDs can be equal.
    EXPECT_EQ(again->accounts()->first()->account()->ID(), renumbered->ID());
}

TEST_F(ZVImportSessionTest, MatchingFollowsTheWindowTheIDsAndTheReservations)
{
    // A transaction put into the document before the session starts; an empty FITID means none.
    struct Existing {
        QDate day;
        const char* amount;
        const ZVTransactionStatus* status;
        const char* FITID;
    };
    // A statement line and the action it must end up with. Each needs a FITID unique within its
    // case, because the check finds it through actionOf.
    struct Line {
        const char* date;
        const char* amount;
        const char* FITID;
        const Action* expected;
    };
    struct Case {
        const char* name;
        QList<Existing> existing;
        QList<Line> lines;
        // Whether the plugin limits candidates to its window of days; only the last case turns
        // this off.
        bool useDate = true;
    };
    const auto created = ZVTransactionStatus::createdStatus();
    const auto cleared = ZVTransactionStatus::clearedStatus();
    // The cases share one account, so each holds just the transactions its rule needs. In the
    // first, both lines lie within the window of the single "-20"; A1 is earlier and takes it, so
    // nothing is left for A2. In the fourth from the end, the shared ID C1 outweighs the
    // difference between -19 and -20.
    const QList<Case> cases = {
        {"the earlier of two equal lines takes the one existing transaction",
         {{QDate(2024, 3, 5), "-20", created, ""}},
         {{"20240305", "-20", "A1", Action::reconcileAction()}, {"20240306", "-20", "A2", Action::importAction()}}},
        {"a cleared candidate is ignored, and reserved for one line only",
         {{QDate(2024, 3, 5), "-20", cleared, ""}},
         {{"20240305", "-20", "B1", Action::ignoreAction()}, {"20240305", "-20", "B2", Action::importAction()}}},
        {"a comparable other ID rules out an equal amount",
         {{QDate(2024, 3, 5), "-20", created, "BANK_1"}},
         {{"20240305", "-20", "BANK_2", Action::importAction()}}},
        {"an ID of another kind lets the amount decide",
         {{QDate(2024, 3, 5), "-20", created, "OTHER_1"}},
         {{"20240305", "-20", "BANK_2", Action::reconcileAction()}}},
        {"the same ID matches another amount",
         {{QDate(2024, 3, 5), "-19", created, "C1"}},
         {{"20240305", "-20", "C1", Action::reconcileAction()}}},
        {"four days away is outside a three-day window",
         {{QDate(2024, 3, 1), "-20", created, ""}},
         {{"20240305", "-20", "D1", Action::importAction()}}},
        {"a line sharing neither an ID nor an amount is imported",
         {{QDate(2024, 3, 5), "-21", created, "F0"}},
         {{"20240305", "-20", "F1", Action::importAction()}}},
        {"without a window months away still match",
         {{QDate(2023, 11, 1), "-20", created, ""}},
         {{"20240305", "-20", "E1", Action::reconcileAction()}},
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Filled in before startSession, since the session matches against the copy taken there.
        for (const Existing& e : test.existing)
            existing(e.day, QString::fromLatin1(e.amount), e.status, QString::fromLatin1(e.FITID));
        startSession();
        QList<ZVTestStatementLine> lines;
        for (const Line& line : test.lines)
            lines.append({line.date, line.amount, line.FITID});
        ZVURLImportDataProvider* provider = addStatement(ZVTestOFXStatement("123", lines));
        // Must be set before runUntilReview, where createTransactions does the matching.
        provider->plugin()->setReconcileUsingDate(test.useDate);
        ASSERT_NO_FATAL_FAILURE(runUntilReview());
        for (const Line& line : test.lines)
            EXPECT_EQ(actionOf(QString::fromLatin1(line.FITID)), line.expected) << line.FITID;
        // The next case starts from an account without transactions.
        for (ZVTransaction* transaction : checking->transactions())
            transaction->deleteObject();
    }
}

// Random accounts and statements, each line's outcome held to a plain scan of every
// existing transaction in date order.
TEST_F(ZVImportSessionTest, MatchingAgreesWithAScanOfEveryExistingTransaction)
{
    // Plain values kept beside the database, so that the model below works without asking the code
    // under test.
    struct Existing {
        QDate day;
        QBDecimal amount;
        QString FITID;
        const ZVTransactionStatus* status;
        QString ID;
    };
    // Few amounts and few IDs make many candidates compete for each line, which is where
    // reservations and ties matter.
    const QList<const char*> amounts{"-20", "-35.5", "12", "7.25"};
    // The empty ID is listed twice, so about a third of the draws have none. The BANK_ and OTHER_
    // prefixes give IDs that are comparable with each other and IDs that are not.
    const QList<const char*> IDs{"", "", "BANK_1", "BANK_2", "BANK_3", "OTHER_1"};
    const QList<const ZVTransactionStatus*> statuses{ZVTransactionStatus::createdStatus(), ZVTransactionStatus::clearedStatus(),
                                                     ZVTransactionStatus::importedStatus()};
    const QDate first(2024, 1, 1);
    // A fixed seed, so that each run draws the same numbers and a failure can be repeated.
    QRandomGenerator random(96);
    // Counts the actions met over the rounds; checked at the end.
    QMap<const Action*, int> outcomes;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Each existing transaction on a day of its own: a scan in date order is then one order.
        QList<int> days(60);
        // The numbers 0 to 59 are shuffled and the first 40 used, which gives distinct days
        // between 1 January and 29 February 2024.
        std::iota(days.begin(), days.end(), 0);
        std::shuffle(days.begin(), days.end(), std::mt19937(random.generate()));
        QList<Existing> existingOnes;
        for (int i = 0; i < 40; ++i) {
            const QDate day = first.addDays(days[i]);
            const char* amount = amounts[random.bounded(int(amounts.size()))];
            const QString FITID = QString::fromLatin1(IDs[random.bounded(int(IDs.size()))]);
            const ZVTransactionStatus* status = statuses[random.bounded(int(statuses.size()))];
            const ZVTransaction* made = existing(day, QString::fromLatin1(amount), status, FITID);
            existingOnes.append({day, decimal(QString::fromLatin1(amount)), FITID, status, made->ID()});
        }
        // The days are distinct, so this order has no ties. The scans below rely on it to meet the
        // earlier of two candidates first.
        std::sort(existingOnes.begin(), existingOnes.end(), [](const Existing& a, const Existing& b) { return a.day < b.day; });
        QList<ZVTestStatementLine> lines;
        for (int i = 0; i < 30; ++i) {
            // The offset runs from -2 to 61, so lines can fall up to two days outside the range of
            // the existing transactions on either side.
            const QByteArray day = first.addDays(random.bounded(64) - 2).toString(QStringLiteral("yyyyMMdd")).toLatin1();
            // The name, L0 to L29, is the one value unique to a line; days, amounts and IDs
            // repeat.
            lines.append({day, amounts[random.bounded(int(amounts.size()))], IDs[random.bounded(int(IDs.size()))],
                          "L" + QByteArray::number(i)});
        }
        startSession();
        ZVURLImportDataProvider* provider = addStatement(ZVTestOFXStatement("123", lines));
        // Even rounds match within the window, odd ones without it.
        const bool useDate = round % 2 == 0;
        provider->plugin()->setReconcileUsingDate(useDate);
        // Read from the plugin, so the model follows its setting instead of assuming a number.
        const int window = provider->plugin()->numberOfDays();
        ASSERT_NO_FATAL_FAILURE(runUntilReview());

        // The model: lines in date order (statement order within a day), each taking the
        // best available existing transaction.
        QList<qsizetype> order(lines.size());
        // Sorts positions and leaves the lines in place. The yyyyMMdd form makes byte order the
        // same as date order, and the stable sort keeps statement order within a day.
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return lines[a].date < lines[b].date; });
        // IDs of existing transactions already given to an earlier line; each may serve one line
        // only.
        QSet<QString> taken;
        for (qsizetype at : order) {
            const ZVTestStatementLine& line = lines[at];
            const QDate day = QDate::fromString(QString::fromLatin1(line.date), QStringLiteral("yyyyMMdd"));
            const QString X = QString::fromLatin1(line.FITID);
            const QBDecimal amount = decimal(QString::fromLatin1(line.amount));
            // A candidate must be free and, if the window applies, at most that many days away in
            // either direction.
            const auto usable = [&](const Existing& e) {
                return !taken.contains(e.ID) && (!useDate || std::abs(day.daysTo(e.day)) <= window);
            };
            const Existing* best = nullptr;
            // First pass, candidates with the same ID: the smallest difference in amount wins,
            // then the smallest distance in days. For a line of -20, a -20 five days away has the
            // key (0, 5) and beats a 12 one day away with (32, 1).
            std::optional<std::pair<QBDecimal, qint64>> bestKey;
            for (const Existing& e : std::as_const(existingOnes)) {
                // A line without an ID skips this pass entirely; two empty IDs do not count as
                // equal.
                if (X.isEmpty() || e.FITID != X || !usable(e))
                    continue;
                const std::pair<QBDecimal, qint64> key{(e.amount - amount).absoluteDecimalNumber(), std::abs(day.daysTo(e.day))};
                // The strict comparison keeps the first of two equal keys, which is the earlier
                // day because of the sort.
                if (!bestKey || key < *bestKey) {
                    bestKey = key;
                    best = &e;
                }
            }
            // Equal amounts: the nearest day, the earlier of two as near.
            std::optional<std::pair<qint64, int>> nearest;
            for (const Existing& e : std::as_const(existingOnes)) {
                // A key from the first pass makes this loop skip everything: equal amounts count
                // only when no transaction with the same ID was usable.
                if (bestKey || e.amount != amount || !usable(e))
                    continue;
                // Two different IDs that can be compared prove two different transactions. If
                // either is empty, or they are of different kinds, the amount decides.
                if (!X.isEmpty() && !e.FITID.isEmpty() && X != e.FITID && ZVTransaction::canCompareExternalID(X, e.FITID))
                    continue;
                const qint64 distance = day.daysTo(e.day);
                // The second part settles ties in favor of the earlier day. For a line on the
                // 10th, the 8th gives (2, 0) and the 12th gives (2, 1), so the 8th is taken.
                const std::pair<qint64, int> key{std::abs(distance), distance >= 0 ? 1 : 0};
                if (!nearest || key < *nearest) {
                    nearest = key;
                    best = &e;
                }
            }
            const ZVImportedTransaction* imported = nullptr;
            // Found by name, since the FITID may be empty or shared with another line.
            for (ZVTransaction* created : session->transactions()) {
                if (created->name() == QString::fromLatin1(line.name))
                    imported = session->importedTransaction(created);
            }
            ASSERT_TRUE(imported) << line.name.constData();
            SCOPED_TRACE(line.name.constData());
            ++outcomes[imported->action()];
            if (!best) {
                EXPECT_EQ(imported->action(), Action::importAction());
                continue;
            }
            // Reserved whether the line is ignored or reconciled, so that later lines pass it over
            // in both cases.
            taken.insert(best->ID);
            const ZVTransactionStatus* status = best->status;
            // Imported and cleared transactions count as settled, so the line is ignored. A merely
            // created one is reconciled.
            const bool ignored = status == ZVTransactionStatus::importedStatus() || status == ZVTransactionStatus::clearedStatus();
            EXPECT_EQ(imported->action(), ignored ? Action::ignoreAction() : Action::reconcileAction());
            if (ignored) {
                // The partner of an ignored line is asked of the session, while a reconciled line
                // carries its own match.
                const ZVTransaction* counterpart = session->ignoredCounterpart(imported->transaction());
                EXPECT_EQ(counterpart ? counterpart->ID() : QString(), best->ID);
            } else {
                ASSERT_TRUE(imported->match());
                EXPECT_EQ(imported->match()->existingTransactions().first()->ID(), best->ID);
            }
        }
        // The session goes before the copy it works on. The document's transactions are then
        // deleted so that the next round starts empty.
        session.reset();
        copy.reset();
        for (ZVTransaction* transaction : checking->transactions())
            transaction->deleteObject();
    }
    // Every outcome was met.
    EXPECT_GT(outcomes.value(Action::importAction()), 0);
    EXPECT_GT(outcomes.value(Action::ignoreAction()), 0);
    EXPECT_GT(outcomes.value(Action::reconcileAction()), 0);
}

// Lines are matched and listed in date order, statement order within a day, across
// dates before and after 1970 and far apart.
TEST_F(ZVImportSessionTest, LinesAreMatchedInDateOrderAcrossEras)
{
    // The only transaction that can match. It is cleared, so the line that takes it is ignored
    // rather than reconciled.
    existing(QDate(1969, 12, 31), QStringLiteral("-5"), ZVTransactionStatus::clearedStatus());
    // The lines carry no FITID and the same amount, so the name tells them apart and the date
    // alone decides the matching.
    const struct {
        const char* date;
        const char* name;
        const Action* action;
    } lines[] = {
        {"20240301", "A", Action::importAction()}, {"19691231", "B", Action::ignoreAction()},
        {"21000101", "C", Action::importAction()}, {"19500615", "D", Action::importAction()},
        {"20240301", "E", Action::importAction()}, {"19700101", "F", Action::importAction()},
        // The same day and amount as B, later in the statement: B took the one transaction.
        {"19691231", "G", Action::importAction()},
    };
    QList<ZVTestStatementLine> statement;
    for (const auto& line : lines)
        statement.append({line.date, "-5", "", line.name});
    startSession();
    addStatement(ZVTestOFXStatement("123", statement));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());

    const QList<ZVTransaction*> created = session->transactions();
    QStringList order;
    for (const ZVTransaction* transaction : created)
        order.append(transaction->name());
    // D is of 1950, B and G share the last day of 1969, F is the day after, A and E share a day in
    // 2024, and C is of 2100. F is only one day from the existing transaction, but B comes before
    // it and has taken that one already.
    EXPECT_EQ(order, QStringList({"D", "B", "G", "F", "A", "E", "C"}));
    for (const auto& line : lines) {
        SCOPED_TRACE(line.name);
        const auto made = std::find_if(created.cbegin(), created.cend(),
                                       [&](const ZVTransaction* t) { return t->name() == QLatin1String(line.name); });
        // Stops before an end iterator could be dereferenced below.
        ASSERT_NE(made, created.cend());
        EXPECT_EQ(session->importedTransaction(*made)->action(), line.action);
    }
}

TEST_F(ZVImportSessionTest, NearestDayWinsAndAMatchAbsorbsItsDifference)
{
    // This one is 95 days from the first line and the next only four, both with the same amount,
    // so distance alone must decide.
    existing(QDate(2023, 12, 1), "-20", ZVTransactionStatus::createdStatus());
    ZVTransaction* near = existing(QDate(2024, 3, 1), "-20", ZVTransactionStatus::createdStatus());
    // Differs from the second line in amount, and only the shared ID X1 ties the two together.
    ZVTransaction* sameID = existing(QDate(2024, 3, 7), "-19", ZVTransactionStatus::createdStatus(), "X1");
    startSession();
    ZVURLImportDataProvider* provider
        = addStatement(ZVTestOFXStatement("123", {{"20240305", "-20", ""}, {"20240306", "-20", "X1"}}));
    // With the window on, the transaction of 1 March would be out of reach for the line of 5
    // March.
    provider->plugin()->setReconcileUsingDate(false);
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    ASSERT_EQ(session->transactions().size(), 2);
    // The list is in date order, so the first is the line of 5 March, which has no ID to look it
    // up by.
    const ZVImportedTransaction* first = session->importedTransaction(session->transactions().first());
    ASSERT_TRUE(first->match());
    EXPECT_EQ(first->match()->existingTransactions().first()->ID(), near->ID());
    ASSERT_TRUE(lineOf("X1")->match());
    EXPECT_EQ(lineOf("X1")->match()->existingTransactions().first()->ID(), sameID->ID());
    ASSERT_TRUE(session->finalizeDataProviders(session->dataProviders()));
    // Reconciling takes over the amount of the statement: -19 becomes -20 in the document's own
    // transaction.
    EXPECT_EQ(sameID->amount(), decimal("-20"));
    // Still three transactions: both lines were absorbed by existing ones and the one of December
    // was left alone.
    EXPECT_EQ(amountsOf(checking), QStringList({"-20", "-20", "-20"}));
}

TEST_F(ZVImportSessionTest, FinalizationWaitsForEveryDecisionAndCancelTellsTheHandlers)
{
    existing(QDate(2024, 3, 5), "-20", ZVTransactionStatus::createdStatus());
    startSession();
    addStatement(ZVTestOFXStatement("123", {{"20240305", "-20", "F1"}}));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    // A shared pointer keeps the match alive after the session has dropped it, so that it can be
    // added again below.
    const std::shared_ptr<ZVTransactionsMatch> match = lineOf("F1")->match();
    ASSERT_TRUE(match);
    EXPECT_EQ(session->match(match->existingTransactions().first()), match);
    // Removing the match leaves the line without a decision: its action becomes noAction and the
    // session no longer finds the match through the existing transaction.
    session->removeMatch(match);
    EXPECT_EQ(actionOf("F1"), Action::noAction());
    EXPECT_FALSE(session->match(match->existingTransactions().first()));
    // One undecided line is enough for finalization to return false. The amounts and the silent
    // handlers below show that nothing was done in part.
    EXPECT_FALSE(session->finalizeDataProviders(session->dataProviders()));
    EXPECT_EQ(amountsOf(checking), QStringList({"-20"}));
    EXPECT_TRUE(finalizations.isEmpty());

    // Restoring the decision takes three calls: the session must know the match again, and the
    // line needs both its action and its match.
    session->addMatch(match);
    lineOf("F1")->setAction(Action::reconcileAction());
    lineOf("F1")->setMatch(match);
    // All lines are decided now, so it is the cancel, and not an open decision, that keeps the
    // document unchanged. The handler receives true.
    session->cancel();
    EXPECT_EQ(finalizations, QList<bool>({true}));
    EXPECT_EQ(amountsOf(checking), QStringList({"-20"}));
}

TEST_F(ZVImportSessionTest, FailedProvidersAreStillFinalizedAndStoredOnesDated)
{
    // Holds the clock still, so that the import date can be compared for equality below.
    QBScopedClock clock(QDateTime(QDate(2024, 3, 10), QTime(9, 0), Qt::UTC));
    ZVURLImportDataProvider* stored = nullptr;
    step([&] {
        stored = QBDatabaseObject::create<ZVURLImportDataProvider>(manager.get());
        // Being in the library's list makes this provider a stored one, which has to survive the
        // import.
        ZVLibraryImport::of(library).addImportDataProviders({stored});
    });
    startSession();
    // The session works with the copy's instance; stored itself stays in the document and is read
    // again at the end.
    auto* storedCopy = copy->objectWithID<ZVURLImportDataProvider>(stored->ID());
    ASSERT_TRUE(storedCopy);
    storedCopy->setPluginClass(&ZVOFXImportPlugin::staticClass());
    storedCopy->createPlugin();
    // No file of this name is written, so this provider has nothing to fetch.
    storedCopy->setDataURL(QUrl::fromLocalFile(folder.filePath("missing.ofx")));
    session->addDataProvider(storedCopy);
    // Here the bytes arrive but are no statement, so this provider fails at reading and not at
    // fetching.
    ZVURLImportDataProvider* broken = addStatement("<html>error page</html>");
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    EXPECT_EQ(storedCopy->status(), ZVImportDataProvider::Failed);
    EXPECT_EQ(broken->status(), ZVImportDataProvider::Failed);
    EXPECT_TRUE(broken->log().contains("The statement could not be read."));
    step([&] { ASSERT_TRUE(session->finalizeDataProviders(session->dataProviders())); });
    EXPECT_EQ(events.size(), 2);
    // Two providers are finalized but only one entry appears: the stored one was added directly,
    // without the handler that addStatement installs.
    EXPECT_EQ(finalizations, QList<bool>({false}));
    EXPECT_EQ(stored->lastImportDate(), QBClock::now());
    EXPECT_FALSE(stored->plugin()) << "its one-off configuration was dropped";
    // The list holds the document's own instance, and the broken one-off provider has not joined
    // it.
    EXPECT_EQ(ZVLibraryImport::of(library).importDataProviders(), QList<QBDatabaseObject*>({stored}));
}

// The user reads which line's date did not read, escaped like the statement above it,
// and the provider fails rather than date the line today.
TEST_F(ZVImportSessionTest, TheReadersLocatedUnreadableDateReachesTheLog)
{
    startSession();
    // Counting from the type header, "D<b>7" is the fifth line, the number expected in the log.
    // The first record is sound, so the test also shows that one bad date keeps the whole
    // statement from being created.
    ZVURLImportDataProvider* provider = addStatement("!Type:Bank\nD03/05/2024\nT-20.00\n^\nD<b>7\nT5.00\n^\n",
                                                     QStringLiteral("s.qif"), ZVQIFImportPlugin::staticClass());
    // The format fits the first date, so that only the second can be the cause of the failure.
    provider->plugin()->setDateFormat(QStringLiteral("MM/dd/yyyy"));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    EXPECT_EQ(provider->status(), ZVImportDataProvider::Failed);
    EXPECT_TRUE(session->transactions().isEmpty());
    const QString log = provider->log();
    // This form, with the field letter and a line break, occurs in the echoed statement; the
    // reader's message quotes the date without the D.
    const qsizetype statement = log.indexOf("D&lt;b&gt;7<br>");
    const qsizetype located = log.indexOf("The date “&lt;b&gt;7” on line 5 cannot be read");
    EXPECT_GE(statement, 0) << log.toStdString();
    EXPECT_GT(located, statement) << "the reader's words follow the statement: " << log.toStdString();
    // A missing text gives -1, which also fails here. The log must show the statement, then the
    // located date, then the general message.
    EXPECT_GT(log.indexOf("The statement could not be read."), located) << log.toStdString();
    EXPECT_FALSE(log.contains("<b>")) << "the date is escaped";
    EXPECT_FALSE(log.contains("is not text in")) << "the statement decoded";
}

// Rules may link a created transaction to one the document already had: an
// ignored line takes only what this session made with it.
TEST_F(ZVImportSessionTest, AnIgnoredLineTakesOnlyItsOwnCounterparts)
{
    auto* savings = dynamic_cast<ZVAccount*>(library->accounts().at(1));
    // The opposite amount on the same day in the other account, as the second half of a transfer
    // would look.
    ZVTransaction* kept = existing(QDate(2024, 3, 5), "20", ZVTransactionStatus::createdStatus(), {}, savings);
    existing(QDate(2024, 3, 5), "-20", ZVTransactionStatus::clearedStatus());
    startSession();
    addStatement(ZVTestOFXStatement("123", {{"20240305", "-20", "F1"}}));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    ASSERT_EQ(actionOf("F1"), Action::ignoreAction());
    // Link the created line to the document's own transaction, as a transfer rule may.
    ZVTransaction* created = session->transactions().first();
    // The created line lives in the copy, so it must be linked to the copy's instance of kept.
    auto* keptCopy = copy->objectWithID<ZVTransaction>(kept->ID());
    ASSERT_TRUE(keptCopy);
    ASSERT_FALSE(created->splits().isEmpty());
    ASSERT_FALSE(keptCopy->splits().isEmpty());
    created->splits().first()->setLinkedSplit(keptCopy->splits().first());
    // Confirms that the link between the splits shows at transaction level; without it the checks
    // after finalization would prove nothing.
    ASSERT_EQ(created->linkedTransactions().size(), 1);
    ASSERT_TRUE(session->finalizeDataProviders(session->dataProviders()));
    // The created line is dropped as ignored, but the transaction linked to it was in the document
    // before the session and stays.
    EXPECT_FALSE(kept->isDeleted());
    EXPECT_EQ(amountsOf(savings), QStringList({"20"}));
    EXPECT_EQ(amountsOf(checking), QStringList({"-20"}));
}

} // namespace

namespace {

// A rule action of the test's own: credits go to the savings account.
class MoveCreditsTemplate : public QBActionTemplate {
public:
    using QBActionTemplate::QBActionTemplate;
    // Moves a transaction to the second account unless its amount is negative; zero moves too.
    // Objects that are not transactions are left alone.
    void applyAction(QBAction*, QBRuntimeObject* object, QBRuleContext&) const override
    {
        auto* transaction = dynamic_cast<ZVTransaction*>(object);
        if (!transaction || transaction->amount() < QBDecimal::fromString(u"0"))
            return;
        // The library is found through the transaction's own manager, so inside a session the
        // target is the copy's savings account and not the document's.
        ZVLibrary* root = library(transaction->databaseManager());
        transaction->setAccount(root->accounts().at(1));
    }
};

TEST_F(ZVImportSessionTest, LinesFollowTransactionsARuleMovesAndMatchThere)
{
    // Static, because the lookup hands out its address.
    static const MoveCreditsTemplate move(QStringLiteral("moveCredits"));
    // Only this one name is answered here; others go on to the regular lookup, so ordinary rule
    // actions keep working.
    ZVRuleApplication::setTemplateLookup([](const ZVAbstractTransaction* transaction, const QString& name) {
        return name == u"moveCredits" ? &move : ZVRuleApplication::actionTemplate(transaction, name);
    });
    auto* savings = dynamic_cast<ZVAccount*>(library->accounts().at(1));
    // Lies in savings and not in checking, so F2 can match it only if matching happens after the
    // rule has moved the line.
    existing(QDate(2024, 3, 6), "42", ZVTransactionStatus::clearedStatus(), {}, savings);
    auto* rule = QBDatabaseObject::create<QBRule>(manager.get());
    auto* action = QBDatabaseObject::create<QBAction>(manager.get());
    action->setName(QStringLiteral("moveCredits"));
    rule->addActions({action});
    // The rule must be in the library before startSession, as the session applies the rules of its
    // copy.
    library->addRules({rule});
    startSession();
    ZVURLImportDataProvider* provider
        = addStatement(ZVTestOFXStatement("123", {{"20240305", "-20", "F1"}, {"20240306", "42", "F2"}}));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    // The lookup is set through a static function and not on the session, so it is cleared as soon
    // as the run is over, before a failing assertion can leave the test.
    ZVRuleApplication::setTemplateLookup({});
    ASSERT_TRUE(provider->accounts());
    // The first entry keeps F1 for checking, the second holds F2 for savings. Both come from the
    // one account of the statement.
    ASSERT_EQ(provider->accounts()->size(), 2) << "a copy of the statement's account follows the moved line";
    const auto& moved = provider->accounts()->at(1);
    EXPECT_EQ(moved->title(), provider->accounts()->at(0)->title());
    ASSERT_TRUE(moved->account());
    EXPECT_EQ(moved->account()->ID(), savings->ID());
    ASSERT_EQ(moved->transactions().size(), 1);
    EXPECT_EQ(moved->transactions().first()->transaction()->externalID(), "F2");
    EXPECT_EQ(actionOf("F2"), Action::ignoreAction()) << "matched against the savings account's own line";
    // The debit was not moved and checking has no transactions of its own, so nothing matches it.
    EXPECT_EQ(actionOf("F1"), Action::importAction());
}

} // namespace

namespace {

// A file that holds one statement account twice (banks repeat a statement per period).
QByteArray twiceTheSameStatement()
{
    const QByteArray first = ZVTestOFXStatement("111", {{"20240305", "-20", "S1"}}, "SAVINGS");
    const QByteArray second = ZVTestOFXStatement("111", {{"20240306", "-5", "S2"}}, "SAVINGS");
    // Cuts out the second statement's whole response, including the line end after its closing
    // tag.
    const qsizetype from = second.indexOf("<STMTTRNRS>");
    const qsizetype to = second.indexOf("</STMTTRNRS>") + qsizetype(strlen("</STMTTRNRS>\r\n"));
    QByteArray both = first;
    // Inserted just before the end of the bank section, so the result has one header and one
    // sign-on with two responses after each other.
    both.insert(both.indexOf("</BANKMSGSRSV1>"), second.mid(from, to - from));
    return both;
}

} // namespace

// The same statement account twice in a session makes one new account with both lines,
// and the import is one undo step named "Import".
TEST_F(ZVImportSessionTest, OneStatementAccountMetTwiceMakesOneAccountAndTheImportIsOneNamedStep)
{
    startSession();
    addStatement(twiceTheSameStatement());
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    // Mapping reports each occurrence on its own; that they are the same account shows only in the
    // number of accounts made.
    ASSERT_EQ(unmapped.size(), 2) << "the file holds the account twice";
    const qsizetype accountsBefore = library->accounts().size();
    // Called without the fixture's step around it, so that the undo step and its name come from
    // the finalization itself.
    ASSERT_TRUE(session->finalizeDataProviders(session->dataProviders()));
    EXPECT_EQ(manager->undoManager()->undoActionName(), QStringLiteral("Import"));
    ASSERT_EQ(library->accounts().size(), accountsBefore + 1) << "no empty second account";
    auto* made = dynamic_cast<ZVAccount*>(library->accounts().last());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->number(), "111");
    // Both lines sit in the one account, though they came from separate statements.
    EXPECT_EQ(amountsOf(made), QStringList({"-20", "-5"}));
    undo();
    EXPECT_EQ(library->accounts().size(), accountsBefore);
}

// The account an import makes keeps its place among the document's accounts, after a reopening too.
TEST_F(ZVImportSessionTest, AnAccountTheImportMakesKeepsItsPlaceAfterReopening)
{
    startSession();
    addStatement(ZVTestOFXStatement("777", {{"20240305", "-20", "P1"}}));
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    step([&] { ASSERT_TRUE(session->finalizeDataProviders(session->dataProviders())); });
    // Noted after the import and before the save, so the comparison covers the order as well as
    // the names.
    QStringList names;
    for (ZVAbstractAccount* account : library->accounts())
        names << account->name();
    // The session and its copy are let go before the document they came from is replaced.
    session.reset();
    copy.reset();
    ASSERT_NO_FATAL_FAILURE(saveAndReopen());
    QStringList reopened;
    for (ZVAbstractAccount* account : library->accounts())
        reopened << account->name();
    EXPECT_EQ(reopened, names);
    // The two accounts of SetUp and the imported one; without this check, two equally wrong lists
    // would pass.
    EXPECT_EQ(names.size(), 3);
}

namespace {

// Each stored column of an object, as the save binds it, by column name.
QMap<QString, QVariant> storedValues(const QBDatabaseObject& object)
{
    // These two are added by hand, beside those the loop over the stored columns collects.
    QMap<QString, QVariant> values{{QStringLiteral("ID"), object.ID()},
                                   {QStringLiteral("lastModificationDate"), object.lastModificationDate()}};
    for (const QBStoredColumn& column : object.storedClass().storedColumns()) {
        // Columns with a binding or an encoding of their own are left out, because the plain
        // property value need not be what is stored for them.
        if (!column.isGeneric(QBStoredAspect::Bind) || column.encoding == QBColumnEncoding::Custom)
            continue;
        // A property of a reference column may already give the ID as a string, which is kept as
        // it is. An object is replaced by its ID, since pointers differ after a reopening, and a
        // missing target becomes an invalid value.
        QVariant value = object.valueForKey(column.propertyName());
        // A reference is stored as its target's ID.
        if (column.encoding == QBColumnEncoding::Reference && value.metaType() != QMetaType::fromType<QString>()) {
            const auto* target = dynamic_cast<const QBDatabaseObject*>(qbUnwrap(value));
            value = target ? QVariant(target->ID()) : QVariant();
        }
        values.insert(column.name, value);
    }
    return values;
}

// The imported transactions and their splits, by ID: a save writes the two classes in turn.
QMap<QString, QMap<QString, QVariant>> storedRowsOf(const ZVAbstractAccount& account)
{
    QMap<QString, QMap<QString, QVariant>> rows;
    for (const ZVTransaction* transaction : account.transactions()) {
        // Transactions and splits share one map, so a row lost on either side shows as a
        // difference in the keys.
        rows.insert(transaction->ID(), storedValues(*transaction));
        for (const ZVAbstractTransactionSplit* split : transaction->splits())
            rows.insert(split->ID(), storedValues(*split));
    }
    return rows;
}

} // namespace

TEST_F(ZVImportSessionTest, EveryStoredColumnOfAnImportedTransactionAndSplitReadsBackAfterReopening)
{
    // Matches no line by amount, so it stays a fourth transaction that was saved before the
    // import.
    existing(QDate(2024, 3, 1), "-3", ZVTransactionStatus::clearedStatus());
    ASSERT_NO_FATAL_FAILURE(saveAndReopen());
    checking = dynamic_cast<ZVAccount*>(library->accounts().first());
    startSession();
    // The lines vary what has to be stored: a date with a time and zone, a leap day, a missing ID,
    // and amounts with trailing zeros or several digits.
    QByteArray statement = ZVTestOFXStatement("123", {{"20240305", "-20.50", "G1", "Bakery"},
                                                      {"20240306120000.000[-5:EST]", "1234.56", "G2", "Salary"},
                                                      {"20240229", "0.10", "", "Interest"}});
    // A memo and a check number ride on the first line.
    statement.replace("<NAME>Bakery\r\n", "<NAME>Bakery\r\n<MEMO>Bread &amp; rolls\r\n<CHECKNUM>1042\r\n");
    addStatement(statement);
    ASSERT_NO_FATAL_FAILURE(runUntilReview());
    step([&] { ASSERT_TRUE(session->finalizeDataProviders(session->dataProviders())); });
    session.reset();
    copy.reset();
    // Taken while the objects exist; after the reopening the account is found again by this ID.
    const QString accountID = checking->ID();
    // Read from memory after the import but before the save, so the later comparison is between
    // what was meant to be stored and what was read.
    const QMap<QString, QMap<QString, QVariant>> before = storedRowsOf(*checking);
    ASSERT_EQ(before.size(), 8) << "four transactions, one split each";

    ASSERT_NO_FATAL_FAILURE(saveAndReopen());
    auto* reopened = manager->objectWithID<ZVAccount>(accountID);
    ASSERT_TRUE(reopened);
    const QMap<QString, QMap<QString, QVariant>> after = storedRowsOf(*reopened);
    // The keys of a map come sorted, so this compares the sets of IDs whatever order the rows were
    // loaded in.
    ASSERT_EQ(after.keys(), before.keys());
    for (auto row = before.cbegin(); row != before.cend(); ++row) {
        // The value is returned as a temporary, and binding it to a const reference keeps it alive
        // for the rest of the loop body.
        const QMap<QString, QVariant>& read = after.value(row.key());
        ASSERT_EQ(read.keys(), row.value().keys());
        // Compares column by column instead of whole maps, so that a failure names the row, the
        // column and both values.
        for (auto column = row.value().cbegin(); column != row.value().cend(); ++column)
            EXPECT_TRUE(read.value(column.key()) == column.value())
                << row.key().toStdString() << " " << column.key().toStdString() << ": saved "
                << column.value().toString().toStdString() << ", read " << read.value(column.key()).toString().toStdString();
    }
}
