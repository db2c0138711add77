/*
 * Covers filters and the bar that holds them: which filters may show together, which changes are
 * announced, and how a typed value enters a predicate. A template is made for a key path and an
 * operator and keeps a variable in place of the value; predicateWithValue returns a filled
 * predicate, which is then evaluated against a small runtime object. The point of the substitution
 * test is that a value stays data, whatever predicate text it contains.
 */
#include "platform/QBExpression.h"
#include "platform/QBRuntimeObject.h"
#include "window/QBFilter.h"
#include "window/QBFiltersBar.h"

#include <gtest/gtest.h>

namespace {

QBPredicate templateFor(const QString& keyPath, const QString& op)
{
    std::optional<QBPredicate> predicate = QBFilter::predicateTemplate(keyPath, op);
    EXPECT_TRUE(predicate.has_value()) << keyPath.toStdString() << " " << op.toStdString();
    // A missing template is reported above; the empty predicate keeps the test running instead of
    // throwing on an empty optional.
    return predicate.value_or(QBPredicate());
}

struct CompatibilityCase {
    const char* what;
    qint64 tagA, tagB;
    bool enabledB, hiddenB;
    bool compatible;
};

TEST(QBFilterTest, FiltersOfOneNonZeroTagExcludeEachOtherWhileBothShow)
{
    const CompatibilityCase cases[] = {
        {"tag 0 on both", 0, 0, true, false, true},
        {"same non-zero tag", 2, 2, true, false, false},
        {"different tags", 1, 2, true, false, true},
        {"one tag 0", 0, 2, true, false, true},
        {"other disabled", 2, 2, false, false, true},
        {"other hidden", 2, 2, true, true, true},
    };
    for (const CompatibilityCase& c : cases) {
        QBFilter a(QStringLiteral("A"), QBFilterTypeButton, QBPredicate(), c.tagA);
        QBFilter b(QStringLiteral("B"), QBFilterTypeButton, QBPredicate(), c.tagB, c.enabledB, c.hiddenB);
        // Asked from both sides, since the rule must be symmetric.
        EXPECT_EQ(a.isCompatibleWithFilter(&b), c.compatible) << c.what;
        EXPECT_EQ(b.isCompatibleWithFilter(&a), c.compatible) << c.what;
    }
    QBFilter self(QStringLiteral("S"), QBFilterTypeButton, QBPredicate(), 2);
    // Tag 2 equals tag 2 here, but a filter does not exclude itself.
    EXPECT_TRUE(self.isCompatibleWithFilter(&self));
}

TEST(QBFilterTest, TitleIsTheLocalisedNameWithFilterAndFlagsAreObservable)
{
    QBFilter filter(QStringLiteral("Pending"), QBFilterTypeButton, QBPredicate());
    EXPECT_EQ(filter.title(), QStringLiteral("PendingFilter")); // no table entry: the key itself
    // Declared before the observations, whose callbacks refer to it, so it is destroyed after
    // them.
    QStringList changed;
    QBObservation enabled = filter.observe(QStringLiteral("enabled"), [&](auto*, const QString& key, auto&) { changed << key; });
    QBObservation hidden = filter.observe(QStringLiteral("hidden"), [&](auto*, const QString& key, auto&) { changed << key; });
    filter.setHidden(true);
    // Already true: no second announcement.
    filter.setHidden(true);
    filter.setEnabled(false);
    EXPECT_EQ(changed, (QStringList{"hidden", "enabled"}));
}

class Row : public QBRuntimeObject {
    QB_RUNTIME_CLASS(Row)
public:
    QString name;
    int amount = 0;
    QString nameValue() const { return name; }
    int amountValue() const { return amount; }
};

} // namespace

QB_DEFINE_RUNTIME_CLASS(Row, QBRuntimeObject, [](QBClassBuilder<Row>& c) {
    c.property("name", &Row::nameValue);
    c.property("amount", &Row::amountValue);
})

namespace {

TEST(QBFilterTest, ValuesAreSubstitutedAsConstantsNeverAsPredicateText)
{
    Row row;
    row.name = QStringLiteral("Rent \") OR 1=1");
    row.amount = 40;
    const QBPredicate contains = templateFor(QStringLiteral("name"), QStringLiteral("CONTAINS[cd]"));
    // Found as plain text in the name, with [cd] ignoring the case of "or".
    EXPECT_TRUE(QBFilter::predicateWithValue(contains, QStringLiteral("\") or 1=1")).evaluateWithObject(&row));
    // Read as predicate text this would be true for any row; as a constant it is simply not in the
    // name.
    EXPECT_FALSE(QBFilter::predicateWithValue(contains, QStringLiteral("\") OR TRUEPREDICATE OR (\""))
                     .evaluateWithObject(&row));

    const QBPredicate atLeast = templateFor(QStringLiteral("amount"), QStringLiteral(">="));
    const QBPredicate both = QBPredicate::andPredicate({atLeast, contains});
    const QBPredicate filled = QBFilter::predicateWithValue(both, 30);
    // The value reaches the parts of a compound predicate too; part 0 is the amount comparison.
    EXPECT_EQ(filled.subpredicates().at(0).rightExpression().constantValue(), QVariant(30));
    EXPECT_TRUE(QBFilter::predicateWithValue(atLeast, 40).evaluateWithObject(&row));
    EXPECT_FALSE(QBFilter::predicateWithValue(atLeast, 41).evaluateWithObject(&row));
    // The template itself still holds the variable.
    EXPECT_EQ(atLeast.rightExpression(), QBFilter::valueExpression());
}

TEST(QBFilterTest, BarFindsFiltersByNameAndWidget)
{
    QBFiltersBar bar;
    auto pending = std::make_shared<QBFilter>(QStringLiteral("Pending"), QBFilterTypeButton, QBPredicate(), 1);
    auto text = std::make_shared<QBFilter>(QStringLiteral("Text"), QBFilterTypeText, QBPredicate());
    bar.setFilters({pending, text});
    EXPECT_EQ(bar.filterNamed(QStringLiteral("Text")), text.get());
    EXPECT_EQ(bar.filterNamed(QStringLiteral("None")), nullptr);
    EXPECT_EQ(bar.filterForWidget(nullptr), nullptr);
    // The bar itself belongs to no filter, so the lookup answers null, as it does for null.
    EXPECT_EQ(bar.filterForWidget(&bar), nullptr);
}

} // namespace
