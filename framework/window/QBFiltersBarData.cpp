/*
 * Stores what one filters bar keeps in the document: its name, a map of widget values, one owned
 * advanced condition and an ordered list of saved conditions. Edits go through setters that can be
 * undone, and those of the list pass through a QBOrderedChildren wrapper that keeps each child's
 * owner and index in step. Loading, copying and decoding fill the members directly instead.
 * Comparison with another copy yields changes that call the setters again on whichever object they
 * are applied to.
 */
#include "window/QBFiltersBarData.h"

#include "foundation/QBArrayExtensions.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBLogging.h"
#include "rules/QBCompoundCondition.h"
#include "store/QBOrderedChildren.h"
#include "rules/QBRulesSupport.h"
#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBSynchronizationChange.h"
#include "window/QBSavedCondition.h"

#include <QCollator>

#include <algorithm>

// For the aspects a field lists in byClass, the code below must do the work by hand in
// readColumns, compareWithObject, encodeWithCoder and initWithCoder. A new field marked this way
// needs its part in each of them.
QB_DEFINE_STORED_CLASS(QBFiltersBarData, QBDatabaseObject, [](QBStoredClassBuilder<QBFiltersBarData>& c) {
    c.table(QStringLiteral("QBFiltersBarData"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.field({QStringLiteral("name"), QBColumnEncoding::String}, &QBFiltersBarData::name, &QBFiltersBarData::setName)
        .archivedAs(QStringLiteral("name"));
    // Read, compared and archived by the class: stored values are checked and described here.
    c.field({QStringLiteral("values"), QBColumnEncoding::JSON}, &QBFiltersBarData::values, &QBFiltersBarData::setValues)
        .byClass(QBStoredAspect::Read | QBStoredAspect::Compare | QBStoredAspect::Encode | QBStoredAspect::Decode);
    // An owned child: only its ID is bound generically.
    c.field({QStringLiteral("condition"), QBColumnEncoding::Reference}, &QBFiltersBarData::condition,
            &QBFiltersBarData::setCondition)
        .byClass(QBStoredAspect::All & ~QBStoredAspects(QBStoredAspect::Bind));
    // The list has no column in this table: readColumns finds the children through their own
    // filtersBarData column.
    c.list(QStringLiteral("savedConditions"), &QBFiltersBarData::savedConditions,
           &QBFiltersBarData::setSavedConditions);
    c.creatable();
})

namespace {

// Wraps the list for one operation. The callback runs for children that join, move or leave, so
// owner and index are set here and not in the separate mutators.
QBOrderedChildren<QBSavedCondition> savedConditionsOf(QBFiltersBarData* data, QList<QBSavedCondition*>& list)
{
    return QBOrderedChildren<QBSavedCondition>(data, list, QStringLiteral("savedConditions"),
                                               [data](QBSavedCondition* saved, bool attached, qint64 index) {
                                                   saved->setFiltersBarData(attached ? data : nullptr);
                                                   saved->setIndex(index);
                                               });
}

// Stored values come from documents and synchronized copies: anything but a map is none.
QVariant checkedValues(const QVariant& values, const QString& ID)
{
    // Null passes as "no values"; a list or a string, for example, is logged and becomes null, so
    // later code can rely on a map or nothing.
    if (values.isNull() || values.metaType().id() == QMetaType::QVariantMap)
        return values;
    qCWarning(lcQBStore) << "filters-bar values of" << ID << "are not a dictionary; ignored";
    return {};
}

// Flattens nested lists by recursion: the list 1, (2, true) reads "1, 2, 1". Booleans are written
// as 1 or 0 because toString() would give "true" or "false".
QString descriptionOfValue(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts.append(descriptionOfValue(element));
        return parts.join(QStringLiteral(", "));
    }
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return value.toString();
}

} // namespace

QBFiltersBarData::QBFiltersBarData() = default;
QBFiltersBarData::~QBFiltersBarData() = default;

void QBFiltersBarData::setName(const QString& name)
{
    setStoredValue<&QBFiltersBarData::setName>(name_, name);
}

void QBFiltersBarData::setValues(const QVariant& values)
{
    setStoredValue<&QBFiltersBarData::setValues>(values_, values);
}

void QBFiltersBarData::setCondition(QBCompoundCondition* condition)
{
    QBCompoundCondition* old = condition_;
    // Without this return, setting the present condition again would delete the very object that
    // is to be kept.
    if (old == condition)
        return;
    // Undoing calls this setter with the old pointer, which in turn registers the step back.
    registerUndo([this, old] { setCondition(old); });
    if (old) {
        // The owner link is cut before the deletion, so the old condition no longer points here
        // while it is deleted.
        old->setOwner(nullptr);
        old->deleteObject(true);
    }
    condition_ = condition;
    if (condition_)
        condition_->setOwner(this);
    didChangeValueForKey(u"condition");
    addModification();
}

// Nulls and repeats are dropped, the first occurrence keeping its place: a, null, b, a becomes a,
// b. Undo hands the former list back to this same method.
void QBFiltersBarData::setSavedConditions(const QList<QBSavedCondition*>& savedConditions)
{
    QList<QBSavedCondition*> kept;
    for (QBSavedCondition* saved : savedConditions) {
        if (saved && !kept.contains(saved))
            kept.append(saved);
    }
    savedConditionsOf(this, savedConditions_).set(kept, [this](const QList<QBSavedCondition*>& old) {
        setSavedConditions(old);
    });
}

// The two lists run in parallel, and lists of different length change nothing. A child that is
// null, repeated or already present is skipped together with its index, while the other indexes
// stay as given: with a in the list, inserting a, b at 0, 1 passes on only b at 1. Undo removes
// the children at the places they really got.
void QBFiltersBarData::insertSavedConditions(const QList<QBSavedCondition*>& savedConditions,
                                             const QList<qsizetype>& indexes)
{
    if (savedConditions.size() != indexes.size())
        return;
    QList<QBSavedCondition*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < savedConditions.size(); ++i) {
        QBSavedCondition* saved = savedConditions[i];
        if (saved && !savedConditions_.contains(saved) && !kept.contains(saved)) {
            kept.append(saved);
            keptIndexes.append(indexes[i]);
        }
    }
    savedConditionsOf(this, savedConditions_).insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) {
        removeSavedConditionsAtIndexes(placed);
    });
}

// The reverse of insertSavedConditions: each registers the other as its undo, with the children
// and places needed to restore the list.
void QBFiltersBarData::removeSavedConditionsAtIndexes(const QList<qsizetype>& indexes)
{
    savedConditionsOf(this, savedConditions_)
        .removeAt(indexes, [this](const QList<QBSavedCondition*>& removed, const QList<qsizetype>& at) {
            insertSavedConditions(removed, at);
        });
}

void QBFiltersBarData::addSavedConditions(const QList<QBSavedCondition*>& savedConditions)
{
    // One index per element is asked for, nulls and repeats included, since insertSavedConditions
    // insists on equal sizes and does the filtering itself.
    insertSavedConditions(savedConditions,
                          savedConditionsOf(this, savedConditions_).appendIndexes(savedConditions.size()));
}

void QBFiltersBarData::removeSavedConditions(const QList<QBSavedCondition*>& savedConditions)
{
    const QList<qsizetype> indexes = savedConditionsOf(this, savedConditions_).indexesOf(savedConditions);
    if (!indexes.isEmpty())
        removeSavedConditionsAtIndexes(indexes);
}

// Sorts a copy by the locale's collation and sets it as a whole, so undo brings back the former
// order in one step. The stable sort leaves children of equal name in their present order.
void QBFiltersBarData::sortSavedConditionsAlphabetically()
{
    QList<QBSavedCondition*> sorted = savedConditions_;
    QCollator collator;
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const QBSavedCondition* a, const QBSavedCondition* b) {
        return collator.compare(a->name(), b->name()) < 0;
    });
    setSavedConditions(sorted);
}

void QBFiltersBarData::insertSavedConditionKeepingOrder(QBSavedCondition* savedCondition,
                                                        const QStringList& referenceIDs)
{
    if (!savedCondition)
        return;
    // The place follows the order of referenceIDs. A child that is already in the list is not
    // moved, because insertSavedConditions skips it.
    const qsizetype at = QB::indexToInsertObject<QBSavedCondition*>(
        savedConditions_, savedCondition, referenceIDs, [](QBSavedCondition* const& item) { return item->ID(); });
    insertSavedConditions({savedCondition}, {at});
}

void QBFiltersBarData::setID(const QString& ID)
{
    if (ID == this->ID())
        return;
    QBDatabaseObject::setID(ID);
    // The children's rows refer to this object by its ID. They must be written again when it
    // changes, or the query in readColumns would no longer find them.
    for (QBSavedCondition* saved : std::as_const(savedConditions_))
        saved->addModification();
}

QString QBFiltersBarData::synchronizationDescription() const
{
    return QBRulesSupport::fillFormat(QBLocalizedSynchronizationString(QStringLiteral("FiltersBarData")), {name_});
}

QBDatabaseBinder QBFiltersBarData::prepareBlock() const
{
    // Every declared column but the condition is bound by the base; the
    // condition binds as its ID there too (a Reference column).
    return QBDatabaseObject::prepareBlock();
}

void QBFiltersBarData::deleteOwnedObjects(bool recordTombstone)
{
    if (condition_)
        condition_->deleteObject(recordTombstone);
    // Loops over a copy, so that a child leaving savedConditions_ during its deletion cannot upset
    // the iteration.
    const QList<QBSavedCondition*> saved = savedConditions_;
    for (QBSavedCondition* condition : saved)
        condition->deleteObject(recordTombstone);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

// Loads the row, then the objects it refers to. Members are assigned directly, because
// setCondition would register an undo step and a modification for a mere load.
void QBFiltersBarData::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    values_ = checkedValues(row.JSONObjectForColumn(QStringLiteral("values")), ID());
    QBDatabaseManager* manager = databaseManager();
    if (!row.isNullForColumn(QStringLiteral("condition")))
        condition_ = QBRulesSupport::loadObjectWithID<QBCompoundCondition>(manager, QStringLiteral("QBCondition"),
                                                                          row.stringForColumn(QStringLiteral("condition")));
    if (condition_)
        condition_->setOwner(this);
    // Sorting by index restores the list order, which savedConditionsOf writes into the children
    // at each edit.
    QBRulesSupport::forEachRow(
        manager, QStringLiteral("SELECT * FROM QBSavedCondition WHERE \"filtersBarData\" = :filtersBarData ORDER BY \"index\""),
        QStringLiteral("filtersBarData"), ID(), [&](QBDatabaseResultSet& savedRow) {
            if (auto* saved = QBDatabaseObject::createFromRow<QBSavedCondition>(manager, savedRow))
                savedConditions_.append(saved);
        });
}

void QBFiltersBarData::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* data = dynamic_cast<const QBFiltersBarData*>(&source);
    if (!data)
        return;
    QBDatabaseManager* manager = databaseManager();
    values_ = data->values_;
    if (isBeingImported()) {
        // Each saved condition is imported on its own and joins its owner then.
        condition_ = data->condition_
                         ? dynamic_cast<QBCompoundCondition*>(data->condition_->importInDatabaseManager(manager))
                         : nullptr;
        if (condition_)
            condition_->setOwner(this);
        return;
    }
    // A plain copy, unlike an import, must bring its children along: condition and saved
    // conditions are duplicated, never shared with the source.
    condition_ = data->condition_ ? dynamic_cast<QBCompoundCondition*>(data->condition_->copyInDatabaseManager(manager))
                                  : nullptr;
    if (condition_)
        condition_->setOwner(this);
    for (QBSavedCondition* saved : data->savedConditions_) {
        if (auto* copy = dynamic_cast<QBSavedCondition*>(saved->copyInDatabaseManager(manager)))
            savedConditions_.append(copy);
    }
}

// Gives one line such as "A = 1, 2 / B = 1", where A and B are the localized filter names, in the
// key order of the map. Anything but a map gives an empty text. Both parts go into a single arg()
// call, so a "%2" inside a name is not taken for a placeholder.
QString QBFiltersBarData::descriptionOfValues(const QVariant& values)
{
    const QVariantMap map = values.toMap();
    QStringList entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries.append(QStringLiteral("%1 = %2").arg(QBLocalizedString(it.key() + QStringLiteral("Filter")),
                                                     descriptionOfValue(it.value())));
    return entries.join(QStringLiteral(" / "));
}

// Adds the differences in values, condition and order to those found by the base. An object of
// another class gets only the base's result. The callbacks work on the target they are handed, not
// on this, so a change can be applied to either side.
QBSynchronizationChangeList QBFiltersBarData::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    auto* data = dynamic_cast<QBFiltersBarData*>(other);
    if (!data)
        return changes;
    QBRulesSupport::addChange(
        changes, QBSynchronizationChange::compareValue(
                     values_, this, data->values_, other, QStringLiteral("FiltersBarData.values"),
                     [](QBDatabaseObject* target, const QVariant& value) {
                         if (auto* item = dynamic_cast<QBFiltersBarData*>(target))
                             item->setValues(value);
                     },
                     [](QBDatabaseObject*, const QVariant& value) { return descriptionOfValues(value); }));
    changes += QBSynchronizationChange::compareOwnedReference(
        condition_, this, data->condition_, other, QStringLiteral("FiltersBarData.condition"),
        [](QBDatabaseObject* target, QBDatabaseObject* condition) {
            if (auto* item = dynamic_cast<QBFiltersBarData*>(target))
                item->setCondition(dynamic_cast<QBCompoundCondition*>(condition));
        });
    // Only the order of the saved conditions is compared here, not their content. Applying it
    // rearranges the target's own children by ID.
    QBRulesSupport::addChange(
        changes,
        QBSynchronizationChange::compareOrderBetweenArray(
            QBRulesSupport::storedObjects(savedConditions_), this, QBRulesSupport::storedObjects(data->savedConditions_),
            other, QStringLiteral("FiltersBarData.savedConditions"), [](QBDatabaseObject* target, const QStringList& IDs) {
                auto* item = dynamic_cast<QBFiltersBarData*>(target);
                if (!item)
                    return;
                item->setSavedConditions(QB::reorderedArrayWithIDs<QBSavedCondition*>(
                    item->savedConditions(), IDs, [](QBSavedCondition* const& saved) { return saved->ID(); }));
            }));
    return changes;
}

// The keys must stay the same as in initWithCoder. The name is not written here, as its
// declaration already gives it an archive key.
void QBFiltersBarData::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    coder.encodeObject(values_, QStringLiteral("values"));
    coder.encodeObject(condition_, QStringLiteral("condition"));
    coder.encodeObject(QVariant(qbWrapList(savedConditions_)), QStringLiteral("savedConditions"));
}

void QBFiltersBarData::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    // An archive gets the same check as a database row, so a value that is not a map is dropped
    // here too.
    values_ = checkedValues(coder.decodeObject(QStringLiteral("values")), ID());
    condition_ = coder.decodeObjectOfClass<QBCompoundCondition>(QStringLiteral("condition"));
    // The owner link is not part of what encodeWithCoder writes above, so it is set again after
    // decoding.
    if (condition_)
        condition_->setOwner(this);
    savedConditions_ = coder.decodeArrayOfObjects<QBSavedCondition>(QStringLiteral("savedConditions"));
}
