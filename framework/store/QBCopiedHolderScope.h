#pragma once

class QBDatabaseManager;
class QBDatabaseObject;

// While a holder's shadow takes its values (takeValuesFrom), the members it copies may ask
// for that shadow by their original holder: the answer comes without a lookup in the copy's
// registry, where the shadow is already registered under the same ID. Scopes nest (an
// account copies its transactions, each of which copies its splits) and live on one thread.
class QBCopiedHolderScope {
public:
    // A null shadow (an import, which registers no shadow under the ID) answers none.
    QBCopiedHolderScope(const QBDatabaseObject* original, QBDatabaseObject* shadow);
    ~QBCopiedHolderScope();
    QBCopiedHolderScope(const QBCopiedHolderScope&) = delete;
    QBCopiedHolderScope& operator=(const QBCopiedHolderScope&) = delete;

    // The shadow in the manager of the original holder whose copy is under way on this
    // thread, if any.
    static QBDatabaseObject* shadowOf(const QBDatabaseObject* original, const QBDatabaseManager* manager);
    // That shadow, else the manager's object under the original's ID.
    static QBDatabaseObject* shadowOrObjectWithIDOf(const QBDatabaseObject& original, const QBDatabaseManager& manager);

private:
    const QBDatabaseObject* original_;
    QBDatabaseObject* shadow_;
    const QBCopiedHolderScope* enclosing_;
};
