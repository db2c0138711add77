/*
 * Tests the values that rule parameters hold: their defaults, what counts as a change, how
 * relative dates are computed, and what is left after a save and a load. Parameters that have to
 * be stored are hung on a comparison condition, whose ID is noted before the document is reopened
 * and then used to load the condition and its parameter again. Objects obtained before a reopen
 * are not used after it; the tests carry IDs across instead.
 */
#include <QColor>
#include <gtest/gtest.h>

#include "RulesTestSupport.h"
#include "foundation/QBBoolean.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "rules/QBColorParameter.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBRule.h"
#include "rules/QBStringParameter.h"

namespace {

class ParameterTest : public ::testing::Test {
protected:
    QBDatabaseManager* manager() const { return document.manager(); }
    template <class T>
    T* make()
    {
        return QBDatabaseObject::create<T>(manager());
    }
    // A parameter held by a condition of a root, so that it is saved and loaded.
    template <class T>
    T* stored(QString* conditionID)
    {
        // The value is set by the caller on the returned parameter, after it has been attached.
        // That still reaches the file, since the saving happens later, in reopen.
        auto* parameter = make<T>();
        auto* condition = make<QBComparisonCondition>();
        condition->setKeyPath(QStringLiteral("name"));
        condition->setParameter(parameter);
        *conditionID = condition->ID();
        return parameter;
    }
    // Reopens first and asks for the manager afterwards, so the condition comes from the file and
    // not from objects still in memory. Null means either that no comparison condition has this ID
    // or that it holds no parameter.
    QBParameter* reload(const QString& conditionID)
    {
        document.reopen();
        auto* condition = dynamic_cast<QBComparisonCondition*>(QBCondition::loadConditionWithID(manager(), conditionID));
        return condition ? condition->parameter() : nullptr;
    }

    RulesDocument document;
};

TEST_F(ParameterTest, NewParametersHoldTheirDefaults)
{
    // A new number parameter holds a default decimal, which is a valid value, while a new string
    // parameter has no value at all. A new date parameter is of the fixed kind, "value", but has
    // no date yet, so its value is invalid too.
    EXPECT_EQ(make<QBNumberParameter>()->value(), QVariant::fromValue(QBDecimal()));
    EXPECT_FALSE(make<QBStringParameter>()->value().isValid());
    auto* date = make<QBDateParameter>();
    EXPECT_EQ(date->type(), QStringLiteral("value"));
    EXPECT_EQ(date->dateOperator(), QStringLiteral("plus"));
    EXPECT_FALSE(date->duration().has_value());
    EXPECT_FALSE(date->value().isValid());
}

TEST_F(ParameterTest, ValuesSurviveSavingAndLoading)
{
    QString stringID, numberID, colorID, constantID, dateID;
    stored<QBStringParameter>(&stringID)->setString(QStringLiteral("Loyer"));
    stored<QBNumberParameter>(&numberID)->setNumber(QBDecimal::fromString(u"-12.50"));
    stored<QBColorParameter>(&colorID)->setColor(QColor(255, 0, 0));
    stored<QBConstantParameter>(&constantID)->setConstant(QBBoolean::trueBoolean());
    auto* date = stored<QBDateParameter>(&dateID);
    date->setType(QStringLiteral("startOfMonth"));
    date->setOperator(QStringLiteral("minus"));
    date->setDuration(QBDuration::durationWithMonths(1));
    // No explicit save comes before this: the values below can be found again because reopen saves
    // the pending changes.
    document.reopen();

    auto load = [&](const QString& ID) {
        auto* condition = dynamic_cast<QBComparisonCondition*>(QBCondition::loadConditionWithID(manager(), ID));
        return condition ? condition->parameter() : nullptr;
    };
    EXPECT_EQ(load(stringID)->value(), QVariant(QStringLiteral("Loyer")));
    // Written as -12.50 and compared with -12.5: decimals are equal by value, whatever their
    // trailing zeros.
    EXPECT_EQ(load(numberID)->value(), QVariant::fromValue(QBDecimal::fromString(u"-12.5")));
    EXPECT_EQ(load(colorID)->value(), QVariant(QColor(255, 0, 0)));
    EXPECT_EQ(dynamic_cast<QBConstantParameter*>(load(constantID))->constant(), QBBoolean::trueBoolean());
    auto* loadedDate = dynamic_cast<QBDateParameter*>(load(dateID));
    ASSERT_TRUE(loadedDate);
    EXPECT_EQ(loadedDate->type(), QStringLiteral("startOfMonth"));
    EXPECT_EQ(loadedDate->dateOperator(), QStringLiteral("minus"));
    EXPECT_EQ(loadedDate->duration(), std::optional<QBDuration>(QBDuration::durationWithMonths(1)));
}

TEST_F(ParameterTest, EqualValuesAreNoChange)
{
    auto* number = make<QBNumberParameter>();
    number->setNumber(QBDecimal::fromString(u"1"));
    document.save();
    // 1 and 1.0 are the same number, so the setter must leave the object unmodified. Saving just
    // before brings the count to 0, so a wrongly recorded change would show.
    document.step([&] { number->setNumber(QBDecimal::fromString(u"1.0")); });
    EXPECT_EQ(number->modificationsCount(), 0);

    auto* constant = make<QBConstantParameter>();
    constant->setConstant(QBBoolean::trueBoolean());
    document.save();
    constant->setConstant(QBBoolean::trueBoolean());
    EXPECT_EQ(constant->modificationsCount(), 0);
    // The counterpart of the check above: a value that does differ is counted, once.
    constant->setConstant(QBBoolean::falseBoolean());
    EXPECT_EQ(constant->modificationsCount(), 1);
}

TEST_F(ParameterTest, RelativeDatesAreComputedWhenRead)
{
    // Pins the time that QBClock::now() gives, so the expected dates do not depend on the day the
    // test runs.
    QBScopedClock clock(QDateTime(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC));
    auto* date = make<QBDateParameter>();
    date->setType(QStringLiteral("startOfMonth"));
    date->setOperator(QStringLiteral("minus"));
    date->setDuration(QBDuration::durationWithMonths(1));
    // From 15 March the start of the month is 1 March, and one month less is 1 February.
    EXPECT_EQ(date->value(), QVariant(QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC)));

    clock.set(QDateTime(QDate(2026, 5, 2), QTime(9, 0), Qt::UTC));
    // The same parameter, untouched, now gives 1 April: the start of May less one month. The date
    // must be computed at each read, not kept from the first.
    EXPECT_EQ(date->value(), QVariant(QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC)));

    date->setType(QStringLiteral("endOfWeek"));
    // The operator is still "minus", but without a duration nothing is shifted and the description
    // names the bare period.
    date->setDuration(std::nullopt);
    EXPECT_EQ(date->value(), QVariant(QB::endOfWeek(QBClock::now())));
    EXPECT_EQ(date->description(), QStringLiteral("the end of this week"));

    date->setType(QStringLiteral("startOfDay"));
    // An operator other than plus or minus is ignored along with its duration: the three days
    // change nothing and the result is the start of today.
    date->setOperator(QStringLiteral("times"));
    date->setDuration(QBDuration::durationWithDays(3));
    EXPECT_EQ(date->value(), QVariant(QB::startOfDay(QBClock::now())));

    // With a type that is not known there is no base date to start from, so the value is invalid
    // and no date is made up.
    date->setType(QStringLiteral("someday"));
    EXPECT_FALSE(date->value().isValid());

    const QDateTime fixed(QDate(2026, 1, 9), QTime(0, 0), Qt::UTC);
    // setValue also sets the type back to "value", so the given date is returned without a shift,
    // even after a relative type was in use.
    date->setValue(fixed);
    EXPECT_EQ(date->type(), QStringLiteral("value"));
    EXPECT_EQ(date->value(), QVariant(fixed));
}

TEST_F(ParameterTest, AnAbsoluteDateIsStoredAsItsCalendarDay)
{
    QString ID;
    // 17:45 goes in and midnight of the same day comes out after loading: the time of day is not
    // kept.
    stored<QBDateParameter>(&ID)->setValue(QDateTime(QDate(2026, 1, 9), QTime(17, 45), Qt::UTC));
    QBParameter* loaded = reload(ID);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->value(), QVariant(QDateTime(QDate(2026, 1, 9), QTime(0, 0), Qt::UTC)));
}

TEST_F(ParameterTest, ReferenceParametersFollowTheirObjectAndLoseItWhenItIsDeleted)
{
    auto* a = make<QBRule>();
    auto* b = make<QBRule>();
    auto* parameter = make<QBReferenceParameter>();
    parameter->setObject(a);
    // Pointing at another object has to take the parameter off the first object's list as well as
    // put it on the second's. Were it left on a, a would still count a parameter that no longer
    // refers to it.
    parameter->setObject(b);
    EXPECT_FALSE(a->referringParameters().contains(parameter));
    EXPECT_TRUE(b->referringParameters().contains(parameter));
    // Deleting the target clears both sides of the link, so the parameter is not left pointing at
    // a deleted rule.
    b->deleteObject();
    EXPECT_EQ(parameter->object(), nullptr);
    EXPECT_TRUE(b->referringParameters().isEmpty());
}

TEST_F(ParameterTest, AReferenceIsResolvedWhenLoadedAndNullReadsAsNone)
{
    auto* target = make<QBRule>();
    // The target has to hang below the root to be part of the saved tree; otherwise the loaded
    // reference would have nothing to find.
    document.manager()->root()->addRules({target});
    QString withID, withoutID;
    stored<QBReferenceParameter>(&withID)->setObject(target);
    // No object is set on this one, so it is stored with an empty reference.
    stored<QBReferenceParameter>(&withoutID);
    const QString targetID = target->ID();
    document.reopen();

    auto* loadedTarget = manager()->objectWithID(targetID);
    ASSERT_TRUE(loadedTarget);
    auto load = [&](const QString& ID) {
        auto* condition = dynamic_cast<QBComparisonCondition*>(QBCondition::loadConditionWithID(manager(), ID));
        return condition ? dynamic_cast<QBReferenceParameter*>(condition->parameter()) : nullptr;
    };
    QBReferenceParameter* with = load(withID);
    ASSERT_TRUE(with);
    EXPECT_EQ(with->object(), loadedTarget);
    EXPECT_TRUE(loadedTarget->referringParameters().contains(with));
    QBReferenceParameter* without = load(withoutID);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->object(), nullptr);
    // Just the parameter with a target is registered; the empty one must not show up on the list.
    EXPECT_EQ(loadedTarget->referringParameters().size(), 1);
    // Resolving the reference during loading is not an edit, so a freshly opened document has
    // nothing to save because of it.
    EXPECT_EQ(with->modificationsCount(), 0);
}

} // namespace
