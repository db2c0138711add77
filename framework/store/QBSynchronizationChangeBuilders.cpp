// The comparison builders of QBSynchronizationChange for plain values and ordered lists.
#include "store/QBSynchronizationChange.h"

#include "foundation/QBCurrencyFormatter.h"
#include "platform/QBCurrencyProtocol.h"
#include "foundation/QBDateFormatter.h"
#include "platform/QBDecimal.h"
#include "foundation/QBPercentageFormatter.h"
#include "platform/QBLocalizedString.h"
#include "store/QBDatabaseObject.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace {

// The document's own object for a working-copy object, looked up when an action runs.
QBDatabaseObject* originalOf(QBDatabaseObject* object)
{
    // A null object yields null, so the one test made by the actions below covers both a missing
    // object and an object without an original.
    return object ? object->originalObject() : nullptr;
}

// Fills the first printf-style placeholder of a localised format with a count.
QString formatCount(const QString& format, qsizetype count)
{
    // Compiled once and reused by later calls. Besides the printf integer forms it accepts %@ and
    // Qt's own %1, so a translated format may use whichever of these styles it likes.
    static const QRegularExpression placeholder(QStringLiteral("%(?:ld|lu|li|d|u|i|@|1)"));
    QString text = format;
    const QRegularExpressionMatch match = placeholder.match(text);
    // With a count of 3, "%ld items" becomes "3 items"; a format without a placeholder is returned
    // as it stands.
    if (match.hasMatch())
        text.replace(match.capturedStart(), match.capturedLength(), QString::number(count));
    return text;
}

// The framework's text for a key, or the English fallback when the table lacks it.
QString frameworkText(const QString& key, const QString& fallback)
{
    const QString text = QBFrameworkLocalizedString(key);
    // Getting the key itself back is taken as a miss, so a table entry whose text equals its key
    // also ends in the fallback.
    return text == key ? fallback : text;
}

QString shortDate(const QDateTime& date)
{
    // compareDate boxes an unset date as an empty QVariant, which toDateTime() turns into an
    // invalid date; it reads as an empty text and never reaches the formatter.
    if (!date.isValid())
        return QString();
    return QBDateFormatter::formatDate(date, QBDateFormatter::ShortStyle, QBDateFormatter::NoStyle);
}

// The same builder shape for values of one C++ type carried as QVariant.
template <class T, class Setter>
QBSynchronizationChange::ValueSetter variantSetter(const Setter& block)
{
    // An empty setter has to stay empty: once wrapped in a lambda it would test as set, and
    // compareValue would install actions that end in calling an empty function.
    if (!block)
        return {};
    // value<T>() gives a default-constructed T for an empty QVariant, so an unset date, image or
    // colour that was boxed as no value reaches its setter as an invalid QDateTime, a null QImage
    // or an invalid QColor.
    return [block](QBDatabaseObject* target, const QVariant& value) { block(target, value.value<T>()); };
}

} // namespace

// The other builders in this source, apart from compareOrderBetweenArray, end here. Texts and
// images are made at once from the values as they are now, while the two actions are stored in the
// change for later: the block writes value into otherObject, the other block writes otherValue
// into the original of object. The result is null when the values do not differ, so callers must
// expect null.
QBSynchronizationChangePtr QBSynchronizationChange::compareValue(const QVariant& value, QBDatabaseObject* object,
                                                                 const QVariant& otherValue,
                                                                 QBDatabaseObject* otherObject,
                                                                 const QString& localizationKey,
                                                                 const ValueSetter& block,
                                                                 const CompareBlock& compareBlock,
                                                                 const DescriptionBlock& descriptionBlock,
                                                                 const ImageBlock& imageBlock)
{
    // A missing comparison function counts as no difference. Callers that want the default test
    // have to name valuesDiffer, as the next overload does.
    if (!compareBlock || !compareBlock(value, otherValue))
        return nullptr;
    auto change = create(QBLocalizedSynchronizationString(localizationKey));
    // Each side is described with its own object, because the text may depend on the owner:
    // compareAmount looks up the currency there.
    if (descriptionBlock) {
        change->setValue(descriptionBlock(object, value));
        change->setOtherValue(descriptionBlock(otherObject, otherValue));
    }
    if (imageBlock) {
        change->setImage(imageBlock(object, value));
        change->setOtherImage(imageBlock(otherObject, otherValue));
    }
    // Without a setter the change still carries its texts and images, but no action is set on it
    // here.
    if (block) {
        // The value is copied into the action, but otherObject is held as a plain pointer, so that
        // object must still exist when the action runs.
        change->setBlock([block, otherObject, value] {
            if (otherObject)
                block(otherObject, value);
        });
        // The two sides are not symmetric. otherObject is written directly, while object only
        // leads to its original, which receives otherValue; when there is no original at that
        // moment, the action does nothing.
        change->setOtherBlock([block, object, otherValue] {
            if (QBDatabaseObject* original = originalOf(object))
                block(original, otherValue);
        });
    }
    return change;
}

// For callers without a test of their own: valuesDiffer decides. The description and image
// functions may be empty, since the shared builder tests each before calling it.
QBSynchronizationChangePtr QBSynchronizationChange::compareValue(const QVariant& value, QBDatabaseObject* object,
                                                                 const QVariant& otherValue,
                                                                 QBDatabaseObject* otherObject,
                                                                 const QString& localizationKey,
                                                                 const ValueSetter& block,
                                                                 const DescriptionBlock& descriptionBlock,
                                                                 const ImageBlock& imageBlock)
{
    return compareValue(value, object, otherValue, otherObject, localizationKey, block, &valuesDiffer,
                        descriptionBlock, imageBlock);
}

QBSynchronizationChangePtr QBSynchronizationChange::compareValue(const QVariant& value, QBDatabaseObject* object,
                                                                 const QVariant& otherValue,
                                                                 QBDatabaseObject* otherObject,
                                                                 const QString& localizationKey,
                                                                 const ValueSetter& block)
{
    // The lambda takes an owner and a value, which selects the overload with a DescriptionBlock in
    // this position and not the one with a CompareBlock. The owner is ignored, so equal values
    // read the same on both sides.
    return compareValue(value, object, otherValue, otherObject, localizationKey, block,
                        [](QBDatabaseObject*, const QVariant& v) { return descriptionOfValue(v); });
}

QBSynchronizationChangePtr QBSynchronizationChange::compareBool(bool value, QBDatabaseObject* object, bool otherValue,
                                                                QBDatabaseObject* otherObject,
                                                                const QString& localizationKey, const BoolSetter& block)
{
    // The empty DescriptionBlock means that no texts are set, so the two sides are told apart by
    // their icons alone.
    return compareValue(QVariant(value), object, QVariant(otherValue), otherObject, localizationKey,
                        variantSetter<bool>(block), DescriptionBlock(),
                        [](QBDatabaseObject*, const QVariant& v) { return boolIcon(v.toBool()); });
}

QBSynchronizationChangePtr QBSynchronizationChange::compareInt(qint32 value, QBDatabaseObject* object,
                                                               qint32 otherValue, QBDatabaseObject* otherObject,
                                                               const QString& localizationKey, const IntSetter& block)
{
    // The template argument has to match the boxed type: a QVariant made from a qint32 gives the
    // number back without conversion.
    return compareValue(QVariant(value), object, QVariant(otherValue), otherObject, localizationKey,
                        variantSetter<qint32>(block));
}

QBSynchronizationChangePtr QBSynchronizationChange::compareInt64(qint64 value, QBDatabaseObject* object,
                                                                 qint64 otherValue, QBDatabaseObject* otherObject,
                                                                 const QString& localizationKey,
                                                                 const Int64Setter& block)
{
    // Boxed and unboxed as qint64, so a number such as 3000000000, which does not fit the qint32
    // of compareInt, reaches the setter whole.
    return compareValue(QVariant(value), object, QVariant(otherValue), otherObject, localizationKey,
                        variantSetter<qint64>(block));
}

QBSynchronizationChangePtr QBSynchronizationChange::compareDouble(double value, QBDatabaseObject* object,
                                                                  double otherValue, QBDatabaseObject* otherObject,
                                                                  const QString& localizationKey,
                                                                  const DoubleSetter& block)
{
    // No rounding or tolerance is applied here; whether two nearly equal doubles count as a change
    // is left to valuesDiffer.
    return compareValue(QVariant(value), object, QVariant(otherValue), otherObject, localizationKey,
                        variantSetter<double>(block));
}

QBSynchronizationChangePtr QBSynchronizationChange::compareDate(const QDateTime& value, QBDatabaseObject* object,
                                                                const QDateTime& otherValue,
                                                                QBDatabaseObject* otherObject,
                                                                const QString& localizationKey,
                                                                const DateSetter& block)
{
    // An invalid date is boxed as no value, so valuesDiffer sees an unset date as an empty
    // QVariant and not as a QDateTime that happens to be invalid.
    auto boxed = [](const QDateTime& date) { return date.isValid() ? QVariant(date) : QVariant(); };
    return compareValue(boxed(value), object, boxed(otherValue), otherObject, localizationKey,
                        variantSetter<QDateTime>(block),
                        [](QBDatabaseObject*, const QVariant& v) { return shortDate(v.toDateTime()); });
}

// Only the numbers are compared. Each is formatted with the currency found on its own object, so
// the same amount in two currencies makes no change here, while two differing amounts may be shown
// in different currencies.
QBSynchronizationChangePtr QBSynchronizationChange::compareAmount(const QBDecimal& value, QBDatabaseObject* object,
                                                                  const QBDecimal& otherValue,
                                                                  QBDatabaseObject* otherObject,
                                                                  const QString& localizationKey,
                                                                  const DecimalSetter& block,
                                                                  const QString& currencyKeyPath)
{
    auto describe = [currencyKeyPath](QBDatabaseObject* owner, const QVariant& v) -> QString {
        if (!v.isValid())
            return QString();
        // The key path is followed from the object whose amount is being described. Without an
        // owner, or when the path leads to something that is not a currency, the pointer is null
        // and the formatter is called without a currency.
        const QBCurrencyProtocol* currency =
            owner ? dynamic_cast<const QBCurrencyProtocol*>(qbUnwrap(owner->valueForKeyPath(currencyKeyPath)))
                  : nullptr;
        return QBCurrencyFormatter::formatValue(v.value<QBDecimal>(), currency);
    };
    return compareValue(QVariant::fromValue(value), object, QVariant::fromValue(otherValue), otherObject,
                        localizationKey, variantSetter<QBDecimal>(block), describe);
}

QBSynchronizationChangePtr QBSynchronizationChange::comparePercentage(const QBDecimal& value,
                                                                      QBDatabaseObject* object,
                                                                      const QBDecimal& otherValue,
                                                                      QBDatabaseObject* otherObject,
                                                                      const QString& localizationKey,
                                                                      const DecimalSetter& block)
{
    // Formatting serves the texts alone. The test sees the decimals as they were passed in, so a
    // reported change does not promise that its two texts differ.
    auto describe = [](QBDatabaseObject*, const QVariant& v) -> QString {
        return v.isValid() ? QBPercentageFormatter::formatValue(v.value<QBDecimal>(), 2) : QString();
    };
    return compareValue(QVariant::fromValue(value), object, QVariant::fromValue(otherValue), otherObject,
                        localizationKey, variantSetter<QBDecimal>(block), describe);
}

QBSynchronizationChangePtr QBSynchronizationChange::compareImage(const QImage& value, QBDatabaseObject* object,
                                                                 const QImage& otherValue,
                                                                 QBDatabaseObject* otherObject,
                                                                 const QString& localizationKey,
                                                                 const ImageSetter& block, const QSize& maxSize)
{
    // A null image is boxed as no value; the comparison and the setter get a null QImage back from
    // it through value<QImage>().
    auto boxed = [](const QImage& image) { return image.isNull() ? QVariant() : QVariant::fromValue(image); };
    // The tests run from cheap to costly: shared image data, then pixels, then the encoded
    // lengths. The first two can only rule a change out; it is the last one that reports it.
    auto differ = [](const QVariant& a, const QVariant& b) {
        const QImage first = a.value<QImage>();
        const QImage second = b.value<QImage>();
        // Equal cache keys show that both are copies of one image, so no pixel has to be read.
        // Null images are left to the pixel comparison, which finds two of them equal.
        if (!first.isNull() && first.cacheKey() == second.cacheKey())
            return false;
        // The same pixels encode to the same length: most pictures are unchanged, and
        // comparing them costs far less than encoding both.
        if (first == second)
            return false;
        return jpegLength(first) != jpegLength(second);
    };
    return compareValue(boxed(value), object, boxed(otherValue), otherObject, localizationKey,
                        variantSetter<QImage>(block), differ, DescriptionBlock(),
                        [maxSize](QBDatabaseObject*, const QVariant& v) {
                            // Only the preview is fitted to maxSize. The actions carry the boxed
                            // image itself, so applying a change does not shrink the picture.
                            return imageFittingSize(v.value<QImage>(), maxSize);
                        });
}

QBSynchronizationChangePtr QBSynchronizationChange::compareColor(const QColor& value, QBDatabaseObject* object,
                                                                 const QColor& otherValue,
                                                                 QBDatabaseObject* otherObject,
                                                                 const QString& localizationKey,
                                                                 const ColorSetter& block)
{
    // Unset colours travel as empty values. The change gets swatches but no texts, and for an
    // unset side colorSwatch is called with an invalid QColor.
    auto boxed = [](const QColor& color) { return color.isValid() ? QVariant::fromValue(color) : QVariant(); };
    return compareValue(boxed(value), object, boxed(otherValue), otherObject, localizationKey,
                        variantSetter<QColor>(block), DescriptionBlock(),
                        [](QBDatabaseObject*, const QVariant& v) { return colorSwatch(v.value<QColor>()); });
}

// Lists differ when any item or the order of the items differs, yet the texts give only the count:
// 1, 2 against 2, 1 is a change whose two sides read alike.
QBSynchronizationChangePtr QBSynchronizationChange::compareCollection(const QVariantList& value,
                                                                      QBDatabaseObject* object,
                                                                      const QVariantList& otherValue,
                                                                      QBDatabaseObject* otherObject,
                                                                      const QString& localizationKey,
                                                                      const ValueSetter& block)
{
    auto describe = [](QBDatabaseObject*, const QVariant& v) {
        const qsizetype count = v.toList().size();
        // Any count below two takes the singular key. With the English fallbacks, 0 gives "0
        // item", 1 gives "1 item" and 2 gives "2 items".
        const QString format = count < 2 ? frameworkText(QStringLiteral("Item"), QStringLiteral("%ld item"))
                                         : frameworkText(QStringLiteral("Items"), QStringLiteral("%ld items"));
        return formatCount(format, count);
    };
    auto differ = [](const QVariant& a, const QVariant& b) { return a.toList() != b.toList(); };
    return compareValue(QVariant(value), object, QVariant(otherValue), otherObject, localizationKey, block, differ,
                        describe, ImageBlock());
}

// Compares the relative order of the members that both lists hold; members found on one side alone
// do not count. A, B, C against A, C, D leaves A, C on both sides and gives null, while A, B, C
// against C, A leaves A, C and C, A and gives a change.
QBSynchronizationChangePtr QBSynchronizationChange::compareOrderBetweenArray(
    const QList<QBDatabaseObject*>& array, QBDatabaseObject* object, const QList<QBDatabaseObject*>& otherArray,
    QBDatabaseObject* otherObject, const QString& localizationKey, const IDsSetter& block)
{
    Q_UNUSED(otherObject);
    QStringList IDs;
    QStringList otherIDs;
    IDs.reserve(array.size());
    otherIDs.reserve(otherArray.size());
    // The elements are used without a null test here and in the descriptions, so both lists must
    // be free of null pointers.
    for (const QBDatabaseObject* element : array)
        IDs.append(element->ID());
    for (const QBDatabaseObject* element : otherArray)
        otherIDs.append(element->ID());
    // Sets make each membership test below a hash lookup, where searching the lists would cost a
    // pass over the other side for every ID.
    const QSet<QString> IDSet(IDs.cbegin(), IDs.cend());
    const QSet<QString> otherIDSet(otherIDs.cbegin(), otherIDs.cend());

    // Each of these keeps the order of its own side, so comparing the two lists compares nothing
    // but order.
    QStringList shared;
    QStringList otherShared;
    for (const QString& ID : IDs)
        if (otherIDSet.contains(ID))
            shared.append(ID);
    for (const QString& ID : otherIDs)
        if (IDSet.contains(ID))
            otherShared.append(ID);
    if (shared == otherShared)
        return nullptr;

    auto describe = [](const QList<QBDatabaseObject*>& elements) {
        QStringList parts;
        parts.reserve(elements.size());
        for (const QBDatabaseObject* element : elements)
            parts.append(element->synchronizationDescription());
        return parts.join(QStringLiteral(", "));
    };
    auto change = create(QBLocalizedSynchronizationString(localizationKey));
    // The texts name every member of each list, including those that the comparison left out, so
    // the user sees each order in full.
    change->setValue(describe(array));
    change->setOtherValue(describe(otherArray));
    // Keeping this side's order changes nothing.
    if (block)
        change->setOtherBlock([block, object, otherIDs] {
            // The setter receives the complete order of the other side and not just the shared
            // part, so it can meet IDs that this side does not hold.
            if (QBDatabaseObject* original = originalOf(object))
                block(original, otherIDs);
        });
    return change;
}
