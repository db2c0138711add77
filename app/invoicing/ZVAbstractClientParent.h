#pragma once

#include <QList>

class QBDatabaseObject;
class ZVAbstractClient;

// What holds clients and client groups: a group, and the library for the top
// level. The children form a set (no repeats, order of arrival). Each
// operation changes the set, then gives every member its new parent, and
// registers its inverse; "clients" is announced on the holder. A member that
// would make a group its own ancestor is refused and logged.
class ZVAbstractClientParent {
public:
    virtual ~ZVAbstractClientParent();

    virtual QBDatabaseObject* clientParentObject() = 0;

    const QList<ZVAbstractClient*>& childClients() const { return clients_; }
    void setClients(const QList<ZVAbstractClient*>& clients);
    void addClients(const QList<ZVAbstractClient*>& clients);
    // Those that are children; others are ignored.
    void removeClients(const QList<ZVAbstractClient*>& clients);

    // Reads the rows whose "parent" is this holder, each with its subtree.
    // Rows of another class than a client or a group, and rows that would
    // loop back to an ancestor, are skipped and logged.
    void loadClients();

    // Whether adopting the node here would make a group its own ancestor.
    bool wouldLoop(const ZVAbstractClient* node);

protected:
    // For loading, copying and decoding: the set without upkeep.
    QList<ZVAbstractClient*>& storedClients() { return clients_; }

private:
    QList<ZVAbstractClient*> acceptable(const QList<ZVAbstractClient*>& clients);

    QList<ZVAbstractClient*> clients_;
};
