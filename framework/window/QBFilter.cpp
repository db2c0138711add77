/*
 * Describes one filter criterion and builds the predicates it contributes. predicateTemplate()
 * parses an operator text into a comparison and puts the variable "value" on its right side;
 * predicateWithValue() later fills that variable with a constant. The two work together only while
 * they share the same variable name.
 */
#include "window/QBFilter.h"

#include "platform/QBExpression.h"
#include "platform/QBLocalizedString.h"

QB_DEFINE_RUNTIME_CLASS(QBFilter, QBRuntimeObject, [](QBClassBuilder<QBFilter>& c) {
    c.property("name", &QBFilter::name);
    c.property("type", &QBFilter::type);
    c.property("tag", &QBFilter::tag);
    // This key and "hidden" must match the names the setters pass to setAndNotify().
    c.property("enabled", &QBFilter::isEnabled, &QBFilter::setEnabled);
    c.property("hidden", &QBFilter::isHidden, &QBFilter::setHidden);
    c.property("title", &QBFilter::title).dependsOn({"name"});
})

namespace {

const QString valueVariable = QStringLiteral("value");

QBPredicate rebuiltComparison(const QBPredicate& comparison, const QBExpression& left, const QBExpression& right)
{
    // A custom comparison is identified by its selector instead of an operator type, so it needs
    // its own factory call.
    if (comparison.predicateOperatorType() == QBPredicate::CustomSelectorPredicateOperatorType)
        return QBPredicate::customComparisonPredicate(left, right, comparison.comparisonPredicateModifier(),
                                                      comparison.customSelector());
    return QBPredicate::comparisonPredicate(left, right, comparison.comparisonPredicateModifier(),
                                            comparison.predicateOperatorType(), comparison.options());
}

} // namespace

void QBFilter::setNoObjectEntry(const QString& title, const QBPredicate& predicate)
{
    noObjectTitle_ = title;
    // A null title removes the entry together with its predicate; an empty but non-null title
    // still counts as an entry.
    noObjectPredicate_ = title.isNull() ? std::nullopt : std::optional<QBPredicate>(predicate);
}

QBFilter::QBFilter(const QString& name, qint32 type, const QBPredicate& predicate, qint64 tag, bool enabled,
                   bool hidden)
    : name_(name)
    , type_(type)
    , predicate_(predicate)
    , tag_(tag)
    , enabled_(enabled)
    , hidden_(hidden)
{
}

QString QBFilter::title() const
{
    return QBLocalizedString(name_ + QStringLiteral("Filter"));
}

bool QBFilter::isCompatibleWithFilter(const QBFilter* other) const
{
    if (!other || other == this)
        return true;
    // Tag 0 means no group. Two filters with tag 3 that are both shown give false; hide or disable
    // one and the result is true.
    const bool sameGroup = tag_ != 0 && other->tag_ == tag_;
    const bool bothShown = enabled_ && other->enabled_ && !hidden_ && !other->hidden_;
    return !(sameGroup && bothShown);
}

QBExpression QBFilter::valueExpression()
{
    static const QBExpression variable = QBExpression::expressionForVariable(valueVariable);
    return variable;
}

std::optional<QBPredicate> QBFilter::predicateTemplate(const QString& keyPath, const QString& operatorText,
                                                       QBError* error)
{
    // The null value only fills the right side while the operator text is parsed; the variable
    // takes its place below.
    std::optional<QBPredicate> comparison = QBPredicate::comparisonPredicate(keyPath, operatorText, QVariant(), error);
    if (!comparison)
        return std::nullopt;
    return rebuiltComparison(*comparison, comparison->leftExpression(), valueExpression());
}

QBPredicate QBFilter::predicateWithValue(const QBPredicate& templatePredicate, const QVariant& value)
{
    return templatePredicate.predicateWithSubstitutionVariables({{valueVariable, value}});
}
