/*
 * Checks how stored rule conditions turn into predicates and how predicates turn back into
 * condition trees. One direction builds comparison and compound nodes in a test document, asks
 * them for a predicate, and then evaluates it against a small runtime object or compares its text.
 * The other direction feeds hand-built predicates to conditionFromPredicate() with a list of
 * string templates, and that list decides which key paths can be represented. The last test covers
 * the parsing of operator and key path text by itself. Nodes and parameters are created through
 * the manager of the fixture's document, so they depend on that document staying alive.
 */
#include <QColor>
#include <QStringList>
#include <gtest/gtest.h>

#include "RulesTestSupport.h"
#include "rules/QBColorParameter.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBConditionSyntax.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBStringParameter.h"

namespace {

// What conditions are evaluated against.
class PredicateItem : public QBRuntimeObject {
    QB_RUNTIME_CLASS(PredicateItem)
public:
    QString name;
    int amount = 0;
    QColor color;
    QStringList tags;

    QString nameValue() const { return name; }
    int amountValue() const { return amount; }
    QColor colorValue() const { return color; }
    QStringList tagsValue() const { return tags; }
};

// The registered names are the key paths that the conditions below use to reach the getters, so
// renaming one here breaks the comparisons that evaluate against an item.
QB_DEFINE_RUNTIME_CLASS(PredicateItem, QBRuntimeObject, [](QBClassBuilder<PredicateItem>& c) {
    c.property(QStringLiteral("name"), &PredicateItem::nameValue);
    c.property(QStringLiteral("amount"), &PredicateItem::amountValue);
    c.property(QStringLiteral("color"), &PredicateItem::colorValue);
    c.property(QStringLiteral("tags"), &PredicateItem::tagsValue);
})

class ConditionPredicateTest : public ::testing::Test {
protected:
    QBDatabaseManager* manager() const { return document.manager(); }

    // Stores the key path and operator text exactly as given. Tests rely on this to put malformed
    // text into a node and see what predicate() makes of it.
    QBComparisonCondition* comparison(const QString& keyPath, const QString& op, QBParameter* parameter)
    {
        auto* condition = QBDatabaseObject::create<QBComparisonCondition>(manager());
        condition->setKeyPath(keyPath);
        condition->setOperator(op);
        condition->setParameter(parameter);
        return condition;
    }
    QBComparisonCondition* text(const QString& keyPath, const QString& op, const QString& value)
    {
        auto* parameter = QBDatabaseObject::create<QBStringParameter>(manager());
        parameter->setString(value);
        return comparison(keyPath, op, parameter);
    }
    // The integer goes in as a QBDecimal, so numeric comparisons run against the item's plain int
    // property: amount 120 with ">" and 100 holds.
    QBComparisonCondition* number(const QString& keyPath, const QString& op, qint64 value)
    {
        auto* parameter = QBDatabaseObject::create<QBNumberParameter>(manager());
        parameter->setNumber(QBDecimal::decimalNumberWithInteger(value));
        return comparison(keyPath, op, parameter);
    }
    // The type is a raw number rather than the enum so that a test can pass a value with no
    // meaning, such as 7.
    QBCompoundCondition* compound(quint32 type, const QList<QBCondition*>& children)
    {
        auto* node = QBDatabaseObject::create<QBCompoundCondition>(manager());
        node->setType(type);
        node->setConditions(children);
        return node;
    }
    // Gives false both when the condition yields no predicate and when its predicate evaluates to
    // false. An expected false therefore does not tell the two apart; compare predicate() itself
    // where that matters.
    static bool holds(const QBCondition* condition, const PredicateItem& item)
    {
        const std::optional<QBPredicate> predicate = condition->predicate();
        return predicate && predicate->evaluateWithObject(&item);
    }
    static QString format(const QBCondition* condition)
    {
        const std::optional<QBPredicate> predicate = condition ? condition->predicate() : std::nullopt;
        return predicate ? predicate->predicateFormat() : QStringLiteral("<none>");
    }

    // GoogleTest builds a new fixture for each test, so every test starts with its own document
    // and manager.
    RulesDocument document;
};

TEST_F(ConditionPredicateTest, ComparisonsEvaluateAgainstObjects)
{
    PredicateItem item;
    item.name = QStringLiteral("Électricité mars");
    item.amount = 120;
    item.color = QColor(Qt::red);

    // The type held in value also picks the parameter class: a QString goes through text(),
    // anything else through number().
    struct Case {
        const char* keyPath;
        const char* op;
        QVariant value;
        bool expected;
    };
    // "Électricité mars" contains "electricite" only if both case and accents are ignored, since É
    // has to match e. That is why the first row holds with [cd] and the second, without modifiers,
    // does not.
    const Case cases[] = {
        {"name", "CONTAINS[cd]", QStringLiteral("electricite"), true},
        {"name", "CONTAINS", QStringLiteral("electricite"), false},
        {"name", "BEGINSWITH[cd]", QStringLiteral("élec"), true},
        {"name", "=", QStringLiteral("Électricité mars"), true},
        {"name", "!=", QStringLiteral("Électricité mars"), false},
        {"amount", ">", 100, true},
        {"amount", "<=", 100, false},
    };
    for (const Case& c : cases) {
        QBComparisonCondition* condition = c.value.typeId() == QMetaType::QString
                                               ? text(QString::fromLatin1(c.keyPath), QString::fromLatin1(c.op),
                                                      c.value.toString())
                                               : number(QString::fromLatin1(c.keyPath), QString::fromLatin1(c.op),
                                                        c.value.toLongLong());
        EXPECT_EQ(holds(condition, item), c.expected) << c.keyPath << " " << c.op;
    }

    // Colours have no row in the table because they need their own parameter class and a
    // selector-style operator instead of a symbol.
    auto* colorParameter = QBDatabaseObject::create<QBColorParameter>(manager());
    colorParameter->setColor(QColor(Qt::red));
    EXPECT_TRUE(holds(comparison(QStringLiteral("color"), QStringLiteral("isEqualToColor:"), colorParameter), item));
}

TEST_F(ConditionPredicateTest, NoneValuesGiveFalseExceptForEqualityOperators)
{
    PredicateItem item;
    // A parameter that exists but carries no number. This differs from a comparison without any
    // parameter.
    auto none = [&](const QString& op) {
        auto* parameter = QBDatabaseObject::create<QBNumberParameter>(manager());
        parameter->setNumber(std::nullopt);
        return comparison(QStringLiteral("name"), op, parameter);
    };
    // Ordering and text operators have nothing to compare with, so the whole condition collapses
    // to the false predicate. The equality operator below keeps its meaning as a test for nil.
    EXPECT_EQ(none(QStringLiteral("<"))->predicate(), QBPredicate::falsePredicate());
    EXPECT_EQ(none(QStringLiteral("CONTAINS[cd]"))->predicate(), QBPredicate::falsePredicate());
    EXPECT_EQ(format(none(QStringLiteral("="))), QStringLiteral("name == nil"));
    // The item's name was never assigned, so it is a null QString and isNull() is true. The line
    // thus expects "name == nil" to hold for an unset name.
    EXPECT_TRUE(holds(none(QStringLiteral("=")), item) == item.name.isNull());
}

// Stored key paths and operators come from documents: anything outside the
// allowed forms makes the condition false instead of becoming syntax.
TEST_F(ConditionPredicateTest, StoredTextThatIsNotAnAllowedFormGivesFalse)
{
    // These would be meaningful to a predicate parser: an extra OR clause, a collection operator,
    // a function call and a subquery. The null string covers a key path that was never set.
    const QStringList keyPaths = {QStringLiteral("name == 'x' OR TRUEPREDICATE"), QStringLiteral("name.@count"),
                                  QStringLiteral("FUNCTION(name, 'x')"), QStringLiteral("SUBQUERY(tags, $t, 1)"),
                                  QString()};
    for (const QString& keyPath : keyPaths)
        EXPECT_EQ(text(keyPath, QStringLiteral("="), QStringLiteral("x"))->predicate(), QBPredicate::falsePredicate())
            << keyPath.toStdString();

    // Pasted between key path and value, the first entry would read as name = 'x' OR name = "x".
    // "performSelector:" has the same shape as the accepted "isEqualToColor:", and "BETWEENX"
    // begins with a real operator name, so matching by shape or by prefix would let them through.
    const QStringList operators = {QStringLiteral("= 'x' OR name ="), QStringLiteral("performSelector:"),
                                   QStringLiteral("CONTAINS[cd] 'a' OR 1 ="), QStringLiteral("BETWEENX"), QString()};
    for (const QString& op : operators)
        EXPECT_EQ(text(QStringLiteral("name"), op, QStringLiteral("x"))->predicate(), QBPredicate::falsePredicate())
            << op.toStdString();
}

TEST_F(ConditionPredicateTest, CompoundsFollowTheirTypeAndEmptyOnesAreTrue)
{
    auto* a = text(QStringLiteral("name"), QStringLiteral("="), QStringLiteral("a"));
    auto* b = text(QStringLiteral("name"), QStringLiteral("="), QStringLiteral("b"));
    // Not over several children negates their Or, so it holds when none of the children does. With
    // a single child, as checked next, there is no Or and no brackets.
    EXPECT_EQ(format(compound(QBCompoundCondition::Not, {a, b})), QStringLiteral("NOT (name == \"a\" OR name == \"b\")"));
    auto* c = text(QStringLiteral("name"), QStringLiteral("="), QStringLiteral("c"));
    EXPECT_EQ(format(compound(QBCompoundCondition::Not, {c})), QStringLiteral("NOT name == \"c\""));
    // An empty compound is true whatever its type, including Or, where plain logic would give
    // false for an empty list. A group without rules thus places no restriction.
    for (quint32 type : {0u, 1u, 2u})
        EXPECT_EQ(compound(type, {})->predicate(), QBPredicate::truePredicate());
    // An unknown type gives false even though the node has a usable child, so the empty case and
    // the unknown case must stay separate.
    EXPECT_EQ(compound(7, {text(QStringLiteral("name"), QStringLiteral("="), QStringLiteral("d"))})->predicate(),
              QBPredicate::falsePredicate());
}

TEST_F(ConditionPredicateTest, PredicatesConvertToTrees)
{
    // Conversion can build leaves only for what the templates cover. Here that is name compared
    // directly and tags compared with ANY; memo is left out on purpose so that one row below finds
    // no template.
    const auto templates = stringTemplates({QStringLiteral("name"), QStringLiteral("ANY tags")});
    auto key = [](const char* path) { return QBExpression::expressionForKeyPath(QString::fromLatin1(path)); };
    auto constant = [](const QVariant& value) { return QBExpression::expressionForConstantValue(value); };
    auto list = QBExpression::expressionForAggregate({constant(QStringLiteral("a")), constant(QStringLiteral("b"))});

    // Each row goes from predicate to tree and back to a predicate, so expected shows what the
    // tree means and not how its nodes are arranged.
    struct Case {
        QBPredicate predicate;
        QString expected; // the format of the tree's predicate
    };
    // In has no leaf of its own here. For name and for ANY tags it is spread into one equality per
    // listed value, joined by Or, so the list {a, b} gives two leaves. An empty And becomes an
    // empty compound, which formats as TRUEPREDICATE, while the constant true predicate gives no
    // tree. A constant on the left side, a Between operator and a key path without a template give
    // no tree either.
    const Case cases[] = {
        {QBPredicate::comparisonPredicate(key("name"), constant(QStringLiteral("x")), QBPredicate::DirectPredicateModifier,
                                          QBPredicate::LikePredicateOperatorType, 0),
         QStringLiteral("name LIKE \"x\"")},
        {QBPredicate::comparisonPredicate(key("name"), list, QBPredicate::DirectPredicateModifier,
                                          QBPredicate::InPredicateOperatorType),
         QStringLiteral("name == \"a\" OR name == \"b\"")},
        {QBPredicate::comparisonPredicate(key("tags"), list, QBPredicate::AnyPredicateModifier,
                                          QBPredicate::InPredicateOperatorType),
         QStringLiteral("ANY tags == \"a\" OR ANY tags == \"b\"")},
        {QBPredicate::comparisonPredicate(key("tags"), list, QBPredicate::AllPredicateModifier,
                                          QBPredicate::InPredicateOperatorType),
         QStringLiteral("NOT (ANY tags != \"a\" OR ANY tags != \"b\")")},
        {QBPredicate::andPredicate({}), QStringLiteral("TRUEPREDICATE")},
        {QBPredicate::comparisonPredicate(key("memo"), list, QBPredicate::DirectPredicateModifier,
                                          QBPredicate::InPredicateOperatorType),
         QStringLiteral("<none>")},
        {QBPredicate::comparisonPredicate(constant(1), key("name"), QBPredicate::DirectPredicateModifier,
                                          QBPredicate::EqualToPredicateOperatorType),
         QStringLiteral("<none>")},
        {QBPredicate::comparisonPredicate(key("name"), list, QBPredicate::DirectPredicateModifier,
                                          QBPredicate::BetweenPredicateOperatorType),
         QStringLiteral("<none>")},
        {QBPredicate::truePredicate(), QStringLiteral("<none>")},
    };
    for (const Case& c : cases) {
        QBCondition* tree = QBCondition::conditionFromPredicate(c.predicate, templates, manager());
        // The source predicate's text is printed on failure, because the rows carry no name of
        // their own.
        EXPECT_EQ(format(tree), c.expected) << c.predicate.predicateFormat().toStdString();
    }
}

TEST_F(ConditionPredicateTest, ATreeComesBackFromItsPredicateWithTheKnownLosses)
{
    // The two children that will be lost stand last and next to each other. The final comparison
    // depends on this, since it cuts their text out as one piece.
    auto* tree = compound(QBCompoundCondition::And,
                          {text(QStringLiteral("name"), QStringLiteral("BEGINSWITH[cd]"), QStringLiteral("a")),
                           compound(QBCompoundCondition::Not,
                                    {text(QStringLiteral("name"), QStringLiteral("="), QStringLiteral("b")),
                                     text(QStringLiteral("name"), QStringLiteral("="), QStringLiteral("c"))}),
                           compound(QBCompoundCondition::Or, {}),
                           text(QStringLiteral("name"), QStringLiteral("<"), QString())});
    // The optional is dereferenced without a check, which needs the And root to yield a predicate
    // even when one of its children is false.
    QBCondition* back = QBCondition::conditionFromPredicate(*tree->predicate(), stringTemplates({QStringLiteral("name")}),
                                                            manager());
    auto* root = dynamic_cast<QBCompoundCondition*>(back);
    // The fatal assertions end the test before a failed cast or a short list is used in the lines
    // that follow.
    ASSERT_TRUE(root);
    // The empty Or and the comparison that gave the false predicate are lost; the Not
    // of several children comes back as a Not holding one Or.
    ASSERT_EQ(root->conditions().size(), 2);
    auto* leaf = dynamic_cast<QBComparisonCondition*>(root->conditions()[0]);
    ASSERT_TRUE(leaf);
    // The options survive the trip: [cd] is turned into predicate options on the way out and
    // written back into the operator text on the way in.
    EXPECT_EQ(leaf->conditionOperator(), QStringLiteral("BEGINSWITH[cd]"));
    EXPECT_EQ(leaf->parameter()->value(), QVariant(QStringLiteral("a")));
    auto* negation = dynamic_cast<QBCompoundCondition*>(root->conditions()[1]);
    ASSERT_TRUE(negation);
    // Type 0 is Not and type 2 is Or. The Not had two children, b and c; it now has one, an Or
    // that holds both.
    EXPECT_EQ(negation->type(), 0u);
    ASSERT_EQ(negation->conditions().size(), 1);
    auto* any = dynamic_cast<QBCompoundCondition*>(negation->conditions()[0]);
    ASSERT_TRUE(any);
    EXPECT_EQ(any->type(), 2u);
    EXPECT_EQ(any->conditions().size(), 2);
    // The added Or level does not show in the text: Not over {b, c} and Not over Or {b, c} both
    // format as NOT (b OR c). After the two lost terms are cut from the original, the texts must
    // be equal.
    EXPECT_EQ(format(root), format(tree).replace(QStringLiteral(" AND TRUEPREDICATE AND FALSEPREDICATE"), QString()));
}

TEST_F(ConditionPredicateTest, OptionsBecomeBracketedModifiers)
{
    struct Case {
        unsigned options;
        const char* expected;
    };
    // Case comes before diacritics inside the brackets. The normalized option has no letter but
    // still leaves an empty pair, so "CONTAINS[]" stays distinct from "CONTAINS" without options.
    const Case cases[] = {
        {0, "CONTAINS"},
        {QBPredicate::CaseInsensitivePredicateOption, "CONTAINS[c]"},
        {QBPredicate::CaseInsensitivePredicateOption | QBPredicate::DiacriticInsensitivePredicateOption, "CONTAINS[cd]"},
        {QBPredicate::NormalizedPredicateOption, "CONTAINS[]"},
    };
    for (const Case& c : cases) {
        const QBPredicate predicate = QBPredicate::comparisonPredicate(
            QBExpression::expressionForKeyPath(QStringLiteral("name")),
            QBExpression::expressionForConstantValue(QStringLiteral("x")), QBPredicate::DirectPredicateModifier,
            QBPredicate::ContainsPredicateOperatorType, c.options);
        // A dynamic_cast of null gives null, so a missing tree and a tree of the wrong class both
        // stop at the assertion below.
        auto* leaf = dynamic_cast<QBComparisonCondition*>(
            QBCondition::conditionFromPredicate(predicate, stringTemplates({QStringLiteral("name")}), manager()));
        ASSERT_TRUE(leaf);
        EXPECT_EQ(leaf->conditionOperator(), QString::fromLatin1(c.expected));
    }
}

// A lone comparison on memo gives no tree, but a compound around it is kept with the child
// dropped. Since an empty compound is true, the resulting Or no longer tests memo at all; callers
// that need to notice the loss have to look at the children.
TEST_F(ConditionPredicateTest, ACompoundWhoseChildrenHaveNoTemplateBecomesEmpty)
{
    const QBPredicate predicate = QBPredicate::orPredicate({QBPredicate::comparisonPredicate(
        QBExpression::expressionForKeyPath(QStringLiteral("memo")),
        QBExpression::expressionForConstantValue(QStringLiteral("x")), QBPredicate::DirectPredicateModifier,
        QBPredicate::EqualToPredicateOperatorType)});
    auto* tree = dynamic_cast<QBCompoundCondition*>(
        QBCondition::conditionFromPredicate(predicate, stringTemplates({QStringLiteral("name")}), manager()));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->type(), 2u);
    EXPECT_TRUE(tree->conditions().isEmpty());
}

TEST_F(ConditionPredicateTest, OperatorTextsParseAgainstTheClosedList)
{
    using T = QBConditionOperator::Type;
    // canonical is the spelling that text() returns for a parsed operator. In rows marked invalid,
    // type and canonical are not looked at, because the loop moves on once parse() has returned
    // nothing.
    struct Case {
        const char* text;
        bool valid;
        T type;
        const char* canonical;
    };
    // Synonyms and lower case are accepted on input but respelled: "==" becomes "=", "<>" becomes
    // "!=" and "contains" is put in capitals. "LIKE[]" keeps its empty brackets. An unknown
    // modifier letter, trailing text and a selector outside the list are refused as a whole, not
    // trimmed to the part that parses.
    const Case cases[] = {
        {"==", true, T::Equal, "="},
        {"<>", true, T::NotEqual, "!="},
        {"contains[cd]", true, T::Contains, "CONTAINS[cd]"},
        {"LIKE[]", true, T::Like, "LIKE[]"},
        {"isEqualToColor:", true, T::CustomSelector, "isEqualToColor:"},
        {"CONTAINS[x]", false, T::Equal, ""},
        {"CONTAINS[c] OR", false, T::Equal, ""},
        {"dealloc:", false, T::Equal, ""},
        {"", false, T::Equal, ""},
    };
    for (const Case& c : cases) {
        const auto parsed = QBConditionOperator::parse(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->type, c.type) << c.text;
        EXPECT_EQ(parsed->text(), QString::fromLatin1(c.canonical));
    }
    // The bare operator drops the bracketed modifiers and leaves a symbol without brackets
    // unchanged.
    EXPECT_EQ(QBConditionOperator::bareOperator(QStringLiteral("CONTAINS[cd]")), QStringLiteral("CONTAINS"));
    EXPECT_EQ(QBConditionOperator::bareOperator(QStringLiteral("=")), QStringLiteral("="));
    // The ANY prefix and a dotted path are allowed together, but a collection operator such as
    // @sum inside the path is refused.
    EXPECT_TRUE(QBConditionKeyPath::parse(QStringLiteral("ANY splits.category")).has_value());
    EXPECT_FALSE(QBConditionKeyPath::parse(QStringLiteral("splits.@sum.amount")).has_value());
}

} // namespace
