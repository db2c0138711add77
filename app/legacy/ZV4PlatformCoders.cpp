#include "legacy/ZV4PlatformCoders.h"

#include "legacy/ZV4Constants.h"
#include "legacy/ZV4Logging.h"

#include "platform/QBExpression.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBPredicate.h"

#include <QColor>
#include <QImage>

#include <cmath>
#include <memory>

namespace {

QString key(const char* text)
{
    return QString::fromLatin1(text);
}

QBError malformed(const QString& what)
{
    return QBError(QBKeyedArchiveErrorDomain, QBKeyedArchiveErrorCorrupt, QStringLiteral("The archive is damaged: %1.").arg(what));
}

// The platform writes colour components as ASCII numbers separated by blanks.
std::optional<QList<double>> components(const QByteArray& bytes, int minimum, int maximum)
{
    QList<double> values;
    for (const QByteArray& part : bytes.trimmed().split(' ')) {
        if (part.isEmpty() || part == QByteArray(1, '\0'))
            continue;
        bool ok = false;
        QByteArray clean = part;
        clean.replace('\0', "");
        const double v = clean.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        values.append(std::clamp(v, 0.0, 1.0));
    }
    if (values.size() < minimum || values.size() > maximum)
        return std::nullopt;
    return values;
}

QVariant decodeColor(QBKeyedUnarchiver& coder)
{
    const int space = coder.decodeInt(key("NSColorSpace"));
    if (coder.hasFailed())
        return {};
    std::optional<QList<double>> c;
    switch (space) {
    case 1: // calibrated RGB
    case 2: // device RGB
        if ((c = components(coder.decodeData(key("NSRGB")), 3, 4)))
            return QColor::fromRgbF(float((*c)[0]), float((*c)[1]), float((*c)[2]), float(c->value(3, 1.0)));
        break;
    case 3: // calibrated white
    case 4: // device white
        if ((c = components(coder.decodeData(key("NSWhite")), 1, 2)))
            return QColor::fromRgbF(float((*c)[0]), float((*c)[0]), float((*c)[0]), float(c->value(1, 1.0)));
        break;
    case 5: // device CMYK
        if ((c = components(coder.decodeData(key("NSCMYK")), 4, 5)))
            return QColor::fromCmykF(float((*c)[0]), float((*c)[1]), float((*c)[2]), float((*c)[3]),
                                     float(c->value(4, 1.0)))
                .toRgb();
        break;
    case 6: { // a named colour: its stored fallback colour
        const QVariant fallback = coder.decodeObject(key("NSColor"));
        if (fallback.metaType() == QMetaType::fromType<QColor>())
            return fallback;
        qCWarning(lcZVLegacy) << "A named colour without a stored colour is left out.";
        return QColor();
    }
    default:
        qCWarning(lcZVLegacy) << "A colour in colour space" << space << "is left out.";
        return QColor();
    }
    if (!coder.hasFailed())
        coder.failWithError(malformed(QStringLiteral("a colour's components are not numbers")));
    return {};
}

QVariant decodeBitmap(QBKeyedUnarchiver& coder)
{
    const QByteArray bytes = coder.decodeData(key("NSTIFFRepresentation"));
    QImage image = QImage::fromData(bytes);
    if (image.isNull() && !coder.hasFailed())
        qCWarning(lcZVLegacy) << "An archived bitmap of" << bytes.size() << "bytes could not be decoded.";
    return image;
}

QImage firstImage(const QVariant& value, int depth = 0)
{
    if (value.metaType() == QMetaType::fromType<QImage>())
        return value.value<QImage>();
    if (value.typeId() == QMetaType::QVariantList && depth < 4)
        for (const QVariant& element : value.toList())
            if (QImage image = firstImage(element, depth + 1); !image.isNull())
                return image;
    return {};
}

QVariant decodeImage(QBKeyedUnarchiver& coder)
{
    QImage image = firstImage(coder.decodeArray(key("NSReps")));
    if (image.isNull() && !coder.hasFailed())
        qCWarning(lcZVLegacy) << "An archived image holds no bitmap that can be decoded; it is left out.";
    return image;
}

// Predicates and expressions.

QVariant unsupported(const QString& description)
{
    qCWarning(lcZVLegacy) << "A rule condition holds a part the rules engine cannot hold:" << description;
    return QVariant::fromValue(ZV4UnsupportedCondition{description});
}

bool isUnsupported(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<ZV4UnsupportedCondition>();
}

QVariant decodeConstantExpression(QBKeyedUnarchiver& coder)
{
    return QVariant::fromValue(QBExpression::expressionForConstantValue(coder.decodeObject(key("NSConstantValue"))));
}

QVariant decodeKeyPathExpression(QBKeyedUnarchiver& coder)
{
    if (coder.containsValue(key("NSKeyPath")))
        return QVariant::fromValue(QBExpression::expressionForKeyPath(coder.decodeString(key("NSKeyPath"))));
    // A function expression: valueForKey(Path): of the evaluated object, the path as its argument.
    const QString selector = coder.decodeString(key("NSSelectorName"));
    const QVariant operand = coder.decodeObject(key("NSOperand"));
    const QVariantList arguments = coder.decodeArray(key("NSArguments"));
    if (coder.hasFailed())
        return {};
    if ((selector != key("valueForKey:") && selector != key("valueForKeyPath:")) || arguments.size() != 1
        || operand.typeId() != QMetaType::QString || operand.toString() != key("SELF"))
        return unsupported(QStringLiteral("a key path of another form"));
    const QBExpression argument = arguments.first().value<QBExpression>();
    if (argument.expressionType() != QBExpression::ConstantValueExpressionType
        || argument.constantValue().typeId() != QMetaType::QString)
        return unsupported(QStringLiteral("a key path that is not a text"));
    return QVariant::fromValue(QBExpression::expressionForKeyPath(argument.constantValue().toString()));
}

QVariant decodeSelfExpression(QBKeyedUnarchiver&)
{
    return key("SELF"); // only the operand of a key path
}

QVariant decodeVariableExpression(QBKeyedUnarchiver& coder)
{
    return QVariant::fromValue(QBExpression::expressionForVariable(coder.decodeString(key("NSVariable"))));
}

QVariant decodeAggregateExpression(QBKeyedUnarchiver& coder)
{
    QList<QBExpression> expressions;
    for (const QVariant& element : coder.decodeArray(key("NSCollection"))) {
        if (isUnsupported(element))
            return element;
        if (element.metaType() != QMetaType::fromType<QBExpression>()) {
            coder.failWithError(malformed(QStringLiteral("an aggregate holds something other than expressions")));
            return {};
        }
        expressions.append(element.value<QBExpression>());
    }
    return QVariant::fromValue(QBExpression::expressionForAggregate(expressions));
}

QVariant decodeOperator(QBKeyedUnarchiver& coder)
{
    QVariantMap out;
    out.insert(key("type"), coder.decodeInt(key("NSOperatorType")));
    out.insert(key("modifier"), coder.decodeInt(key("NSModifier")));
    out.insert(key("options"), coder.decodeInt(key("NSOptions")));
    out.insert(key("selector"), coder.decodeString(key("NSSelectorName")));
    return out;
}

bool knownOperatorType(int type)
{
    return (type >= 0 && type <= 11) || type == 99 || type == 100;
}

QVariant decodeComparison(QBKeyedUnarchiver& coder)
{
    const QVariant op = coder.decodeObject(key("NSPredicateOperator"));
    const QVariant left = coder.decodeObject(key("NSLeftExpression"));
    const QVariant right = coder.decodeObject(key("NSRightExpression"));
    if (coder.hasFailed())
        return {};
    if (isUnsupported(left))
        return left;
    if (isUnsupported(right))
        return right;
    if (op.typeId() != QMetaType::QVariantMap || left.metaType() != QMetaType::fromType<QBExpression>()
        || right.metaType() != QMetaType::fromType<QBExpression>()) {
        coder.failWithError(malformed(QStringLiteral("a comparison lacks its operator or expressions")));
        return {};
    }
    const QVariantMap o = op.toMap();
    const int type = o.value(key("type")).toInt();
    const int modifier = o.value(key("modifier")).toInt();
    const unsigned options = unsigned(o.value(key("options")).toInt());
    if (modifier < 0 || modifier > 2)
        return unsupported(QStringLiteral("comparison modifier %1").arg(modifier));
    if (!knownOperatorType(type))
        return unsupported(QStringLiteral("operator %1").arg(type));
    const auto m = QBPredicate::ComparisonPredicateModifier(modifier);
    if (type == QBPredicate::CustomSelectorPredicateOperatorType) {
        const QString selector = o.value(key("selector")).toString();
        if (!QBPredicate::hasCustomComparison(selector))
            return unsupported(QStringLiteral("the comparison “%1”").arg(selector));
        return QVariant::fromValue(
            QBPredicate::customComparisonPredicate(left.value<QBExpression>(), right.value<QBExpression>(), m, selector));
    }
    return QVariant::fromValue(QBPredicate::comparisonPredicate(left.value<QBExpression>(), right.value<QBExpression>(),
                                                                m, QBPredicate::PredicateOperatorType(type),
                                                                options & 7u));
}

QVariant decodeCompound(QBKeyedUnarchiver& coder)
{
    const int type = coder.decodeInt(key("NSCompoundPredicateType"));
    const QVariantList elements = coder.decodeArray(key("NSSubpredicates"));
    if (coder.hasFailed())
        return {};
    if (type < 0 || type > 2)
        return unsupported(QStringLiteral("compound type %1").arg(type));
    QList<QBPredicate> subpredicates;
    for (const QVariant& element : elements) {
        if (isUnsupported(element))
            return element;
        if (element.metaType() != QMetaType::fromType<QBPredicate>()) {
            coder.failWithError(malformed(QStringLiteral("a compound condition holds something other than conditions")));
            return {};
        }
        subpredicates.append(element.value<QBPredicate>());
    }
    if (type == QBPredicate::NotPredicateType && subpredicates.size() != 1) {
        coder.failWithError(malformed(QStringLiteral("a negation holds %1 conditions").arg(subpredicates.size())));
        return {};
    }
    return QVariant::fromValue(QBPredicate::compoundPredicate(QBPredicate::CompoundPredicateType(type), subpredicates));
}

template <class T>
QVariant decodeFormatConstant(QBKeyedUnarchiver& coder)
{
    const QString name = coder.decodeString(key("name"));
    const T* constant = T::constantWithName(name);
    if (!constant && !coder.hasFailed())
        return unsupported(QStringLiteral("the unknown constant “%1”").arg(name));
    return QVariant::fromValue(static_cast<const QBConstant*>(constant));
}

// Writers.

struct ArchivedOperator {
    int type = 0;
    int modifier = 0;
    int options = 0;
};

QStringList expressionClass(const QVariant& value)
{
    switch (value.value<QBExpression>().expressionType()) {
    case QBExpression::ConstantValueExpressionType: return {key("NSConstantValueExpression"), key("NSExpression"), key("NSObject")};
    case QBExpression::KeyPathExpressionType: return {key("NSKeyPathExpression"), key("NSExpression"), key("NSObject")};
    case QBExpression::VariableExpressionType: return {key("NSVariableExpression"), key("NSExpression"), key("NSObject")};
    case QBExpression::AggregateExpressionType: return {key("NSAggregateExpression"), key("NSExpression"), key("NSObject")};
    }
    return {};
}

QStringList predicateClass(const QVariant& value)
{
    const QBPredicate p = value.value<QBPredicate>();
    switch (p.kind()) {
    case QBPredicate::Kind::True: return {key("NSTruePredicate"), key("NSPredicate"), key("NSObject")};
    case QBPredicate::Kind::False: return {key("NSFalsePredicate"), key("NSPredicate"), key("NSObject")};
    case QBPredicate::Kind::Compound: return {key("NSCompoundPredicate"), key("NSPredicate"), key("NSObject")};
    case QBPredicate::Kind::Comparison: return {key("NSComparisonPredicate"), key("NSPredicate"), key("NSObject")};
    }
    return {};
}

void encodeExpression(QBKeyedArchiver& coder, const QVariant& value)
{
    const QBExpression e = value.value<QBExpression>();
    switch (e.expressionType()) {
    case QBExpression::ConstantValueExpressionType:
        coder.encodeObject(e.constantValue(), key("NSConstantValue"));
        break;
    case QBExpression::KeyPathExpressionType:
        coder.encodeObject(e.keyPath(), key("NSKeyPath"));
        break;
    case QBExpression::VariableExpressionType:
        coder.encodeObject(e.variable(), key("NSVariable"));
        break;
    case QBExpression::AggregateExpressionType: {
        QVariantList list;
        for (const QBExpression& element : e.collection())
            list.append(QVariant::fromValue(element));
        coder.encodeObject(list, key("NSCollection"));
        break;
    }
    }
    coder.encodeInt(int(e.expressionType()), key("NSExpressionType"));
}

void encodePredicate(QBKeyedArchiver& coder, const QVariant& value)
{
    const QBPredicate p = value.value<QBPredicate>();
    if (!p.isCompound() && !p.isComparison())
        return;
    if (p.isCompound()) {
        coder.encodeInt(int(p.compoundPredicateType()), key("NSCompoundPredicateType"));
        QVariantList list;
        for (const QBPredicate& sub : p.subpredicates())
            list.append(QVariant::fromValue(sub));
        coder.encodeObject(list, key("NSSubpredicates"));
        return;
    }
    const ArchivedOperator op{int(p.predicateOperatorType()), int(p.comparisonPredicateModifier()), int(p.options())};
    coder.encodeObject(QVariant::fromValue(op), key("NSPredicateOperator"));
    coder.encodeObject(QVariant::fromValue(p.leftExpression()), key("NSLeftExpression"));
    coder.encodeObject(QVariant::fromValue(p.rightExpression()), key("NSRightExpression"));
}

} // namespace

void ZV4PlatformCoders::installDecoders(QBKeyedUnarchiver& unarchiver)
{
    unarchiver.setValueDecoder(key("NSColor"), decodeColor);
    unarchiver.setValueDecoder(key("NSImage"), decodeImage);
    unarchiver.setValueDecoder(key("NSBitmapImageRep"), decodeBitmap);
    unarchiver.setValueDecoder(key("NSCompoundPredicate"), decodeCompound);
    unarchiver.setValueDecoder(key("NSComparisonPredicate"), decodeComparison);
    unarchiver.setValueDecoder(key("NSTruePredicate"),
                               [](QBKeyedUnarchiver&) { return QVariant::fromValue(QBPredicate::truePredicate()); });
    unarchiver.setValueDecoder(key("NSFalsePredicate"),
                               [](QBKeyedUnarchiver&) { return QVariant::fromValue(QBPredicate::falsePredicate()); });
    for (const char* name : {"NSPredicateOperator", "NSEqualityPredicateOperator", "NSComparisonPredicateOperator",
                             "NSLikePredicateOperator", "NSStringPredicateOperator", "NSSubstringPredicateOperator",
                             "NSInPredicateOperator", "NSBetweenPredicateOperator", "NSMatchingPredicateOperator",
                             "NSCustomPredicateOperator"})
        unarchiver.setValueDecoder(key(name), decodeOperator);
    unarchiver.setValueDecoder(key("NSConstantValueExpression"), decodeConstantExpression);
    unarchiver.setValueDecoder(key("NSKeyPathExpression"), decodeKeyPathExpression);
    unarchiver.setValueDecoder(key("NSSelfExpression"), decodeSelfExpression);
    unarchiver.setValueDecoder(key("NSVariableExpression"), decodeVariableExpression);
    unarchiver.setValueDecoder(key("NSAggregateExpression"), decodeAggregateExpression);
    unarchiver.setValueDecoder(key("OperationEvent"), decodeFormatConstant<ZV4OperationEvent>);
    unarchiver.setValueDecoder(key("OperationTransaction"), decodeFormatConstant<ZV4OperationTransaction>);
    unarchiver.setValueDecoder(key("OperationStatus"), decodeFormatConstant<ZV4OperationStatus>);
    unarchiver.setValueDecoder(key("AccountType"), decodeFormatConstant<ZV4AccountType>);
}

void ZV4PlatformCoders::installEncoders(QBKeyedArchiver& archiver)
{
    archiver.setValueEncoder(QMetaType::fromType<QBPredicate>(), QBKeyedArchiver::ClassChainForValue(predicateClass),
                             encodePredicate);
    archiver.setValueEncoder(QMetaType::fromType<QBExpression>(),
                             QBKeyedArchiver::ClassChainForValue(expressionClass), encodeExpression);
    archiver.setValueEncoder(QMetaType::fromType<ArchivedOperator>(), {key("NSPredicateOperator"), key("NSObject")},
                             [](QBKeyedArchiver& coder, const QVariant& value) {
                                 const auto op = value.value<ArchivedOperator>();
                                 coder.encodeInt(op.type, key("NSOperatorType"));
                                 coder.encodeInt(op.modifier, key("NSModifier"));
                                 coder.encodeInt(op.options, key("NSOptions"));
                             });
    archiver.setValueEncoder(QMetaType::fromType<QColor>(), {key("NSColor"), key("NSObject")},
                             [](QBKeyedArchiver& coder, const QVariant& value) {
                                 const QColor c = value.value<QColor>().toRgb();
                                 coder.encodeInt(2, key("NSColorSpace"));
                                 coder.encodeObject(QStringLiteral("%1 %2 %3 %4")
                                                        .arg(c.redF())
                                                        .arg(c.greenF())
                                                        .arg(c.blueF())
                                                        .arg(c.alphaF())
                                                        .toLatin1(),
                                                    key("NSRGB"));
                             });
}
