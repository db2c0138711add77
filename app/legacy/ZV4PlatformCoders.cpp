/*
 * Translates between the platform's archived colours, images, predicates and expressions and the
 * Qt and QB values used here. The two install functions register the handlers: decoders are chosen
 * by archived class name, encoders by the value's meta type. Nested parts go back through the
 * coder, so a compound condition receives its subconditions already decoded. Damaged data fails
 * the whole coder, while a well-formed condition that cannot be represented becomes a
 * ZV4UnsupportedCondition, which the enclosing decoders pass upwards.
 */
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

// Archive keys as static texts: decoding looks up tens per object.
using namespace Qt::StringLiterals;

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
    // Returns the numbers in order, or nothing when one is unreadable or their count is out of
    // range. For example, "0.5 0.25 1.2" with limits 3 and 4 gives 0.5, 0.25 and 1.0.
    QList<double> values;
    for (const QByteArray& part : bytes.trimmed().split(' ')) {
        // Doubled blanks produce empty parts, and a terminating zero byte after a blank produces a
        // part of its own; neither counts as a component.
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
    // Counted after the skipped parts, so callers may index every component up to their minimum
    // without a further check.
    if (values.size() < minimum || values.size() > maximum)
        return std::nullopt;
    return values;
}

// Has two ways to give no colour: an invalid QColor when the colour is merely left out and
// decoding goes on, and an empty QVariant when the coder has failed.
QVariant decodeColor(QBKeyedUnarchiver& coder)
{
    const int space = coder.decodeInt(u"NSColorSpace"_s);
    if (coder.hasFailed())
        return {};
    std::optional<QList<double>> c;
    switch (space) {
    case 1: // calibrated RGB
    case 2: // device RGB
        // The fourth component is alpha and may be missing: "0.2 0.4 0.6" gives an opaque colour,
        // as value(3, 1.0) falls back to 1.
        if ((c = components(coder.decodeData(u"NSRGB"_s), 3, 4)))
            return QColor::fromRgbF(float((*c)[0]), float((*c)[1]), float((*c)[2]), float(c->value(3, 1.0)));
        break;
    case 3: // calibrated white
    case 4: // device white
        // One grey level fills all three channels, and alpha moves to index 1: "0.5 0.8" becomes
        // red, green and blue 0.5 with alpha 0.8.
        if ((c = components(coder.decodeData(u"NSWhite"_s), 1, 2)))
            return QColor::fromRgbF(float((*c)[0]), float((*c)[0]), float((*c)[0]), float(c->value(1, 1.0)));
        break;
    case 5: // device CMYK
        // Alpha follows the four inks at index 4. The result is converted so that callers receive
        // an RGB colour from this case too.
        if ((c = components(coder.decodeData(u"NSCMYK"_s), 4, 5)))
            return QColor::fromCmykF(float((*c)[0]), float((*c)[1]), float((*c)[2]), float((*c)[3]),
                                     float(c->value(4, 1.0)))
                .toRgb();
        break;
    case 6: { // a named colour: its stored fallback colour
        // The fallback is an archived colour itself, so decoding it comes back through this
        // function with its own colour space.
        const QVariant fallback = coder.decodeObject(u"NSColor"_s);
        if (fallback.metaType() == QMetaType::fromType<QColor>())
            return fallback;
        qCWarning(lcZVLegacy) << "A named colour without a stored colour is left out.";
        return QColor();
    }
    default:
        qCWarning(lcZVLegacy) << "A colour in colour space" << space << "is left out.";
        return QColor();
    }
    // Reached only by the breaks above, when the components were refused. A failure already
    // recorded, for instance by decodeData, keeps its own error.
    if (!coder.hasFailed())
        coder.failWithError(malformed(QStringLiteral("a colour's components are not numbers")));
    return {};
}

QVariant decodeBitmap(QBKeyedUnarchiver& coder)
{
    const QByteArray bytes = coder.decodeData(u"NSTIFFRepresentation"_s);
    QImage image = QImage::fromData(bytes);
    // An unreadable bitmap is no failure of the archive: the null image is returned and firstImage
    // passes over it in favour of a later one.
    if (image.isNull() && !coder.hasFailed())
        qCWarning(lcZVLegacy) << "An archived bitmap of" << bytes.size() << "bytes could not be decoded.";
    return image;
}

// Searches depth first and returns the first image that is not null. Lists are opened at depths 0
// to 3, so an image inside four nested lists is found and one inside five is not; the limit also
// bounds the recursion.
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
    // The representations arrive as nested lists or as bitmaps already turned into QImage by
    // decodeBitmap, so the first usable one stands for the whole image.
    QImage image = firstImage(coder.decodeArray(u"NSReps"_s));
    if (image.isNull() && !coder.hasFailed())
        qCWarning(lcZVLegacy) << "An archived image holds no bitmap that can be decoded; it is left out.";
    return image;
}

// Predicates and expressions.

QVariant unsupported(const QString& description)
{
    // Returns a marker instead of failing the coder, so one condition that cannot be held does not
    // stop the rest of the archive from being read. Aggregates, comparisons and compounds hand the
    // marker up unchanged, which keeps the description of the innermost cause.
    qCWarning(lcZVLegacy) << "A rule condition holds a part the rules engine cannot hold:" << description;
    return QVariant::fromValue(ZV4UnsupportedCondition{description});
}

bool isUnsupported(const QVariant& v)
{
    return v.metaType() == QMetaType::fromType<ZV4UnsupportedCondition>();
}

QVariant decodeConstantExpression(QBKeyedUnarchiver& coder)
{
    return QVariant::fromValue(QBExpression::expressionForConstantValue(coder.decodeObject(u"NSConstantValue"_s)));
}

QVariant decodeKeyPathExpression(QBKeyedUnarchiver& coder)
{
    // The direct form is tried first; the function form below is read only when the path has no
    // key of its own.
    if (coder.containsValue(u"NSKeyPath"_s))
        return QVariant::fromValue(QBExpression::expressionForKeyPath(coder.decodeString(u"NSKeyPath"_s)));
    // A function expression: valueForKey(Path): of the evaluated object, the path as its argument.
    const QString selector = coder.decodeString(u"NSSelectorName"_s);
    const QVariant operand = coder.decodeObject(u"NSOperand"_s);
    const QVariantList arguments = coder.decodeArray(u"NSArguments"_s);
    if (coder.hasFailed())
        return {};
    // Just one shape is accepted. With selector "valueForKeyPath:", operand SELF and a single
    // constant argument "amount", the result is the key path "amount"; another operand or a second
    // argument makes the condition unsupported.
    if ((selector != u"valueForKey:"_s && selector != u"valueForKeyPath:"_s) || arguments.size() != 1
        || operand.typeId() != QMetaType::QString || operand.toString() != u"SELF"_s)
        return unsupported(QStringLiteral("a key path of another form"));
    // The argument must be a constant text, since a path computed from a variable or another key
    // path cannot be stored as a fixed key path.
    const QBExpression argument = arguments.first().value<QBExpression>();
    if (argument.expressionType() != QBExpression::ConstantValueExpressionType
        || argument.constantValue().typeId() != QMetaType::QString)
        return unsupported(QStringLiteral("a key path that is not a text"));
    return QVariant::fromValue(QBExpression::expressionForKeyPath(argument.constantValue().toString()));
}

QVariant decodeSelfExpression(QBKeyedUnarchiver&)
{
    // A plain text and not a QBExpression, so decodeKeyPathExpression can recognise it as its
    // operand. Used as a side of a comparison, it fails the type check there.
    return u"SELF"_s; // only the operand of a key path
}

QVariant decodeVariableExpression(QBKeyedUnarchiver& coder)
{
    return QVariant::fromValue(QBExpression::expressionForVariable(coder.decodeString(u"NSVariable"_s)));
}

QVariant decodeAggregateExpression(QBKeyedUnarchiver& coder)
{
    QList<QBExpression> expressions;
    for (const QVariant& element : coder.decodeArray(u"NSCollection"_s)) {
        // One unsupported element makes the whole aggregate unsupported, as dropping it would
        // change what the condition matches. This test must precede the type check, which would
        // otherwise report the marker as damage.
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
    // Yields a plain map that decodeComparison picks apart. Values are not checked here; the
    // comparison does that, where it can answer with an unsupported condition.
    QVariantMap out;
    out.insert(u"type"_s, coder.decodeInt(u"NSOperatorType"_s));
    out.insert(u"modifier"_s, coder.decodeInt(u"NSModifier"_s));
    out.insert(u"options"_s, coder.decodeInt(u"NSOptions"_s));
    out.insert(u"selector"_s, coder.decodeString(u"NSSelectorName"_s));
    return out;
}

bool knownOperatorType(int type)
{
    // Guards the cast to PredicateOperatorType in decodeComparison: 11 and 99 pass, while 12 lies
    // in the gap and is reported as unsupported.
    return (type >= 0 && type <= 11) || type == 99 || type == 100;
}

QVariant decodeComparison(QBKeyedUnarchiver& coder)
{
    const QVariant op = coder.decodeObject(u"NSPredicateOperator"_s);
    const QVariant left = coder.decodeObject(u"NSLeftExpression"_s);
    const QVariant right = coder.decodeObject(u"NSRightExpression"_s);
    // All three parts are read before this test. A failure in one of them leaves an empty value,
    // which would otherwise look like a missing part.
    if (coder.hasFailed())
        return {};
    // The markers are handed on before the type check below, which accepts only expressions and
    // would fail the whole archive on them. If both sides are unsupported, the left one's
    // description is kept.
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
    const int type = o.value(u"type"_s).toInt();
    const int modifier = o.value(u"modifier"_s).toInt();
    const unsigned options = unsigned(o.value(u"options"_s).toInt());
    // Checked before the cast further down, so the enum receives only 0, 1 or 2.
    if (modifier < 0 || modifier > 2)
        return unsupported(QStringLiteral("comparison modifier %1").arg(modifier));
    if (!knownOperatorType(type))
        return unsupported(QStringLiteral("operator %1").arg(type));
    const auto m = QBPredicate::ComparisonPredicateModifier(modifier);
    // A custom comparison is identified by its selector name, and only a name already known to
    // QBPredicate can be evaluated; others become unsupported with the name in the description.
    if (type == QBPredicate::CustomSelectorPredicateOperatorType) {
        const QString selector = o.value(u"selector"_s).toString();
        if (!QBPredicate::hasCustomComparison(selector))
            return unsupported(QStringLiteral("the comparison “%1”").arg(selector));
        return QVariant::fromValue(
            QBPredicate::customComparisonPredicate(left.value<QBExpression>(), right.value<QBExpression>(), m, selector));
    }
    // Only the low three option bits are passed on: stored options of 9, binary 1001, arrive as 1.
    // The earlier conversion to unsigned keeps the mask well defined for negative values as well.
    return QVariant::fromValue(QBPredicate::comparisonPredicate(left.value<QBExpression>(), right.value<QBExpression>(),
                                                                m, QBPredicate::PredicateOperatorType(type),
                                                                options & 7u));
}

QVariant decodeCompound(QBKeyedUnarchiver& coder)
{
    const int type = coder.decodeInt(u"NSCompoundPredicateType"_s);
    const QVariantList elements = coder.decodeArray(u"NSSubpredicates"_s);
    if (coder.hasFailed())
        return {};
    // An unknown type is unsupported rather than damaged, and is settled before the elements are
    // looked at.
    if (type < 0 || type > 2)
        return unsupported(QStringLiteral("compound type %1").arg(type));
    QList<QBPredicate> subpredicates;
    for (const QVariant& element : elements) {
        // A compound is given up as a whole when one part is unsupported; leaving out a single
        // part of an "and" would make the rule match more than it did.
        if (isUnsupported(element))
            return element;
        if (element.metaType() != QMetaType::fromType<QBPredicate>()) {
            coder.failWithError(malformed(QStringLiteral("a compound condition holds something other than conditions")));
            return {};
        }
        subpredicates.append(element.value<QBPredicate>());
    }
    // A negation needs exactly one operand, so none or two mean damage. The other compound types
    // are accepted with any number, including none.
    if (type == QBPredicate::NotPredicateType && subpredicates.size() != 1) {
        coder.failWithError(malformed(QStringLiteral("a negation holds %1 conditions").arg(subpredicates.size())));
        return {};
    }
    return QVariant::fromValue(QBPredicate::compoundPredicate(QBPredicate::CompoundPredicateType(type), subpredicates));
}

template <class T>
QVariant decodeFormatConstant(QBKeyedUnarchiver& coder)
{
    // The archive holds just a name, which T resolves to its existing constant; the pointer is
    // passed on and no new object is made.
    const QString name = coder.decodeString(u"name"_s);
    const T* constant = T::constantWithName(name);
    if (!constant && !coder.hasFailed())
        return unsupported(QStringLiteral("the unknown constant “%1”").arg(name));
    // The cast to the shared base gives all four constant families the same meta type inside the
    // QVariant, so readers need to test for one type only. The pointer is null here only after the
    // coder has failed.
    return QVariant::fromValue(static_cast<const QBConstant*>(constant));
}

// Writers.

struct ArchivedOperator {
    // Gathers an operator's numbers under a meta type of its own, so that the archiver can find
    // the encoder registered for it in installEncoders.
    int type = 0;
    int modifier = 0;
    int options = 0;
};

QStringList expressionClass(const QVariant& value)
{
    // One C++ type stands for several archived classes, so the chain is chosen per value. It runs
    // from the concrete class to the root, and its first name is the one the decoders are
    // registered under.
    switch (value.value<QBExpression>().expressionType()) {
    case QBExpression::ConstantValueExpressionType: return {u"NSConstantValueExpression"_s, u"NSExpression"_s, u"NSObject"_s};
    case QBExpression::KeyPathExpressionType: return {u"NSKeyPathExpression"_s, u"NSExpression"_s, u"NSObject"_s};
    case QBExpression::VariableExpressionType: return {u"NSVariableExpression"_s, u"NSExpression"_s, u"NSObject"_s};
    case QBExpression::AggregateExpressionType: return {u"NSAggregateExpression"_s, u"NSExpression"_s, u"NSObject"_s};
    }
    return {};
}

QStringList predicateClass(const QVariant& value)
{
    const QBPredicate p = value.value<QBPredicate>();
    // True and false predicates differ in the archive by this class name alone, since
    // encodePredicate writes no keys for them.
    switch (p.kind()) {
    case QBPredicate::Kind::True: return {u"NSTruePredicate"_s, u"NSPredicate"_s, u"NSObject"_s};
    case QBPredicate::Kind::False: return {u"NSFalsePredicate"_s, u"NSPredicate"_s, u"NSObject"_s};
    case QBPredicate::Kind::Compound: return {u"NSCompoundPredicate"_s, u"NSPredicate"_s, u"NSObject"_s};
    case QBPredicate::Kind::Comparison: return {u"NSComparisonPredicate"_s, u"NSPredicate"_s, u"NSObject"_s};
    }
    return {};
}

void encodeExpression(QBKeyedArchiver& coder, const QVariant& value)
{
    const QBExpression e = value.value<QBExpression>();
    // Each kind writes its content under the key its decoder reads, so a changed key here needs
    // the same change in the decoder.
    switch (e.expressionType()) {
    case QBExpression::ConstantValueExpressionType:
        coder.encodeObject(e.constantValue(), u"NSConstantValue"_s);
        break;
    case QBExpression::KeyPathExpressionType:
        coder.encodeObject(e.keyPath(), u"NSKeyPath"_s);
        break;
    case QBExpression::VariableExpressionType:
        coder.encodeObject(e.variable(), u"NSVariable"_s);
        break;
    case QBExpression::AggregateExpressionType: {
        QVariantList list;
        // Each element is wrapped as a QBExpression value, so the archiver brings it back to this
        // function and nested aggregates work by recursion.
        for (const QBExpression& element : e.collection())
            list.append(QVariant::fromValue(element));
        coder.encodeObject(list, u"NSCollection"_s);
        break;
    }
    }
    // Written for every kind. The decoders in this file do not read it, as the class name already
    // tells them the kind.
    coder.encodeInt(int(e.expressionType()), u"NSExpressionType"_s);
}

void encodePredicate(QBKeyedArchiver& coder, const QVariant& value)
{
    const QBPredicate p = value.value<QBPredicate>();
    // Constant predicates have neither operands nor an operator; asking them for either below
    // would make no sense.
    if (!p.isCompound() && !p.isComparison())
        return;
    if (p.isCompound()) {
        coder.encodeInt(int(p.compoundPredicateType()), u"NSCompoundPredicateType"_s);
        QVariantList list;
        // Subconditions are wrapped as QBPredicate values and so return here one by one, each with
        // its own class chain.
        for (const QBPredicate& sub : p.subpredicates())
            list.append(QVariant::fromValue(sub));
        coder.encodeObject(list, u"NSSubpredicates"_s);
        return;
    }
    // The operator becomes an object of its own in the archive, as decodeComparison expects to
    // find one under this key and not three loose numbers.
    const ArchivedOperator op{int(p.predicateOperatorType()), int(p.comparisonPredicateModifier()), int(p.options())};
    coder.encodeObject(QVariant::fromValue(op), u"NSPredicateOperator"_s);
    coder.encodeObject(QVariant::fromValue(p.leftExpression()), u"NSLeftExpression"_s);
    coder.encodeObject(QVariant::fromValue(p.rightExpression()), u"NSRightExpression"_s);
}

} // namespace

void ZV4PlatformCoders::installDecoders(QBKeyedUnarchiver& unarchiver)
{
    // Must run before the unarchiver meets these classes. Nested values need their decoders too: a
    // comparison relies on those for operators and expressions, an image on the one for bitmaps.
    unarchiver.setValueDecoder(u"NSColor"_s, decodeColor);
    unarchiver.setValueDecoder(u"NSImage"_s, decodeImage);
    unarchiver.setValueDecoder(u"NSBitmapImageRep"_s, decodeBitmap);
    unarchiver.setValueDecoder(u"NSCompoundPredicate"_s, decodeCompound);
    unarchiver.setValueDecoder(u"NSComparisonPredicate"_s, decodeComparison);
    unarchiver.setValueDecoder(u"NSTruePredicate"_s,
                               [](QBKeyedUnarchiver&) { return QVariant::fromValue(QBPredicate::truePredicate()); });
    unarchiver.setValueDecoder(u"NSFalsePredicate"_s,
                               [](QBKeyedUnarchiver&) { return QVariant::fromValue(QBPredicate::falsePredicate()); });
    // The platform has a separate class for each family of operators, but all are read through the
    // same keys; the stored type number, not the class, decides which comparison is built.
    for (const char* name : {"NSPredicateOperator", "NSEqualityPredicateOperator", "NSComparisonPredicateOperator",
                             "NSLikePredicateOperator", "NSStringPredicateOperator", "NSSubstringPredicateOperator",
                             "NSInPredicateOperator", "NSBetweenPredicateOperator", "NSMatchingPredicateOperator",
                             "NSCustomPredicateOperator"})
        unarchiver.setValueDecoder(key(name), decodeOperator);
    unarchiver.setValueDecoder(u"NSConstantValueExpression"_s, decodeConstantExpression);
    unarchiver.setValueDecoder(u"NSKeyPathExpression"_s, decodeKeyPathExpression);
    unarchiver.setValueDecoder(u"NSSelfExpression"_s, decodeSelfExpression);
    unarchiver.setValueDecoder(u"NSVariableExpression"_s, decodeVariableExpression);
    unarchiver.setValueDecoder(u"NSAggregateExpression"_s, decodeAggregateExpression);
    // The same template serves four classes, each instance looking up the name among its own
    // type's constants.
    unarchiver.setValueDecoder(u"OperationEvent"_s, decodeFormatConstant<ZV4OperationEvent>);
    unarchiver.setValueDecoder(u"OperationTransaction"_s, decodeFormatConstant<ZV4OperationTransaction>);
    unarchiver.setValueDecoder(u"OperationStatus"_s, decodeFormatConstant<ZV4OperationStatus>);
    unarchiver.setValueDecoder(u"AccountType"_s, decodeFormatConstant<ZV4AccountType>);
}

void ZV4PlatformCoders::installEncoders(QBKeyedArchiver& archiver)
{
    // The chain is given as a function here because it depends on the value; operators and colours
    // below have one fixed chain each.
    archiver.setValueEncoder(QMetaType::fromType<QBPredicate>(), QBKeyedArchiver::ClassChainForValue(predicateClass),
                             encodePredicate);
    archiver.setValueEncoder(QMetaType::fromType<QBExpression>(),
                             QBKeyedArchiver::ClassChainForValue(expressionClass), encodeExpression);
    archiver.setValueEncoder(QMetaType::fromType<ArchivedOperator>(), {u"NSPredicateOperator"_s, u"NSObject"_s},
                             [](QBKeyedArchiver& coder, const QVariant& value) {
                                 const auto op = value.value<ArchivedOperator>();
                                 coder.encodeInt(op.type, u"NSOperatorType"_s);
                                 coder.encodeInt(op.modifier, u"NSModifier"_s);
                                 coder.encodeInt(op.options, u"NSOptions"_s);
                             });
    archiver.setValueEncoder(QMetaType::fromType<QColor>(), {u"NSColor"_s, u"NSObject"_s},
                             [](QBKeyedArchiver& coder, const QVariant& value) {
                                 // Converted first so that a colour held in another model, such as
                                 // CMYK, also yields RGB components.
                                 const QColor c = value.value<QColor>().toRgb();
                                 // Matches the device RGB case in decodeColor, which reads the
                                 // components from the same key. Alpha is always written, so
                                 // opaque red becomes "1 0 0 1", four components and within the
                                 // limit of 3 to 4.
                                 coder.encodeInt(2, u"NSColorSpace"_s);
                                 coder.encodeObject(QStringLiteral("%1 %2 %3 %4")
                                                        .arg(c.redF())
                                                        .arg(c.greenF())
                                                        .arg(c.blueF())
                                                        .arg(c.alphaF())
                                                        .toLatin1(),
                                                    u"NSRGB"_s);
                             });
}
