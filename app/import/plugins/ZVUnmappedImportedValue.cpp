/*
 * Holds one statement text that awaits a decision, publishes it to observers by property name, and
 * carries the decision out through one of two blocks. The create flag picks the block, and the
 * mapped object is handed only to the mapping one.
 */
#include "import/plugins/ZVUnmappedImportedValue.h"

#include "foundation/QBObserver.h"

QB_DEFINE_RUNTIME_CLASS(ZVUnmappedImportedValue, QBRuntimeObject, [](QBClassBuilder<ZVUnmappedImportedValue>& c) {
    using U = ZVUnmappedImportedValue;
    c.property(QStringLiteral("value"), &U::value);
    c.property(QStringLiteral("keyPath"), &U::keyPath);
    c.property(QStringLiteral("ID"), &U::ID).dependsOn({QStringLiteral("value"), QStringLiteral("keyPath")});
    c.property(QStringLiteral("create"), &U::create, &U::setCreate);
    c.property(QStringLiteral("mappedObject"), &U::mappedObject, &U::setMappedObject);
    c.property(QStringLiteral("titleKeyPath"), &U::titleKeyPath);
    c.property(QStringLiteral("imageKeyPath"), &U::imageKeyPath);
    c.property(QStringLiteral("canSelectGroups"), &U::canSelectGroups);
    c.property(QStringLiteral("nullPlaceholder"), &U::nullPlaceholder);
})

ZVUnmappedImportedValue::ZVUnmappedImportedValue() = default;
ZVUnmappedImportedValue::~ZVUnmappedImportedValue() = default;

QString ZVUnmappedImportedValue::ID() const
{
    // With the key path title "Category" and the value "Food" this gives "Category.Food".
    return keyPath_ + QLatin1Char('.') + value_;
}

void ZVUnmappedImportedValue::setObserver(std::unique_ptr<QBObserver> observer)
{
    observer_ = std::move(observer);
}

void ZVUnmappedImportedValue::applyChoice()
{
    // The blocks take the value out of its configuration's list.
    std::shared_ptr<ZVUnmappedImportedValue> keep = weak_from_this().lock();
    // The lock keeps this object alive only if a shared_ptr owns it. The block is copied before
    // the call, so it survives being replaced or cleared while it runs; an unset block does
    // nothing.
    if (create_) {
        if (const std::function<void()> block = createBlock_)
            block();
    } else if (const std::function<void(const QVariant&)> block = mapBlock_) {
        block(mappedObject_);
    }
}
