/*
 * Keeps property binders in a hash held by a child QObject of the bound object, so no global
 * registry is needed and the object's end takes the table along. Binding, unbinding and lookup all
 * reach that child through one search, and only binding creates it. Separately, unique texts are
 * found by collecting what the other elements hold at a key path and passing that set to the set
 * helper.
 */
#include "foundation/QBObjectExtensions.h"

#include "foundation/QBPropertyBinder.h"
#include "foundation/QBSetExtensions.h"
#include "foundation/QBValueTransformer.h"
#include "platform/QBRuntimeObject.h"

#include <QHash>
#include <QObject>
#include <QSet>

namespace {

const QString tableName = QStringLiteral("QBPropertyBinderTable");

// The binders of one object, as a child of it: destroyed with it, and the
// binders with the table.
class BinderTable : public QObject {
public:
    explicit BinderTable(QObject* owner) : QObject(owner) { setObjectName(tableName); }
    QHash<QString, QBPropertyBinder*> binders;
};

// Searches direct children only, comparing the name first and confirming the type by cast, since
// another child could bear the same name. A created table becomes a child at once, so the next
// call finds it.
BinderTable* tableOf(const QObject* object, bool create)
{
    if (!object)
        return nullptr;
    for (QObject* child : object->children())
        if (child->objectName() == tableName)
            if (auto* table = dynamic_cast<BinderTable*>(child))
                return table;
    return create ? new BinderTable(const_cast<QObject*>(object)) : nullptr;
}

} // namespace

namespace QB {
QBPropertyBinder* bindProperty(QObject* object, const QString& property, QBRuntimeObject* observedObject,
                               const QString& keyPath, const QString& valueTransformerName)
{
    if (!object)
        return nullptr;
    // Must precede the insert below, which would overwrite the old pointer and leave that binder
    // alive beside the new one.
    unbindProperty(object, property);
    BinderTable* table = tableOf(object, true);
    auto transformer =
        valueTransformerName.isEmpty() ? nullptr : QBValueTransformer::valueTransformerForName(valueTransformerName);
    auto* binder = new QBPropertyBinder(object, property, keyPath, std::move(transformer), table);
    binder->setObservedObject(observedObject);
    table->binders.insert(property, binder);
    return binder;
}

void unbindProperty(QObject* object, const QString& property)
{
    // Taking removes the entry before the delete, so no dangling pointer stays in the hash; an
    // unknown property yields nullptr, which delete ignores.
    if (BinderTable* table = tableOf(object, false))
        delete table->binders.take(property);
}

QBPropertyBinder* propertyBinder(const QObject* object, const QString& property)
{
    const BinderTable* table = tableOf(object, false);
    return table ? table->binders.value(property) : nullptr;
}

void notifyChangeValueForKey(QBRuntimeObject* object, const QString& key)
{
    if (object)
        object->didChangeValueForKey(key);
}

QString validUniqueValue(const QBRuntimeObject* receiver, const QString& value, const QString& keyPath,
                         const QList<QBRuntimeObject*>& array)
{
    // The greedy first group leaves only the last number to the second: "Account 2 10" splits into
    // "Account 2" and "10".
    return validUniqueValue(receiver, value, keyPath, array, QStringLiteral("%1 %2"), QStringLiteral("(.*) ([0-9]+)"));
}

QString validUniqueValue(const QBRuntimeObject* receiver, const QString& value, const QString& keyPath,
                         const QList<QBRuntimeObject*>& array, const QString& format, const QString& pattern)
{
    QSet<QString> taken;
    for (const QBRuntimeObject* element : array) {
        if (!element || element == receiver)
            continue;
        const QVariant existing = element->valueForKeyPath(keyPath);
        // Skipped so that a missing value does not reserve the empty text. Others compare as text:
        // a number 5 takes "5".
        if (existing.isValid() && !existing.isNull())
            taken.insert(existing.toString());
    }
    return uniqueValue(taken, value, format, pattern);
}
} // namespace QB
