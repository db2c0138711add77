/*
 * Checks the templates that link condition nodes to the controls of a rule editor. A template
 * shapes a node through updateObject() or creates one that fits, then names the widgets for the
 * node's current state through activeKeysForObject(). widgetsForObject() returns these widgets
 * under the same keys, and using a widget writes back into the node or its parameter. As the keys
 * depend on the node, the tests ask for them again after a change that adds or swaps controls.
 * Visible texts come from string tables, which some tests replace for a limited scope.
 */
#include <gtest/gtest.h>

#include "QBTemplateTestSupport.h"
#include "RulesTestSupport.h"
#include "platform/QBDecimal.h"
#include "rules/QBColorParameter.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBBooleanConditionTemplate.h"
#include "rules/QBColorConditionTemplate.h"
#include "rules/QBCompoundConditionTemplate.h"
#include "rules/QBDateConditionTemplate.h"
#include "rules/QBListConditionTemplate.h"
#include "rules/QBPercentageConditionTemplate.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBStringParameter.h"

namespace {

class ConditionTemplateTest : public ::testing::Test {
protected:
    QBDatabaseManager* manager() const { return document.manager(); }

    RulesDocument document;
};

// Parses the menu out of a widget key's text and returns the value of each entry in menu order,
// leaving the titles aside.
QStringList itemValues(const QString& key)
{
    QStringList values;
    for (const QVariant& item : QBWidgetKey(key).menuItems())
        values << item.toMap().value("value").toString();
    return values;
}

TEST_F(ConditionTemplateTest, CompoundTemplatesSetTheTypeAndShowTheirText)
{
    const auto& shared = QBCompoundConditionTemplate::compoundTemplates();
    // The order is part of the check: Not comes first, then And, then Or.
    EXPECT_EQ(shared.keys(), (QList<QString>{"Not", "And", "Or"}));
    // Comparing addresses makes sure that repeated calls hand out one shared table and do not
    // build a new one.
    EXPECT_EQ(&shared, &QBCompoundConditionTemplate::compoundTemplates());
    const QBCompoundConditionTemplate& orTemplate = *shared["Or"];
    auto* node = QBDatabaseObject::create<QBCompoundCondition>(manager());
    // Starting from And makes the change to Or visible. Applying the template a second time must
    // leave the node as it is.
    node->setTypeName(QStringLiteral("And"));
    orTemplate.updateObject(node);
    EXPECT_EQ(node->typeName(), QStringLiteral("Or"));
    orTemplate.updateObject(node);
    EXPECT_EQ(node->type(), quint32(QBCompoundCondition::Or));

    EXPECT_EQ(orTemplate.title(), QStringLiteral("Any"));
    EXPECT_EQ(orTemplate.objectTemplateNameKeyPath(), QStringLiteral("typeName"));
    // The key string is also the index into the widget map, so both have to be spelled the same.
    EXPECT_EQ(orTemplate.activeKeysForObject(node), QStringList{"Label:lib:CompoundCondition.Or.text"});
    EXPECT_EQ(orTemplate.widgetsForObject(node)["Label:lib:CompoundCondition.Or.text"]->text(),
              QStringLiteral("of the following are true"));
}

TEST_F(ConditionTemplateTest, OperatorsAndParameterClassesOfTheKinds)
{
    struct Case {
        std::shared_ptr<QBComparisonConditionTemplate> kind;
        QStringList operators;
        const QBClass* parameterClass;
        QString widgetKey;
    };
    // Dates, numbers and percentages share these six operators in this order.
    const QStringList ordering{"=", "!=", "<", "<=", ">", ">="};
    // Each row uses the key path "a", so differences come from the template class alone. The plain
    // comparison template offers no operators and no parameter class. Kinds whose key is just
    // "widget" do not name a bound value in it, while the others name their field and the key path
    // parameter.value.
    const Case cases[] = {
        {std::make_shared<QBComparisonConditionTemplate>("a"), {}, nullptr, "widget"},
        {std::make_shared<QBBooleanConditionTemplate>("a"), {"="}, &QBNumberParameter::staticClass(), "widget"},
        {std::make_shared<QBListConditionTemplate>("a"), {"=", "!="}, &QBConstantParameter::staticClass(), "widget"},
        {std::make_shared<QBStringConditionTemplate>("a"),
         {"=", "!=", "CONTAINS[cd]", "BEGINSWITH[cd]", "ENDSWITH[cd]", "MATCHES[cd]"},
         &QBStringParameter::staticClass(),
         "TextField:parameter.value"},
        {std::make_shared<QBDateConditionTemplate>("a"), ordering, &QBDateParameter::staticClass(), "DateField:parameter.value"},
        {std::make_shared<QBNumberConditionTemplate>("a"), ordering, &QBNumberParameter::staticClass(), "NumberField:parameter.value"},
        {std::make_shared<QBPercentageConditionTemplate>("a"), ordering, &QBNumberParameter::staticClass(),
         "PercentageField:parameter.value"},
        {std::make_shared<QBColorConditionTemplate>("a"), {"isEqualToColor:"}, &QBColorParameter::staticClass(), "widget"},
    };
    for (const Case& c : cases) {
        // The runtime class name identifies the failing row, as the key paths are identical.
        const std::string name = c.kind->objectClass().name().toStdString();
        EXPECT_EQ(c.kind->operators(), c.operators) << name;
        EXPECT_EQ(c.kind->parameterClass(), c.parameterClass) << name;
        EXPECT_EQ(c.kind->widgetKey(), c.widgetKey) << name;
        EXPECT_EQ(c.kind->objectTemplateNameKeyPath(), QStringLiteral("keyPath")) << name;
        EXPECT_EQ(c.kind->objectKeyPathsToObserve(), (QSet<QString>{"operator", "parameter.value"})) << name;
    }
}

TEST_F(ConditionTemplateTest, ApplyingATemplateShapesTheNode)
{
    // name and memo are of the same kind but have different key paths, which separates the effect
    // of changing the path from that of changing the kind.
    const QBStringConditionTemplate name(QStringLiteral("name"));
    const QBNumberConditionTemplate amount(QStringLiteral("amount"));
    const QBStringConditionTemplate memo(QStringLiteral("memo"));

    // A new node gets "=", the first operator the template offers, and an empty parameter of the
    // template's class.
    QBComparisonCondition* node = name.createConditionInDatabaseManager(manager());
    EXPECT_EQ(node->keyPath(), QStringLiteral("name"));
    EXPECT_EQ(node->conditionOperator(), QStringLiteral("="));
    auto* text = dynamic_cast<QBStringParameter*>(node->parameter());
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->value().isValid());

    // An operator from a predicate that the template does not offer is replaced;
    // a parameter of the right class is kept.
    node->setOperator(QStringLiteral("LIKE"));
    text->setString(QStringLiteral("shop"));
    name.updateObject(node);
    EXPECT_EQ(node->conditionOperator(), QStringLiteral("="));
    EXPECT_EQ(node->parameter(), text);
    // "CONTAINS[cd]" is on the template's list, so a further update leaves it and the typed text
    // alone. An update on an unchanged key path must not discard what the user entered.
    node->setOperator(QStringLiteral("CONTAINS[cd]"));
    name.updateObject(node);
    EXPECT_EQ(node->conditionOperator(), QStringLiteral("CONTAINS[cd]"));
    EXPECT_EQ(text->string(), QStringLiteral("shop"));

    // Another key path resets operator and parameter, even for the same kind.
    memo.updateObject(node);
    EXPECT_EQ(node->keyPath(), QStringLiteral("memo"));
    EXPECT_EQ(node->conditionOperator(), QStringLiteral("="));
    ASSERT_NE(node->parameter(), text);
    // The old parameter is deleted and not just detached. Its pointer is still used here, so the
    // object has to outlive its deletion.
    EXPECT_TRUE(text->isDeleted());

    amount.updateObject(node);
    EXPECT_EQ(node->keyPath(), QStringLiteral("amount"));
    auto* number = dynamic_cast<QBNumberParameter*>(node->parameter());
    ASSERT_NE(number, nullptr);
    // A fresh number parameter starts with a default decimal, unlike the string parameter above,
    // whose value is invalid until it is set.
    EXPECT_EQ(number->value(), QVariant::fromValue(QBDecimal()));
}

TEST_F(ConditionTemplateTest, OperatorMenuIsTitledByTheBareOperator)
{
    // The text for "Condition.name.#" names the kind of value and is inserted into the operator
    // title keys: "text" turns the title of "=" into "Condition.#text.=". The table also
    // translates CONTAINS, but no other operator.
    ScopedApplicationStrings strings(QStringLiteral("\"Condition.name.#\" = \"text\";\n"
                                                    "\"Condition.#text.CONTAINS\" = \"contains\";\n"));
    const QBStringConditionTemplate name(QStringLiteral("name"));
    QBComparisonCondition* node = name.createConditionInDatabaseManager(manager());
    const QStringList keys = name.activeKeysForObject(node);
    ASSERT_EQ(keys.size(), 2);
    EXPECT_EQ(keys.at(1), QStringLiteral("TextField:parameter.value"));
    // Entries are title;value pairs separated by a bar. The title key uses the operator without
    // its modifiers and the value keeps them, so "CONTAINS[cd]" is looked up as
    // "Condition.#text.CONTAINS".
    EXPECT_TRUE(keys.at(0).startsWith(QStringLiteral("Button:operator|Condition.#text.=;=|Condition.#text.!=;!=|"
                                                     "Condition.#text.CONTAINS;CONTAINS[cd]|")));
    EXPECT_EQ(itemValues(keys.at(0)), name.operators());
    const QVariantList items = QBWidgetKey(keys.at(0)).menuItems();
    // Entry 2 has a translation. Entry 5, MATCHES, has none and shows its lookup key instead.
    EXPECT_EQ(items.at(2).toMap().value("title"), QVariant("contains"));
    EXPECT_EQ(items.at(5).toMap().value("title"), QVariant("Condition.#text.MATCHES"));

    // Choosing an operator writes it into the node.
    const QBTemplateWidgetMap widgets = name.widgetsForObject(node);
    // Index 3 counts from zero in the operator list, which makes it "BEGINSWITH[cd]".
    widgets[keys.at(0)]->chooseItemAtIndex(3);
    EXPECT_EQ(node->conditionOperator(), QStringLiteral("BEGINSWITH[cd]"));
    widgets[keys.at(1)]->editField(QStringLiteral("Bakery"));
    EXPECT_EQ(node->parameter()->value(), QVariant("Bakery"));
}

TEST_F(ConditionTemplateTest, DateKeysFollowTheParameterType)
{
    const QBDateConditionTemplate date(QStringLiteral("date"));
    QBComparisonCondition* node = date.createConditionInDatabaseManager(manager());
    // A new date node shows three controls: the operator, the type of date and a field for the
    // date itself.
    QStringList keys = date.activeKeysForObject(node);
    ASSERT_EQ(keys.size(), 3);
    EXPECT_TRUE(keys.at(0).startsWith(QStringLiteral("Button:operator|")));
    EXPECT_EQ(QBWidgetKey(keys.at(1)).keyPath(), QStringLiteral("parameter.type"));
    EXPECT_EQ(itemValues(keys.at(1)), QBDateParameter::types());
    EXPECT_EQ(keys.at(2), QStringLiteral("DateField:parameter.value"));

    // The static_cast relies on the template having created a date parameter. A relative type such
    // as startOfMonth replaces the date field by a duration and adds a second menu for
    // parameter.operator, so three keys become four.
    static_cast<QBDateParameter*>(node->parameter())->setType(QStringLiteral("startOfMonth"));
    keys = date.activeKeysForObject(node);
    ASSERT_EQ(keys.size(), 4);
    EXPECT_EQ(QBWidgetKey(keys.at(2)).keyPath(), QStringLiteral("parameter.operator"));
    EXPECT_EQ(itemValues(keys.at(2)), QBDateParameter::operators());
    EXPECT_EQ(keys.at(3), QStringLiteral("DurationField:parameter.duration"));
}

TEST_F(ConditionTemplateTest, BooleanCheckboxAndItsOperatorMenu)
{
    // Only cleared gets a text for its "#" key, and that decides whether the operator menu
    // appears. flagged has the same single operator but shows just the checkbox.
    ScopedApplicationStrings strings(QStringLiteral("\"Condition.cleared.#\" = \"is\";\n"));
    const QBBooleanConditionTemplate cleared(QStringLiteral("cleared"));
    const QBBooleanConditionTemplate flagged(QStringLiteral("flagged"));
    QBComparisonCondition* node = cleared.createConditionInDatabaseManager(manager());
    EXPECT_EQ(cleared.activeKeysForObject(node),
              (QStringList{"Button:operator|Condition.#is.=;=", "widget"}));
    // The node still has the key path cleared. The answer follows the key path of the template
    // that is asked, not that of the node.
    EXPECT_EQ(flagged.activeKeysForObject(node), QStringList{"widget"});

    const QBTemplateWidgetMap widgets = cleared.widgetsForObject(node);
    QBTemplateWidget& box = *widgets["widget"];
    EXPECT_EQ(box.kind(), QBTemplateWidget::CheckBox);
    EXPECT_EQ(box.state(), 0);
    box.toggle();
    EXPECT_EQ(node->parameter()->value(), QVariant::fromValue(QBDecimal(1)));
    box.toggle();
    EXPECT_EQ(node->parameter()->value(), QVariant::fromValue(QBDecimal(0)));
    // Here the change starts in the parameter, so the box has to be refreshed with updateWidget().
    // A value of 5 also shows as checked, not just 1.
    node->parameter()->setValue(QVariant::fromValue(QBDecimal(5)));
    cleared.updateWidget(box, QStringLiteral("widget"), node);
    EXPECT_EQ(box.state(), 1);
}

TEST_F(ConditionTemplateTest, ListAndColourControlsWriteTheParameter)
{
    const QBColorConditionTemplate colour(QStringLiteral("color"));
    QBComparisonCondition* node = colour.createConditionInDatabaseManager(manager());
    QBTemplateWidgetMap widgets = colour.widgetsForObject(node);
    widgets["widget"]->pickColor(QColor(Qt::red));
    EXPECT_EQ(node->parameter()->value().value<QColor>(), QColor(Qt::red));
    // Picking a colour writes to the parameter, while setColor() changes only what the control
    // shows. Red can come back through updateWidget() only because the parameter was left
    // untouched.
    widgets["widget"]->setColor(QColor());
    colour.updateWidget(*widgets["widget"], QStringLiteral("widget"), node);
    EXPECT_EQ(widgets["widget"]->color(), QColor(Qt::red));

    const QBListConditionTemplate list(QStringLiteral("status"));
    node = list.createConditionInDatabaseManager(manager());
    widgets = list.widgetsForObject(node);
    QBTemplateWidget& popUp = *widgets["widget"];
    EXPECT_EQ(popUp.kind(), QBTemplateWidget::PopUp);
    // The plain list template supplies no entries, so nothing can be selected and the index is -1.
    EXPECT_TRUE(popUp.items().isEmpty());
    EXPECT_EQ(popUp.selectedIndex(), -1);
}

} // namespace
