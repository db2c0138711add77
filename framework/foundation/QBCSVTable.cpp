/*
 * Turns the flat field list back into rows: rowEnds_ marks where each row stops, and every row is
 * cut out through row(). rowValue() then picks a map or a list by mapsRows_. Maps rely on the
 * column order that setHeader() prepares, so the header must be set before rows are asked for as
 * maps.
 */
#include "foundation/QBCSVTable.h"

#include <algorithm>
#include <map>
#include <numeric>

std::span<const QString> QBCSVTable::row(qsizetype index) const
{
    // With row ends 3 and 5, row 1 is fields 3 and 4. The index is not checked: it must be below
    // rowCount().
    const size_t begin = index == 0 ? 0 : size_t(rowEnds_[size_t(index) - 1]);
    const size_t end = size_t(rowEnds_[size_t(index)]);
    return std::span<const QString>(fields_.data() + begin, end - begin);
}

void QBCSVTable::reserve(qsizetype rows, qsizetype fields)
{
    rowEnds_.reserve(size_t(std::max<qsizetype>(rows, 0)));
    fields_.reserve(size_t(std::max<qsizetype>(fields, 0)));
}

void QBCSVTable::setHeader(const QStringList& header)
{
    hasHeader_ = true;
    if (header.size() == header_.size())
        return; // names are only ever appended
    header_ = header;
    sortedColumns_.resize(size_t(header_.size()));
    std::iota(sortedColumns_.begin(), sortedColumns_.end(), 0);
    std::sort(sortedColumns_.begin(), sortedColumns_.end(),
              [this](qsizetype a, qsizetype b) { return header_[a] < header_[b]; });
}

QVariantMap QBCSVTable::rowMap(qsizetype index) const
{
    const std::span<const QString> texts = row(index);
    std::map<QString, QVariant> made;
    for (const qsizetype column : sortedColumns_) {
        // A row shorter than the header leaves its missing columns out of the map.
        if (column < qsizetype(texts.size()))
            made.emplace_hint(made.cend(), header_[column], texts[size_t(column)]);
    }
    return QVariantMap(std::move(made));
}

QVariant QBCSVTable::rowValue(qsizetype index) const
{
    if (mapsRows_)
        return QVariant(rowMap(index));
    const std::span<const QString> texts = row(index);
    return QVariant(QStringList(texts.begin(), texts.end()));
}

QVariantList QBCSVTable::rowValues() const
{
    QVariantList values;
    values.reserve(rowCount());
    for (qsizetype i = 0; i < rowCount(); ++i)
        values.append(rowValue(i));
    return values;
}
