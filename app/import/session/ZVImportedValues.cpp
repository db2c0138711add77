#include "import/session/ZVImportedValues.h"

ZVImportedValues::ZVImportedValues(std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries)
        insert(entry.first, entry.second);
}

qsizetype ZVImportedValues::find(const QString& key) const
{
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_[i].first == key)
            return i;
    }
    return -1;
}

QString ZVImportedValues::value(const QString& key) const
{
    const qsizetype at = find(key);
    return at < 0 ? QString() : entries_[at].second;
}

void ZVImportedValues::insert(const QString& key, const QString& value)
{
    const qsizetype at = find(key);
    if (at >= 0)
        entries_[at].second = value;
    else
        entries_.append({key, value});
}

bool ZVImportedValues::remove(const QString& key)
{
    const qsizetype at = find(key);
    if (at < 0)
        return false;
    entries_.remove(at);
    return true;
}

QStringList ZVImportedValues::keys() const
{
    QStringList keys;
    keys.reserve(entries_.size());
    for (const Entry& entry : entries_)
        keys.append(entry.first);
    return keys;
}

bool ZVImportedValues::operator==(const ZVImportedValues& other) const
{
    if (entries_.size() != other.entries_.size())
        return false;
    for (const Entry& entry : entries_) {
        const qsizetype at = other.find(entry.first);
        if (at < 0 || other.entries_[at].second != entry.second)
            return false;
    }
    return true;
}
