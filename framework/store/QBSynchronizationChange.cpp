/*
 * Holds the user's choice between two differing values and the helpers that compare and display
 * them. The choice selects which of two stored actions runs, and changing it runs neither until
 * applyChoice() is called. Comparison and description share one test for an absent value, so what
 * counts as absent also shows as no text.
 */
#include "store/QBSynchronizationChange.h"

#include "foundation/QBImageExtensions.h"

#include "platform/QBDecimal.h"

#include <QBuffer>
#include <QDate>
#include <QLocale>
#include "foundation/QBStringExtensions.h"

namespace {

bool isAbsent(const QVariant& value)
{
    // In Qt 6 a variant wrapping a null QString is not itself null, so it counts as present.
    return !value.isValid() || value.isNull();
}

} // namespace

QBSynchronizationChange::QBSynchronizationChange(const QString& title)
    : ID_(QB::uniqueID())
    , title_(title)
{
}

QBSynchronizationChange::~QBSynchronizationChange() = default;

void QBSynchronizationChange::setKeepOther(bool keepOther)
{
    // Listeners are told only of real changes, so one that writes the same value back does not
    // loop.
    if (keepOther_ == keepOther)
        return;
    keepOther_ = keepOther;
    emit keepOtherChanged(keepOther_);
}

void QBSynchronizationChange::applyChoice() const
{
    // The action is kept after it runs, so a second call repeats it.
    const Action& action = keepOther_ ? otherBlock_ : block_;
    if (action)
        action();
}

bool QBSynchronizationChange::valuesDiffer(const QVariant& value, const QVariant& otherValue)
{
    const bool absent = isAbsent(value);
    const bool otherAbsent = isAbsent(otherValue);
    // With either side absent the values themselves are not compared: absent against 0 differs,
    // absent against absent does not.
    if (absent || otherAbsent)
        return absent != otherAbsent;
    return value != otherValue;
}

QString QBSynchronizationChange::descriptionOfValue(const QVariant& value)
{
    if (isAbsent(value))
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime:
        // The "+0000" is literal text, true only because the time is converted to UTC first.
        return value.toDateTime().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QStringList:
        return value.toStringList().join(QStringLiteral(", "));
    case QMetaType::QVariantList: {
        QStringList parts;
        // Elements are described recursively and an absent one leaves an empty place: true,
        // absent, 2.5 gives "1, , 2.5".
        for (const QVariant& element : value.toList())
            parts.append(descriptionOfValue(element));
        return parts.join(QStringLiteral(", "));
    }
    default:
        break;
    }
    // The type's ID is obtained at run time, so it cannot be a case label above.
    if (value.typeId() == qMetaTypeId<QBDecimal>())
        return value.value<QBDecimal>().toString();
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromLatin1(value.typeName());
}

QImage QBSynchronizationChange::boolIcon(bool value)
{
    return QB::textIcon(value ? QStringLiteral("\u2713") : QStringLiteral("X"), QSizeF(24, 24), QColor(85, 85, 85));
}

QImage QBSynchronizationChange::colorSwatch(const QColor& color)
{
    if (!color.isValid())
        return QImage();
    return QB::colorIcon(color, QSizeF(16, 16));
}

QImage QBSynchronizationChange::imageFittingSize(const QImage& image, const QSize& maxSize)
{
    // A size with either side zero or negative means no limit.
    if (maxSize.isEmpty())
        return image;
    return QB::resizedImageWithMaxSize(image, QSizeF(maxSize));
}

qsizetype QBSynchronizationChange::jpegLength(const QImage& image)
{
    if (image.isNull())
        return 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    return bytes.size();
}
