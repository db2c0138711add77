/*
 * Keeps a per-thread stack of the copies under way, linked through the scope objects themselves,
 * so that a copied member finds its holder's shadow by pointer before any registry lookup.
 */
#include "store/QBCopiedHolderScope.h"

#include "store/QBDatabaseManager.h"
#include "store/QBDatabaseObject.h"

namespace {
thread_local const QBCopiedHolderScope* innermostScope = nullptr;
} // namespace

QBCopiedHolderScope::QBCopiedHolderScope(const QBDatabaseObject* original, QBDatabaseObject* shadow)
    : original_(original)
    , shadow_(shadow)
    , enclosing_(innermostScope)
{
    innermostScope = this;
}

QBCopiedHolderScope::~QBCopiedHolderScope()
{
    // Scopes must end innermost first; otherwise this would bring back a pointer to a scope
    // already destroyed.
    innermostScope = enclosing_;
}

QBDatabaseObject* QBCopiedHolderScope::shadowOf(const QBDatabaseObject* original, const QBDatabaseManager* manager)
{
    // A few holders deep at most: a walk of pointers.
    for (const QBCopiedHolderScope* scope = innermostScope; scope; scope = scope->enclosing_) {
        // The nearest scope of this original decides: if its shadow is null or another manager's,
        // outer scopes are not tried.
        if (scope->original_ == original)
            return scope->shadow_ && scope->shadow_->databaseManager() == manager ? scope->shadow_ : nullptr;
    }
    return nullptr;
}

QBDatabaseObject* QBCopiedHolderScope::shadowOrObjectWithIDOf(const QBDatabaseObject& original,
                                                              const QBDatabaseManager& manager)
{
    if (QBDatabaseObject* shadow = shadowOf(&original, &manager))
        return shadow;
    return manager.objects().objectForKey(QStringView(original.ID()));
}
