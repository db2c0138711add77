#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Objects by key, with blocks waiting for keys that have no object yet.
// Storing an object for a key runs that key's waiting blocks in the order
// they were queued, then drops them. The map does not own its objects.
template <class T>
class QBRequestsMap {
public:
    using Block = std::function<void(T*)>;

    QBRequestsMap() = default;
    // The same entries; the lists of waiting blocks are shared with other.
    QBRequestsMap(const QBRequestsMap& other) = default;

    qsizetype count() const { return map_.size(); }
    QList<QString> allKeys() const { return map_.keys(); }
    QList<T*> allValues() const { return map_.values(); }
    const QHash<QString, T*>& map() const { return map_; }

    T* objectForKey(const QString& key) const { return map_.value(key, nullptr); }

    // Stores the object (nullptr removes the entry), then answers the key's
    // waiting blocks with it.
    void setObject(T* object, const QString& key)
    {
        if (object)
            map_.insert(key, object);
        else
            map_.remove(key);
        answerRequests(object, key);
    }

    // Stores the object under a key that holds none, with one lookup, and answers
    // the key's waiting blocks as setObject does; false (nothing stored) when
    // the key holds an object already.
    bool addObject(T* object, const QString& key)
    {
        T*& slot = map_[key]; // a new entry holds nullptr
        if (slot)
            return false;
        slot = object;
        answerRequests(object, key);
        return true;
    }

    void removeObjectForKey(const QString& key) { map_.remove(key); }
    void removeAllObjects() { map_.clear(); }
    void reserve(qsizetype size) { map_.reserve(size); }

    bool hasRequestsForKey(const QString& key) const
    {
        const auto found = requests_.constFind(key);
        return found != requests_.cend() && !found.value()->isEmpty();
    }

    // Runs the block now when the key is empty or has an object (with that
    // object, or nullptr); otherwise queues it for the key.
    void requestObjectForKey(const QString& key, Block block)
    {
        if (!block)
            return;
        if (key.isEmpty()) {
            block(nullptr);
            return;
        }
        if (T* object = map_.value(key, nullptr)) {
            block(object);
            return;
        }
        std::shared_ptr<QList<Block>>& blocks = requests_[key];
        if (!blocks)
            blocks = std::make_shared<QList<Block>>();
        blocks->append(std::move(block));
    }

    // Answers every waiting block with nullptr, then drops them all.
    void removeAllRequests()
    {
        while (!requests_.isEmpty()) {
            auto pending = std::move(requests_);
            requests_.clear();
            for (const auto& blocks : std::as_const(pending)) {
                for (const Block& block : *blocks)
                    block(nullptr);
            }
        }
    }

private:
    void answerRequests(T* object, const QString& key)
    {
        const auto found = requests_.find(key);
        if (found == requests_.end())
            return;
        // Take the list first: a block may queue new requests for this key.
        std::shared_ptr<QList<Block>> blocks = found.value();
        requests_.erase(found);
        for (const Block& block : *blocks)
            block(object);
    }

    QHash<QString, T*> map_;
    QHash<QString, std::shared_ptr<QList<Block>>> requests_;
};
