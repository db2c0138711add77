#pragma once

#include "store/QBCopiedOriginals.h"

#include <QList>

#include <chrono>
#include <deque>
#include <memory>
#include <utility>

class QBDatabaseManager;
class QBDatabaseObject;

// An in-memory copy of a manager (see QBDatabaseManagerCopy.h) taken in slices on the
// original's thread, so that a large document never holds that thread for the whole copy:
// each advance() copies objects until its time is up.
//
// The copy is of one moment. The original's objects are the user's to change between two
// slices; a change there (mutationCount) makes the slices taken so far stale, and the copy
// starts over. After a few such restarts the rest is copied in one go, so a document edited
// without pause still gets its copy. A copy that completes in the first slice (any small
// document) is of the moment the task was made.
//
// The task holds the original only through its lifetime(): once the original is gone the
// task is abandoned and hands out no copy.
class QBDatabaseManagerCopyTask {
public:
    // The order objects are copied in. A holder copies its members as it is copied, and the
    // root holds the document's collections: copied first, as loading reads it, it is one
    // step as long as the whole copy. RootLast copies every object on its own, in ascending
    // synchronization priority (what is referred to first, as a commit writes): a holder
    // copied before its members leaves them to their own steps (QB::copiesMembersOnTheirOwn),
    // and the root last finds their shadows made.
    enum class Order { AsLoaded, RootLast };

    explicit QBDatabaseManagerCopyTask(QBDatabaseManager& original, Order order = Order::RootLast);
    ~QBDatabaseManagerCopyTask();
    QBDatabaseManagerCopyTask(const QBDatabaseManagerCopyTask&) = delete;
    QBDatabaseManagerCopyTask& operator=(const QBDatabaseManagerCopyTask&) = delete;

    // Copies until the budget is spent (a zero or negative budget copies everything);
    // true once the copy is complete or the task abandoned.
    bool advance(std::chrono::nanoseconds budget);
    bool isComplete() const { return complete_; }
    // The original went away before the copy was complete.
    bool isAbandoned() const { return abandoned_; }
    // How often the copy started over after the original changed.
    int restartsCount() const { return restarts_; }

    // The complete copy (nullptr before, after an abandon, or once taken).
    std::unique_ptr<QBDatabaseManager> takeCopy();

    // Restarts after which the rest of a copy is taken in one go.
    static constexpr int maximumSlicedRestarts = 2;
    // Whether a copy of the original is best taken in one go within a slice of the budget:
    // counted at what one object's copy costs at most on a slow machine, so that a small
    // document's copy never depends on the machine's load.
    static bool fitsInOneSlice(const QBDatabaseManager& original, std::chrono::nanoseconds budget);

    // Whether a task of the RootLast order is copying objects into the copy on this thread
    // (QB::copiesMembersOnTheirOwn).
    static bool isFillingMembersApart(const QBDatabaseManager& copy);
    // Tells the task filling the manager on this thread, if any, that a shadow of the
    // original is registered there under the original's ID.
    static void noteShadowMade(const QBDatabaseManager* copy, const QBDatabaseObject& original);
    // Asks for what copying the original into the copy will touch apart from the original
    // itself: the copy's registry slot for its ID and the task's note of it. A holder copying
    // many members calls it a few members ahead, once the member and its ID's text are
    // fetched (the ID is hashed now).
    static void prefetchCopyOf(const QBDatabaseManager& copy, const QBDatabaseObject& original);

private:
    using Bucket = std::pair<quint64, QList<QBDatabaseObject*>>;

    void begin();
    void rankObjectAt(qsizetype index, Bucket*& last);
    void finishRanking();
    void finish();
    void prefetchObjectAt(qsizetype index) const;
    bool copyObjectAt(qsizetype index);

    QBDatabaseManager* original_;
    std::weak_ptr<const void> originalLifetime_;
    Order order_;
    std::unique_ptr<QBDatabaseManager> copy_;
    QList<QBDatabaseObject*> objects_;
    // While ranking (RootLast), the objects by priority, in the order met.
    bool ranking_ = false;
    std::deque<Bucket> buckets_;
    qsizetype next_ = 0;
    // The originals of the shadows made in the copy so far (noteShadowMade).
    QBCopiedOriginals copied_;
    quint64 mutationCount_ = 0;
    int restarts_ = 0;
    bool complete_ = false;
    bool abandoned_ = false;
};
