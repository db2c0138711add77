/*
 * Implements a stored tax rate: the rules its setters apply, its comparison and import, and its
 * place in the library's list of taxes. The setters settle an empty name or a missing rate before
 * anything is stored. Keeping names apart needs the library, to see the other taxes; loading, undo
 * and redo skip that check, while an import does not. A tax joins the list here on import and
 * leaves it on deletion.
 */
#include "accounts/ZVTax.h"

#include <QSet>

#include "foundation/QBPercentageFormatter.h"
#include "foundation/QBSetExtensions.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVTax, QBDatabaseObject, [](QBStoredClassBuilder<ZVTax>& c) {
    c.table(QStringLiteral("ZVTax"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(40);
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVTax::index, &ZVTax::setIndex)
        .archivedAs(QStringLiteral("index"));
    // Decoded through the setter, so that it is made unique in the decoding library.
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &ZVTax::name, &ZVTax::setName)
        .synchronizedAs(QStringLiteral("Tax.name"))
        .archivedAs(QStringLiteral("name"))
        .byClass(QBStoredAspect::Decode);
    // Shown as a percentage.
    c.field({QStringLiteral("rate"), QBColumnEncoding::Decimal}, &ZVTax::rate, &ZVTax::setRate)
        .synchronizedAs(QStringLiteral("Tax.rate"))
        .archivedAs(QStringLiteral("rate"))
        .byClass(QBStoredAspect::Compare);
    c.property(QStringLiteral("title"), &ZVTax::title).dependsOn({QStringLiteral("name"), QStringLiteral("rate")});
    c.creatable();
})

using namespace ZVModelSupport;

ZVTax::ZVTax() = default;
ZVTax::~ZVTax() = default;

ZVLibrary* ZVTax::library() const
{
    return ZVLibrary::libraryOf(databaseManager());
}

void ZVTax::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // The setters turn the empty name into the "NewTax" text, made unique, and the missing rate
    // into zero.
    setName(QString());
    setRate(QBDecimal::notANumber());
}

void ZVTax::setIndex(qint64 index)
{
    // Leaving early keeps a renumbering of the list from marking taxes that did not move as
    // modified.
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

bool ZVTax::storesRawValues() const
{
    return (isLoadingValues() && !isBeingImported()) || isUndoingOrRedoing(this);
}

void ZVTax::setName(const QString& name)
{
    QString value = name.isEmpty() ? QBLocalizedString(QStringLiteral("NewTax")) : name;
    // Undo must give back the exact earlier name, so the other taxes are not looked at then. The
    // default text for an empty name applies either way.
    if (!storesRawValues()) {
        QSet<QString> taken;
        if (const ZVLibrary* root = library()) {
            for (const ZVTax* other : root->taxes()) {
                // Counting the tax itself as taken would rename "VAT" to "VAT 2" whenever it is
                // given its own name again.
                if (other != this)
                    taken.insert(other->name_);
            }
        }
        value = QB::uniqueValue(taken, value, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
    }
    setStoredValue<&ZVTax::setName>(name_, value);
}

void ZVTax::setRate(const QBDecimal& rate)
{
    // Normalised before the comparison, so -0.2 set over 0.2 registers no change.
    const QBDecimal value = rate.isNaN() ? QBDecimal::zero() : rate.absoluteDecimalNumber();
    if (value.compare(rate_) == 0)
        return;
    setStoredValue<&ZVTax::setRate>(rate_, value);
}

QString ZVTax::title() const
{
    // Both markers are filled in one call, so a "%2" typed in the name stays as it is.
    return QStringLiteral("%1 (%2)").arg(name_, QBPercentageFormatter::formatValue(rate_, 2));
}

QString ZVTax::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("Tax")), {name_});
}

QBSynchronizationChangeList ZVTax::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    if (const auto* tax = dynamic_cast<const ZVTax*>(other)) {
        addChange(changes, QBSynchronizationChange::comparePercentage(
                               rate_, this, tax->rate_, other, QStringLiteral("Tax.rate"),
                               [](QBDatabaseObject* target, const QBDecimal& value) {
                                   if (auto* item = dynamic_cast<ZVTax*>(target))
                                       item->setRate(value);
                               }));
    }
    return changes;
}

void ZVTax::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    setName(coder.decodeString(QStringLiteral("name")));
}

void ZVTax::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    // A plain copy takes the values only; an imported tax must also join the target library's
    // list.
    if (!isBeingImported())
        return;
    ZVLibrary* root = library();
    const auto* tax = dynamic_cast<const ZVTax*>(&source);
    const ZVLibrary* sourceRoot = tax ? tax->library() : nullptr;
    // The source library's order goes along as IDs to place the tax; the list is empty when the
    // source has no library.
    if (root)
        root->insertTaxKeepingOrder(this, sourceRoot ? IDsOf(sourceRoot->taxes()) : QStringList());
}

void ZVTax::deleteOwnedObjects(bool recordTombstone)
{
    // The tax leaves the list before the base deletes it; a negative index skips this step.
    if (ZVLibrary* root = library(); root && index_ >= 0)
        root->removeTaxes({this});
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}
