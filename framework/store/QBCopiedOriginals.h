#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

class QBDatabaseObject;

// The originals whose shadows a copy task has made so far, by address: a task asks it
// before it copies an object on its own, since a holder copies its members as it is copied
// and the copy then holds most objects already. Asking it reads one slot of a table of
// addresses, not the object's ID, nor the copy's registry under that ID. It lives only as
// long as the copy being filled.
class QBCopiedOriginals {
public:
    // Room for that many originals without growing.
    void reserve(qsizetype count);
    void insert(const QBDatabaseObject* original);
    bool contains(const QBDatabaseObject* original) const;
    // Fetches the slot that contains() reads first for the original, a few questions ahead.
    void prefetch(const QBDatabaseObject* original) const;
    qsizetype count() const { return count_; }
    // Empty, its table given back.
    void clear();

private:
    size_t homeOf(const QBDatabaseObject* original) const;
    void rehashTo(size_t slots);

    std::vector<const QBDatabaseObject*> slots_;
    qsizetype count_ = 0;
    // The table holds 2^(64 - shift_) slots.
    unsigned shift_ = 64;
};
