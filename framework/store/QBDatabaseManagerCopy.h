#pragma once

#include "store/QBDatabaseManager.h"

#include <functional>
#include <memory>
#include <typeindex>

// In-memory copies of a database manager.
//
// A copy is a manager without a file, undo manager, statement cache or handlers that
// holds a private snapshot of the original's objects: each is a shadow with the same ID
// whose originalObject is its counterpart in the original. Background work, imports and
// synchronization work on such a copy; later changes of the original never reach it.
// Committing the copy writes its changes back through the original objects' own setters,
// so that they record undo and count modifications there.
//
// A copy is of the original's own class when that class was registered (copyDatabaseManager<M>
// registers M); otherwise it is a plain QBDatabaseManager.

namespace QB {
// Makes copies of managers of class M (default constructible) be of class M.
template <class M>
void registerDatabaseManagerClassForCopies();
} // namespace QB

namespace QB {
// A new in-memory copy of the manager, taken on the calling thread in one go
// (QBDatabaseManagerCopyTask takes one in slices).
std::unique_ptr<QBDatabaseManager> copyDatabaseManager(QBDatabaseManager& original);
} // namespace QB
namespace QB {
template <class M>
std::unique_ptr<M> copyDatabaseManager(M& original);
} // namespace QB

namespace QB {
// True while a copy task fills the copy with every object on its own (in its RootLast order).
// A holder of an unordered set of members then leaves out the members the task reaches, and
// each of those joins its holder's shadow in its own step: as it is made when the holder's
// shadow is there, else when that shadow is made (a request for it). So a holder costs no
// step as long as its members, however many it holds.
bool copiesMembersOnTheirOwn(const QBDatabaseManager& copy);
// Whether the task filling the copy reaches the original's member on its own: a live object
// of the original (the task copies every one).
bool copyTaskReaches(const QBDatabaseManager& copy, const QBDatabaseObject& member);
} // namespace QB

namespace QB {
// Writes the copy's objects back into its original manager, in ascending synchronization
// priority of their classes: deleted objects delete their counterparts, modified ones
// write their values, new ones are imported (unless the original has a live object with
// that ID). Does nothing for a manager that is not a copy.
void commitChangesToOriginalDatabaseManager(QBDatabaseManager& copy);
} // namespace QB

namespace QBDatabaseManagerCopyDetail {
using Factory = std::function<std::unique_ptr<QBDatabaseManager>()>;
void registerFactory(std::type_index type, Factory factory);
// An empty manager of the original's registered class (a plain one otherwise).
std::unique_ptr<QBDatabaseManager> newManagerLike(const QBDatabaseManager& original);
} // namespace QBDatabaseManagerCopyDetail

namespace QB {
template <class M>
void registerDatabaseManagerClassForCopies()
{
    static const bool registered = [] {
        QBDatabaseManagerCopyDetail::registerFactory(std::type_index(typeid(M)),
                                                     [] { return std::unique_ptr<QBDatabaseManager>(new M()); });
        return true;
    }();
    (void)registered;
}

template <class M>
std::unique_ptr<M> copyDatabaseManager(M& original)
{
    registerDatabaseManagerClassForCopies<M>();
    std::unique_ptr<QBDatabaseManager> copy = copyDatabaseManager(static_cast<QBDatabaseManager&>(original));
    return std::unique_ptr<M>(static_cast<M*>(copy.release()));
}
} // namespace QB
