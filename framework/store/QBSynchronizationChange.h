#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QBDatabaseObject;
class QBDecimal;
class QBSynchronizationChange;

using QBSynchronizationChangePtr = std::shared_ptr<QBSynchronizationChange>;
using QBSynchronizationChangeList = QList<QBSynchronizationChangePtr>;

// One reviewable difference between the document ("this side", the working copy that the
// session compares) and another copy of it ("the other side"). It shows both values, as
// texts or pictures, carries the user's choice and knows how to apply it.
//
// A change is built on the comparing thread, its choice is flipped and applied on the
// main thread. Its actions keep alive what they capture; stored objects they name stay
// valid while their managers live.
class QBSynchronizationChange : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool keepOther READ keepOther WRITE setKeepOther NOTIFY keepOtherChanged)

public:
    using Action = std::function<void()>;

    // Setter actions: assign the value to the compared property of the target object
    // through its ordinary setter, so that undo and modification counting apply there.
    using ValueSetter = std::function<void(QBDatabaseObject* target, const QVariant& value)>;
    using BoolSetter = std::function<void(QBDatabaseObject* target, bool value)>;
    using IntSetter = std::function<void(QBDatabaseObject* target, qint32 value)>;
    using Int64Setter = std::function<void(QBDatabaseObject* target, qint64 value)>;
    using DoubleSetter = std::function<void(QBDatabaseObject* target, double value)>;
    using DateSetter = std::function<void(QBDatabaseObject* target, const QDateTime& value)>;
    using DecimalSetter = std::function<void(QBDatabaseObject* target, const QBDecimal& value)>;
    using ImageSetter = std::function<void(QBDatabaseObject* target, const QImage& value)>;
    using ColorSetter = std::function<void(QBDatabaseObject* target, const QColor& value)>;
    using IDsSetter = std::function<void(QBDatabaseObject* target, const QStringList& IDs)>;
    // Stored-object relations: a reference (or none), a parent with the sibling IDs of the
    // kept side, a set of references.
    using ReferenceSetter = std::function<void(QBDatabaseObject* target, QBDatabaseObject* value)>;
    using ParentSetter =
        std::function<void(QBDatabaseObject* target, QBDatabaseObject* parent, const QStringList& siblingIDs)>;
    using ReferencesSetSetter =
        std::function<void(QBDatabaseObject* target, const QSet<QBDatabaseObject*>& value)>;

    // Answers true when the two values differ.
    using CompareBlock = std::function<bool(const QVariant& value, const QVariant& otherValue)>;
    using DescriptionBlock = std::function<QString(QBDatabaseObject* object, const QVariant& value)>;
    using ImageBlock = std::function<QImage(QBDatabaseObject* object, const QVariant& value)>;

    // A change with the title (may be null) and a fresh ID; nothing else set.
    explicit QBSynchronizationChange(const QString& title = QString());
    ~QBSynchronizationChange() override;

    static QBSynchronizationChangePtr create(const QString& title = QString())
    {
        return std::make_shared<QBSynchronizationChange>(title);
    }

    const QString& ID() const { return ID_; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    const QString& value() const { return value_; }
    void setValue(const QString& value) { value_ = value; }
    const QString& otherValue() const { return otherValue_; }
    void setOtherValue(const QString& value) { otherValue_ = value; }
    // Null images stand for "no picture".
    const QImage& image() const { return image_; }
    void setImage(const QImage& image) { image_ = image; }
    const QImage& otherImage() const { return otherImage_; }
    void setOtherImage(const QImage& image) { otherImage_ = image; }
    // Keeps this side (writes this side's value into the other copy).
    const Action& block() const { return block_; }
    void setBlock(Action block) { block_ = std::move(block); }
    // Keeps the other side (writes the other side's value into the document).
    const Action& otherBlock() const { return otherBlock_; }
    void setOtherBlock(Action block) { otherBlock_ = std::move(block); }

    bool keepOther() const { return keepOther_; }
    void setKeepOther(bool keepOther);

    // Runs otherBlock when keepOther is set, else block; an absent action does nothing.
    void applyChoice() const;

    // --- Builders. Each compares this side's value of `object` with the other side's value
    // of `otherObject` and answers a change titled by the localised key, or nullptr when the
    // values do not differ. The change's block writes this side's value into otherObject;
    // its otherBlock writes the other side's value into object's original (the document's
    // own object), looked up when the action runs.

    // The general form: no change when compareBlock is absent or answers false.
    static QBSynchronizationChangePtr compareValue(const QVariant& value, QBDatabaseObject* object,
                                                   const QVariant& otherValue, QBDatabaseObject* otherObject,
                                                   const QString& localizationKey, const ValueSetter& block,
                                                   const CompareBlock& compareBlock,
                                                   const DescriptionBlock& descriptionBlock,
                                                   const ImageBlock& imageBlock);
    // Values differ when they are not equal (two absent values are equal).
    static QBSynchronizationChangePtr compareValue(const QVariant& value, QBDatabaseObject* object,
                                                   const QVariant& otherValue, QBDatabaseObject* otherObject,
                                                   const QString& localizationKey, const ValueSetter& block,
                                                   const DescriptionBlock& descriptionBlock,
                                                   const ImageBlock& imageBlock = {});
    // Shows each value's own description.
    static QBSynchronizationChangePtr compareValue(const QVariant& value, QBDatabaseObject* object,
                                                   const QVariant& otherValue, QBDatabaseObject* otherObject,
                                                   const QString& localizationKey, const ValueSetter& block);

    // Shows a check mark or "X" icon instead of text.
    static QBSynchronizationChangePtr compareBool(bool value, QBDatabaseObject* object, bool otherValue,
                                                  QBDatabaseObject* otherObject, const QString& localizationKey,
                                                  const BoolSetter& block);
    static QBSynchronizationChangePtr compareInt(qint32 value, QBDatabaseObject* object, qint32 otherValue,
                                                 QBDatabaseObject* otherObject, const QString& localizationKey,
                                                 const IntSetter& block);
    static QBSynchronizationChangePtr compareInt64(qint64 value, QBDatabaseObject* object, qint64 otherValue,
                                                   QBDatabaseObject* otherObject, const QString& localizationKey,
                                                   const Int64Setter& block);
    static QBSynchronizationChangePtr compareDouble(double value, QBDatabaseObject* object, double otherValue,
                                                    QBDatabaseObject* otherObject, const QString& localizationKey,
                                                    const DoubleSetter& block);
    // Dates shown in the short date style, without time. A null date-time is "absent".
    static QBSynchronizationChangePtr compareDate(const QDateTime& value, QBDatabaseObject* object,
                                                  const QDateTime& otherValue, QBDatabaseObject* otherObject,
                                                  const QString& localizationKey, const DateSetter& block);
    // Amounts formatted in the currency reached from each side's own object by the key path.
    static QBSynchronizationChangePtr compareAmount(const QBDecimal& value, QBDatabaseObject* object,
                                                    const QBDecimal& otherValue, QBDatabaseObject* otherObject,
                                                    const QString& localizationKey, const DecimalSetter& block,
                                                    const QString& currencyKeyPath);
    // Percentages shown with at most two fraction digits.
    static QBSynchronizationChangePtr comparePercentage(const QBDecimal& value, QBDatabaseObject* object,
                                                        const QBDecimal& otherValue, QBDatabaseObject* otherObject,
                                                        const QString& localizationKey,
                                                        const DecimalSetter& block);
    // Images differ when they are not the same image and their JPEG encodings at full
    // quality differ in length (no pixel comparison); shown scaled down to fit maxSize.
    static QBSynchronizationChangePtr compareImage(const QImage& value, QBDatabaseObject* object,
                                                   const QImage& otherValue, QBDatabaseObject* otherObject,
                                                   const QString& localizationKey, const ImageSetter& block,
                                                   const QSize& maxSize);
    // Colours shown as 16 by 16 swatches; an invalid colour is "absent" and shows none.
    static QBSynchronizationChangePtr compareColor(const QColor& value, QBDatabaseObject* object,
                                                   const QColor& otherValue, QBDatabaseObject* otherObject,
                                                   const QString& localizationKey, const ColorSetter& block);
    // Collections (lists) shown by their count in the "Item" / "Items" formats.
    static QBSynchronizationChangePtr compareCollection(const QVariantList& value, QBDatabaseObject* object,
                                                        const QVariantList& otherValue,
                                                        QBDatabaseObject* otherObject,
                                                        const QString& localizationKey, const ValueSetter& block);
    // Orders of two child lists: a change only when the elements present in both lists come
    // in a different order. Keeping this side does nothing; keeping the other side hands the
    // other list's full ID order to block, on object's original.
    static QBSynchronizationChangePtr compareOrderBetweenArray(const QList<QBDatabaseObject*>& array,
                                                               QBDatabaseObject* object,
                                                               const QList<QBDatabaseObject*>& otherArray,
                                                               QBDatabaseObject* otherObject,
                                                               const QString& localizationKey,
                                                               const IDsSetter& block);

    // --- Relations between stored objects (built in the object store).

    // References compared by ID and shown by their synchronization descriptions; the actions
    // look the referenced ID up in the target's manager (now or once it is registered).
    static QBSynchronizationChangePtr compareReference(QBDatabaseObject* reference, QBDatabaseObject* object,
                                                       QBDatabaseObject* otherReference,
                                                       QBDatabaseObject* otherObject,
                                                       const QString& localizationKey, const ReferenceSetter& block);
    // The parent of an object kept in ordered child lists (siblings holds the object).
    static QBSynchronizationChangePtr compareParent(QBDatabaseObject* parent, QBDatabaseObject* object,
                                                    const QList<QBDatabaseObject*>& siblings,
                                                    QBDatabaseObject* otherParent, QBDatabaseObject* otherObject,
                                                    const QList<QBDatabaseObject*>& otherSiblings,
                                                    const QString& localizationKey, const ParentSetter& block);
    // An owned sub-object: its own changes inline (titled "[owner key] property") when it is
    // the same sub-object on both sides, or one change that imports it across when not.
    static QBSynchronizationChangeList compareOwnedReference(QBDatabaseObject* owned, QBDatabaseObject* object,
                                                             QBDatabaseObject* otherOwned,
                                                             QBDatabaseObject* otherObject,
                                                             const QString& localizationKey,
                                                             const ReferenceSetter& block);
    // Sets of references compared by their IDs; order does not matter.
    static QBSynchronizationChangePtr compareReferencesSet(const QSet<QBDatabaseObject*>& set,
                                                           QBDatabaseObject* object,
                                                           const QSet<QBDatabaseObject*>& otherSet,
                                                           QBDatabaseObject* otherObject,
                                                           const QString& localizationKey,
                                                           const ReferencesSetSetter& block);

    // --- Pieces the builders share, for callers that build their own forms.

    // True when two values differ: not equal, where two absent values are equal and an
    // absent value differs from a present one.
    static bool valuesDiffer(const QVariant& value, const QVariant& otherValue);
    // The text a value shows by default (numbers in the C locale, none for an absent value).
    static QString descriptionOfValue(const QVariant& value);
    // The 24 by 24 point, dark grey icon of a flag: a check mark for true, "X" for false.
    static QImage boolIcon(bool value);
    // A 16 by 16 point swatch; a null image for an invalid colour.
    static QImage colorSwatch(const QColor& color);
    // The image scaled down, keeping its proportions, to fit within maxSize points; an image
    // that fits is answered unchanged.
    static QImage imageFittingSize(const QImage& image, const QSize& maxSize);
    // Byte length of the JPEG encoding at full quality; 0 for a null image.
    static qsizetype jpegLength(const QImage& image);

signals:
    void keepOtherChanged(bool keepOther);

private:
    QString ID_;
    QString title_;
    QString value_;
    QImage image_;
    Action block_;
    QString otherValue_;
    QImage otherImage_;
    Action otherBlock_;
    bool keepOther_ = false;
};
