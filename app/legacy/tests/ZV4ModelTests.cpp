/*
 * Checks how the v4 model reads documents written with older keys, with missing keys or with
 * unknown values, and that what it writes can be read back. Each document is made with the fixture
 * writers and passed to managerWithData, and the assertions then look at the resulting objects.
 * The last test needs no document and pins the constant tables on which the reading of stored
 * numbers and names rests.
 */
#include "ZV4Fixtures.h"

#include "legacy/ZV4Manager.h"

#include <gtest/gtest.h>

namespace {

// The first account's first operation of a document holding one operation.
struct OneOperation {
    // Owns the document that operation points into, so the struct has to be kept for as long as
    // the operation is used.
    std::unique_ptr<ZV4Manager> root;
    ZV4Operation* operation = nullptr;
};

// Puts the given keys into the single operation of a single account. If reading fails or a level
// is empty, operation stays null and callers have to assert on it before use.
OneOperation readOperation(QList<std::pair<QString, QVariant>> keys)
{
    OneOperation out;
    QBError error;
    out.root = ZV4Manager::managerWithData(
        fixtureDocument({{"version", QString("4.0")},
                         {"accounts", QVariantList{fixtureAccount("A", "Bank", {fixtureOperation("O", keys)})}}}),
        {}, &error);
    EXPECT_TRUE(out.root) << error.message().toStdString();
    if (out.root && !out.root->accounts().isEmpty() && !out.root->accounts()[0]->operations().isEmpty())
        out.operation = out.root->accounts()[0]->operations()[0];
    return out;
}

TEST(ZV4Model, OperationsReadTheirOlderKeys)
{
    // The key eventType may hold a number or a name. Absent or unknown numbers fall back to a
    // single operation, whereas unknown names under the current keys eventTypeName and status give
    // null, which leaves the decision to whoever uses the model.
    const struct {
        const char* what;
        QList<std::pair<QString, QVariant>> keys;
        const ZV4OperationEvent* event;
        const ZV4OperationStatus* status;
    } cases[] = {
        {"repetition by value", {{"eventType", qlonglong(3)}}, ZV4OperationEvent::monthlyOperation(),
         ZV4OperationStatus::pendingStatus()},
        {"repetition by name", {{"eventType", QString("WeeklyOperation")}}, ZV4OperationEvent::weeklyOperation(),
         ZV4OperationStatus::pendingStatus()},
        {"no repetition", {}, ZV4OperationEvent::singleOperation(), ZV4OperationStatus::pendingStatus()},
        {"unknown repetition value", {{"eventType", qlonglong(42)}}, ZV4OperationEvent::singleOperation(),
         ZV4OperationStatus::pendingStatus()},
        {"checked", {{"isChecked", true}}, ZV4OperationEvent::singleOperation(), ZV4OperationStatus::reconciledStatus()},
        {"current keys", {{"eventTypeName", QString("Every2WeeksOperation")}, {"status", QString("CanceledStatus")}},
         ZV4OperationEvent::every2WeeksOperation(), ZV4OperationStatus::canceledStatus()},
        {"unknown names", {{"eventTypeName", QString("Hourly")}, {"status", QString("Lost")}}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const OneOperation read = readOperation(c.keys);
        ASSERT_TRUE(read.operation) << c.what;
        // Compares pointers: the constants are shared objects, so reading must return the table's
        // own entry and not an equal copy.
        EXPECT_EQ(read.operation->eventType(), c.event) << c.what;
        EXPECT_EQ(read.operation->status(), c.status) << c.what;
    }
}

TEST(ZV4Model, OperationDefaultsAndTheOlderCategoryKey)
{
    // Only three keys are set beyond ID and name; the other values checked below are what the
    // model supplies for absent ones.
    const OneOperation read = readOperation({{"amount", -20.0}, {"type", QString("Food:Restaurant ")},
                                             {"taxesRatio", QVariant::fromValue(ZV4FixtureFloat{0.196f})}});
    ASSERT_TRUE(read.operation);
    // No baseAmount was stored, so it takes over the amount.
    EXPECT_EQ(read.operation->baseAmount(), -20.0);
    EXPECT_TRUE(read.operation->includeInStatistics());
    // Exact equality holds because the number was written in single precision and never went
    // through a decimal text.
    EXPECT_EQ(read.operation->taxesRatio(), 0.196f);
    ASSERT_EQ(read.operation->types().size(), 1);
    // The single older category key becomes one part with the full ratio, and its path is
    // normalized: spaces are put around the colon and the trailing one is removed.
    EXPECT_EQ(read.operation->types()[0]->type(), "Food : Restaurant");
    EXPECT_EQ(read.operation->types()[0]->ratio(), 1.0f);
    EXPECT_EQ(read.operation->transactionType(), nullptr);
    EXPECT_TRUE(read.operation->date().isValid()); // absent: the time of reading
}

TEST(ZV4Model, AccountsBudgetsAndCategoriesReadTheirOlderForms)
{
    // The older form of an expense: a positive amount with a flag, expected to read as -50.
    QVariantList budgetParts{fixtureObject("BudgetPart", {{"type", QString("Food")}, {"amount", 50.0}, {"isExpense", true}})};
    const QByteArray bytes = fixtureDocument({
        {"version", QString("4.0")},
        {"types", QVariantList{fixtureObject("OperationType", {{"name", QString("Food")},
                                                               {"color", QVariant(QColor(0, 255, 0))},
                                                               {"colorComponents", QString("1 0 0 1")}}),
                               fixtureCategory("B", "Bills", "0.5 0.25")}},
        {"accounts", QVariantList{fixtureObject("Account", {{"name", QString("Bank")},
                                                            {"bank", QVariantMap{{"URL", QString("https://ofx")},
                                                                                 {"bankID", QString("123")},
                                                                                 {"bankIDEnabled", true}}},
                                                            {"serverURL", QString("ignored")},
                                                            {"children", QVariantList{fixtureOperation("O")}}})}},
        {"currencies", QVariantList{fixtureObject("Currency", {{"code", QString("EUR")}, {"changeRate", 1.0}})}},
        {"budgets", QVariantList{fixtureObject("Budget", {{"name", QString("Home")},
                                                          {"accountNames", QVariantList{QString("Account Bank")}},
                                                          {"types", budgetParts}})}},
    });
    QBError error;
    auto root = ZV4Manager::managerWithData(bytes, {}, &error);
    ASSERT_TRUE(root) << error.message().toStdString();
    // Both color keys are present and disagree, green against red; the color object wins over the
    // components.
    EXPECT_EQ(root->types()[0]->color(), QColor(0, 255, 0));
    // Only two components were stored, so the missing blue and alpha are read as 0.
    EXPECT_EQ(root->types()[1]->color(), QColor::fromRgbF(0.5f, 0.25f, 0, 0));
    ZV4Account* account = root->accounts()[0];
    // The bank dictionary takes precedence over the account's own serverURL key, which is set to a
    // different value to show it.
    EXPECT_EQ(account->serverURL(), "https://ofx");
    EXPECT_EQ(account->bankID(), "123");
    EXPECT_TRUE(account->bankIDEnabled());
    // The operation was stored under children, the older key for an account's operations.
    EXPECT_EQ(account->operations().size(), 1);
    EXPECT_EQ(account->accountType(), nullptr); // no name stored
    EXPECT_EQ(root->budgets()[0]->types()[0]->amount(), -50.0);
    EXPECT_EQ(root->budgets()[0]->accounts(), QStringList{"Account Bank"});

    // Written back: the amount keeps its sign and the currency its code twice.
    root->budgets()[0]->types()[0]->setAmount(-50);
    // Writes the model out and reads it again. The amount must come back as -50: were the sign
    // applied a second time, it would turn into +50.
    auto again = ZV4Manager::managerWithData(root->data(&error), {}, &error);
    ASSERT_TRUE(again) << error.message().toStdString();
    EXPECT_EQ(again->budgets()[0]->types()[0]->amount(), -50.0);
    EXPECT_EQ(again->currencies()[0]->code(), "EUR");
    // The fixture gave the currency no such key, so its name can only have come from the writer.
    EXPECT_TRUE(root->data().contains("symbol"));
}

TEST(ZV4Model, ConstantTablesKeepTheirOrderAndOddValues)
{
    const auto transactions = ZV4OperationTransaction::constants();
    ASSERT_EQ(transactions.size(), 17);
    // Position and stored value differ here, as with the events below, so a number from a document
    // must be looked up by value and never used as an index.
    EXPECT_EQ(transactions[7]->value(), 13);
    const auto events = ZV4OperationEvent::constants();
    ASSERT_EQ(events.size(), 10);
    // Position 3 holds value 8, while a stored 3 means the monthly operation, as the first test
    // shows.
    EXPECT_EQ(events[3]->value(), 8);
    EXPECT_EQ(ZV4OperationEvent::constantWithValue(7), ZV4OperationEvent::bimonthlyOperation());
    // Bimonthly means every two months here, not twice a month.
    EXPECT_EQ(ZV4OperationEvent::bimonthlyOperation()->months(), 2);
    // Four weeks are counted as 28 days and are not the same as one month.
    EXPECT_EQ(ZV4OperationEvent::every4WeeksOperation()->days(), 28);
    EXPECT_EQ(ZV4OperationStatus::constants().size(), 3);
    EXPECT_EQ(ZV4AccountType::constants().size(), 5);
}

} // namespace
