#pragma once

#include "platform/QBRuntimeObject.h"

#include <memory>

// A pointer to a runtime object that reads as nullptr once the object is
// destroyed. Copies share one watch on the object.
template <class T>
class QBWeakPointer {
public:
    QBWeakPointer() = default;
    QBWeakPointer(T* object) { reset(object); }

    void reset(T* object = nullptr)
    {
        slot_.reset();
        if (!object)
            return;
        auto slot = std::make_shared<Slot>();
        Slot* raw = slot.get();
        raw->object = object;
        raw->watch = static_cast<QBRuntimeObject*>(object)->observeDestruction([raw] { raw->object = nullptr; });
        slot_ = std::move(slot);
    }

    T* get() const { return slot_ ? slot_->object : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    struct Slot {
        T* object = nullptr;
        QBObservation watch;
    };
    std::shared_ptr<Slot> slot_;
};
