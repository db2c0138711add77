/*
 * Turns one row of field views at a time into owned texts and hands them out as a list, a map by
 * column name, or a row of a flat table. The texts go through a small cache per column. The column
 * names grow as rows arrive and are shared by the map and table paths, so rows must come in file
 * order and one converter serves one text. Any change to the names is followed by a new sort,
 * which the map code relies on.
 */
#include "foundation/QBCSVRowConverter.h"

#include "foundation/QBArrayExtensions.h"
#include "foundation/QBCSVStreamReader.h"
#include "foundation/QBCSVTable.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace {

const QString duplicateFormat = QStringLiteral("%1 (%2)");

// The mask keeps the slot below count only because count is a power of two. For "a" the hash is 1
// * 31 + 97 = 128, folded with 128 >> 7 to 129, which is slot 129 of 256.
size_t recentSlot(QStringView field, size_t count)
{
    size_t hash = size_t(field.size());
    for (const QChar c : field)
        hash = hash * 31 + c.unicode();
    return (hash ^ (hash >> 7)) & (count - 1);
}

} // namespace

QString QBCSVRowConverter::text(qsizetype column, QStringView field)
{
    if (field.size() > maximumSharedLength)
        return QBCSVStreamReader::fieldText(field);
    if (column >= qsizetype(recent_.size()))
        recent_.resize(size_t(column) + 1);
    QString& recent = recent_[size_t(column)][recentSlot(field, recentCount)];
    // A slot not used yet is null, and a null string compares equal to an empty field, so it needs
    // its own test. Another text in the slot is simply replaced.
    if (recent.isNull() || QStringView(recent) != field)
        recent = QBCSVStreamReader::fieldText(field);
    return recent;
}

QStringList QBCSVRowConverter::list(std::span<const QStringView> fields)
{
    QStringList texts;
    texts.reserve(qsizetype(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i)
        texts.append(text(qsizetype(i), fields[i]));
    return texts;
}

void QBCSVRowConverter::sortNames()
{
    sortedColumns_.resize(size_t(names_.size()));
    std::iota(sortedColumns_.begin(), sortedColumns_.end(), 0);
    std::sort(sortedColumns_.begin(), sortedColumns_.end(),
              [this](qsizetype a, qsizetype b) { return names_[a] < names_[b]; });
}

// The first row's texts name the columns: an empty one by its index, a repeated one
// made unique.
void QBCSVRowConverter::nameColumns(std::span<const QStringView> fields)
{
    for (qsizetype i = 0; i < qsizetype(fields.size()); ++i) {
        // The fields Date, empty, Date become "Date", "1" and "Date (2)".
        const QString name = fields[i].isEmpty() ? QString::number(i) : fields[i].toString();
        names_.append(QB::uniqueValue(names_, name, duplicateFormat));
    }
    sortNames();
}

// Columns beyond the header get made names: the index, then the first field's text.
bool QBCSVRowConverter::extendHeader(std::span<const QStringView> fields)
{
    if (qsizetype(fields.size()) <= names_.size())
        return false;
    for (qsizetype i = names_.size(); i < qsizetype(fields.size()); ++i) {
        QString name = QString::number(i);
        if (!fields[i].isEmpty())
            name += QStringLiteral(" (%1)").arg(fields[i]);
        names_.append(QB::uniqueValue(names_, name, duplicateFormat));
    }
    sortNames();
    return true;
}

bool QBCSVRowConverter::map(std::span<const QStringView> fields, QVariantMap* row)
{
    if (!haveHeader_) {
        haveHeader_ = true;
        if (hasHeader_) {
            nameColumns(fields);
            return false;
        }
    }
    // Must come before the map is filled, so that every field has a name. With createHeader alone
    // there are no names yet, so the first row names all columns and is still returned as data.
    extendHeader(fields);
    if (refill(fields, row))
        return true;
    std::map<QString, QVariant> made;
    for (const qsizetype i : sortedColumns_) {
        // A row shorter than the header leaves its missing columns out of the map.
        if (i < qsizetype(fields.size()))
            made.emplace_hint(made.cend(), names_[i], text(i, fields[i]));
    }
    *row = QVariantMap(std::move(made));
    return true;
}

// A caller that drops each row before the next leaves its map to this one alone:
// when the map has this row's columns, its values are replaced in place instead of
// building a new map node by node.
bool QBCSVRowConverter::refill(std::span<const QStringView> fields, QVariantMap* row)
{
    if (!row->isDetached())
        return false;
    const qsizetype count = std::min(qsizetype(fields.size()), names_.size());
    if (row->size() != count)
        return false;
    auto entry = row->begin();
    // All keys are checked before any value is written, so a mismatch leaves the map as it was.
    for (const qsizetype i : sortedColumns_) {
        if (i >= count)
            continue;
        const QString& name = names_[i];
        if (entry.key().constData() != name.constData() && entry.key() != name)
            return false;
        ++entry;
    }
    entry = row->begin();
    for (const qsizetype i : sortedColumns_) {
        if (i >= count)
            continue;
        QVariant& value = entry.value();
        if (value.typeId() == QMetaType::QString)
            *static_cast<QString*>(value.data()) = text(i, fields[size_t(i)]);
        else
            value = text(i, fields[size_t(i)]);
        ++entry;
    }
    return true;
}

bool QBCSVRowConverter::appendRow(std::span<const QStringView> fields, QBCSVTable* table)
{
    table->setMapsRows(mapsRows());
    if (mapsRows()) {
        if (!haveHeader_) {
            haveHeader_ = true;
            if (hasHeader_) {
                nameColumns(fields);
                table->setHeader(names_);
                return false;
            }
        }
        // The second test serves a table that joins after the columns were named.
        if (extendHeader(fields) || !table->hasHeader())
            table->setHeader(names_);
    }
    for (size_t i = 0; i < fields.size(); ++i)
        table->appendField(text(qsizetype(i), fields[i]));
    table->endRow();
    return true;
}

bool QBCSVRowConverter::row(std::span<const QStringView> fields, QVariant* row)
{
    if (!mapsRows()) {
        *row = QVariant(list(fields));
        return true;
    }
    QVariantMap map;
    // On the naming row the caller's variant keeps its old value.
    if (!this->map(fields, &map))
        return false;
    *row = QVariant(std::move(map));
    return true;
}
