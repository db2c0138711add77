/*
 * Keeps one property of a control and one key path of a model object in step, in both directions.
 * A model change, or a new observed object, ends in updateObject(), which turns modelValue() into
 * shownValue() and sets the property. The control's signals lead to updateObservedObject(), which
 * runs the transformer backwards and stores the result if the user really changed something.
 * pushing_ parts the two ways: it is set while the property is written, so that the notify signal
 * of that write is not taken for an edit.
 */
#include "foundation/QBPropertyBinder.h"

#include "platform/QBVariantNumber.h"

#include "foundation/QBMasterObject.h"
#include "foundation/QBStringExtensions.h"
#include "platform/QBBindingMarker.h"
#include "platform/QBLogging.h"
#include "platform/QBRuntimeObject.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace {

// An enumeration counts as well: it has no state for none, so shownValue() gives it 0 like a
// number.
bool isScalar(QMetaType type)
{
    return QBVariantNumber::isNumeric(type) || type.flags().testFlag(QMetaType::IsEnumeration);
}

// The declared property of the control under the name, else under its "is" form.
QMetaProperty declaredProperty(const QObject* object, const QString& name)
{
    const QMetaObject* meta = object->metaObject();
    int index = meta->indexOfProperty(name.toUtf8().constData());
    if (index < 0)
        index = meta->indexOfProperty(("is" + QB::firstLetterCapitalizedString(name)).toUtf8().constData());
    // An unknown name gives an invalid QMetaProperty, whose hasNotifySignal() is false too, so
    // callers need no test of their own before asking.
    return index < 0 ? QMetaProperty() : meta->property(index);
}

bool isNone(const QVariant& value)
{
    // A variant can be valid and still hold a model object pointer that unwraps to null; that
    // counts as none as well.
    return !value.isValid() || value.isNull()
           || (value.metaType() == QMetaType::fromType<QBRuntimeObject*>() && !qbUnwrap(value));
}

} // namespace

QBPropertyBinder::QBPropertyBinder(QObject* object, const QString& keyPath, const QString& observedKeyPath,
                                   std::shared_ptr<const QBValueTransformer> valueTransformer, QObject* parent)
    : QObject(parent)
    , object_(object)
    , keyPath_(keyPath)
    , observedKeyPath_(observedKeyPath)
    , valueTransformer_(std::move(valueTransformer))
{
    if (object) {
        // Text fields and spin boxes write back when their editing ends, other
        // controls (check boxes, pop-ups) when their value changes.
        const QMetaObject* meta = object->metaObject();
        // Only one of the two signals is connected. A text field has both, and its notify signal
        // would write to the model at each keystroke.
        const int finished = meta->indexOfSignal("editingFinished()");
        if (finished >= 0) {
            connect(object, meta->method(finished), this,
                    metaObject()->method(metaObject()->indexOfSlot("updateObservedObject()")));
        } else if (const QMetaProperty property = declaredProperty(object, keyPath); property.hasNotifySignal()) {
            connect(object, property.notifySignal(), this,
                    metaObject()->method(metaObject()->indexOfSlot("propertyNotified()")));
        }
    }
    // No object is observed yet, so modelValue() is invalid and the property starts out empty, or
    // at 0 for a number.
    updateObject();
}

QBPropertyBinder::~QBPropertyBinder()
{
    // The observers' callbacks capture this, so they must be gone before the binder is.
    stopObserving();
}

bool QBPropertyBinder::isSelf() const
{
    return observedKeyPath_ == QLatin1String("self");
}

void QBPropertyBinder::setObservedObject(QBRuntimeObject* object)
{
    if (object == observedObject_.get())
        return;
    // Must come before the reset: it finds the proxy to leave through observedObject_, which still
    // names the old object here.
    stopObserving();
    observedObject_.reset(object);
    observe();
    updateObject();
}

void QBPropertyBinder::observe()
{
    QBRuntimeObject* observed = observedObject_.get();
    if (!observed || isSelf() || observedKeyPath_.isEmpty())
        return;
    // A proxy keeps its observers itself, under this as the key; observation_ stays empty then,
    // which is why stopObserving() handles both.
    if (auto* proxy = dynamic_cast<QBMasterObject*>(observed)) {
        proxy->addObserver(this, observedKeyPath_, [this](QBMasterObject*, const QString&, void*) { updateObject(); });
        return;
    }
    observation_ = observed->observe(observedKeyPath_,
                                     [this](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { updateObject(); });
}

void QBPropertyBinder::stopObserving()
{
    observation_.reset();
    if (auto* proxy = dynamic_cast<QBMasterObject*>(observedObject_.get()))
        proxy->removeObserver(this, observedKeyPath_);
}

QVariant QBPropertyBinder::modelValue() const
{
    QBRuntimeObject* observed = observedObject_.get();
    if (!observed)
        return {};
    return isSelf() ? qbWrap(observed) : observed->valueForKeyPath(observedKeyPath_);
}

QVariant QBPropertyBinder::shownValue(const QVariant& model) const
{
    // A marker goes to the property as it is, past the transformer and past the 0 for none.
    if (isBindingMarker(model))
        return model;
    QVariant value = valueTransformer_ ? valueTransformer_->transformedValue(model) : model;
    // Tested after the transformer, so none coming out of it becomes 0 too. A text property keeps
    // the none.
    if (isNone(value) && object_) {
        const QMetaProperty property = declaredProperty(object_, keyPath_);
        if (property.isValid() && isScalar(property.metaType()))
            value = QVariant(0);
    }
    return value;
}

void QBPropertyBinder::updateObject()
{
    if (!object_)
        return;
    const QVariant value = shownValue(modelValue());
    // The old state is put back, not false: setting the property can run code that pushes again,
    // and the inner push must not end the outer one's protection.
    const bool wasPushing = std::exchange(pushing_, true);
    // setProperty() also answers false for a name the class does not declare, where it sets a
    // dynamic property; only declared ones are worth a warning.
    if (!object_->setProperty(keyPath_.toUtf8().constData(), value) && declaredProperty(object_, keyPath_).isValid())
        qCWarning(lcQBFoundation) << "The property" << keyPath_ << "of" << object_->metaObject()->className()
                                  << "does not take a value of type" << value.metaType().name();
    pushing_ = wasPushing;
}

void QBPropertyBinder::propertyNotified()
{
    if (!pushing_)
        updateObservedObject();
}

void QBPropertyBinder::updateObservedObject()
{
    if (!object_)
        return;
    const QVariant model = modelValue();
    const QVariant shown = object_->property(keyPath_.toUtf8().constData());
    QVariant value = shown;
    if (valueTransformer_) {
        // A one-way transformer cannot give a model value back, so the edit goes no further.
        if (!valueTransformer_->allowsReverseTransformation())
            return;
        value = valueTransformer_->reverseTransformedValue(shown);
    }
    if (value == model)
        return;
    // The control still shows what the model gives: nothing was edited.
    QVariant pushed = shownValue(model);
    // The property gives back its own type, so the pushed value is brought to that type first: a
    // model number 5 in a text property reads back as "5".
    if (const QMetaProperty property = declaredProperty(object_, keyPath_); property.isValid()) {
        if (isNone(pushed))
            pushed = QVariant(property.metaType(), nullptr); // what writing none leaves in the property
        else if (pushed.metaType() != property.metaType() && pushed.canConvert(property.metaType()))
            pushed.convert(property.metaType());
    }
    // This catches what the test in the model's terms lets through. With a transformer that shows
    // 12.345 as "12.35", the way back gives 12.35, and merely leaving the field would otherwise
    // round the model.
    if (shown == pushed)
        return;
    QBRuntimeObject* observed = observedObject_.get();
    // The block replaces validation and setting alike, and it is called even when the observed
    // object is null. Without a block, "self" writes nothing, as there is no key path to set.
    if (updateObservedObjectBlock_) {
        updateObservedObjectBlock_(observed, observedKeyPath_, value);
    } else if (observed && !isSelf()) {
        if (!observed->validateValue(value, observedKeyPath_)) {
            updateObject(); // refused: the control shows the model's value again
            return;
        }
        if (!observed->setValueForKeyPath(value, observedKeyPath_))
            qCWarning(lcQBFoundation) << "The key path" << observedKeyPath_ << "of"
                                      << observed->objectClass().name() << "refused the edited value";
    }
}
