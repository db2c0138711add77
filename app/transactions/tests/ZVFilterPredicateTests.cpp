/*
 * Tests how filter predicates are rewritten before they run on transactions or splits, so that a
 * plain comparison matches what a user expects of days, rounded amounts, empty texts, colours and
 * missing categories. The first tests evaluate the rewritten predicate on small maps that hold
 * just the key in question, with no database needed. The fixture further down supplies real
 * transactions, splits and a parent and child category for the rules that walk over objects.
 * Comparisons that no rule covers must come back equal to what went in.
 */
#include <QColor>

#include "ZVModelTestSupport.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "foundation/QBDateExtensions.h"
#include "transactions/ZVAbstractTransactionAdditions.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

namespace {

using namespace ZVAbstractTransactionAdditions;
using P = QBPredicate;

P leaf(const QString& keyPath, const QString& op, const QVariant& value)
{
    std::optional<P> made = P::comparisonPredicate(keyPath, op, value);
    EXPECT_TRUE(made) << keyPath.toStdString() << " " << op.toStdString();
    // If the predicate cannot be built, the failure is recorded and a predicate that matches
    // nothing takes its place, so the test goes on without reading an empty optional.
    return made.value_or(P::falsePredicate());
}

QVariant dec(const char* text)
{
    return QVariant::fromValue(QBDecimal::fromString(QString::fromLatin1(text)));
}

// Time defaults to midnight, the first moment of the day, which is what the tests of day
// boundaries rely on.
QVariant day(int year, int month, int dayOfMonth, int hour = 0, int minute = 0)
{
    return QB::dateWithYear(year, month, dayOfMonth, hour, minute, 0);
}

// One comparison with two sample values for the same key: the rewritten predicate has to accept
// the first and refuse the second.
struct FilterCase {
    const char* name;
    QString keyPath;
    QString op;
    QVariant value;
    QVariant matching;
    QVariant notMatching;
};

TEST(ZVFilterPredicateTest, TextsDaysAndAmountsMeanWhatTheUserMeans)
{
    // An invalid variant plays the missing value. It differs from an empty string, yet the text
    // rules treat the two alike.
    const QVariant none;
    // Days cover midnight to midnight whatever the time in the filter: 3 March 10:00 with \"=\"
    // accepts 00:00 and 23:59 of that day, \"<\" stops before it and \">\" starts on 4 March.
    // Amounts get a small tolerance: 12.3000000005 equals 12.3, 12.2999999995 is still \"at
    // least\" 12.3 and so not \"below\" it, whereas 12.31 and 12.29 are different amounts.
    const QList<FilterCase> cases = {
        {"empty comment finds none", "comment", "=", QString(), none, QString("x")},
        {"empty comment finds empty", "comment", "=", QString(""), QString(""), QString("x")},
        {"not empty needs a text", "comment", "!=", QString(""), QString("x"), none},
        {"not empty refuses empty", "comment", "!=", QString(""), QString("x"), QString("")},
        {"other payee finds none", "payee", "!=", QString("Shop"), none, QString("Shop")},
        {"same day", "date", "=", day(2024, 3, 3, 10), day(2024, 3, 3, 23, 59), day(2024, 3, 4)},
        {"same day from midnight", "date", "=", day(2024, 3, 3, 10), day(2024, 3, 3), day(2024, 3, 2, 23, 59)},
        {"before excludes the day", "date", "<", day(2024, 3, 3, 10), day(2024, 3, 2, 23), day(2024, 3, 3, 1)},
        {"after starts next day", "valueDate", ">", day(2024, 3, 3, 10), day(2024, 3, 4), day(2024, 3, 3, 22)},
        {"not the day", "date", "!=", day(2024, 3, 3, 10), day(2024, 3, 4), day(2024, 3, 3, 12)},
        {"at most the day", "date", "<=", day(2024, 3, 3, 10), day(2024, 3, 3, 23), day(2024, 3, 4)},
        {"equal amount", "amount", "=", dec("12.3"), dec("12.3000000005"), dec("12.31")},
        {"equal amount exact", "taxes", "=", dec("12.3"), dec("12.30"), dec("12.29")},
        {"at least", "amount", ">=", dec("12.3"), dec("12.2999999995"), dec("12.29")},
        {"above", "amountWithoutTaxes", ">", dec("12.3"), dec("12.31"), dec("12.3")},
        {"below", "amount", "<", dec("12.3"), dec("12.29"), dec("12.2999999995")},
        {"at most", "amount", "<=", dec("12.3"), dec("12.3000000005"), dec("12.31")},
        {"other amount", "amount", "!=", dec("12.3"), dec("12.31"), dec("12.3000000005")},
    };
    for (const FilterCase& c : cases) {
        const P original = leaf(c.keyPath, c.op, c.value);
        const P rewritten = predicateForTransactions(original);
        EXPECT_TRUE(rewritten.evaluateWithObject(QVariantMap{{c.keyPath, c.matching}})) << c.name;
        // Both directions are needed, since a predicate that is true for everything would pass the
        // check above.
        EXPECT_FALSE(rewritten.evaluateWithObject(QVariantMap{{c.keyPath, c.notMatching}})) << c.name;
    }
}

TEST(ZVFilterPredicateTest, ComparisonsNoRuleTakesStayAsTheyAre)
{
    // Left alone are operators and keys without a rule, dates and amounts compared with a missing
    // value, amounts that are not a number or not numeric text, and paths that lead through the
    // splits.
    const QList<P> unchanged = {
        leaf("comment", "CONTAINS", QString("rent")),
        leaf("name", "=", QString("Rent")),
        leaf("valueDate", "BETWEEN", QVariantList{day(2024, 1, 1), day(2024, 2, 1)}),
        leaf("date", "=", QVariant()),
        leaf("amount", "=", QVariant()),
        leaf("amount", "=", QVariant::fromValue(QBDecimal::notANumber())),
        leaf("amount", "=", QString("abc")),
        leaf("ANY splits.comment", "=", QString("x")),
        leaf("splits.comment", "=", QVariant()),
    };
    for (const P& predicate : unchanged)
        EXPECT_EQ(predicateForTransactions(predicate), predicate) << predicate.predicateFormat().toStdString();

    const P three = P::andPredicate(
        {leaf("comment", "=", QString()), leaf("amount", ">", dec("1")), leaf("payee", "CONTAINS", QString("a"))});
    const P rewritten = predicateForTransactions(three);
    ASSERT_TRUE(rewritten.isCompound());
    EXPECT_EQ(rewritten.compoundPredicateType(), P::AndPredicateType);
    // Each part is rewritten in its own place; a rule that needs several conditions must not spill
    // them into the outer list, so the count stays at 3.
    EXPECT_EQ(rewritten.subpredicates().size(), 3);
    EXPECT_EQ(rewritten.subpredicates().at(2), three.subpredicates().at(2));
    // Rewriting returns a new predicate, and the one passed in keeps its parts.
    EXPECT_EQ(three.subpredicates().at(0), leaf("comment", "=", QString()));
}

TEST(ZVFilterPredicateTest, ColoursCompareByComponentsAndMissingMatchesMissing)
{
    const QColor red(255, 0, 0);
    const P rewritten = predicateForTransactions(leaf("highlightColor", "isEqualToColor:", red));
    EXPECT_TRUE(rewritten.evaluateWithObject(QVariantMap{{"highlightColor", QColor(255, 0, 0)}}));
    EXPECT_FALSE(rewritten.evaluateWithObject(QVariantMap{{"highlightColor", QColor(0, 0, 255)}}));
    // An invalid QColor stands for no colour: it does not match red, but it does match a filter
    // that asks for no colour.
    EXPECT_FALSE(rewritten.evaluateWithObject(QVariantMap{{"highlightColor", QColor()}}));
    const P none = predicateForTransactions(leaf("highlightColor", "isEqualToColor:", QColor()));
    EXPECT_TRUE(none.evaluateWithObject(QVariantMap{{"highlightColor", QColor()}}));
}

class ZVSplitFilterTest : public ZVModelTest {
protected:
    // Makes one split per entry. A null entry gives a split without a category, while an empty
    // list gives a transaction with no splits at all, and the truth table needs both.
    ZVTransaction* transactionWith(const QList<ZVCategory*>& categories)
    {
        auto* row = QBDatabaseObject::create<ZVTransaction>(manager.get());
        account->addTransactions({row});
        for (ZVCategory* category : categories)
            row->addSplit()->setCategory(category);
        return row;
    }
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        account = addAccount("Current");
        food = addCategory("Food");
        restaurant = addCategory("Restaurant", food);
    }
    ZVAccount* account = nullptr;
    ZVCategory* food = nullptr;
    ZVCategory* restaurant = nullptr;
};

TEST_F(ZVSplitFilterTest, EveryOrAnySplitAgainstNoneKeepsTheTruthTableWithoutSplits)
{
    ZVTransaction* empty = transactionWith({});
    ZVTransaction* without = transactionWith({nullptr});
    ZVTransaction* with = transactionWith({food});
    ZVTransaction* mixed = transactionWith({food, nullptr});
    struct Case {
        const char* name;
        QString keyPath;
        QString op;
        QList<bool> expected; // empty, without, with, mixed
    };
    // A transaction without splits behaves like one whose only split has no category. Ordinary
    // logic over an empty set would make \"ALL != nil\" true and \"ANY = nil\" false; here both
    // are the other way round. \"ALL = nil\" thus stays the exact opposite of \"ANY != nil\", and
    // \"ALL != nil\" that of \"ANY = nil\".
    const QList<Case> cases = {
        {"ALL = nil", "ALL splits.category", "=", {true, true, false, false}},
        {"ALL != nil", "ALL splits.category", "!=", {false, false, true, false}},
        {"ANY = nil", "ANY splits.category", "=", {true, true, false, true}},
        {"ANY != nil", "ANY splits.category", "!=", {false, false, true, true}},
    };
    const QList<ZVTransaction*> rows{empty, without, with, mixed};
    for (const Case& c : cases) {
        const P rewritten = predicateForTransactions(leaf(c.keyPath, c.op, QVariant()));
        for (qsizetype i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rewritten.evaluateWithObject(rows.at(i)), c.expected.at(i)) << c.name << " row " << i;
    }
    const P withValue = leaf("ANY splits.category", "=", qbWrap(food));
    // Only the comparison with a missing category needs this treatment; with a real one the
    // predicate is returned as it was.
    EXPECT_EQ(predicateForTransactions(withValue), withValue);
}

TEST_F(ZVSplitFilterTest, ACategoryFilterOnSplitsTakesItsSubCategories)
{
    ZVAbstractTransactionSplit* inFood = transactionWith({food})->splits().first();
    ZVAbstractTransactionSplit* inRestaurant = transactionWith({restaurant})->splits().first();
    ZVAbstractTransactionSplit* uncategorized = transactionWith({nullptr})->splits().first();
    const P onFood = predicateForSplits(
        P::customComparisonPredicate(QBExpression::expressionForKeyPath("category"),
                                     QBExpression::expressionForConstantValue(qbWrap(food)),
                                     P::DirectPredicateModifier, "isDescendantOfCategory:"));
    EXPECT_TRUE(onFood.evaluateWithObject(inFood));
    // Restaurant was created under Food, so a filter on the parent takes it in as well.
    EXPECT_TRUE(onFood.evaluateWithObject(inRestaurant));
    EXPECT_FALSE(onFood.evaluateWithObject(uncategorized));
    const P onNone = predicateForSplits(
        P::customComparisonPredicate(QBExpression::expressionForKeyPath("category"),
                                     QBExpression::expressionForConstantValue(QVariant()),
                                     P::DirectPredicateModifier, "isDescendantOfCategory:"));
    // With no category to descend from, the filter selects the splits that have none.
    EXPECT_TRUE(onNone.evaluateWithObject(uncategorized));
    EXPECT_FALSE(onNone.evaluateWithObject(inFood));

    // Texts and amounts follow the same rules on splits.
    const P project = predicateForSplits(leaf("project", "=", QString()));
    // This split never had a project set, and a missing text satisfies a filter on the empty one.
    EXPECT_TRUE(project.evaluateWithObject(inFood));
    uncategorized->setProject("Home");
    EXPECT_FALSE(project.evaluateWithObject(uncategorized));
}

} // namespace
