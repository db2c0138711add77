#pragma once

#include <QHashFunctions>

#include <unordered_map>
#include <utility>

// Values kept per thread (formatters, calendars, parsers that are not safe to
// share): one map per Tag type and thread, created on first use on that
// thread and released when it ends.
//   struct FormatterCache {};
//   QLocale& locale = QBThreadCache<FormatterCache, QString, QLocale>::value(name, [&] { return QLocale(name); });
template <class Tag, class Key, class Value>
class QBThreadCache {
public:
    template <class Make>
    static Value& value(const Key& key, Make make)
    {
        auto& values = map();
        auto found = values.find(key);
        if (found == values.end())
            found = values.emplace(key, make()).first;
        return found->second;
    }
    static bool contains(const Key& key) { return map().count(key) > 0; }
    static void remove(const Key& key) { map().erase(key); }
    static void clear() { map().clear(); }

private:
    struct Hash {
        size_t operator()(const Key& key) const { return size_t(qHash(key)); }
    };
    static std::unordered_map<Key, Value, Hash>& map()
    {
        thread_local std::unordered_map<Key, Value, Hash> values;
        return values;
    }
};
