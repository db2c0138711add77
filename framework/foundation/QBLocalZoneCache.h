#pragma once

#include <QByteArray>
#include <QHash>

#include <cstdlib>

#include "foundation/QBLocalZonePass.h"

// A memo of conversions that depend on the local time zone. Converting a day or an
// instant through the C library stats the zone file on every call when TZ is unset,
// which dominated loading and saving stored days, so callers keep one of these per
// thread. It forgets everything when TZ changes, and when a new entry finds it full
// (16,384 days are some 45 years, so a statement spanning decades still hits). Within a
// QBLocalZonePass it reads TZ once.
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
        const quint64 pass = QBLocalZonePass::current();
        if (pass != 0 && pass == checkedInPass_)
            return;
        checkedInPass_ = pass;
        const char* zone = std::getenv("TZ");
        if (zone ? zoneSet_ && zone_ == zone : !zoneSet_)
            return;
        zoneSet_ = zone != nullptr;
        zone_ = zone ? QByteArray(zone) : QByteArray();
        values_.clear();
    }

    bool zoneSet_ = false;
    QByteArray zone_;
    quint64 checkedInPass_ = 0; // the pass that read TZ last, 0 outside one
    QHash<Key, Value> values_;
};
