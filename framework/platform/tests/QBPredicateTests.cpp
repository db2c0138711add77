/*
 * Checks predicates built from a key path, an operator and a value, and sorting by descriptors.
 * Two small runtime classes expose their getters under string keys, which predicates and
 * descriptors read just as they read the keys of maps. Expected answers come from tables, from
 * Qt's own text functions, or from a slower general path: a fresh predicate, or a stable sort
 * comparing pairs of values. Faster paths prepared for a class or a sort key must agree with these
 * on mixed, null and extreme input.
 */
#include "platform/QBPredicate.h"
#include "platform/QBSortDescriptor.h"

#include "platform/QBDecimal.h"
#include "platform/QBClass.h"
#include "platform/QBRuntimeObject.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Element of the to-many list, and also the object of another class in mixed lists: it shares only
// the key "amount" with PredicateTransaction.
class PredicateSplit : public QBRuntimeObject {
    QB_RUNTIME_CLASS(PredicateSplit)
public:
    PredicateSplit(QString category, QBDecimal amount) : category_(std::move(category)), amount_(amount) {}
    QString category() const { return category_; }
    QBDecimal amount() const { return amount_; }

private:
    QString category_;
    QBDecimal amount_;
};
// Key paths find a value by the string given here, so renaming a getter changes nothing while
// renaming a string breaks the predicates that use it.
QB_DEFINE_RUNTIME_CLASS(PredicateSplit, QBRuntimeObject, [](QBClassBuilder<PredicateSplit>& c) {
    c.property("category", &PredicateSplit::category);
    c.property("amount", &PredicateSplit::amount);
})

class PredicateTransaction : public QBRuntimeObject {
    // Has one property for each kind of value the predicates must compare, so a single object
    // serves most of the tests. The fields are public to let a test change them between
    // evaluations.
    QB_RUNTIME_CLASS(PredicateTransaction)
public:
    QString name;
    QString note; // null unless set
    QBDecimal amount;
    qint64 count = 0;
    double rate = 0;
    bool cleared = false;
    QDateTime date;
    // Plain pointers that this class does not delete; the pointed-to splits must live as long as
    // they are read.
    QList<PredicateSplit*> splits;

    QString nameValue() const { return name; }
    QString noteValue() const { return note; }
    QBDecimal amountValue() const { return amount; }
    qint64 countValue() const { return count; }
    double rateValue() const { return rate; }
    bool clearedValue() const { return cleared; }
    QDateTime dateValue() const { return date; }
    QList<PredicateSplit*> splitsValue() const { return splits; }
};
QB_DEFINE_RUNTIME_CLASS(PredicateTransaction, QBRuntimeObject, [](QBClassBuilder<PredicateTransaction>& c) {
    c.property("name", &PredicateTransaction::nameValue);
    c.property("note", &PredicateTransaction::noteValue);
    c.property("amount", &PredicateTransaction::amountValue);
    c.property("count", &PredicateTransaction::countValue);
    c.property("rate", &PredicateTransaction::rateValue);
    c.property("cleared", &PredicateTransaction::clearedValue);
    c.property("date", &PredicateTransaction::dateValue);
    // Registered as a list rather than a property, which lets ANY and ALL walk its elements.
    c.list("splits", &PredicateTransaction::splitsValue);
})

QBDecimal dec(const char* text)
{
    // Going through text keeps the decimal exact, where a double would round most fractions before
    // the decimal sees them.
    return QBDecimal::fromString(QString::fromLatin1(text));
}

// Each test gets a fresh object, so tests may change t freely. The splits are declared before t
// and therefore destroyed after it, which keeps the pointers in t.splits valid.
class Predicates : public testing::Test {
protected:
    void SetUp() override
    {
        t.name = QString::fromUtf8("Café Crème");
        t.amount = dec("-12.50");
        t.count = 3;
        t.rate = 0.5;
        t.cleared = true;
        t.date = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        t.splits = {&food, &rent};
    }
    // A predicate that cannot be built fails the test here and also answers false, so a case that
    // expects false cannot pass merely because its operator was refused.
    bool eval(const QString& keyPath, const QString& op, const QVariant& value)
    {
        QBError error;
        const auto p = QBPredicate::comparisonPredicate(keyPath, op, value, &error);
        EXPECT_TRUE(p) << keyPath.toStdString() << " " << op.toStdString() << ": " << error.message().toStdString();
        return p && p->evaluateWithObject(&t);
    }

    PredicateSplit food{"Food", dec("-2.50")};
    PredicateSplit rent{"Rent", dec("-10")};
    PredicateTransaction t;
};

TEST_F(Predicates, OperatorsOptionsAndValueKinds)
{
    const QDateTime earlier(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    // Each row is judged against the object from SetUp. The amount -12.50 is below -12.49, so ">="
    // fails, while it equals -12.5 as a double and as a decimal. The unset note is null, which
    // differs from an empty text: it equals only a null value, and the ordering operators answer
    // false, even "<=" against null. A key that does not exist reads as null too.
    const struct {
        const char* keyPath;
        const char* op;
        QVariant value;
        bool expected;
    } cases[] = {
        // Numbers across kinds: decimal against integer, double and decimal.
        {"amount", "<", 0, true},
        {"amount", "=", -12.5, true},
        {"amount", "==", QVariant::fromValue(dec("-12.5")), true},
        {"amount", ">=", QVariant::fromValue(dec("-12.49")), false},
        {"amount", "<=", QVariant::fromValue(dec("-12.5")), true},
        {"count", "!=", 3, false},
        {"count", ">", 2.5, true},
        {"rate", "BETWEEN", QVariantList{0, 1}, true},
        {"count", "BETWEEN", QVariantList{3, 3}, true},
        {"count", "BETWEEN", QVariantList{4, 9}, false},
        {"count", "IN", QVariantList{1, 2, 3}, true},
        {"count", "IN", QVariantList{"3"}, false}, // a text is not a number
        {"cleared", "=", true, true},
        {"cleared", "=", 1, true},
        {"date", ">", earlier, true},
        {"date", "BETWEEN", QVariantList{earlier, t.date}, true},
        // Texts and their options.
        {"name", "BEGINSWITH", "Caf", true},
        {"name", "BEGINSWITH", "caf", false},
        {"name", "BEGINSWITH[c]", "caf", true},
        {"name", "ENDSWITH", "Creme", false},
        {"name", "ENDSWITH[d]", "Creme", true},
        {"name", "CONTAINS[cd]", "E CR", true},
        {"name", "==[cd]", "cafe creme", true},
        {"name", "LIKE", "Caf? Cr*", true},
        {"name", "LIKE", "Caf?", false},
        {"name", "LIKE[cd]", "*CREME", true},
        {"name", "MATCHES", "Caf.*", true},
        {"name", "MATCHES", "Caf", false}, // whole text only
        {"name", "MATCHES[c]", "café crème", true},
        {"name", "MATCHES", "([", false},  // an invalid pattern matches nothing
        {"name", "IN", QVariantList{"x", QString::fromUtf8("Café Crème")}, true},
        {"name", "IN[c]", "the CAFÉ CRÈME shop", true},
        {"name", "<", "D", true},
        {"name", "CONTAINS", 5, false},
        // Null on either side.
        {"note", "=", QVariant(), true},
        {"note", "!=", QVariant(), false},
        {"note", "=", "", false},
        {"note", "CONTAINS", "a", false},
        {"note", "<", "a", false},
        {"note", "<=", QVariant(), false},
        {"name", "=", QVariant(), false},
        {"name", "!=", QVariant(), true},
        {"missingKey", "=", QVariant(), true},
    };
    // Uses EXPECT, so a failing row is reported with its key path, operator and value and the rest
    // still run.
    for (const auto& c : cases)
        EXPECT_EQ(eval(c.keyPath, c.op, c.value), c.expected) << c.keyPath << " " << c.op << " " << c.value.toString().toStdString();
}

TEST_F(Predicates, AnyAndAllOverToManyPaths)
{
    EXPECT_TRUE(eval("ANY splits.category", "=", "Rent"));
    EXPECT_FALSE(eval("ANY splits.category", "=", "Travel"));
    EXPECT_TRUE(eval("ALL splits.amount", "<", 0));
    // Food has -2.50, which is not below -5, so one element is enough to make ALL fail although
    // Rent with -10 passes.
    EXPECT_FALSE(eval("ALL splits.amount", "<", -5));
    EXPECT_TRUE(eval("ANY splits.category", "IN", QVariantList{"Travel", "Food"}));
    EXPECT_TRUE(eval("ANY splits.category", "LIKE[c]", "r*"));

    // With no elements ANY finds no match and answers false, while ALL finds no exception and
    // answers true.
    t.splits.clear();
    EXPECT_FALSE(eval("ANY splits.category", "=", "Rent"));
    EXPECT_TRUE(eval("ALL splits.category", "=", "Rent")) << "ALL over no elements holds";

    // A list of maps is a to-many path too.
    const QVariantMap owner{{"lines", QVariantList{QVariantMap{{"v", 1}}, QVariantMap{{"v", 7}}}}};
    // The path is applied to each map in the list: 1 fails and 7 passes, which is enough for ANY.
    const auto any = QBPredicate::comparisonPredicate("ANY lines.v", ">", 5);
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->evaluateWithObject(QVariant(owner)));
}

TEST_F(Predicates, CompoundsAndConstants)
{
    // The fixture's count is 3, so this one holds and the next does not.
    const QBPredicate yes = *QBPredicate::comparisonPredicate("count", "=", 3);
    const QBPredicate no = *QBPredicate::comparisonPredicate("count", "=", 4);
    const QVariant object = qbWrap(&t);
    // An empty AND holds and an empty OR does not, the neutral value of each operation. Code that
    // builds a compound from a possibly empty list depends on this.
    EXPECT_TRUE(QBPredicate::andPredicate({}).evaluateWithObject(object));
    EXPECT_FALSE(QBPredicate::orPredicate({}).evaluateWithObject(object));
    EXPECT_FALSE(QBPredicate::andPredicate({yes, no}).evaluateWithObject(object));
    EXPECT_TRUE(QBPredicate::orPredicate({no, yes}).evaluateWithObject(object));
    EXPECT_FALSE(QBPredicate::notPredicate(yes).evaluateWithObject(object));
    EXPECT_TRUE(QBPredicate::compoundPredicate(QBPredicate::NotPredicateType, {no, no}).evaluateWithObject(object));
    // NOT over several predicates negates their OR. This pair tells the two readings apart:
    // negating an AND of a false and a true predicate would give true.
    EXPECT_FALSE(QBPredicate::compoundPredicate(QBPredicate::NotPredicateType, {no, yes}).evaluateWithObject(object));
    // A default-constructed predicate accepts everything, unlike falsePredicate().
    EXPECT_TRUE(QBPredicate().evaluateWithObject(object));
    EXPECT_FALSE(QBPredicate::falsePredicate().evaluateWithObject(object));

    const QVariantList list{QVariantMap{{"count", 3}}, QVariantMap{{"count", 4}}, QVariantMap{{"count", 3}}};
    // Maps are filtered with the same predicate as runtime objects; the two with a count of 3
    // stay.
    EXPECT_EQ(yes.filteredArray(list).size(), 2);
}

TEST_F(Predicates, CustomComparisonsComeOnlyFromTheTable)
{
    // The registration is static and is not undone here, so the name remains known after this
    // test. It must be registered before eval() uses it, because building a comparison with an
    // unknown operator fails.
    QBPredicate::registerCustomComparison("hasSameLengthAs:", [](const QVariant& l, const QVariant& r) {
        return l.toString().size() == r.toString().size();
    });
    // "Café Crème" is ten UTF-16 units long with its accents precomposed, the same as the ten
    // digits.
    EXPECT_TRUE(eval("name", "hasSameLengthAs:", "0123456789"));
    EXPECT_TRUE(eval("ANY splits.category", "hasSameLengthAs:", "abcd"));
    EXPECT_FALSE(QBPredicate::comparisonPredicate("name", "removeAllObjects:", 1));
    // Built directly with an unknown name it is simply false.
    const QBPredicate unknown = QBPredicate::customComparisonPredicate(
        QBExpression::expressionForKeyPath("name"), QBExpression::expressionForConstantValue(1),
        QBPredicate::DirectPredicateModifier, "notRegistered:");
    EXPECT_FALSE(unknown.evaluateWithObject(&t));
}

TEST_F(Predicates, CaseInsensitiveAffixesAgreeWithQtOnRandomTexts)
{
    // Units that fold to ASCII (Kelvin sign, long s), accented letters, a
    // surrogate pair with a case pair of its own, and plain ASCII letters.
    const QString alphabet = QString::fromUtf8("aAbBkKsSzZ1 -\u00e9\u00c9\u212a\u017f\U00010400\U00010428");
    // Splits the alphabet into whole characters. A surrogate pair takes two QChars, so it is
    // copied as one piece and the index moves past both; randomText() therefore never joins half a
    // pair to another character.
    const QList<QString> units = [&] {
        QList<QString> out;
        for (qsizetype i = 0; i < alphabet.size(); ++i) {
            const qsizetype length = alphabet.at(i).isHighSurrogate() ? 2 : 1;
            out.append(alphabet.mid(i, length));
            i += length - 1;
        }
        return out;
    }();
    // A fixed seed, so a failing round comes back on the next run.
    QRandomGenerator random(53);
    const auto randomText = [&](int maxUnits) {
        QString out = QStringLiteral(""); // never null: Qt answers a null text otherwise
        // The upper bound of bounded() is exclusive, so the +1 makes maxUnits reachable. Zero is
        // possible too and gives an empty text.
        const int count = int(random.bounded(maxUnits + 1));
        for (int i = 0; i < count; ++i)
            out += units.at(random.bounded(units.size()));
        return out;
    };
    const auto startsWith = [](const QString& t, const QString& p) { return t.startsWith(p, Qt::CaseInsensitive); };
    const auto endsWith = [](const QString& t, const QString& p) { return t.endsWith(p, Qt::CaseInsensitive); };
    // Where qt is null, only the evaluation paths are compared with each other. Diacritic folding
    // is among these, as the Qt functions used here offer only case folding.
    const struct {
        const char* op;
        bool (*qt)(const QString&, const QString&); // Qt's own answer, where there is one
    } operations[] = {
        {"BEGINSWITH[c]", startsWith}, {"ENDSWITH[c]", endsWith}, {"BEGINSWITH", nullptr},
        {"BEGINSWITH[cd]", nullptr},   {"ENDSWITH[d]", nullptr},
    };
    const QVariant object = qbWrap(&t);
    for (int round = 0; round < 3000; ++round) {
        t.name = randomText(6);
        // Null in six rounds out of seven, so a missing text is checked against the same affixes
        // as a present one.
        t.note = round % 7 ? QString() : randomText(2);
        // Often a case-changed affix of the text, so that matches are common.
        QString part = randomText(3);
        if (round % 2) {
            // The cut counts QChars and may fall inside a surrogate pair, so affixes with half a
            // pair are tried as well. Odd rounds alternate: 1, 5, 9 take an upper-cased prefix and
            // 3, 7, 11 a lower-cased suffix.
            const qsizetype length = random.bounded(t.name.size() + 1);
            part = round % 4 == 1 ? t.name.left(length).toUpper() : t.name.right(length).toLower();
        }
        for (const auto& operation : operations) {
            for (const char* keyPath : {"name", "note"}) {
                const QBPredicate predicate = *QBPredicate::comparisonPredicate(keyPath, operation.op, part);
                const bool plain = predicate.evaluateWithObject(object);
                // The evaluator prepared for the class takes the shorter ways.
                const QBPredicate::Evaluator evaluator(predicate, &t.objectClass());
                // The evaluator is asked twice, through the wrapped object here and through the
                // bare pointer next, and both must repeat the plain answer.
                EXPECT_EQ(evaluator.evaluateWithObject(object), plain)
                    << keyPath << " " << operation.op << " '" << t.name.toStdString() << "' '" << part.toStdString() << "'";
                EXPECT_EQ(evaluator.evaluateWithObject(static_cast<const QBRuntimeObject*>(&t)), plain)
                    << keyPath << " " << operation.op << " '" << t.name.toStdString() << "' '" << part.toStdString() << "'";
                // The note is left out because it is mostly null. Comparing with a std::string
                // compares the characters, not the addresses of two literals.
                if (operation.qt && keyPath == std::string("name"))
                    EXPECT_EQ(plain, operation.qt(t.name, part))
                        << operation.op << " '" << t.name.toStdString() << "' '" << part.toStdString() << "'";
            }
        }
    }
}

TEST_F(Predicates, RepeatedEvaluationAnswersAsAFreshPredicateWhateverComesNext)
{
    // A predicate evaluated again and again prepares itself for the class of the
    // object at hand; objects of another class, maps and none must still read as a
    // predicate evaluated once (the general path) reads them.
    PredicateTransaction other;
    other.name = QStringLiteral("gift");
    other.note = QStringLiteral("kept");
    other.amount = dec("4");
    other.count = 700;
    // Neighbours differ in kind: the two splits have no count, name or note, the map is no runtime
    // object and one entry is null. Whatever the predicate prepared for one entry therefore does
    // not fit the next.
    const QVariantList objects{qbWrap(&t), qbWrap(&food), QVariantMap{{"count", 900}, {"name", "Garage"}, {"amount", -3}},
                               qbWrap(&other), QVariant(), qbWrap(&rent)};
    // Functions rather than finished predicates, so the expected answer can come from a predicate
    // that has not been evaluated before.
    const std::function<QBPredicate()> makers[] = {
        [] { return *QBPredicate::comparisonPredicate("count", ">=", 500); },
        [] { return *QBPredicate::comparisonPredicate("amount", "<", QVariant::fromValue(QBDecimal())); },
        [] { return *QBPredicate::comparisonPredicate("name", "BEGINSWITH[c]", "g"); },
        [] { return *QBPredicate::comparisonPredicate("note", "=", QVariant()); },
        [] { return *QBPredicate::comparisonPredicate("ANY splits.category", "==", "Rent"); },
        [] {
            return QBPredicate::orPredicate({QBPredicate::notPredicate(*QBPredicate::comparisonPredicate("category", "==", "Food")),
                                             *QBPredicate::comparisonPredicate("amount", "<=", -3)});
        },
    };
    for (size_t m = 0; m < std::size(makers); ++m) {
        for (qsizetype first = 0; first < objects.size(); ++first) { // each object the one it prepares on
            const QBPredicate kept = makers[m]();
            // Three rounds bring the first object back after the others, when the kept predicate
            // has already met all six. With first = 2 the order is 2, 3, 4, 5, 0, 1, and the whole
            // test makes 6 x 6 x 3 x 6 = 648 comparisons.
            for (int round = 0; round < 3; ++round) {
                for (qsizetype k = 0; k < objects.size(); ++k) {
                    const QVariant& object = objects[(first + k) % objects.size()];
                    EXPECT_EQ(kept.evaluateWithObject(object), makers[m]().evaluateWithObject(object))
                        << "predicate " << m << ", first object " << first << ", object " << (first + k) % objects.size();
                }
            }
        }
    }
}

TEST_F(Predicates, OnePredicateEvaluatedFromManyThreadsAtOnceAgrees)
{
    // Not evaluated before the threads start, so whatever it prepares on first use is prepared
    // while eight threads are reading it.
    const QBPredicate shared = QBPredicate::andPredicate(
        {*QBPredicate::comparisonPredicate("count", "=", 3), *QBPredicate::comparisonPredicate("name", "BEGINSWITH[c]", "caf")});
    const QVariant object = qbWrap(&t);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Both parts hold for the fixture's object, which nobody changes meanwhile, so each of
            // the 16,000 evaluations must be true and a false one adds 1 to wrong.
            for (int n = 0; n < 2000; ++n)
                wrong += shared.evaluateWithObject(object) ? 0 : 1;
        });
    // The threads use locals of this test by reference and must be joined before those go away and
    // before wrong is read.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(PredicateText, RefusesAnythingOutsideTheClosedLists)
{
    // Each row has one defect: a character not allowed in a key path, an empty path segment, a
    // modifier without a path, an unknown modifier or option, an unclosed bracket, or text after
    // the operator. The value 1 is acceptable in itself, so the refusal comes from the path or the
    // operator.
    const struct {
        const char* keyPath;
        const char* op;
    } cases[] = {
        {"name; DROP TABLE", "="}, {"a..b", "="}, {"", "="}, {"ANY", "="}, {"SOME splits.x", "="},
        {"name", "=~"},           {"name", "CONTAINS[x]"}, {"name", "CONTAINS[c"}, {"name", "FUNCTION("},
        {"name", ""},              {"name", "= 1 OR TRUEPREDICATE"},
    };
    for (const auto& c : cases) {
        QBError error;
        EXPECT_FALSE(QBPredicate::comparisonPredicate(c.keyPath, c.op, 1, &error)) << c.keyPath << " " << c.op;
        // A refusal must also explain itself; eval() prints this message when a predicate cannot
        // be built.
        EXPECT_FALSE(error.message().isEmpty());
    }
}

TEST(PredicateText, RunawayPatternsStopAtTheirLimits)
{
    // "self" tests the object itself instead of one of its keys. Forty letters can be divided
    // among the repeated groups in 2^39 ways, so a backtracking search with no limit might not end
    // in any useful time.
    const auto p = QBPredicate::comparisonPredicate("self", "MATCHES", "(a+)+b");
    ASSERT_TRUE(p);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(p->evaluateWithObject(QVariant(QString(40, u'a'))));
    // In milliseconds. The bound is generous, as it only has to tell a stopped match from a
    // runaway one.
    EXPECT_LT(timer.elapsed(), 20000);
}

// A pattern that ran out of time is not tried again for the next objects:
// the remaining hundred cost less than the first one.
TEST(PredicateText, PatternThatRanOutOfTimeIsNotRetriedForEveryObject)
{
    // A different pattern from the test above, so a time-out remembered from there cannot shorten
    // the first measurement.
    const auto p = QBPredicate::comparisonPredicate("self", "MATCHES", "(x+)+y");
    ASSERT_TRUE(p);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(p->evaluateWithObject(QVariant(QString(30, u'x') + QStringLiteral("-0"))));
    const qint64 first = timer.nsecsElapsed();
    timer.restart();
    // Each text has another ending, so remembering the answer for a text would not help; only
    // remembering the pattern makes these cheap.
    for (int i = 1; i <= 100; ++i)
        EXPECT_FALSE(p->evaluateWithObject(QVariant(QString(30, u'x') + QStringLiteral("-%1").arg(i))));
    const qint64 rest = timer.nsecsElapsed();
    EXPECT_LT(rest, first) << "first: " << first / 1000000 << " ms, next hundred: " << rest / 1000000 << " ms";
    // Other patterns, and the same one without folding options, still run.
    EXPECT_TRUE(QBPredicate::comparisonPredicate("self", "MATCHES", "x+-1")->evaluateWithObject(
        QVariant(QString(30, u'x') + QStringLiteral("-1"))));
}

TEST(PredicateText, FormatTextDescribesTheTree)
{
    // Built for its text only and never evaluated, so keys such as "status" need not exist on any
    // class.
    const QBPredicate p = QBPredicate::andPredicate({
        *QBPredicate::comparisonPredicate("ANY splits.category", "CONTAINS[cd]", "fo\"od"),
        QBPredicate::orPredicate({*QBPredicate::comparisonPredicate("count", ">=", 2),
                                  *QBPredicate::comparisonPredicate("status", "IN", QVariantList{1, "x"})}),
        QBPredicate::notPredicate(*QBPredicate::comparisonPredicate("note", "=", QVariant())),
        QBPredicate::compoundPredicate(QBPredicate::NotPredicateType,
                                       {*QBPredicate::comparisonPredicate("a", "<", 1.5),
                                        *QBPredicate::comparisonPredicate("b", "BETWEEN", QVariantList{1, 2})}),
    });
    // The text is normalized: "=" becomes "==", a null becomes nil and a quote inside a text is
    // escaped. Compounds below the top get parentheses while the outermost AND has none, and a NOT
    // over two predicates prints them joined by OR, which is how it evaluates.
    EXPECT_EQ(p.predicateFormat(),
              "ANY splits.category CONTAINS[cd] \"fo\\\"od\" AND (count >= 2 OR status IN {1, \"x\"}) AND (NOT note == "
              "nil) AND (NOT (a < 1.5 OR b BETWEEN {1, 2}))");
    EXPECT_EQ(QBPredicate::truePredicate().predicateFormat(), "TRUEPREDICATE");
}

TEST(PredicateTransform, RewritesComparisonsAndDropsNone)
{
    const QBPredicate a = *QBPredicate::comparisonPredicate("a", "=", 1);
    const QBPredicate b = *QBPredicate::comparisonPredicate("b", "=", 2);
    const QBPredicate tree = QBPredicate::orPredicate({a, QBPredicate::notPredicate(b), QBPredicate::falsePredicate()});

    // The block answers with the replacement for a comparison, or nullopt to remove it. Predicates
    // compare by content, which is how b is recognized inside the tree.
    const auto dropB = tree.transformUsingBlock([&](const QBPredicate& c) -> std::optional<QBPredicate> {
        if (c == b)
            return std::nullopt;
        return c;
    });
    ASSERT_TRUE(dropB);
    // The NOT around the dropped comparison stays in the tree with no subpredicates; it is not
    // removed along with its content.
    EXPECT_EQ(*dropB, QBPredicate::orPredicate({a, QBPredicate::compoundPredicate(QBPredicate::NotPredicateType, {}),
                                                QBPredicate::falsePredicate()}));

    const auto none = QBPredicate::andPredicate({a, b}).transformUsingBlock(
        [](const QBPredicate&) -> std::optional<QBPredicate> { return std::nullopt; });
    // A compound that loses all its parts survives as an empty one. An empty AND holds for any
    // object, so dropping comparisons here widens the match. A lone comparison has no compound
    // around it, so dropping it gives nullopt, as the last check shows.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isCompound());
    EXPECT_TRUE(none->subpredicates().isEmpty());
    EXPECT_FALSE(a.transformUsingBlock([](const QBPredicate&) -> std::optional<QBPredicate> { return std::nullopt; }));
}

TEST(SortDescriptors, SeveralKeysNullsFirstAndStable)
{
    // The id is the row's original position, so the expected lists read as indices into rows and
    // show whether equal rows kept their order.
    const auto row = [](const QVariant& group, const QVariant& name, int id) {
        return QVariant(QVariantMap{{"group", group}, {"name", name}, {"id", id}});
    };
    const QVariantList rows{row(2, "File 10", 0), row(1, "b", 1), row(QVariant(), "z", 2),
                            row(2, "file 2", 3),  row(1, "b", 4), row(1, "A", 5)};
    const auto ids = [](const QVariantList& sorted) {
        QList<int> out;
        for (const QVariant& v : sorted)
            out.append(v.toMap().value("id").toInt());
        return out;
    };
    // The null group comes first, then group 1 with "A" before the two "b" rows, which keep their
    // order 1, 4. In group 2 "File 10" precedes "file 2", as a capital F sorts below a small one.
    EXPECT_EQ(ids(qbSortedArrayUsingDescriptors(rows, {QBSortDescriptor("group"), QBSortDescriptor("name")})),
              (QList<int>{2, 5, 1, 4, 0, 3}));
    // Descending order moves the null group to the end. The localized standard comparison reads
    // digits as numbers, so "file 2" now comes before "File 10".
    EXPECT_EQ(ids(qbSortedArrayUsingDescriptors(
                  rows, {QBSortDescriptor("group", false),
                         QBSortDescriptor::localizedStandardSortDescriptor("name")})),
              (QList<int>{3, 0, 5, 1, 4, 2}));
    // Ignoring case still compares digit by digit: "File 10" precedes "file 2" because 1 is below
    // 2.
    EXPECT_EQ(ids(qbSortedArrayUsingDescriptors(rows, {QBSortDescriptor("name", true, QBSortDescriptor::Comparison::CaseInsensitiveCompare)})),
              (QList<int>{5, 1, 4, 0, 3, 2}));
    EXPECT_EQ(QBSortDescriptor("x").reversedSortDescriptor(), QBSortDescriptor("x", false));
}

TEST_F(Predicates, SortedObjectsOrderAsTheirValuesCompareWhateverTheListHolds)
{
    // Texts, decimals, instants and integers of objects are read straight from their
    // properties; a list that also holds maps, another class, a not-a-number, an
    // invalid date or an integer past a double's must order exactly as comparing the
    // values read one by one does.
    std::vector<std::unique_ptr<PredicateTransaction>> made;
    // A null pointer stands for a null name, distinct from the empty one further on. Names
    // differing only in case and amounts equal in value but not in digits, such as 1 and 1.00,
    // create ties that pass the decision to the next descriptor.
    const char* names[] = {"b", "A", nullptr, "a", "b", "", "B"};
    const char* amounts[] = {"1", "-2.5", "3", "1.00", "-2.50", "0", "10"};
    QVariantList objects;
    for (size_t i = 0; i < std::size(names); ++i) {
        auto object = std::make_unique<PredicateTransaction>();
        object->name = names[i] ? QString::fromLatin1(names[i]) : QString();
        object->amount = dec(amounts[i]);
        object->count = qint64(i % 3);
        object->date = QDateTime(QDate(2024, 3, 1 + int(i % 4)), QTime(12, 0), Qt::UTC);
        objects.append(qbWrap(object.get()));
        made.push_back(std::move(object));
    }
    PredicateTransaction notANumber;
    notANumber.name = QStringLiteral("a");
    notANumber.amount = QBDecimal::notANumber();
    // 2^53 + 1 is the first integer a double cannot hold: converted, it becomes 2^53 and would
    // compare equal to it.
    notANumber.count = (qint64(1) << 53) + 1; // beyond a double's exact integers; its date is invalid
    // From the uniform list on, each one adds something the direct reading of properties must cope
    // with: a map and a split, an object with extreme values, a map in first place whose name is a
    // number, and finally the same objects occurring twice.
    const QList<QVariantList> lists{
        objects,
        objects + QVariantList{QVariantMap{{"name", "a"}, {"amount", 2}}, qbWrap(&food)},
        objects + QVariantList{qbWrap(&notANumber)},
        QVariantList{QVariantMap{{"name", 7}}} + objects,
        objects + QVariantList{objects[1], objects[6], qbWrap(&notANumber), qbWrap(&notANumber)},
    };
    const QList<QList<QBSortDescriptor>> orders{
        {QBSortDescriptor("name"), QBSortDescriptor("amount", false)},
        {QBSortDescriptor::localizedStandardSortDescriptor("name", false), QBSortDescriptor("amount")},
        {QBSortDescriptor("amount"), QBSortDescriptor("name", true, QBSortDescriptor::Comparison::CaseInsensitiveCompare)},
        {QBSortDescriptor("amount"), QBSortDescriptor("name", true, QBSortDescriptor::Comparison::CaseInsensitiveCompare),
         QBSortDescriptor("name")},
        {QBSortDescriptor("date"), QBSortDescriptor("count", false)},
        {QBSortDescriptor("count"), QBSortDescriptor("date", false), QBSortDescriptor("amount")},
    };
    for (qsizetype l = 0; l < lists.size(); ++l) {
        for (qsizetype o = 0; o < orders.size(); ++o) {
            // The reference order: the first descriptor that tells two values apart decides, and 0
            // means that none does.
            const auto compare = [&](const QVariant& a, const QVariant& b) {
                for (const QBSortDescriptor& descriptor : orders[o])
                    if (const int c = descriptor.compareObject(a, b))
                        return c;
                return 0;
            };
            QVariantList expected = lists[l];
            // Stable, because the function under test must also keep rows with equal keys in their
            // incoming order.
            std::stable_sort(expected.begin(), expected.end(),
                             [&](const QVariant& a, const QVariant& b) { return compare(a, b) < 0; });
            EXPECT_EQ(qbSortedArrayUsingDescriptors(lists[l], orders[o]), expected) << "list " << l << ", order " << o;
            // The equal neighbours it reports are those the values say are equal.
            std::vector<char> equal;
            EXPECT_EQ(qbSortedArrayUsingDescriptors(lists[l], orders[o], &equal), expected);
            // Entry k tells whether row k ties with row k - 1. The first row has no predecessor,
            // so its entry stays 0.
            std::vector<char> expectedEqual(size_t(expected.size()), 0);
            for (qsizetype k = 1; k < expected.size(); ++k)
                expectedEqual[size_t(k)] = compare(expected[k - 1], expected[k]) == 0 ? 1 : 0;
            EXPECT_EQ(equal, expectedEqual) << "list " << l << ", order " << o;
        }
    }
}

TEST(SortDescriptors, MixedNumberKindsAndSharedPrefixesOrderExactly)
{
    // Values whose first digits or letters agree, or whose doubles coincide, still order exactly.
    const QVariantList values{QVariant::fromValue(QBDecimal::fromString(u"9007199254740993")),
                              qlonglong(9007199254740992),
                              -0.0,
                              QVariant::fromValue(QBDecimal::fromString(u"-0.5")),
                              0,
                              2.5,
                              QVariant::fromValue(QBDecimal::fromString(u"2.50000000000000000001"))};
    QVariantList rows;
    for (int i = 0; i < values.size(); ++i)
        rows.append(QVariantMap{{"v", values[i]}, {"id", i}});
    QList<int> ids;
    for (const QVariant& r : qbSortedArrayUsingDescriptors(rows, {QBSortDescriptor("v")}))
        ids.append(r.toMap().value("id").toInt());
    // -0.5 leads; -0.0 and 0 are equal and keep their order 2, 4; then 2.5 comes before the
    // slightly larger decimal, and 2^53 (id 1) before 2^53 + 1 (id 0).
    EXPECT_EQ(ids, (QList<int>{3, 2, 4, 5, 6, 1, 0}));

    QVariantList texts;
    for (const char* t : {"Grocery store", "Grocer", "grocery", "Gro", "Groceries"})
        texts.append(QVariantMap{{"t", QString::fromLatin1(t)}});
    QStringList sorted;
    for (const QVariant& r : qbSortedArrayUsingDescriptors(texts, {QBSortDescriptor("t", false, QBSortDescriptor::Comparison::CaseInsensitiveCompare)}))
        sorted.append(r.toMap().value("t").toString());
    // A text sorts above its own prefix when descending, so "Grocery store" precedes "grocery" and
    // "Grocer" precedes "Gro". In between, y is above i, which puts "grocery" before "Groceries".
    EXPECT_EQ(sorted, (QStringList{"Grocery store", "grocery", "Groceries", "Grocer", "Gro"}));
}

TEST(SortDescriptors, InstantsOrderByTheirMomentWhateverTheirZone)
{
    // Sorted by keys made of the instants: a null first, equal moments in their
    // order, moments before 1970 below later ones, an invalid date among the
    // values as the general comparison places it (beside everything, so by the id).
    const QDateTime noon(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
    // Rows 0 and 2 are the same moment written with different offsets, and row 4 lies one
    // millisecond earlier. Comparing the local clock times would separate the equal pair.
    const QList<QVariant> dates{QVariant(noon), QVariant(), QVariant(noon.toOffsetFromUtc(3600)),
                                QVariant(QDateTime(QDate(1901, 5, 2), QTime(0, 0), Qt::UTC)),
                                QVariant(noon.addMSecs(-1))};
    QVariantList rows;
    for (int i = 0; i < dates.size(); ++i)
        rows.append(QVariantMap{{"d", dates[i]}, {"id", i}});
    const auto ids = [](const QVariantList& sorted) {
        QList<int> out;
        for (const QVariant& v : sorted)
            out.append(v.toMap().value("id").toInt());
        return out;
    };
    EXPECT_EQ(ids(qbSortedArrayUsingDescriptors(rows, {QBSortDescriptor("d"), QBSortDescriptor("id")})),
              (QList<int>{1, 3, 4, 0, 2}));
    // Only the date is reversed. The id still ascends, so the equal moments stay 0, 2 while the
    // null moves to the end.
    EXPECT_EQ(ids(qbSortedArrayUsingDescriptors(rows, {QBSortDescriptor("d", false), QBSortDescriptor("id")})),
              (QList<int>{0, 2, 4, 3, 1}));
    rows.append(QVariantMap{{"d", QDateTime()}, {"id", 5}});
    // Only the first place is checked: the null row must still lead with an invalid date in the
    // list.
    EXPECT_EQ(ids(qbSortedArrayUsingDescriptors(rows, {QBSortDescriptor("d")})).first(), 1);
}

} // namespace
