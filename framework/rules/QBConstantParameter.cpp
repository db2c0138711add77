/*
 * Holds a rule operand that points at a named constant and maps it to a stored column. Writes
 * through the generic "value" and through setConstant both end in setStoredValue, which handles
 * the one field behind them.
 */
#include "rules/QBConstantParameter.h"

#include "foundation/QBConstant.h"
#include "rules/QBRulesSupport.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(QBConstantParameter, QBParameter, [](QBStoredClassBuilder<QBConstantParameter>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    // Archived in its stored form ("Class.Name").
    c.field({QStringLiteral("constant"), QBColumnEncoding::Constant}, &QBConstantParameter::value,
            &QBConstantParameter::setValue)
        .alsoSetBy(&QBConstantParameter::setConstant)
        .synchronizedAs(QStringLiteral("ConstantParameter.constant"), &QBConstantParameter::describeValue)
        .archivedAs(QStringLiteral("constant"));
    // "value" has no column of its own, so its dependence on "constant" is declared here.
    c.dependent(QStringLiteral("value"), {QStringLiteral("constant")});
    c.creatable();
})

void QBConstantParameter::setConstant(const QBConstant* constant)
{
    setStoredValue<&QBConstantParameter::setConstant>(constant_, constant);
}

QVariant QBConstantParameter::value() const
{
    // No constant gives an invalid variant, not a valid one holding a null pointer, so isValid()
    // tells the two states apart.
    return constant_ ? QVariant::fromValue(constant_) : QVariant();
}

void QBConstantParameter::setValue(const QVariant& value)
{
    // Const and non-const pointers are different metatypes, hence two tests. Anything else, such
    // as a string with the constant's name, clears the operand.
    if (value.metaType() == QMetaType::fromType<const QBConstant*>())
        setConstant(value.value<const QBConstant*>());
    else if (value.metaType() == QMetaType::fromType<QBConstant*>())
        setConstant(value.value<QBConstant*>());
    else
        setConstant(nullptr);
}

