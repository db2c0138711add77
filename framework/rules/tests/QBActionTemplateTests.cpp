/*
 * Checks how action templates shape the parameters of an action, which widget keys they answer for
 * it and what applying it does to a target and a context. The usual path is to create an action
 * from a template, set parameter values, call updateObject() where the kind has changed, and then
 * compare the active keys or apply the action. The document, target and context belong to the
 * fixture, so a test starts with new ones, while the cases inside one test share them.
 */
#include <gtest/gtest.h>

#include "QBTemplateTestSupport.h"
#include "RulesTestSupport.h"
#include "platform/QBDecimal.h"
#include "rules/QBAction.h"
#include "rules/QBBooleanActionTemplate.h"
#include "rules/QBColorActionTemplate.h"
#include "rules/QBDateActionTemplate.h"
#include "rules/QBListActionTemplate.h"
#include "rules/QBPercentageActionTemplate.h"
#include "rules/QBSetVarActionTemplate.h"
#include "rules/QBStringActionTemplate.h"
#include "rules/QBStringReplacementActionTemplate.h"
#include "rules/QBSwapActionTemplate.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBStringParameter.h"

namespace {

class ActionTemplateTest : public ::testing::Test {
protected:
    QBDatabaseManager* manager() const { return document.manager(); }
    // The parameter must already exist. A test that switches the kind therefore calls
    // updateObject() before it writes a parameter which only the new kind has.
    static void set(QBAction* action, int number, const QString& text)
    {
        action->parameter(number)->setValue(text);
    }
    // An absent parameter reads as an invalid QVariant, so a wrong shape fails a comparison
    // instead of ending the test run.
    static QVariant value(QBAction* action, int number)
    {
        return action->parameter(number) ? action->parameter(number)->value() : QVariant();
    }
    // Lists the parameters from number 1 up, with null where there is none. It holds pointers and
    // not values, so comparing two lists also tells whether a parameter object was replaced by
    // another with the same value.
    static QList<QBParameter*> parameters(QBAction* action)
    {
        QList<QBParameter*> list;
        for (int number = 1; number <= QBAction::parametersCount; ++number)
            list << action->parameter(number);
        return list;
    }

    RulesDocument document;
    TemplateTarget target;
    QBRuleContext context;
};

TEST_F(ActionTemplateTest, BaseTemplateRenamesAndClears)
{
    const QBActionTemplate marker(QStringLiteral("Ignore"));
    QBAction* action = marker.createActionInDatabaseManager(manager());
    EXPECT_EQ(action->name(), QStringLiteral("Ignore"));
    EXPECT_EQ(marker.objectTemplateNameKeyPath(), QStringLiteral("name"));
    EXPECT_EQ(marker.objectKeyPathsToObserve().size(), 5);

    // Gives the action search parameters first, so that the marker template has something to
    // remove.
    const QBStringReplacementActionTemplate replace(QStringLiteral("Replace"), QStringLiteral("memo"));
    replace.updateObject(action);
    // Fetched before the marker's update, because the action no longer leads to this parameter
    // afterwards. The last check uses it to show that a dropped parameter is deleted and not just
    // detached.
    QBParameter* search = action->parameter2();
    ASSERT_NE(search, nullptr);
    marker.updateObject(action);
    EXPECT_EQ(action->name(), QStringLiteral("Ignore"));
    EXPECT_EQ(parameters(action), QList<QBParameter*>(5, nullptr));
    EXPECT_TRUE(search->isDeleted());
}

// Creating an action already gives it the shape of its template, so a second updateObject() has to
// keep the parameter objects as well as their values. A template that rebuilt its parameters with
// equal values would pass the value check and fail the pointer check.
TEST_F(ActionTemplateTest, UpdatingTwiceChangesNothing)
{
    const std::vector<std::shared_ptr<QBActionTemplate>> templates{
        std::make_shared<QBSetVarActionTemplate>("SetVar", QStringList{"payee", "memo"}),
        std::make_shared<QBStringActionTemplate>("Memo", "memo", QStringList{"payee"}),
        std::make_shared<QBDateActionTemplate>("Date", "amount"),
        std::make_shared<QBNumberActionTemplate>("Amount", "amount"),
        std::make_shared<QBBooleanActionTemplate>("Flag", "amount"),
        std::make_shared<QBColorActionTemplate>("Colour", "amount"),
        std::make_shared<QBListActionTemplate>("Status", "amount"),
        std::make_shared<QBStringReplacementActionTemplate>("Replace", "memo"),
        std::make_shared<QBSwapActionTemplate>("Swap", QList<QStringList>{{"payee", "memo"}}),
    };
    for (const auto& kind : templates) {
        QBAction* action = kind->createActionInDatabaseManager(manager());
        const QList<QBParameter*> shaped = parameters(action);
        QList<QVariant> values;
        // Absent parameters are recorded as invalid values, which is also what value() answers for
        // them below.
        for (QBParameter* parameter : shaped)
            values << (parameter ? parameter->value() : QVariant());
        kind->updateObject(action);
        EXPECT_EQ(parameters(action), shaped) << kind->name().toStdString();
        for (int number = 1; number <= 5; ++number)
            EXPECT_EQ(value(action, number), values.at(number - 1)) << kind->name().toStdString() << number;
    }
}

TEST_F(ActionTemplateTest, SetVariableShapesByKind)
{
    const QBSetVarActionTemplate setVar(QStringLiteral("SetVar"), {"payee", "memo"});
    QBAction* action = setVar.createActionInDatabaseManager(manager());
    // A new action starts with the kind "value": parameter 1 names the variable, parameter 3 holds
    // the text, and 4 and 5 do not exist.
    EXPECT_EQ(value(action, 2), QVariant("value"));
    EXPECT_NE(action->parameter3(), nullptr);
    EXPECT_EQ(action->parameter4(), nullptr);
    EXPECT_EQ(setVar.activeKeysForObject(action),
              (QStringList{"TextField:parameter1.value",
                           "Button:parameter2.value|lib:SetVarAction.value;value|lib:SetVarAction.extract;extract",
                           "TextField:parameter3.value"}));

    set(action, 2, QStringLiteral("extract"));
    // The update does the reshaping: parameter 3 turns from free text into a key path, preset to
    // the first one the template allows, and parameters 4 and 5 appear for the pattern and its
    // replacement.
    setVar.updateObject(action);
    EXPECT_EQ(value(action, 3), QVariant("payee"));
    ASSERT_NE(action->parameter5(), nullptr);
    // The first two keys, the name field and the kind pop-up, are the same as before. In the
    // third, each allowed key path fills the item format twice, so "payee" becomes
    // "|ActionKeyPath.payee;payee".
    EXPECT_EQ(setVar.activeKeysForObject(action).mid(2),
              (QStringList{"Button:parameter3.value|ActionKeyPath.payee;payee|ActionKeyPath.memo;memo",
                           "Label:lib:SetVarAction.replacing", "TextField:parameter4.value",
                           "Label:lib:SetVarAction.with", "TextField:parameter5.value"}));

    // Kept for the check at the end, since parameter4() answers null once the action is back to
    // "value".
    QBParameter* pattern = action->parameter4();
    set(action, 2, QStringLiteral("value"));
    setVar.updateObject(action);
    EXPECT_EQ(action->parameter4(), nullptr);
    EXPECT_EQ(action->parameter5(), nullptr);
    EXPECT_TRUE(pattern->isDeleted());
}

TEST_F(ActionTemplateTest, SetVariableFillsPlaceholders)
{
    const QBSetVarActionTemplate setVar(QStringLiteral("SetVar"), {"payee"});
    QBAction* action = setVar.createActionInDatabaseManager(manager());
    set(action, 1, QStringLiteral("note"));
    set(action, 3, QStringLiteral("{{city}} / {{  city }} / {{ other }} / {{ a.b }} / {{ ab }}"));
    // The "$1" and the backslash have to arrive unchanged in the result, which shows that an
    // inserted value is taken as plain text and not read as a replacement template.
    context.insert("city", QStringLiteral("Oslo $1 \\"));
    context.insert("a.b", QStringLiteral("dotted"));
    context.insert("count", 3); // not text: skipped
    // Spaces inside the braces do not count, so both spellings of "city" are filled, and a name
    // may contain a dot. "other" and "ab" have no entry in the context, so their placeholders stay
    // as written.
    setVar.applyAction(action, &target, context);
    EXPECT_EQ(context.value("note"), QVariant("Oslo $1 \\ / Oslo $1 \\ / {{ other }} / dotted / {{ ab }}"));

    // An empty name or an empty result leaves the context as it was.
    const QBRuleContext before = context;
    set(action, 1, QString());
    setVar.applyAction(action, &target, context);
    set(action, 1, QStringLiteral("empty"));
    set(action, 3, QString());
    setVar.applyAction(action, &target, context);
    EXPECT_EQ(context, before);
}

TEST_F(ActionTemplateTest, SetVariableExtracts)
{
    // An invalid stored value means that the context has no entry for the variable after the
    // action ran.
    struct Case {
        QString source;
        QString pattern;
        QString replacement;
        QVariant stored;
    };
    // The stored value is the whole source after replacement, not only the matched part. "CARD
    // (\\d+) .*" covers all of "CARD 1234 GROCER", so "$1" leaves "1234"; "CARD " with no
    // replacement removes just those characters and leaves "1234 GROCER". A pattern that is empty,
    // invalid or without a match leaves the source as it is.
    const Case cases[] = {
        {"CARD 1234 GROCER", "CARD (\\d+) .*", "$1", "1234"},
        {"CARD 1234 GROCER", "nothing", "$1", "CARD 1234 GROCER"},
        {"CARD 1234 GROCER", "", "x", "CARD 1234 GROCER"},
        {"CARD 1234 GROCER", "(", "x", "CARD 1234 GROCER"},           // invalid: logged, source kept
        {"CARD 1234 GROCER", "CARD ", QString(), "1234 GROCER"},       // absent template: empty
        {"abc", "abc", QString(), QVariant()},                         // empty result: not stored
        {QString(40, u'a') + u'!', "(a+)+$", "x", QString(40, u'a') + u'!'}, // hostile: source kept
    };
    const QBSetVarActionTemplate setVar(QStringLiteral("SetVar"), {"payee"});
    for (const Case& c : cases) {
        QBAction* action = setVar.createActionInDatabaseManager(manager());
        set(action, 1, QStringLiteral("v"));
        set(action, 2, QStringLiteral("extract"));
        // Has to come before parameters 4 and 5 are written, because they exist only in the
        // "extract" shape.
        setVar.updateObject(action);
        set(action, 4, c.pattern);
        // A null replacement leaves parameter 5 untouched, to check that an unset one acts as
        // empty text.
        if (!c.replacement.isNull())
            set(action, 5, c.replacement);
        // The update preset parameter 3 to "payee", the only key path allowed, so this is the text
        // the pattern works on.
        target.setPayee(c.source);
        // Without this, the variable from an earlier case would still be there for the "abc" case,
        // which expects nothing stored.
        context.clear();
        setVar.applyAction(action, &target, context);
        EXPECT_EQ(context.value("v"), c.stored) << c.pattern.toStdString();
    }
}

TEST_F(ActionTemplateTest, InvalidPatternsAreLoggedAndOtherSourcesDoNotBreak)
{
    const QBSetVarActionTemplate setVar(QStringLiteral("SetVar"), {"amount"});
    QBAction* action = setVar.createActionInDatabaseManager(manager());
    set(action, 1, QStringLiteral("v"));
    set(action, 2, QStringLiteral("extract"));
    setVar.updateObject(action);
    set(action, 4, QStringLiteral("[a-"));
    {
        // The block limits the capture to this one application, and comparing the full list shows
        // that exactly one warning was logged, with the pattern in it.
        ScopedLogCapture log;
        target.setAmount(QStringLiteral("abc"));
        setVar.applyAction(action, &target, context);
        EXPECT_EQ(log.messages(), QStringList{"Invalid regular expression : [a-"});
    }
    EXPECT_EQ(context.value("v"), QVariant("abc"));

    // A source that is not text: a number reads as its text, an object as none.
    set(action, 4, QStringLiteral("4"));
    set(action, 5, QStringLiteral("5"));
    // The number is read as the text "42"; replacing "4" by "5" then stores the text "52", not a
    // number.
    target.setAmount(42);
    setVar.applyAction(action, &target, context);
    EXPECT_EQ(context.value("v"), QVariant("52"));
    // The "52" stored just before would otherwise make the check for an empty context fail.
    context.clear();
    // A wrapped object has no text form, so there is no source to work on and nothing is stored.
    target.setAmount(qbWrap(&target));
    setVar.applyAction(action, &target, context);
    EXPECT_TRUE(context.isEmpty());

    const QBStringReplacementActionTemplate replace(QStringLiteral("Replace"), QStringLiteral("memo"));
    action = replace.createActionInDatabaseManager(manager());
    set(action, 1, QStringLiteral("regex"));
    set(action, 2, QStringLiteral("(unclosed"));
    target.setMemo(QStringLiteral("text"));
    // Opened just before the call, so the messages compared are those of applying the replacement
    // and not of creating the action.
    ScopedLogCapture log;
    replace.applyAction(action, &target, context);
    EXPECT_EQ(target.memo(), QStringLiteral("text"));
    EXPECT_EQ(log.messages(), QStringList{"Invalid regular expression : (unclosed"});
}

TEST_F(ActionTemplateTest, SimpleKindsAndTheirKeys)
{
    const QBSimpleActionTemplate plain(QStringLiteral("Plain"), QStringLiteral("memo"));
    const QBStringActionTemplate text(QStringLiteral("Memo"), QStringLiteral("memo"), {"payee", "category"});
    // With "value" as the only type there is nothing to choose, so the first key below is a label
    // and not a pop-up. The "widget" key stands for the control that a template makes itself.
    EXPECT_EQ(plain.types(), QStringList{"value"});
    EXPECT_EQ(text.types(), (QStringList{"value", "keyPath", "var"}));

    QBAction* action = plain.createActionInDatabaseManager(manager());
    EXPECT_EQ(plain.activeKeysForObject(action), (QStringList{"Label:lib:SimpleAction.value", "widget"}));
    EXPECT_EQ(action->parameter2(), nullptr);

    action = text.createActionInDatabaseManager(manager());
    QStringList keys = text.activeKeysForObject(action);
    EXPECT_EQ(keys, (QStringList{"Button:parameter1.value|lib:SimpleAction.value;value|lib:SimpleAction.keyPath;keyPath"
                                 "|lib:SimpleAction.var;var",
                                 "TextField:parameter2.value"}));
    // Choosing the kind in the pop-up reshapes the action.
    const QBTemplateWidgetMap widgets = text.widgetsForObject(action);
    // Index 0 is "value", the kind a new action starts with, so the pop-up shows the present state
    // of the record.
    EXPECT_EQ(widgets[keys.at(0)]->selectedIndex(), 0);
    // Acts as the user's choice of "keyPath" would. The control's action writes parameter 1 and
    // reshapes the action itself, so no updateObject() call is needed here; parameter 2 then holds
    // "payee", the first key path given to the template.
    widgets[keys.at(0)]->chooseItemAtIndex(1);
    EXPECT_EQ(value(action, 1), QVariant("keyPath"));
    EXPECT_EQ(value(action, 2), QVariant("payee"));
    EXPECT_EQ(text.activeKeysForObject(action).at(1),
              QStringLiteral("Button:parameter2.value|ActionKeyPath.payee;payee|ActionKeyPath.category;category"));
}

TEST_F(ActionTemplateTest, SimpleTemplatesWriteTheirValue)
{
    struct Case {
        std::shared_ptr<QBSimpleActionTemplate> kind;
        QString type;
        QString parameter2;
        QVariant expected;
    };
    // Variables are converted to what the template writes: the text "12" becomes the decimal 12
    // and "25%" becomes 0.25. A missing variable, text that is no number, the integer "count" and
    // the wrapped object all give an invalid value. The target's "amount" is used throughout
    // because it can hold values of different types.
    const Case cases[] = {
        {std::make_shared<QBStringActionTemplate>("Memo", "amount", QStringList{"payee"}), "keyPath", "payee", "Shop"},
        {std::make_shared<QBStringActionTemplate>("Memo", "amount"), "var", "city", "Oslo"},
        {std::make_shared<QBStringActionTemplate>("Memo", "amount"), "var", "missing", QVariant()},
        {std::make_shared<QBNumberActionTemplate>("Amount", "amount"), "var", "price", QVariant::fromValue(QBDecimal(12))},
        {std::make_shared<QBNumberActionTemplate>("Amount", "amount"), "var", "city", QVariant()},
        {std::make_shared<QBNumberActionTemplate>("Amount", "amount"), "var", "count", QVariant()},
        {std::make_shared<QBPercentageActionTemplate>("Rate", "amount"), "var", "rate", QVariant::fromValue(QBDecimal::decimalNumberWithDouble(0.25, 2))},
        {std::make_shared<QBStringActionTemplate>("Memo", "amount"), "var", "object", QVariant()},
    };
    context.insert("city", QStringLiteral("Oslo"));
    context.insert("price", QStringLiteral("12"));
    context.insert("rate", QStringLiteral("25%"));
    context.insert("count", 3);
    context.insert("object", qbWrap(&target));
    target.setPayee(QStringLiteral("Shop"));
    for (const Case& c : cases) {
        QBAction* action = c.kind->createActionInDatabaseManager(manager());
        set(action, 1, c.type);
        // Run after the type is set, so that parameter 2 has the shape for that type before it is
        // written.
        c.kind->updateObject(action);
        set(action, 2, c.parameter2);
        // A value that no case expects. It shows that a variable which cannot be used clears the
        // target's value and does not leave the old one in place.
        target.setAmount(QStringLiteral("before"));
        c.kind->applyAction(action, &target, context);
        EXPECT_EQ(target.amount(), c.expected) << c.kind->name().toStdString() << " " << c.parameter2.toStdString();
    }

    // Kind "value" writes the parameter's own value.
    const QBNumberActionTemplate amount(QStringLiteral("Amount"), QStringLiteral("amount"));
    // No type is set here, as a new action already has the kind "value"; parameter 2 is then a
    // number parameter, which takes the decimal directly.
    QBAction* action = amount.createActionInDatabaseManager(manager());
    ASSERT_NE(dynamic_cast<QBNumberParameter*>(action->parameter2()), nullptr);
    action->parameter2()->setValue(QVariant::fromValue(QBDecimal(7)));
    amount.applyAction(action, &target, context);
    EXPECT_EQ(target.amount(), QVariant::fromValue(QBDecimal(7)));
}

TEST_F(ActionTemplateTest, DateKeysFollowTheParameterType)
{
    const QBDateActionTemplate date(QStringLiteral("Date"), QStringLiteral("amount"));
    QBAction* action = date.createActionInDatabaseManager(manager());
    QStringList keys = date.activeKeysForObject(action);
    // The three controls are the kind, the type of date and the date itself. This template was
    // made without key paths, and its kind pop-up offers only "value" and "var".
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys.at(0), QStringLiteral("Button:parameter1.value|lib:SimpleAction.value;value|lib:SimpleAction.var;var"));
    // Only the key path is compared, which leaves the items of this pop-up out of the test.
    EXPECT_EQ(QBWidgetKey(keys.at(1)).keyPath(), QStringLiteral("parameter2.type"));
    EXPECT_EQ(keys.at(2), QStringLiteral("DateField:parameter2.value"));
    // The cast relies on the kind still being "value", for which parameter 2 is a date parameter.
    // With the type "today" there is no date to enter, so the date field gives way to an operator
    // and a duration.
    static_cast<QBDateParameter*>(action->parameter2())->setType(QStringLiteral("today"));
    keys = date.activeKeysForObject(action);
    ASSERT_EQ(keys.size(), 4);
    EXPECT_EQ(QBWidgetKey(keys.at(2)).keyPath(), QStringLiteral("parameter2.operator"));
    EXPECT_EQ(keys.at(3), QStringLiteral("DurationField:parameter2.duration"));
}

TEST_F(ActionTemplateTest, StringReplacement)
{
    struct Case {
        QString kind;
        QString search;
        QString replacement;
        QString expected;
    };
    // Both kinds replace every occurrence. "string" respects case, so "shop" changes only the last
    // word, while the pattern "(?i)shop" changes all three; "$1" in a "regex" replacement inserts
    // the first group. An empty search text, an invalid pattern and an unknown kind leave the memo
    // as it was.
    const Case cases[] = {
        {"string", "Shop", "Store", "Store of Store shop"},
        {"string", "", "x", "Shop of Shop shop"},
        {"string", "shop", QString(), "Shop of Shop "},
        {"regex", "(?i)shop", "S", "S of S S"},
        {"regex", "S(h)op", "$1", "h of h shop"},
        {"regex", "(", "x", "Shop of Shop shop"},
        {"other", "Shop", "x", "Shop of Shop shop"},
    };
    const QBStringReplacementActionTemplate replace(QStringLiteral("Replace"), QStringLiteral("memo"));
    for (const Case& c : cases) {
        QBAction* action = replace.createActionInDatabaseManager(manager());
        EXPECT_EQ(value(action, 1), QVariant("string"));
        set(action, 1, c.kind);
        set(action, 2, c.search);
        // Leaves parameter 3 unset in the case without a replacement, which then removes the match
        // and keeps the space before it.
        if (!c.replacement.isNull())
            set(action, 3, c.replacement);
        // Set anew for each case, since applying the action writes its result to the same memo.
        target.setMemo(QStringLiteral("Shop of Shop shop"));
        replace.applyAction(action, &target, context);
        EXPECT_EQ(target.memo(), c.expected) << c.kind.toStdString() << " " << c.search.toStdString();
    }
}

TEST_F(ActionTemplateTest, SwapWithinAGroup)
{
    // The groups limit the choice: the second key path comes from the group that holds the first,
    // so "payee" can be swapped with "memo" or "category" but not with "amount".
    const QBSwapActionTemplate swap(QStringLiteral("Swap"), {{"payee", "memo", "category"}, {"amount"}});
    QBAction* action = swap.createActionInDatabaseManager(manager());
    EXPECT_EQ(value(action, 1), QVariant("payee"));
    EXPECT_EQ(value(action, 2), QVariant("memo"));

    // Choosing as first the key path the second holds moves the second on.
    set(action, 1, QStringLiteral("memo"));
    // Both parameters hold "memo" at this point. The update keeps the first and moves the second
    // to "payee", the first key path of the group that differs from it.
    swap.updateObject(action);
    EXPECT_EQ(value(action, 2), QVariant("payee"));
    // The second pop-up leaves out "memo", as the first already holds it.
    EXPECT_EQ(swap.activeKeysForObject(action).at(2),
              QStringLiteral("Button:parameter2.value|ActionKeyPath.payee;payee|ActionKeyPath.category;category"));

    target.setPayee(QStringLiteral("Shop"));
    target.setMemo(QStringLiteral("Lunch"));
    swap.applyAction(action, &target, context);
    EXPECT_EQ(target.payee(), QStringLiteral("Lunch"));
    EXPECT_EQ(target.memo(), QStringLiteral("Shop"));

    // A group with no other key path gives a second pop-up without items.
    set(action, 1, QStringLiteral("amount"));
    // "amount" is alone in its group, so no partner remains. The key then ends after its key path,
    // without a bar, and menuItems() answers an empty list for such a key.
    swap.updateObject(action);
    const QStringList keys = swap.activeKeysForObject(action);
    EXPECT_EQ(keys.at(2), QStringLiteral("Button:parameter2.value"));
    EXPECT_TRUE(swap.widgetsForObject(action)[keys.at(2)]->items().isEmpty());
}

} // namespace
