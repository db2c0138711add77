#pragma once

#include <QString>

#include "platform/QBRuntimeObject.h"

// The interface of identified model objects: stored objects, named
// constants, templates and the multi-object proxy. Code that copies or
// deletes objects it does not know (the multi-object proxy) treats an object
// as a model object when it derives from this. It extends the runtime object
// rather than standing beside it, so that a model object carries one table
// pointer for both (a document holds stored objects by the million).
class QBObject : public QBRuntimeObject {
public:
    ~QBObject() override = default;

    // The object's identifier (for stored objects, their ID).
    virtual QString objectID() const = 0;
    // A fresh copy, owned as the original is (a stored object's copy by its
    // manager); nullptr when the object cannot be copied.
    virtual QBRuntimeObject* duplicate() { return nullptr; }
    // Deletes the object the way its kind does (a stored object is marked
    // deleted, with undo, and leaves a tombstone when asked).
    virtual void deleteObject(bool recordTombstone = true) { (void)recordTombstone; }
};
