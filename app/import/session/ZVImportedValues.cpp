#include "import/session/ZVImportedValues.h"

#include <algorithm>

namespace {

void appendLength(QString& units, quint32 length)
{
    units.append(QChar(char16_t(length >> 16)));
    units.append(QChar(char16_t(length & 0xFFFFu)));
}

} // namespace

ZVImportedValues::ZVImportedValues(std::initializer_list<Entry> entries)
{
    for (const Entry& entry : entries)
        insert(entry.first, entry.second);
}

quint32 ZVImportedValues::lengthAt(qsizetype at) const
{
    return (quint32(units_[at].unicode()) << 16) | quint32(units_[at + 1].unicode());
}

QStringView ZVImportedValues::keyView(qsizetype field) const
{
    return QStringView(units_).mid(field + LengthUnits, qsizetype(lengthAt(field)));
}

QStringView ZVImportedValues::valueView(qsizetype field) const
{
    const quint32 length = valueLength(field);
    if (length == NullLength || length == 0)
        return QStringView();
    return QStringView(units_).mid(field + LengthUnits + qsizetype(lengthAt(field)), qsizetype(length));
}

QString ZVImportedValues::textAt(qsizetype field) const
{
    const quint32 length = valueLength(field);
    if (length == NullLength)
        return QString();
    if (length == 0)
        return QStringLiteral("");
    return valueView(field).toString();
}

qsizetype ZVImportedValues::nextField(qsizetype field) const
{
    const quint32 length = valueLength(field);
    return field + LengthUnits + qsizetype(lengthAt(field)) + (length == NullLength ? 0 : qsizetype(length));
}

// The hot lookup of the readers and the creation: one pass over the raw
// units, comparing texts only when the lengths agree.
qsizetype ZVImportedValues::find(QStringView key) const
{
    const auto* units = reinterpret_cast<const char16_t*>(units_.constData());
    const qsizetype size = units_.size();
    const auto lengthAt = [units](qsizetype at) { return (quint32(units[at]) << 16) | quint32(units[at + 1]); };
    for (qsizetype field = 0; field < size;) {
        const qsizetype keyLength = qsizetype(lengthAt(field));
        const quint32 valueLength = lengthAt(field + 2);
        const qsizetype keyAt = field + LengthUnits;
        if (keyLength == key.size() && QStringView(units + keyAt, keyLength) == key)
            return field;
        field = keyAt + keyLength + (valueLength == NullLength ? 0 : qsizetype(valueLength));
    }
    return -1;
}

qsizetype ZVImportedValues::size() const
{
    qsizetype count = 0;
    for (qsizetype field = 0; field < units_.size(); field = nextField(field))
        ++count;
    return count;
}

QString ZVImportedValues::value(const QString& key) const
{
    const qsizetype field = find(key);
    return field < 0 ? QString() : textAt(field);
}

QString ZVImportedValues::encodedField(const QString& key, const QString& value)
{
    QString units;
    units.reserve(LengthUnits + key.size() + value.size());
    appendLength(units, quint32(key.size()));
    appendLength(units, value.isNull() ? NullLength : quint32(value.size()));
    units.append(key);
    units.append(value);
    return units;
}

// In place: the readers add every field this way.
void ZVImportedValues::appendField(const QString& key, const QString& value)
{
    const qsizetype at = units_.size();
    units_.resize(at + LengthUnits + key.size() + value.size());
    char16_t* out = reinterpret_cast<char16_t*>(units_.data()) + at;
    const quint32 valueLength = value.isNull() ? NullLength : quint32(value.size());
    out[0] = char16_t(quint32(key.size()) >> 16);
    out[1] = char16_t(quint32(key.size()) & 0xFFFFu);
    out[2] = char16_t(valueLength >> 16);
    out[3] = char16_t(valueLength & 0xFFFFu);
    std::copy_n(reinterpret_cast<const char16_t*>(key.constData()), key.size(), out + LengthUnits);
    std::copy_n(reinterpret_cast<const char16_t*>(value.constData()), value.size(), out + LengthUnits + key.size());
}

void ZVImportedValues::insert(const QString& key, const QString& value)
{
    // Texts of 4 GiB and more cannot be told apart from a null value.
    Q_ASSERT(quint64(key.size()) < NullLength && quint64(value.size()) < NullLength);
    const qsizetype field = find(key);
    if (field < 0)
        appendField(key, value);
    else
        units_.replace(field, nextField(field) - field, encodedField(key, value));
}

bool ZVImportedValues::remove(const QString& key)
{
    const qsizetype field = find(key);
    if (field < 0)
        return false;
    units_.remove(field, nextField(field) - field);
    return true;
}

QStringList ZVImportedValues::keys() const
{
    QStringList keys;
    for (qsizetype field = 0; field < units_.size(); field = nextField(field))
        keys.append(keyView(field).toString());
    return keys;
}

bool ZVImportedValues::operator==(const ZVImportedValues& other) const
{
    if (size() != other.size())
        return false;
    for (qsizetype field = 0; field < units_.size(); field = nextField(field)) {
        const qsizetype found = other.find(keyView(field));
        if (found < 0 || valueView(field) != other.valueView(found))
            return false;
    }
    return true;
}
