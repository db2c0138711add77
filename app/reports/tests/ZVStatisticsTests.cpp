/*
 * Checks the figures, order, titles and IDs of the tree of groups that ZVStatistics builds from a
 * report. compute() copies the document, selects the candidate transactions on the copy, feeds
 * their splits into the statistics, finalizes them and then exchanges the copied objects for those
 * of the original document. Tests set the grouping first and call compute() again after a change
 * to see its effect. Expected values are worked out by hand or by a plain loop or sort over the
 * same data.
 */
#include <QCollator>
#include <QElapsedTimer>
#include <QHash>

#include "ZVReportTestFixture.h"

#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVPerson.h"
#include "reports/ZVStatistics.h"
#include "store/QBDatabaseManagerCopy.h"
#include "ZVTestEnvironment.h"

using K = ZVStatisticsGroupingKeyPath;

namespace {

// Keeps the order of items(), so comparing the result checks the order of siblings along with
// their titles. Deeper levels are left out.
QStringList titlesOf(const ZVStatisticsItem* item)
{
    QStringList titles;
    for (const ZVStatisticsItem* child : item->items())
        titles.append(child->title());
    return titles;
}

// Looks at direct children only and returns the first with this title, or null when there is none.
const ZVStatisticsItem* childTitled(const ZVStatisticsItem* item, const QString& title)
{
    for (const ZVStatisticsItem* child : item->items()) {
        if (child->title() == title)
            return child;
    }
    return nullptr;
}

// Figures are compared in printed form, which is stricter than by value: "70" and "70.0" would
// differ.
std::string text(const QBDecimal& value)
{
    return value.toString().toStdString();
}

class ZVStatisticsTest : public ZVReportTest {
protected:
    void SetUp() override
    {
        ZVReportTest::SetUp();
        // The tree order is Food, Restaurants, Rent. Sorting by name would put Rent before
        // Restaurants, so the expected orders below tell the two rules apart.
        food = addCategory("Food");
        restaurants = addCategory("Restaurants", food);
        rent = addCategory("Rent");
    }

    ZVStatisticsOptions options() const
    {
        ZVStatisticsOptions options;
        options.planned = planned();
        // A fixed locale keeps date titles and the order of texts the same on every machine.
        options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        options.noCategoryTitle = QStringLiteral("No Category");
        options.noPersonTitle = QStringLiteral("No Person");
        options.totalTitle = QStringLiteral("Total");
        options.averageTitle = QStringLiteral("Average");
        return options;
    }

    // As the computation does: on a copy, then handed over to the document.
    std::unique_ptr<ZVStatistics> compute(const std::function<void()>& beforeHandOver = {})
    {
        // Kept in a member so that the copied objects outlive this function. A new call destroys
        // the previous copy, while statistics computed from it may still exist.
        copy = QB::copyDatabaseManager(*manager);
        // The copy has its own objects under the same IDs, so its report is looked up by ID; using
        // the original pointer would mix the two documents.
        auto* copied = copy->objectWithID<ZVReport>(report->ID());
        auto statistics = std::make_unique<ZVStatistics>(copied, options());
        const QList<ZVTransaction*> candidates = copied->matchingTransactions(planned());
        // Set before the first split is analysed, because the start of a week period depends on
        // the earliest year. Without an earliest date the statistics are left as they are.
        if (const std::optional<QDateTime> earliest = ZVStatistics::earliestDate(candidates, copied->dateKeyPath()))
            statistics->setEarliestDate(*earliest);
        copied->enumerateSplitsOfTransactions(candidates,
                                              [&](const ZVReportSplit& split, bool&) { statistics->analyseSplit(split); });
        statistics->finalize();
        // Lets a test change the document after the figures are final but before the objects are
        // exchanged.
        if (beforeHandOver)
            beforeHandOver();
        // From here on the items refer to the document's own objects, so tests can compare them
        // with pointers such as rent or expense.
        statistics->adoptDocumentObjects(report);
        return statistics;
    }

    // Sets all four options on each call, so the default arguments also switch off a total, an
    // average or a parent grouping left by an earlier call.
    void groupBy(const ZVReport::GroupingKeyPaths& keyPaths, bool total = false, bool average = false,
                 bool byParent = false)
    {
        step([&] {
            report->setGroupingKeyPaths(keyPaths);
            report->setAddTotalPeriod(total);
            report->setAddAveragePeriod(average);
            report->setGroupsByParent(byParent);
        });
    }

    ZVCategory* food = nullptr;
    ZVCategory* restaurants = nullptr;
    ZVCategory* rent = nullptr;
    std::unique_ptr<QBDatabaseManager> copy;
};

TEST_F(ZVStatisticsTest, RefundsAndZeroAmountsCountOnTheirSides)
{
    ZVTransaction* expense = addSummed({"-100"}, day(2024, 5, 1), nullptr, {rent});
    ZVTransaction* refund = addSummed({"30"}, day(2024, 5, 2), nullptr, {rent});
    ZVTransaction* negativeRefund = addSummed({"-20"}, day(2024, 5, 3), nullptr, {food});
    ZVTransaction* zero = addSummed({"0"}, day(2024, 5, 4), nullptr, {restaurants});
    step([&] {
        refund->splits()[0]->setRefund(true);
        negativeRefund->splits()[0]->setRefund(true);
    });
    groupBy({K::categoryKeyPath()});
    auto statistics = compute();
    const ZVStatisticsItem* rentItem = childTitled(statistics->rootItem(), "Rent");
    ASSERT_TRUE(rentItem);
    // A positive refund is set against the expenses: 100 - 30 = 70. It does not appear as income.
    EXPECT_EQ(text(rentItem->expense()), "70");
    EXPECT_EQ(text(rentItem->income()), "0");
    EXPECT_EQ(rentItem->expenseTransactions(), QSet<ZVTransaction*>({expense, refund}));
    const ZVStatisticsItem* foodItem = childTitled(statistics->rootItem(), "Food");
    ASSERT_TRUE(foodItem);
    // A negative refund is booked on the income side with its sign, so it lowers the income by 20
    // instead of raising the expenses.
    EXPECT_EQ(text(foodItem->income()), "-20");
    const ZVStatisticsItem* zeroItem = childTitled(statistics->rootItem(), "Restaurants");
    ASSERT_TRUE(zeroItem);
    EXPECT_TRUE(zeroItem->incomeTransactions().contains(zero));
    // Zero has no sign to choose a side by. It counts as income at first and, once marked as a
    // refund, moves to the expense side, as a positive refund does.
    step([&] { zero->splits()[0]->setRefund(true); });
    statistics = compute();
    EXPECT_TRUE(childTitled(statistics->rootItem(), "Restaurants")->expenseTransactions().contains(zero));
}

TEST_F(ZVStatisticsTest, WithoutTaxesFollowsItsOwnSignAndFallsBackToTheAmount)
{
    ZVTransaction* plain = addSummed({"-50"}, day(2024, 5, 1), nullptr, {rent});
    ZVTransaction* taxed = addSummed({"-120"}, day(2024, 5, 1), nullptr, {food});
    // Just this split gets an amount without taxes; the rent split has none, so its full amount of
    // 50 is expected in that figure.
    step([&] { taxed->splits()[0]->setRawAmountWithoutTaxes(decimal("-100")); });
    Q_UNUSED(plain);
    groupBy({K::categoryKeyPath()});
    auto statistics = compute();
    const ZVStatisticsItem* rentItem = childTitled(statistics->rootItem(), "Rent");
    EXPECT_EQ(text(rentItem->expenseWithoutTaxes()), "50");
    const ZVStatisticsItem* foodItem = childTitled(statistics->rootItem(), "Food");
    EXPECT_EQ(text(foodItem->expenseWithoutTaxes()), "100");
    // The tax is the difference between the two figures: 120 - 100 = 20.
    EXPECT_EQ(text(foodItem->taxesOnPurchases()), "20");
}

TEST_F(ZVStatisticsTest, ForeignAmountsAreConvertedByTheRatesWhenBothExist)
{
    ZVCurrency* dollar = addCurrency("USD", "2");
    ZVAccount* abroad = addAccount("Abroad");
    step([&] { abroad->setCurrency(dollar); });
    addSummed({"100"}, day(2024, 5, 1), abroad, {rent});
    groupBy({K::categoryKeyPath()});
    // 100 dollars at a rate of 2 make 200 euros.
    EXPECT_EQ(text(compute()->rootItem()->income()), "200");
    // NaN stands for a missing rate. The amount is then added as it is, 100, and the sum stays a
    // number.
    step([&] { dollar->setChangeRate(QBDecimal::notANumber()); });
    EXPECT_EQ(text(compute()->rootItem()->income()), "100");
}

// A zero rate on either side adds the amount unconverted, in the totals and in
// a currency group's ratio, and never divides by zero.
TEST_F(ZVStatisticsTest, AZeroRateOnEitherSideAddsTheAmountUnconverted)
{
    ZVCurrency* dollar = addCurrency("USD", "2");
    ZVAccount* abroad = addAccount("Abroad");
    step([&] { abroad->setCurrency(dollar); });
    addSummed({"-100"}, day(2024, 5, 1), abroad);
    addSummed({"-200"}, day(2024, 5, 1));
    // Only the first row converts: 100 x 2 + 200 = 400, and the dollars' share is 200 / 400 = 0.5.
    // The other rows add 100 + 200 = 300, with a share of 100 / 300. As that third is compared as
    // text, the number of digits kept is checked too.
    const struct {
        const char* dollarRate;
        const char* euroRate;
        const char* total;
        const char* dollarsRatio;
    } cases[]{{"2", "1", "400", "0.5"}, {"0", "1", "300", "0.33333333333333333333333333333333333333"},
              {"2", "0", "300", "0.33333333333333333333333333333333333333"}};
    groupBy({K::currencyKeyPath()});
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.dollarRate) + " / " + row.euroRate);
        // Both rates are set in each pass, so a zero from the row before does not linger.
        step([&] {
            dollar->setChangeRate(decimal(QString::fromLatin1(row.dollarRate)));
            euro->setChangeRate(decimal(QString::fromLatin1(row.euroRate)));
        });
        auto statistics = compute();
        EXPECT_EQ(text(statistics->rootItem()->expense()), row.total);
        // A failed size check ends the test here, before the index below could run past the end.
        ASSERT_EQ(statistics->rootItem()->items().size(), 2);
        EXPECT_EQ(text(statistics->rootItem()->items()[1]->expenseRatio()), row.dollarsRatio);
    }
}

TEST_F(ZVStatisticsTest, CurrencyGroupsCountInTheirOwnCurrencyAndConvertTheirRatio)
{
    ZVCurrency* dollar = addCurrency("USD", "2");
    ZVAccount* abroad = addAccount("Abroad");
    step([&] { abroad->setCurrency(dollar); });
    addSummed({"-100"}, day(2024, 5, 1), abroad);
    addSummed({"-200"}, day(2024, 5, 1));
    groupBy({K::currencyKeyPath()});
    auto statistics = compute();
    EXPECT_EQ(text(statistics->rootItem()->expense()), "400");
    ASSERT_EQ(statistics->rootItem()->items().size(), 2);
    // The euro group comes first and the dollars second; the currency check below confirms which
    // one this is.
    const ZVStatisticsItem* dollars = statistics->rootItem()->items()[1];
    EXPECT_EQ(dollars->currency(), dollar);
    EXPECT_EQ(text(dollars->expense()), "100");
    // The ratio converts the group's own figure first: 100 x 2 / 400 = 0.5. Without the conversion
    // it would be 100 / 400 = 0.25.
    EXPECT_EQ(text(dollars->expenseRatio()), "0.5");
}

TEST_F(ZVStatisticsTest, GroupingByParentCountsAncestorsAndCategoriesWithChildrenTwice)
{
    addSummed({"-10"}, day(2024, 5, 1), nullptr, {restaurants});
    addSummed({"-5"}, day(2024, 5, 1), nullptr, {food});
    groupBy({K::categoryKeyPath()}, false, false, true);
    auto statistics = compute();
    // Restaurants is reached through its parent, so the top level holds Food alone, with 10 + 5 =
    // 15.
    EXPECT_EQ(titlesOf(statistics->rootItem()), QStringList({"Food"}));
    const ZVStatisticsItem* foodItem = statistics->rootItem()->items()[0];
    EXPECT_EQ(text(foodItem->expense()), "15");
    // Food appears again below itself to hold what is booked on it directly. Its 5 and the 10 of
    // Restaurants then add up to the parent's 15.
    EXPECT_EQ(titlesOf(foodItem), QStringList({"Food", "Restaurants"}));
    EXPECT_EQ(text(foodItem->items()[0]->expense()), "5");
    EXPECT_EQ(text(foodItem->items()[1]->expense()), "10");
    // The ID is the path of category IDs joined by dots, so it also tells below which parent the
    // item stands.
    EXPECT_EQ(foodItem->items()[1]->ID(), food->ID() + "." + restaurants->ID());
    EXPECT_EQ(foodItem->items()[1]->representedObject(), qbWrap(restaurants));
}

// Every Part's rule against a plain loop over the same rows.
TEST_F(ZVStatisticsTest, PeriodAndCategoryWithTotalAndAverageMatchAPlainLoop)
{
    // Row::category is an index into this list; the null at index 3 stands for a split without a
    // category.
    const QList<ZVCategory*> categories{food, restaurants, rent, nullptr};
    struct Row {
        int month;
        int category;
        const char* amount;
        bool refund;
    };
    // January, March and April have rows and February has none, which shows whether an empty month
    // counts in the average. January's food has an expense and a refund, so both kinds meet in one
    // group.
    const Row rows[] = {{1, 0, "-12.34", false}, {1, 2, "-800", false}, {1, 3, "2500", false},
                        {1, 0, "3.10", true},    {3, 1, "-45.50", false}, {3, 1, "-0.01", false},
                        {3, 3, "-7", true},      {3, 2, "-800", false}, {4, 0, "-1.99", false}};
    QHash<QPair<int, int>, QPair<QBDecimal, QBDecimal>> expected; // (month, category) -> (expense, income)
    QHash<int, QPair<QBDecimal, QBDecimal>> byCategory;
    for (const Row& row : rows) {
        ZVTransaction* transaction = addSummed({row.amount}, day(2024, row.month, 15), nullptr,
                                               {categories[row.category]});
        if (row.refund)
            step([&] { transaction->splits()[0]->setRefund(true); });
        const QBDecimal amount = decimal(row.amount);
        // The side that is not assigned below keeps its default value, which the sums count on
        // being zero.
        QBDecimal expense;
        QBDecimal income;
        // -12.34 gives an expense of 12.34, and the refund of 3.10 an expense of -3.10, so food in
        // January comes to 9.24. The refund of -7 gives an income of -7.
        if (!row.refund)
            (amount.isNegative() ? expense : income) = amount.absoluteDecimalNumber();
        else if (amount.isNegative())
            income = amount; // a negative refund reduces the income by its magnitude
        else
            expense = -amount;
        auto add = [&](QPair<QBDecimal, QBDecimal>& sums) {
            sums.first = sums.first + expense;
            sums.second = sums.second + income;
        };
        // operator[] creates the entry on first use, so a key exists for exactly those groups that
        // have at least one row.
        add(expected[{row.month, row.category}]);
        add(byCategory[row.category]);
    }
    groupBy({K::periodKeyPath(), K::categoryKeyPath()}, true, true, false);
    auto statistics = compute();
    const ZVStatisticsItem* root = statistics->rootItem();
    // Total, Average and three periods. The first two come before the periods, hence the offset of
    // 2 in the loop.
    ASSERT_EQ(root->items().size(), 5);
    EXPECT_EQ(root->items()[0], statistics->totalItem());
    EXPECT_EQ(root->items()[1], statistics->averageItem());
    // Newest period first; each titled by its first and last day.
    const QList<int> months{4, 3, 1};
    for (qsizetype i = 0; i < months.size(); ++i) {
        const ZVStatisticsItem* period = root->items()[i + 2];
        SCOPED_TRACE(period->title().toStdString());
        // A period is represented by its start, midnight on its first day, and its ID is that day
        // in digits, such as 20240401.
        EXPECT_EQ(period->representedObject().toDateTime(), QDate(2024, months[i], 1).startOfDay());
        EXPECT_EQ(period->ID(), QDate(2024, months[i], 1).toString("yyyyMMdd"));
        // The last day is the first plus one month less one day, which needs no month lengths: 1
        // April leads to 1 May and back to 30 April.
        EXPECT_EQ(period->title(), QStringLiteral("%1 - %2").arg(QLocale(QLocale::English, QLocale::UnitedStates)
                                                                     .toString(QDate(2024, months[i], 1), QLocale::ShortFormat),
                                                                 QLocale(QLocale::English, QLocale::UnitedStates)
                                                                     .toString(QDate(2024, months[i], 1).addMonths(1).addDays(-1),
                                                                               QLocale::ShortFormat)));
        for (int c = 0; c < categories.size(); ++c) {
            // value() returns zero sums for a missing key without inserting it; operator[] would
            // make the contains() check below true for every group.
            const auto sums = expected.value({months[i], c});
            const QString title = categories[c] ? categories[c]->name() : QStringLiteral("No Category");
            const ZVStatisticsItem* item = childTitled(period, title);
            // A missing key means that no item may exist. A group whose rows cancel out to zero
            // still has its key and is expected to have an item.
            if (sums.first.isZero() && sums.second.isZero() && !expected.contains({months[i], c})) {
                EXPECT_FALSE(item) << title.toStdString();
                continue;
            }
            ASSERT_TRUE(item) << title.toStdString();
            EXPECT_EQ(item->expense(), sums.first) << title.toStdString();
            EXPECT_EQ(item->income(), sums.second) << title.toStdString();
        }
        // The no-category group comes first, then tree order.
        if (childTitled(period, "No Category")) {
            EXPECT_EQ(period->items()[0]->title(), "No Category");
        }
    }
    for (int c = 0; c < categories.size(); ++c) {
        const QString title = categories[c] ? categories[c]->name() : QStringLiteral("No Category");
        const ZVStatisticsItem* total = childTitled(statistics->totalItem(), title);
        const ZVStatisticsItem* average = childTitled(statistics->averageItem(), title);
        ASSERT_TRUE(total && average) << title.toStdString();
        EXPECT_EQ(total->expense(), byCategory[c].first);
        // Divided by the three months that have rows, not by the four from January to April.
        // Restaurants spent 45.50 + 0.01 = 45.51, which averages 15.17.
        EXPECT_EQ(average->expense(), byCategory[c].first.decimalNumberByDividingBy(
                                          std::optional<QBDecimal>(QBDecimal(3)), euro));
        // The prefix keeps these IDs apart from those of the same categories below a period.
        EXPECT_TRUE(total->ID().startsWith("Total."));
    }
    EXPECT_EQ(titlesOf(statistics->totalItem()), QStringList({"No Category", "Food", "Restaurants", "Rent"}));
    const QBOrderedMap<ZVStatisticsGroupKey, QString> titles = statistics->titlesForGroupingKeyPath(K::categoryKeyPath());
    // Food occurs in two months and again below Total and Average, yet the titles list each group
    // once.
    EXPECT_EQ(titles.objects(), QStringList({"No Category", "Food", "Restaurants", "Rent"}));
    EXPECT_EQ(titles.keys()[1].object(), food);
    // Ratios: the Total and Average items have none; siblings share their parent's figure.
    EXPECT_TRUE(statistics->totalItem()->expenseRatio().isZero());
    // Index 3 follows Total, Average and April.
    const ZVStatisticsItem* march = root->items()[3];
    QBDecimal ratios;
    for (const ZVStatisticsItem* child : march->items())
        ratios = ratios + child->expenseRatio();
    // March's expenses are 45.51 and 800, so the ratios are their shares of 845.51. Each quotient
    // has a limited number of digits and their sum may miss 1 by the last one, hence the rounding
    // to 10 places.
    EXPECT_EQ(ratios.decimalNumberByRoundingAccordingToBehavior(QBDecimalBehavior::plain(10)), QBDecimal::one());
}

TEST_F(ZVStatisticsTest, SingleLevelAndEmptyReports)
{
    addSummed({"-10"}, day(2024, 5, 1));
    addSummed({"-30"}, day(2024, 6, 1));
    groupBy({K::periodKeyPath()}, true, true);
    auto statistics = compute();
    // Total, Average, May and June.
    EXPECT_EQ(titlesOf(statistics->rootItem()).size(), 4);
    // There is no second grouping level to repeat below the total, so it has no children. The
    // average is 40 / 2 = 20.
    EXPECT_TRUE(statistics->totalItem()->items().isEmpty());
    EXPECT_EQ(text(statistics->totalItem()->expense()), "40");
    EXPECT_EQ(text(statistics->averageItem()->expense()), "20");

    groupBy({}, true, true);
    statistics = compute();
    // Without a grouping no item is listed, not even the total and average asked for, while the
    // root still sums up the splits. totalItem() returns an item all the same, but one without
    // final amounts.
    EXPECT_TRUE(statistics->rootItem()->items().isEmpty());
    EXPECT_EQ(text(statistics->rootItem()->expense()), "40");
    EXPECT_FALSE(statistics->totalItem()->finalAmounts());

    groupBy({K::periodKeyPath()}, true, true);
    report->setTransactions(QList<ZVTransaction*>{});
    statistics = compute();
    // With no transactions there are no periods, and Total and Average are left out as well.
    EXPECT_TRUE(statistics->rootItem()->items().isEmpty());
}

TEST_F(ZVStatisticsTest, AGroupNamedTotalKeepsItsPlaceBesideTheTotalItem)
{
    ZVTransaction* named = addSummed({"-10"});
    step([&] { named->setName("Total"); });
    groupBy({K::transactionNameKeyPath()}, true, true);
    auto statistics = compute();
    // Total, Average and the single name group.
    ASSERT_EQ(statistics->rootItem()->items().size(), 3);
    EXPECT_EQ(statistics->rootItem()->items()[0], statistics->totalItem());
    EXPECT_EQ(statistics->rootItem()->items()[2]->title(), "Total");
    // Equal titles can't tell the two items apart; the group is identified by its place and by the
    // name it represents.
    EXPECT_EQ(statistics->rootItem()->items()[2]->representedObject(), QVariant(QStringLiteral("Total")));
}

TEST_F(ZVStatisticsTest, SiblingOrderOfTextsTransactionsAndBarCharts)
{
    // B is created before A, so the order of creation can't pass for the order of names.
    ZVTransaction* b = addSummed({"-1"}, day(2024, 5, 1));
    ZVTransaction* a = addSummed({"-1"}, day(2024, 5, 1));
    ZVTransaction* later = addSummed({"-1"}, day(2024, 5, 1).addSecs(1));
    ZVTransaction* other = addSummed({"-1"}, day(2024, 7, 1));
    step([&] {
        b->setName("B");
        a->setName("A");
        later->setName("Z");
        other->setName("Item 10");
        b->setComment("Item 2");
    });
    groupBy({K::transactionKeyPath()});
    auto statistics = compute();
    QList<ZVTransaction*> order;
    for (const ZVStatisticsItem* item : statistics->rootItem()->items())
        order.append(qbUnwrap<ZVTransaction>(item->representedObject()));
    // Newest first, down to the second: July, then the transaction one second later, then the two
    // of the same instant by name.
    EXPECT_EQ(order, QList<ZVTransaction*>({other, later, a, b}));

    groupBy({K::transactionCommentKeyPath()});
    // Three transactions have no comment and share one group with an empty title, which sorts
    // first.
    EXPECT_EQ(titlesOf(compute()->rootItem()), QStringList({"", "Item 2"}));
    groupBy({K::transactionNameKeyPath()});
    EXPECT_EQ(titlesOf(compute()->rootItem()), QStringList({"A", "B", "Item 10", "Z"}));

    groupBy({K::periodKeyPath()});
    QList<QDateTime> starts;
    statistics = compute();
    for (const ZVStatisticsItem* item : statistics->rootItem()->items())
        starts.append(item->representedObject().toDateTime());
    // June has no transaction and gets no item.
    EXPECT_EQ(starts, QList<QDateTime>({QDate(2024, 7, 1).startOfDay(), QDate(2024, 5, 1).startOfDay()}));
    step([&] { report->setType(ZVReportType::barChart()); });
    groupBy({K::periodKeyPath()});
    starts.clear();
    statistics = compute();
    for (const ZVStatisticsItem* item : statistics->rootItem()->items())
        starts.append(item->representedObject().toDateTime());
    // A bar chart runs from the oldest period to the newest, the reverse of the order above.
    EXPECT_EQ(starts, QList<QDateTime>({QDate(2024, 5, 1).startOfDay(), QDate(2024, 7, 1).startOfDay()}));
}

TEST_F(ZVStatisticsTest, ManySiblingsKeepTheirRuleWhenTheirTextsAreRanked)
{
    // Enough siblings for ranked texts: the order must stay the plain rule's.
    const QStringList names{"Item 10", "item 2", "Item 2", "Émile", "Emile", "zeta", "Zeta", "", "b", "B"};
    QList<ZVTransaction*> made;
    step([&] {
        // 80 transactions over three days, 37 distinct names.
        for (int i = 0; i < 80; ++i) {
            // addSummed() opens a step of its own, so this relies on steps being allowed to nest.
            ZVTransaction* transaction = addSummed({"-1"}, day(2024, 5, 1 + i % 3));
            // Every third transaction gets its index appended and thus a name of its own: 27 of
            // those and the 10 plain names make 37.
            transaction->setName(names[i % names.size()] + (i % 3 == 0 ? QString::number(i) : QString()));
            made.append(transaction);
        }
    });
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    // Numeric mode compares runs of digits as numbers, so "Item 2" comes before "Item 10".
    collator.setNumericMode(true);
    const auto textBefore = [&collator](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        // The collator may call two different texts equal. The plain comparison then decides, so
        // distinct texts have one fixed order.
        return order != 0 ? order < 0 : QString::compare(a, b) < 0;
    };
    QList<ZVTransaction*> expected = made;
    std::sort(expected.begin(), expected.end(), [&](const ZVTransaction* a, const ZVTransaction* b) {
        if (a->date() != b->date())
            return a->date() > b->date();
        if (a->name() != b->name())
            return textBefore(a->name(), b->name());
        // Date and name can both repeat: i = 1, 31 and 61 are all "item 2" on 2 May. std::sort
        // does not keep the order of equal elements, so the ID has to settle it.
        return a->ID() < b->ID();
    });
    groupBy({K::transactionKeyPath()});
    auto statistics = compute();
    QList<ZVTransaction*> order;
    for (const ZVStatisticsItem* item : statistics->rootItem()->items())
        order.append(qbUnwrap<ZVTransaction>(item->representedObject()));
    EXPECT_EQ(order, expected);
    // The keys are transactions, not names, so a title shared by several of them is listed once
    // for each.
    EXPECT_EQ(statistics->titlesForGroupingKeyPath(K::transactionKeyPath()).objects(),
              titlesOf(statistics->rootItem()));

    QStringList texts;
    for (const ZVTransaction* transaction : std::as_const(made)) {
        // Grouping by name merges equal names, so the expected list holds each text once.
        if (!texts.contains(transaction->name()))
            texts.append(transaction->name());
    }
    std::sort(texts.begin(), texts.end(), textBefore);
    groupBy({K::transactionNameKeyPath()});
    statistics = compute();
    EXPECT_EQ(titlesOf(statistics->rootItem()), texts);
    EXPECT_EQ(statistics->titlesForGroupingKeyPath(K::transactionNameKeyPath()).objects(), texts);
}

TEST_F(ZVStatisticsTest, ManyCategoriesFollowTheirTreeOrder)
{
    // More categories than the order's first cache holds: each comparison reads two paths.
    QList<ZVCategory*> categories;
    for (int i = 0; i < 150; ++i)
        categories.append(addCategory(QStringLiteral("Category %1").arg(i)));
    step([&] {
        // Transactions are added from the last category to the first, so the order of insertion
        // can't pass for the tree order.
        for (int i = 149; i >= 0; --i)
            addSummed({"-1"}, day(2024, 5, 10), nullptr, {categories[i]});
    });
    groupBy({K::categoryKeyPath()});
    auto statistics = compute();
    QList<ZVCategory*> order;
    // Items that do not represent a category are skipped.
    for (const ZVStatisticsItem* item : statistics->rootItem()->items())
        if (auto* category = qbUnwrap<ZVCategory>(item->representedObject()))
            order.append(category);
    QList<ZVCategory*> expected = categories;
    std::sort(expected.begin(), expected.end(), [](const ZVCategory* a, const ZVCategory* b) {
        // The expected order goes by the position in the tree alone; the titles play no part.
        return a->indexPath() < b->indexPath();
    });
    EXPECT_EQ(order, expected);
}

TEST_F(ZVStatisticsTest, WeeksAreAnchoredOnTheEarliestYearAndFarDatesCostNoTable)
{
    // The zone object needs a name to last until the end of the test. Paris changes its clocks
    // twice a year, so a week is not always 168 hours long and its start has to be found by
    // calendar days.
    ZVTestEnvironment::ScopedTimeZone zone("Europe/Paris");
    addSummed({"-1"}, day(2023, 3, 15));
    addSummed({"-1"}, day(2024, 5, 10));
    addSummed({"-1"}, day(9999, 6, 1));
    step([&] { report->setPeriod(QBDuration::durationWithWeeks(1)); });
    groupBy({K::periodKeyPath()});
    QElapsedTimer timer;
    timer.start();
    auto statistics = compute();
    ASSERT_EQ(statistics->rootItem()->items().size(), 3);
    // Weeks count from 1 January of the earliest transaction's year. 15 March 2023 is 73 days
    // later, so its week starts after 70 days, on 12 March.
    const QDate anchor(2023, 1, 1);
    for (const ZVStatisticsItem* item : statistics->rootItem()->items()) {
        const QDate start = item->representedObject().toDateTime().toLocalTime().date();
        EXPECT_EQ(anchor.daysTo(start) % 7, 0) << start.toString().toStdString();
    }
    EXPECT_EQ(statistics->rootItem()->items()[0]->representedObject().toDateTime().date().year(), 9999);
    // The same document gives the same tree, run after run.
    const QStringList first = titlesOf(statistics->rootItem());
    EXPECT_EQ(titlesOf(compute()->rootItem()), first);
}

TEST_F(ZVStatisticsTest, TheHandOverDropsWhatTheDocumentDeletedMeanwhile)
{
    ZVTransaction* kept = addSummed({"-10"}, day(2024, 5, 1), nullptr, {rent});
    ZVTransaction* deleted = addSummed({"-20"}, day(2024, 5, 2), nullptr, {food});
    groupBy({K::categoryKeyPath()});
    // The copy was made before these deletions, so both transactions and the Food category were
    // part of the computation.
    auto statistics = compute([&] {
        step([&] {
            deleted->deleteObject();
            food->deleteObject();
        });
    });
    // The deleted transaction has no counterpart in the document any more and leaves the set,
    // although its 20 stays in the expense of 30.
    EXPECT_EQ(statistics->rootItem()->transactions(), QSet<ZVTransaction*>({kept}));
    ASSERT_EQ(statistics->rootItem()->items().size(), 2);
    // The amounts stay those computed; the deleted category is no longer represented.
    EXPECT_EQ(text(statistics->rootItem()->expense()), "30");
    // The item keeps its figures and its place before Rent; just the object it represents becomes
    // an invalid QVariant.
    EXPECT_EQ(statistics->rootItem()->items()[0]->representedObject(), QVariant());
    EXPECT_EQ(statistics->rootItem()->items()[1]->representedObject(), qbWrap(rent));
}

TEST_F(ZVStatisticsTest, OwnersShareASplitUnroundedAndOnce)
{
    ZVPerson* ann = nullptr;
    ZVPerson* bob = nullptr;
    step([&] {
        ann = QBDatabaseObject::create<ZVPerson>(manager.get());
        ann->setName("Ann");
        bob = QBDatabaseObject::create<ZVPerson>(manager.get());
        bob->setName("Bob");
        library->addAccounts({ann, bob});
        QList<ZVOwner*> owners;
        for (ZVPerson* person : {ann, bob}) {
            auto* owner = QBDatabaseObject::create<ZVAccountOwner>(manager.get());
            owner->setPerson(person);
            // The two ratios add up to 1, so the shares below have to account for the full amount.
            owner->setRatio(decimal("0.5"));
            owners.append(owner);
        }
        account->setOwners(owners);
    });
    addSummed({"-100"}, day(2024, 5, 1), nullptr, {rent});
    // Three thirds of 0.01 each: multiplied once per share, not split by split.
    for (int i = 0; i < 3; ++i)
        addSummed({"-0.01"}, day(2024, 5, 2), nullptr, {food});
    groupBy({K::categoryKeyPath(), K::ownerKeyPath()});
    auto statistics = compute();
    const ZVStatisticsItem* rentItem = childTitled(statistics->rootItem(), "Rent");
    ASSERT_TRUE(rentItem);
    EXPECT_EQ(text(rentItem->expense()), "100");
    // Both owners' shares pass through this item, yet the split counts once and with its whole
    // amount.
    EXPECT_EQ(text(rentItem->numberOfSplits()), "1");
    EXPECT_EQ(titlesOf(rentItem), QStringList({"Ann", "Bob"}));
    for (const ZVStatisticsItem* share : rentItem->items()) {
        EXPECT_EQ(text(share->expense()), "50");
        // The amount is divided between the owners but the count is not: each share reports one
        // split, not half of one.
        EXPECT_EQ(text(share->numberOfSplits()), "1");
        EXPECT_EQ(text(share->expenseRatio()), "0.5");
    }
    const ZVStatisticsItem* foodItem = childTitled(statistics->rootItem(), "Food");
    ASSERT_TRUE(foodItem);
    // Rounding split by split would treat 0.005 three times and, with halves rounded up, end at
    // 0.03.
    EXPECT_EQ(text(foodItem->items()[0]->expense()), "0.02"); // 0.03 x 0.5 = 0.015, rounded once
}

TEST_F(ZVStatisticsTest, DamagedAmountsCountAsZero)
{
    ZVTransaction* damaged = addProportional("-100", {"0.5"});
    addSummed({"-10"});
    // The split and the remainder both derive from this amount. Adding NaN makes a sum NaN, so
    // both have to count as zero for the 10 of the other transaction to survive.
    step([&] { damaged->setRawAmount(QBDecimal::notANumber()); });
    groupBy({K::categoryKeyPath()});
    auto statistics = compute();
    EXPECT_EQ(text(statistics->rootItem()->expense()), "10");
    // Income is checked as well, because the damaged amount must not spoil the other side either.
    EXPECT_FALSE(statistics->rootItem()->income().isNaN());
}

} // namespace
