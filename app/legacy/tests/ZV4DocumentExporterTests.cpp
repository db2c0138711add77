/*
 * Builds current documents through the model, exports them to the older format and checks the
 * result, either for one object at a time or for a whole document. The fixture class supplies a
 * fixed clock, the UTC zone, a euro currency and helpers that create an object, attach it and
 * return it. Table-driven tests reuse one library across their entries, so objects pile up there
 * while a fresh exporter serves for an entry. The last test goes full circle: export, write, read
 * and import into a new document, matching objects by the identifiers that survive the trip.
 */
#include "legacy/ZV4DocumentExporter.h"

#include "budgets/ZVLibraryBudgets.h"
#include "legacy/ZV4DocumentImporter.h"
#include "legacy/ZV4Manager.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetsGroup.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBClock.h"
#include "foundation/QBDuration.h"
#include "ZVModelTestSupport.h"
#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0), Qt::UTC);
}

// Reduces a list to its names in order, so one comparison checks members, count and sequence
// together.
QStringList namesOf(const QList<ZV4Person*>& list)
{
    QStringList names;
    for (const ZV4Person* element : list)
        names << element->name();
    return names;
}

QStringList namesOf(const QList<ZV4Account*>& list)
{
    QStringList names;
    for (const ZV4Account* element : list)
        names << element->name();
    return names;
}

// The base class has to be set up first, since the helpers create objects in its manager and
// library. Tear-down goes the other way: the clock is released before the base class is torn down.
class ZV4DocumentExporterTests : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        // Noon on 15 June 2021 lies after the transactions' default date, 1 March, and before the
        // schedules' first date, 1 July.
        QBClock::setFixedNow(QDateTime(QDate(2021, 6, 15), QTime(12, 0), Qt::UTC));
        euro = addCurrency(QStringLiteral("EUR"));
    }
    void TearDown() override
    {
        QBClock::setFixedNow({});
        ZVModelTest::TearDown();
    }

    ZVPerson* addPerson(const QString& name, ZVAbstractAccountParent* parent = nullptr)
    {
        auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
        person->setName(name);
        person->setCurrency(euro);
        (parent ? parent : library)->addAccounts({person});
        return person;
    }
    ZVAccount* addTypedAccount(const QString& name, const ZVAccountType* type, ZVAbstractAccountParent* parent = nullptr)
    {
        ZVAccount* account = addAccount(name, parent);
        account->setType(type);
        account->setCurrency(euro);
        return account;
    }
    ZVTransaction* addTransaction(ZVAbstractAccount* account, const QString& amount, const QDateTime& date = day(2021, 3, 1))
    {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
        transaction->setDate(date);
        transaction->setAmount(decimal(amount));
        account->addTransactions({transaction});
        return transaction;
    }
    // Makes a schedule named Rent that starts on 1 July 2021 with one split of -500, which is
    // where its amount comes from. An empty frequency means that it does not repeat.
    ZVScheduledTransaction* addSchedule(ZVAbstractAccount* account, std::optional<QBDuration> frequency)
    {
        auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager.get());
        schedule->setName(QStringLiteral("Rent"));
        schedule->setDate(day(2021, 7, 1));
        schedule->setFrequency(frequency);
        schedule->setAccount(account);
        schedule->addSplit()->setAmount(decimal("-500"));
        library->addScheduledTransactions({schedule});
        return schedule;
    }
    // Creates one item per duration, all starting on 1 January 2021; an empty list gives a budget
    // without items. The budget itself is given no period here, so an exporter has to work one out
    // from the items.
    ZVBudget* addBudget(const QList<QBDuration>& durations)
    {
        auto* budget = QBDatabaseObject::create<ZVBudget>(manager.get());
        budget->setName(QStringLiteral("Home"));
        ZVLibraryBudgets::of(library).addBudgets({budget});
        QList<ZVBudgetItem*> items;
        for (const QBDuration& duration : durations) {
            auto* item = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
            item->setStartDate(day(2021, 1, 1));
            item->setDuration(duration);
            items << item;
        }
        budget->setItems(items);
        return budget;
    }

    // The exporter is kept in a member so that it outlives this call while the test inspects the
    // returned document. A further call replaces it, so do not use a reference from an earlier
    // call afterwards.
    ZV4Manager& exported()
    {
        exporter = std::make_unique<ZV4DocumentExporter>(manager.get());
        return *exporter->exportDocument();
    }

    // A member with an initialiser, so the zone is in force before SetUp() runs and until after
    // TearDown().
    ZVTestEnvironment::ScopedTimeZone zone{QByteArray("UTC")};
    ZVCurrency* euro = nullptr;
    std::unique_ptr<ZV4DocumentExporter> exporter;
};

TEST_F(ZV4DocumentExporterTests, groupsSplitIntoPeopleAndAccountsGroupsAndTheSecondTakesAFreshIdentifierWhileTheFirstLives)
{
    // Family holds only a person, Mixed one of both kinds, Empty nothing, and Banks two subgroups:
    // one with an account alone, one with both kinds. A group with both kinds must split in two,
    // and the halves cannot share an identifier.
    ZVAccountsGroup* family = addGroup(QStringLiteral("Family"));
    addPerson(QStringLiteral("Anna"), family);
    ZVAccountsGroup* mixed = addGroup(QStringLiteral("Mixed"));
    addPerson(QStringLiteral("Ben"), mixed);
    addTypedAccount(QStringLiteral("Wallet"), ZVAccountType::cashAccount(), mixed);
    addGroup(QStringLiteral("Empty"));
    ZVAccountsGroup* banks = addGroup(QStringLiteral("Banks"));
    ZVAccountsGroup* onlyAccounts = addGroup(QStringLiteral("Only accounts"), banks);
    addTypedAccount(QStringLiteral("Checking"), ZVAccountType::checkingAccount(), onlyAccounts);
    ZVAccountsGroup* both = addGroup(QStringLiteral("Both"), banks);
    addPerson(QStringLiteral("Carl"), both);
    addTypedAccount(QStringLiteral("Savings"), ZVAccountType::savingsAccount(), both);

    ZV4Manager& v4 = exported();
    // Empty appears in neither list, and Family is missing from the accounts because it has none.
    EXPECT_EQ(namesOf(v4.people()), (QStringList{"Family", "Mixed", "Banks"}));
    EXPECT_EQ(namesOf(v4.accounts()), (QStringList{"Mixed", "Banks"}));
    // Top level: the people group keeps the identifier, the accounts group never does.
    EXPECT_EQ(v4.people()[0]->uniqueID(), family->ID());
    EXPECT_EQ(v4.people()[1]->uniqueID(), mixed->ID());
    EXPECT_NE(v4.accounts()[0]->uniqueID(), mixed->ID());
    EXPECT_NE(v4.accounts()[1]->uniqueID(), banks->ID());
    ASSERT_EQ(namesOf(static_cast<ZV4PeopleGroup*>(v4.people()[1])->people()), QStringList{"Ben"});
    ASSERT_EQ(namesOf(static_cast<ZV4AccountsGroup*>(v4.accounts()[0])->accounts()), QStringList{"Wallet"});

    // Nested: the accounts group takes the identifier when its people group was dropped empty.
    const auto* nestedPeople = static_cast<ZV4PeopleGroup*>(v4.people()[2]);
    // "Only accounts" has no person, so its people half is gone and its identifier is free for the
    // accounts half. "Both" keeps its people half, which holds the identifier, so its accounts
    // half needs a new one.
    ASSERT_EQ(namesOf(nestedPeople->people()), QStringList{"Both"});
    EXPECT_EQ(nestedPeople->people()[0]->uniqueID(), both->ID());
    const auto* nestedAccounts = static_cast<ZV4AccountsGroup*>(v4.accounts()[1]);
    ASSERT_EQ(namesOf(nestedAccounts->accounts()), (QStringList{"Only accounts", "Both"}));
    EXPECT_EQ(nestedAccounts->accounts()[0]->uniqueID(), onlyAccounts->ID());
    EXPECT_NE(nestedAccounts->accounts()[1]->uniqueID(), both->ID());
    EXPECT_TRUE(v4.rules().isEmpty());
}

TEST_F(ZV4DocumentExporterTests, transactionFieldsFollowTheStatusAndTaxesTables)
{
    ZVAccount* account = addTypedAccount(QStringLiteral("Bank"), ZVAccountType::checkingAccount());
    // Columns run from what is set on the transaction to what the exported operation must show.
    // Created and imported become pending, cleared and locked become reconciled. The ratio is 0
    // without tax data, the rate itself when one is given, and -1 when an amount of -12 has 0
    // without taxes, where dividing by that zero would give no finite ratio.
    const struct {
        const char* name;
        const ZVTransactionStatus* status;
        const char* rate;         // none when empty
        const char* withoutTaxes; // none when empty
        const ZV4OperationStatus* v4Status;
        float ratio;
    } cases[] = {
        {"created, no taxes", ZVTransactionStatus::createdStatus(), "", "", ZV4OperationStatus::pendingStatus(), 0.0f},
        {"imported, a rate", ZVTransactionStatus::importedStatus(), "0.2", "", ZV4OperationStatus::pendingStatus(), 0.2f},
        {"cleared, zero without taxes", ZVTransactionStatus::clearedStatus(), "", "0", ZV4OperationStatus::reconciledStatus(), -1.0f},
        {"locked", ZVTransactionStatus::lockedStatus(), "", "", ZV4OperationStatus::reconciledStatus(), 0.0f},
        {"canceled", ZVTransactionStatus::canceledStatus(), "", "", ZV4OperationStatus::canceledStatus(), 0.0f},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ZVTransaction* transaction = addTransaction(account, "-12");
        transaction->setUseSumOfSplits(false);
        transaction->setStatus(test.status);
        // Tests the first character: an empty string starts with its terminating zero, so the
        // setter is skipped and the value stays unset, which differs from setting "0".
        if (*test.rate)
            transaction->setTaxesRate(decimal(test.rate));
        if (*test.withoutTaxes)
            transaction->setAmountWithoutTaxes(decimal(test.withoutTaxes));
        ZV4DocumentExporter exporter(manager.get());
        const ZV4Operation* operation = exporter.exportTransaction(*transaction);
        EXPECT_EQ(operation->status(), test.v4Status);
        EXPECT_FLOAT_EQ(operation->taxesRatio(), test.ratio);
        EXPECT_EQ(operation->amount(), -12.0);
        EXPECT_EQ(operation->uniqueID(), transaction->ID());
    }
}

TEST_F(ZV4DocumentExporterTests, plannedOccurrencesAreLeftOutAndTheirScheduleIsDatedAtTheEarliestOne)
{
    ZVAccount* account = addTypedAccount(QStringLiteral("Bank"), ZVAccountType::checkingAccount());
    addTransaction(account, "-3");
    ZVScheduledTransaction* schedule = addSchedule(account, QBDuration(QBDuration::Month, 1));
    // Monthly from 1 July up to 15 October gives 1 July, 1 August, 1 September and 1 October: four
    // occurrences.
    schedule->createTransactions(day(2021, 10, 15));
    ASSERT_EQ(schedule->transactions().size(), 4);
    for (ZVTransaction* occurrence : schedule->transactions())
        ASSERT_EQ(occurrence->status(), ZVTransactionStatus::plannedStatus());
    // The first occurrence is no longer planned: it is a transaction of its own.
    ZVTransaction* passed = nullptr;
    for (ZVTransaction* occurrence : schedule->transactions())
        if (occurrence->date() == day(2021, 7, 1))
            passed = occurrence;
    ASSERT_NE(passed, nullptr);
    // Once the July occurrence is out of the schedule, the earliest planned one left is 1 August,
    // the date expected of the exported schedule below.
    schedule->removeTransactions({passed});
    passed->setStatus(ZVTransactionStatus::clearedStatus());
    // A schedule that an account detail owns is not among the user's.
    ZVAccount* card = addTypedAccount(QStringLiteral("Card"), ZVAccountType::creditCardAccount());
    card->creditCardAccountInfo()->setLinkedAccount(account);

    ZV4Manager& v4 = exported();
    ASSERT_EQ(v4.accounts().size(), 2);
    const QList<ZV4Operation*>& operations = v4.accounts()[0]->operations();
    // One ordinary transaction, the July occurrence and the schedule itself; the three occurrences
    // that are still planned are not listed.
    ASSERT_EQ(operations.size(), 3);
    EXPECT_EQ(operations[0]->eventType(), ZV4OperationEvent::singleOperation());
    EXPECT_EQ(operations[1]->uniqueID(), passed->ID());
    EXPECT_EQ(operations[1]->eventType(), ZV4OperationEvent::singleOperation());
    const ZV4Operation* repeating = operations[2];
    EXPECT_EQ(repeating->uniqueID(), schedule->ID());
    EXPECT_EQ(repeating->eventType(), ZV4OperationEvent::monthlyOperation());
    EXPECT_EQ(repeating->date(), day(2021, 8, 1));
    EXPECT_EQ(repeating->amount(), -500.0);
    EXPECT_EQ(repeating->baseAmount(), -500.0);
    EXPECT_EQ(repeating->status(), ZV4OperationStatus::pendingStatus());
    // The linked account is exported by name, and Card stays without operations, since the
    // schedule behind the link is left out.
    EXPECT_EQ(v4.accounts()[1]->deferredDebitAccount(), QStringLiteral("Bank"));
    EXPECT_TRUE(v4.accounts()[1]->operations().isEmpty());
}

TEST_F(ZV4DocumentExporterTests, frequenciesMapOntoTheFormatsRepetitions)
{
    ZVAccount* account = addTypedAccount(QStringLiteral("Bank"), ZVAccountType::checkingAccount());
    // Frequencies without a counterpart fall back to the plain repetition of their unit: 10 days
    // to daily, 3 weeks to weekly, 5 months to monthly, 2 years to yearly. The count is lost then,
    // so the exported operation repeats more often than its source. A length of 0 months is
    // treated like no frequency at all, as a single operation.
    const struct {
        std::optional<QBDuration> frequency;
        const ZV4OperationEvent* event;
    } cases[] = {
        {QBDuration(QBDuration::Day, 1), ZV4OperationEvent::dailyOperation()},
        {QBDuration(QBDuration::Day, 10), ZV4OperationEvent::dailyOperation()},
        {QBDuration(QBDuration::Week, 1), ZV4OperationEvent::weeklyOperation()},
        {QBDuration(QBDuration::Week, 2), ZV4OperationEvent::every2WeeksOperation()},
        {QBDuration(QBDuration::Week, 3), ZV4OperationEvent::weeklyOperation()},
        {QBDuration(QBDuration::Week, 4), ZV4OperationEvent::every4WeeksOperation()},
        {QBDuration(QBDuration::Month, 1), ZV4OperationEvent::monthlyOperation()},
        {QBDuration(QBDuration::Month, 2), ZV4OperationEvent::bimonthlyOperation()},
        {QBDuration(QBDuration::Month, 3), ZV4OperationEvent::quarterlyOperation()},
        {QBDuration(QBDuration::Month, 5), ZV4OperationEvent::monthlyOperation()},
        {QBDuration(QBDuration::Month, 6), ZV4OperationEvent::halfYearlyOperation()},
        {QBDuration(QBDuration::Year, 2), ZV4OperationEvent::yearlyOperation()},
        {QBDuration(QBDuration::Month, 0), ZV4OperationEvent::singleOperation()},
        {std::nullopt, ZV4OperationEvent::singleOperation()},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.frequency ? test.frequency->description().toStdString() : std::string("none"));
        ZVScheduledTransaction* schedule = addSchedule(account, test.frequency);
        ZV4DocumentExporter exporter(manager.get());
        EXPECT_EQ(exporter.exportScheduledTransaction(*schedule)->eventType(), test.event);
    }
}

TEST_F(ZV4DocumentExporterTests, budgetPeriodsComeFromTheDurationTheItemsShare)
{
    // A shared duration sets the period: two items of 2 weeks give 14 days. Different ones, 2
    // weeks and 1 month, give 1 month, as does a budget without items. A year counts as 12 months.
    // Of the two expected numbers, the one not in use is 0.
    const struct {
        const char* name;
        QList<QBDuration> durations;
        qint64 months;
        qint64 days;
    } cases[] = {
        {"two weeks and a month", {QBDuration(QBDuration::Week, 2), QBDuration(QBDuration::Month, 1)}, 1, 0},
        {"two weeks each", {QBDuration(QBDuration::Week, 2), QBDuration(QBDuration::Week, 2)}, 0, 14},
        {"three days", {QBDuration(QBDuration::Day, 3)}, 0, 3},
        {"two months", {QBDuration(QBDuration::Month, 2)}, 2, 0},
        {"a year", {QBDuration(QBDuration::Year, 1)}, 12, 0},
        {"no items", {}, 1, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ZVBudget* budget = addBudget(test.durations);
        ZV4DocumentExporter exporter(manager.get());
        const ZV4Budget* v4 = exporter.exportBudget(*budget);
        EXPECT_EQ(v4->monthsDuration(), test.months);
        EXPECT_EQ(v4->daysDuration(), test.days);
        // With no item to take a date from, the start is the clock's present, which can be
        // compared exactly only because SetUp() fixed it.
        EXPECT_EQ(v4->startDate(), test.durations.isEmpty() ? QBClock::now() : day(2021, 1, 1));
    }
    // An empty budgets group is exported as well.
    auto* group = QBDatabaseObject::create<ZVBudgetsGroup>(manager.get());
    ZVLibraryBudgets::of(library).addBudgets({group});
    // The six budgets of the loop are still in the library, and the empty group makes seven.
    EXPECT_EQ(exported().budgets().size(), qsizetype(std::size(cases)) + 1);
}

TEST_F(ZV4DocumentExporterTests, accountTypesTheFormatLacksExportAsNone)
{
    // A null type means none: assets and loan accounts have no counterpart, and code that reads
    // accountType() must expect null.
    const struct {
        const ZVAccountType* type;
        const ZV4AccountType* v4;
    } cases[] = {
        {ZVAccountType::checkingAccount(), ZV4AccountType::checkingAccount()},
        {ZVAccountType::savingsAccount(), ZV4AccountType::savingsAccount()},
        {ZVAccountType::creditCardAccount(), ZV4AccountType::creditCardAccount()},
        {ZVAccountType::investmentAccount(), ZV4AccountType::investmentAccount()},
        {ZVAccountType::cashAccount(), ZV4AccountType::cashAccount()},
        {ZVAccountType::assetsAccount(), nullptr},
        {ZVAccountType::loanAccount(), nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.type->name().toStdString());
        ZVAccount* account = addTypedAccount(test.type->name(), test.type);
        ZV4DocumentExporter exporter(manager.get());
        EXPECT_EQ(exporter.exportAccount(*account)->accountType(), test.v4);
    }
}

// The older layout lists leaves only: links to grouped accounts must name the leaf.
TEST_F(ZV4DocumentExporterTests, bothLayoutsKeepTheLinksToGroupedAccountsAndPersons)
{
    // Checking, Card and Anna all sit inside groups, so a link by name could be a path or a leaf.
    // Card is linked to Checking, and the budget covers Checking and Anna.
    ZVAccountsGroup* banks = addGroup(QStringLiteral("Banks"));
    ZVAccount* checking = addTypedAccount(QStringLiteral("Checking"), ZVAccountType::checkingAccount(), banks);
    ZVAccount* card = addTypedAccount(QStringLiteral("Card"), ZVAccountType::creditCardAccount(), banks);
    card->creditCardAccountInfo()->setLinkedAccount(checking);
    ZVAccountsGroup* family = addGroup(QStringLiteral("Family"));
    ZVPerson* anna = addPerson(QStringLiteral("Anna"), family);
    ZVBudget* budget = addBudget({QBDuration(QBDuration::Month, 1)});
    budget->setAccounts({checking, anna});

    for (const QString& version : {QStringLiteral("4.0"), QStringLiteral("3.0")}) {
        SCOPED_TRACE(version.toStdString());
        ZV4DocumentExporter exporter(manager.get());
        ZV4Manager* v4 = exporter.exportDocument();
        // The version is changed after the export and before data(), because writing is what picks
        // the layout from it.
        v4->setVersion(version);
        QBError error;
        const QByteArray bytes = v4->data(&error);
        ASSERT_FALSE(bytes.isEmpty()) << error.message().toStdString();
        std::unique_ptr<ZV4Manager> read = ZV4Manager::managerWithData(bytes, QString(), &error);
        ASSERT_TRUE(read) << error.message().toStdString();

        std::unique_ptr<ZVDatabaseManager> target = openDocument(QStringLiteral("converted %1.zdb").arg(version));
        ZV4DocumentImporter importer(target.get());
        ASSERT_TRUE(importer.importManager(*read, &error)) << error.message().toStdString();
        ZVLibrary* converted = target->library();
        // Identifiers survive the whole trip, so they match a converted object to its source;
        // equal names alone would not show that a link reached the right object.
        QHash<QString, ZVAbstractAccount*> byID;
        for (ZVAbstractAccount* node : converted->flatAccounts(true))
            byID.insert(node->ID(), node);
        auto* convertedCard = dynamic_cast<ZVAccount*>(byID.value(card->ID()));
        ASSERT_TRUE(convertedCard && convertedCard->creditCardAccountInfo());
        EXPECT_EQ(convertedCard->creditCardAccountInfo()->linkedAccount(), byID.value(checking->ID()));
        ASSERT_EQ(ZVLibraryBudgets::of(converted).budgets().size(), 1);
        auto* convertedBudget = dynamic_cast<ZVBudget*>(ZVLibraryBudgets::of(converted).budgets()[0]);
        ASSERT_NE(convertedBudget, nullptr);
        // Compared as a set of pointers, without regard to order, so the links must reach the
        // converted objects themselves.
        EXPECT_EQ(convertedBudget->accounts(), (ZVBudget::AccountSet{byID.value(checking->ID()), byID.value(anna->ID())}));
    }
}

} // namespace
