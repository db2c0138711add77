#pragma once

// The class-wide lists of a kind of network work (connections, downloads): what runs
// and what waits for a free place. An item added while the limit holds back waits;
// each removal hands back the first waiting item, which the caller starts.

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

template <class T>
class QBRunQueue {
public:
    using Item = std::shared_ptr<T>;

    // What a removal leaves to the caller: the removed item, kept alive until the
    // caller is done (the lists may have held its last reference), and the item to
    // start next, if any.
    struct Removal {
        Item removed;
        Item next;
    };

    // With zeroMeansNoLimit, a limit of 0 holds nothing back; otherwise it still lets
    // one item run. Either way the limit lets limit + 1 items run, as written.
    QBRunQueue(unsigned limit, bool zeroMeansNoLimit)
        : limit_(limit)
        , zeroMeansNoLimit_(zeroMeansNoLimit)
    {
    }

    // True when the item runs at once: the caller starts it.
    bool add(const Item& item)
    {
        if (holdsBack()) {
            waiting_.push_back(item);
            return false;
        }
        running_.push_back(item);
        return true;
    }

    Removal remove(const T* item)
    {
        Removal removal;
        for (std::vector<Item>* list : {&running_, &waiting_}) {
            auto found = find(*list, item);
            if (found != list->end()) {
                removal.removed = *found;
                list->erase(found);
            }
        }
        if (holdsBack() || waiting_.empty())
            return removal;
        removal.next = waiting_.front();
        waiting_.erase(waiting_.begin());
        running_.push_back(removal.next);
        return removal;
    }

    // Moves a waiting item to the running ones whatever the limit; false when it
    // was not waiting. The caller starts it.
    bool promote(const T* item)
    {
        auto found = find(waiting_, item);
        if (found == waiting_.end())
            return false;
        Item kept = *found;
        waiting_.erase(found);
        running_.push_back(kept);
        return true;
    }

    bool isRunning(const T* item) const { return find(running_, item) != running_.end(); }
    bool isWaiting(const T* item) const { return find(waiting_, item) != waiting_.end(); }
    qsizetype runningCount() const { return qsizetype(running_.size()); }
    qsizetype waitingCount() const { return qsizetype(waiting_.size()); }
    unsigned limit() const { return limit_; }
    void setLimit(unsigned limit) { limit_ = limit; }

private:
    bool holdsBack() const { return !(zeroMeansNoLimit_ && limit_ == 0) && running_.size() > limit_; }

    template <class List>
    static auto find(List& list, const T* item)
    {
        return std::find_if(list.begin(), list.end(), [item](const Item& entry) { return entry.get() == item; });
    }

    std::vector<Item> running_;
    std::vector<Item> waiting_;
    unsigned limit_;
    bool zeroMeansNoLimit_;
};
