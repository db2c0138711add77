/*
 * Pins the account kinds as one ordered list of shared constants, each of which can be found again
 * by its name within its class and by its ID among constants in general.
 */
#include "accounts/ZVAccountType.h"

#include "library/ZVApplicationResources.h"

#include <gtest/gtest.h>

namespace {

TEST(ZVAccountType, SevenKindsInOrderStoredByClassAndName)
{
    const QList<const ZVAccountType*> listed = ZVAccountType::constants();
    const QList<const ZVAccountType*> expected = {
        ZVAccountType::checkingAccount(), ZVAccountType::creditCardAccount(), ZVAccountType::savingsAccount(),
        ZVAccountType::cashAccount(),     ZVAccountType::assetsAccount(),     ZVAccountType::loanAccount(),
        ZVAccountType::investmentAccount()};
    // Both lists hold pointers, so equality demands the very same objects in the same order. The
    // loop needs this to be true before it compares each value() with its index.
    ASSERT_EQ(listed, expected);
    for (qsizetype i = 0; i < listed.size(); ++i) {
        const ZVAccountType* type = listed[i];
        SCOPED_TRACE(type->name().toStdString());
        EXPECT_EQ(type->value(), i);
        EXPECT_EQ(ZVAccountType::constantWithName(type->name()), type);
        EXPECT_EQ(QBConstant::constantWithID(type->ID()), type);
        EXPECT_FALSE(type->icon().isNull());
        EXPECT_EQ(type->icon().text(ZVTemplateImageKey), "1");
    }
    EXPECT_EQ(ZVAccountType::checkingAccount()->ID(), "ZVAccountType.CheckingAccount");
    EXPECT_EQ(ZVAccountType::cashAccount()->description(), "Cash");
    EXPECT_EQ(ZVAccountType::constantWithName("PlannedStatus"), nullptr);
}

} // namespace
