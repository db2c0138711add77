#pragma once

#include <QList>
#include <QString>

class QBPropertyBinder;
class QBRuntimeObject;
class QObject;

// Bindings of a control's properties to model key paths. A control keeps its
// binders in a table attached to it (released with it), one per property.

namespace QB {
// Binds the property of the object to the key path of the model object, through
// the value transformer registered under the name (none without a name or when
// none is registered under it); replaces (and so ends) an earlier binder of
// that property. Answers the binder, which the object owns.
QBPropertyBinder* bindProperty(QObject* object, const QString& property, QBRuntimeObject* observedObject,
                               const QString& keyPath, const QString& valueTransformerName = {});
// Ends the binder of the property, if any.
void unbindProperty(QObject* object, const QString& property);
// The binder of the property, or nullptr.
QBPropertyBinder* propertyBinder(const QObject* object, const QString& property);

// Announces a change of the key to the object's observers.
void notifyChangeValueForKey(QBRuntimeObject* object, const QString& key);

// A text for the receiver's value at the key path that no other element of the
// array holds there: the value itself when free, else the format (Qt style:
// %1 the base, %2 a number) with the next free number. A value matching the
// pattern whole continues from its own number ("Account 3" -> "Account 5").
// The receiver's own value never counts as taken; elements without a value
// are left out.
QString validUniqueValue(const QBRuntimeObject* receiver, const QString& value, const QString& keyPath,
                         const QList<QBRuntimeObject*>& array);
QString validUniqueValue(const QBRuntimeObject* receiver, const QString& value, const QString& keyPath,
                         const QList<QBRuntimeObject*>& array, const QString& format, const QString& pattern);
} // namespace QB
