/*
 * Carries out a rule action that moves part of a transaction's amount out of its first split into
 * a newly added one, and keeps the action's parameters in a form the rule editor can show.
 * updateObject settles the class of each parameter, activeKeysForObject picks the editor's fields
 * from the kind in parameter2, and applyAction reads the same parameters to do the split. Ratio
 * actions share two running totals through the rule context, so each call depends on the ratio
 * calls made before it.
 */
#include "library/ZVExtractCategoryActionTemplate.h"

#include "accounts/ZVCategory.h"
#include "foundation/QBNumberFormatter.h"
#include "library/ZVCategoryActionTemplate.h"
#include "library/ZVTemplateWidgets.h"
#include "platform/QBDecimal.h"
#include "rules/QBAction.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBStringParameter.h"
#include "transactions/ZVAbstractTransaction.h"
#include "transactions/ZVAbstractTransactionSplit.h"

QB_DEFINE_RUNTIME_CLASS(ZVExtractCategoryActionTemplate, QBActionTemplate,
                        [](QBClassBuilder<ZVExtractCategoryActionTemplate>&) {})

namespace {

// Folds a parameter of another class, an unset number and NaN into one "no number" answer, so
// callers need a single test before they calculate.
std::optional<QBDecimal> numberOf(const QBParameter* parameter)
{
    const auto* number = dynamic_cast<const QBNumberParameter*>(parameter);
    if (!number || !number->number() || number->number()->isNaN())
        return std::nullopt;
    return number->number();
}

QBDecimal decimalInContext(const QBRuleContext& context, const QString& key)
{
    const QVariant value = context.value(key);
    // A missing key gives an invalid variant, whose type is not QBDecimal, so the first ratio of a
    // rule starts from zero. The type test is exact: a string or double under the key counts as
    // zero too.
    return value.metaType() == QMetaType::fromType<QBDecimal>() ? value.value<QBDecimal>() : QBDecimal::zero();
}

// The amount to extract, or none; a ratio also counts into the rule's totals.
std::optional<QBDecimal> extractedAmount(const QBAction* action, const ZVAbstractTransaction& transaction,
                                         QBRuleContext& context)
{
    const auto* kind = dynamic_cast<const QBStringParameter*>(action->parameter2());
    const QString type = kind ? kind->string() : QString();
    if (type == u"value")
        return numberOf(action->parameter3());
    if (type == u"var") {
        const auto* name = dynamic_cast<const QBStringParameter*>(action->parameter3());
        const QVariant variable = name ? context.value(name->string()) : QVariant();
        // Only a variable held as text is read here; a missing one or one of another type extracts
        // nothing.
        if (variable.metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        std::optional<QBDecimal> number;
        if (!QBNumberFormatter().getObjectValue(&number, variable.toString()) || !number || number->isNaN())
            return std::nullopt;
        return number;
    }
    if (type != u"ratio")
        return std::nullopt;
    const std::optional<QBDecimal> ratio = numberOf(action->parameter3());
    if (!ratio)
        return std::nullopt;
    const QBCurrencyProtocol* currency = transaction.amountCurrency();
    const QBDecimal amount = transaction.amount();
    // The ratio applies to the whole amount of the transaction, not to what earlier actions left
    // in the first split.
    QBDecimal extracted = amount.decimalNumberByMultiplyingBy(*ratio, currency);
    const QBDecimal totalRatio = decimalInContext(context, ZVExtractCategoryActionTemplate::TotalRatioContextKey) + *ratio;
    const QBDecimal totalAmount = decimalInContext(context, ZVExtractCategoryActionTemplate::TotalAmountContextKey)
                                      .decimalNumberByAdding(extracted, currency);
    // The totals must go back into the context because each ratio action is a separate call and
    // finds the earlier ones only there.
    context.insert(ZVExtractCategoryActionTemplate::TotalRatioContextKey, QVariant::fromValue(totalRatio));
    context.insert(ZVExtractCategoryActionTemplate::TotalAmountContextKey, QVariant::fromValue(totalAmount));
    // The ratio that brings the total to exactly 1 also takes the rounding remainder. With 10.01
    // and four ratios of 0.25, each part rounds from 2.5025 to 2.50 and the total is 10.00, so the
    // last part becomes 2.51. Ratios that end below 1, or step over it, get no correction.
    if (totalRatio.compare(QBDecimal(1)) == 0)
        extracted = extracted.decimalNumberByAdding(amount.decimalNumberBySubtracting(totalAmount, currency), currency);
    return extracted;
}

} // namespace

// These words are stored in parameter2 and compared literally in extractedAmount, updateObject and
// activeKeysForObject, so a new kind needs a branch there as well.
QStringList ZVExtractCategoryActionTemplate::types() const
{
    return {QStringLiteral("value"), QStringLiteral("var"), QStringLiteral("ratio")};
}

void ZVExtractCategoryActionTemplate::updateObject(QBRuntimeObject* object) const
{
    QBActionTemplate::updateObject(object);
    auto* action = dynamic_cast<QBAction*>(object);
    if (!action)
        return;
    QBDatabaseManager* manager = action->databaseManager();
    // A parameter that already has the right class is kept, so repeated calls do not lose the
    // chosen category.
    if (!dynamic_cast<QBReferenceParameter*>(action->parameter1()))
        action->setParameter1(QBDatabaseObject::create<QBReferenceParameter>(manager));
    ZVTemplateWidgets::clearUnlessKindOf<ZVCategory>(action->parameter1());

    QBStringParameter* kind = ensureStringParameter(action, 2);
    // The kind has to be settled before parameter3 is looked at, because it decides the class that
    // parameter3 must have.
    if (!types().contains(kind->string()))
        kind->setString(QStringLiteral("value"));

    if (kind->string() == u"var") {
        ensureStringParameter(action, 3);
    } else if (!dynamic_cast<QBNumberParameter*>(action->parameter3())) {
        // "value" and "ratio" share a number parameter, so switching between them keeps the
        // number: 0.5 as a value becomes a ratio of one half. A newly made parameter starts
        // without a number, and the action then changes nothing until one is entered.
        auto* number = QBDatabaseObject::create<QBNumberParameter>(manager);
        number->setNumber(std::nullopt);
        action->setParameter3(number);
    }
    clearParameters(action, 4, 5);
}

QStringList ZVExtractCategoryActionTemplate::activeKeysForObject(QBRuntimeObject* object) const
{
    QStringList keys{ObjectButtonKey,
                     QStringLiteral("Button:parameter2.value") + qbMenuSource(QStringLiteral("|Action.extractCategory.%1;%2"), types())};
    // The three fields all edit parameter3 and differ in how they show it, so at most one of them
    // is active at a time.
    const QString type = stringValue(dynamic_cast<QBAction*>(object), 2);
    if (type == u"value")
        keys << QStringLiteral("NumberField:parameter3.value");
    else if (type == u"var")
        keys << QStringLiteral("TextField:parameter3.value");
    else if (type == u"ratio")
        keys << QStringLiteral("PercentageField:parameter3.value");
    return keys;
}

QBTemplateWidgetPointer ZVExtractCategoryActionTemplate::createWidgetForKey(const QString& key,
                                                                           QBRuntimeObject* object) const
{
    if (key == ObjectButtonKey) {
        auto* action = dynamic_cast<QBAction*>(object);
        // The function reads parameter1 when it is called instead of capturing the pointer now,
        // since updateObject may replace that parameter later.
        return ZVCategoryActionTemplate::categoriesPopUp(action ? action->databaseManager() : nullptr,
                                                         [action] { return action ? action->parameter1() : nullptr; });
    }
    return QBActionTemplate::createWidgetForKey(key, object);
}

void ZVExtractCategoryActionTemplate::updateWidget(QBTemplateWidget& widget, const QString& key,
                                                   QBRuntimeObject* object) const
{
    if (key == ObjectButtonKey) {
        auto* action = dynamic_cast<QBAction*>(object);
        ZVTemplateWidgets::selectValue(
            widget, qbWrap(action ? ZVTemplateWidgets::referencedObject<ZVCategory>(action->parameter1()) : nullptr));
        return;
    }
    QBActionTemplate::updateWidget(widget, key, object);
}

void ZVExtractCategoryActionTemplate::applyAction(QBAction* action, QBRuntimeObject* object,
                                                  QBRuleContext& context) const
{
    auto* transaction = dynamic_cast<ZVAbstractTransaction*>(object);
    if (!action || !transaction)
        return;
    // The part is worked out before the transaction is touched, so an action without a usable
    // number leaves no empty split behind.
    const std::optional<QBDecimal> extracted = extractedAmount(action, *transaction, context);
    if (!extracted)
        return;
    const QBCurrencyProtocol* currency = transaction->amountCurrency();
    // A transaction without splits keeps its amount in a first split.
    if (transaction->splits().isEmpty())
        transaction->addSplit()->setAmount(transaction->amount());
    transaction->setUseSumOfSplits(true);
    ZVAbstractTransactionSplit* first = transaction->splits().first();
    // What leaves the first split is exactly what the new one receives, so the sum stays the same:
    // 100.00 with 30.00 extracted gives 70.00 and 30.00.
    first->setAmountPreservingRawKeys(first->amount().decimalNumberBySubtracting(*extracted, currency), true);
    ZVAbstractTransactionSplit* part = transaction->addSplit();
    part->setAmount(*extracted);
    part->setCategory(ZVTemplateWidgets::referencedObject<ZVCategory>(action->parameter1()));
    const QBDecimal rest = first->amountWithoutTaxes();
    // When the whole amount was extracted, the first split has nothing left and goes. It stays if
    // its amount without taxes is still a number other than zero. The new split was added before
    // this, so the transaction is not left without one.
    if (first->amount().isZero() && (rest.isNaN() || rest.isZero()))
        first->deleteObject();
}
