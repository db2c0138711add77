#pragma once

#include "platform/QBDecimal.h"

#include <optional>

class QBRuntimeObject;

// A share of a parts view's bar. The view observes the object's key paths (the view's
// observedKeyPaths) when the part answers an observable object.
class QBPart {
public:
    virtual ~QBPart() = default;
    // 0…1 of the bar; none counts as 0 and takes no room.
    virtual std::optional<QBDecimal> ratio() const = 0;
    virtual QBRuntimeObject* observableObject() { return nullptr; }
};
