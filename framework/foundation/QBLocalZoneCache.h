#pragma once

#include <QByteArray>
#include <QHash>

#include <cstdlib>

// A memo of conversions that depend on the local time zone. Converting a day or an
// instant through the C library stats the zone file on every call when TZ is unset,
// which dominated loading and saving stored days, so callers keep one of these per
// thread. It forgets everything when TZ changes, and when a new entry finds it full
// (16,384 days are some 45 years, so a statement spanning decades still hits).
template <class Key, class Value, qsizetype Capacity = 16384>
class QBLocalZoneCache {
public:
    // The value remembered under `key` in the zone in force, made by `make()` on a miss.
    template <class Make>
    const Value& value(const Key& key, Make&& make)
    {
        forgetOnZoneChange();
        auto found = values_.constFind(key);
        if (found != values_.constEnd())
            return *found;
        if (values_.size() >= Capacity)
            values_.clear();
        return *values_.insert(key, make());
    }

private:
    // Read as the C library's conversions read it themselves, without a copy: this runs
    // for every stored day, and qgetenv would allocate each time.
    void forgetOnZoneChange()
    {
        const char* zone = std::getenv("TZ");
        if (zone ? zoneSet_ && zone_ == zone : !zoneSet_)
            return;
        zoneSet_ = zone != nullptr;
        zone_ = zone ? QByteArray(zone) : QByteArray();
        values_.clear();
    }

    bool zoneSet_ = false;
    QByteArray zone_;
    QHash<Key, Value> values_;
};
