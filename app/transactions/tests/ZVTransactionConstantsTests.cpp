/*
 * Tests two families of constants, transaction statuses and investment transaction types, which
 * can be listed in registration order and looked up by name, by value or by a stored ID made of
 * class name, dot and constant name. Lookups are compared by pointer, because the different ways
 * of finding a constant must lead to one instance. Statuses also accept one extra name that reads
 * as another status.
 */
#include "transactions/ZVInvestmentTransactionType.h"
#include "transactions/ZVTransactionStatus.h"

#include "library/ZVApplicationResources.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

template <class T>
QStringList names(const QList<const T*>& constants)
{
    QStringList result;
    for (const T* constant : constants)
        result << constant->name();
    return result;
}

TEST(ZVTransactionStatus, ListedInRegistrationOrderSortedByValue)
{
    const QList<const ZVTransactionStatus*> listed = ZVTransactionStatus::constants();
    EXPECT_EQ(names(listed), QStringList({"PlannedStatus", "CreatedStatus", "ImportedStatus", "ClearedStatus",
                                          "LockedStatus", "CanceledStatus"}));
    // ImportedStatus is registered third but has the value 5, so sorting moves it from third place
    // to last; the two orders must not be taken for one another.
    QList<const ZVTransactionStatus*> sorted = listed;
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->compare(*b) < 0; });
    EXPECT_EQ(names(sorted), QStringList({"PlannedStatus", "CreatedStatus", "ClearedStatus", "LockedStatus",
                                          "CanceledStatus", "ImportedStatus"}));
}

TEST(ZVTransactionStatus, OneInstanceByAccessorNameValueAndStoredForm)
{
    struct Case {
        const ZVTransactionStatus* constant;
        const char* name;
        qint64 value;
    };
    // The values are written out here and checked against the constants one by one, so a
    // renumbering fails even if the order stays the same.
    for (const Case& c : {Case{ZVTransactionStatus::plannedStatus(), "PlannedStatus", 0},
                          Case{ZVTransactionStatus::createdStatus(), "CreatedStatus", 1},
                          Case{ZVTransactionStatus::clearedStatus(), "ClearedStatus", 2},
                          Case{ZVTransactionStatus::lockedStatus(), "LockedStatus", 3},
                          Case{ZVTransactionStatus::canceledStatus(), "CanceledStatus", 4},
                          Case{ZVTransactionStatus::importedStatus(), "ImportedStatus", 5}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZVTransactionStatus::constantWithName(c.name), c.constant);
        EXPECT_EQ(ZVTransactionStatus::constantWithValue(c.value), c.constant);
        EXPECT_EQ(c.constant->ID(), QStringLiteral("ZVTransactionStatus.") + c.name);
        // Stored columns read constants through the class registry.
        EXPECT_EQ(QBConstant::constantWithID(c.constant->ID()), c.constant);
        const QImage icon = c.constant->icon();
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.text(ZVTemplateImageKey), "1");
        EXPECT_TRUE(icon.hasAlphaChannel());
    }
}

TEST(ZVTransactionStatus, ComputedStatusReadsAsPlannedAndIsWrittenBackAsPlanned)
{
    EXPECT_EQ(ZVTransactionStatus::constantWithName("ComputedStatus"), ZVTransactionStatus::plannedStatus());
    EXPECT_EQ(QBConstant::constantWithID("ZVTransactionStatus.ComputedStatus"), ZVTransactionStatus::plannedStatus());
    // The constant found under the extra name gives its own ID, so writing it back stores
    // PlannedStatus and the name that was read is not kept.
    EXPECT_EQ(ZVTransactionStatus::constantWithID("ZVTransactionStatus.ComputedStatus")->ID(),
              "ZVTransactionStatus.PlannedStatus");
    // A name that nothing matches gives null rather than a default status.
    EXPECT_EQ(ZVTransactionStatus::constantWithName("Unknown"), nullptr);
    EXPECT_EQ(QBConstant::constantWithID("ZVTransactionStatus.Unknown"), nullptr);
}

TEST(ZVTransactionStatus, DescriptionComesFromTheApplicationTable)
{
    EXPECT_EQ(ZVTransactionStatus::plannedStatus()->description(), "Planned");
    EXPECT_EQ(ZVInvestmentTransactionType::buyTransaction()->description(), "Buy");
}

TEST(ZVInvestmentTransactionType, RegistrationOrderIsValueOrder)
{
    const QList<const ZVInvestmentTransactionType*> listed = ZVInvestmentTransactionType::constants();
    EXPECT_EQ(names(listed), QStringList({"BuyTransaction", "SellTransaction", "AddTransaction", "RemoveTransaction",
                                          "DividendTransaction", "IncomeTransaction", "ExpenseTransaction"}));
    for (qsizetype i = 0; i < listed.size(); ++i) {
        // Here the place in the list equals the value, 0 for BuyTransaction up to 6 for
        // ExpenseTransaction, unlike the statuses.
        EXPECT_EQ(listed[i]->value(), i);
        EXPECT_EQ(ZVInvestmentTransactionType::constantWithValue(i), listed[i]);
        EXPECT_EQ(QBConstant::constantWithID(listed[i]->ID()), listed[i]);
    }
    EXPECT_EQ(ZVInvestmentTransactionType::expenseTransaction()->ID(), "ZVInvestmentTransactionType.ExpenseTransaction");
    // The extra name belongs to the statuses; it means nothing in this family.
    EXPECT_EQ(ZVInvestmentTransactionType::constantWithName("ComputedStatus"), nullptr);
}

} // namespace
