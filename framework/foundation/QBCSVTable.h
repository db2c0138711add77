#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <span>
#include <vector>

// Rows of CSV fields kept flat: every field's text in one list and where each row ends,
// beside the column names, instead of one list or map per row (a million-row statement
// holds a million fewer heap blocks, and drops them as one). A row becomes the list or the
// map CSVRowsWithSeparator gives (see QBCSVReader.h) only when asked for.
class QBCSVTable {
public:
    qsizetype rowCount() const { return qsizetype(rowEnds_.size()); }
    bool isEmpty() const { return rowEnds_.empty(); }
    // The texts of a row, column by column.
    std::span<const QString> row(qsizetype index) const;

    // Whether rows become maps from column name to text (with hasHeader or createHeader).
    bool mapsRows() const { return mapsRows_; }
    // The column names, once a row was read with mapsRows().
    bool hasHeader() const { return hasHeader_; }
    const QStringList& header() const { return header_; }

    // The row as CSVRowsWithSeparator gives it: a QStringList, or a QVariantMap with mapsRows().
    QVariant rowValue(qsizetype index) const;
    // Every row so.
    QVariantList rowValues() const;

    // For the reader that fills the table.
    void reserve(qsizetype rows, qsizetype fields);
    void appendField(QString text) { fields_.push_back(std::move(text)); }
    // Ends the row of the fields appended since the last.
    void endRow() { rowEnds_.push_back(qsizetype(fields_.size())); }
    void setMapsRows(bool maps) { mapsRows_ = maps; }
    void setHeader(const QStringList& header);

private:
    QVariantMap rowMap(qsizetype index) const;

    std::vector<QString> fields_;
    // Each row's end in fields_.
    std::vector<qsizetype> rowEnds_;
    QStringList header_;
    // The header's indexes in the order of their names: a row's map is built by appending.
    std::vector<qsizetype> sortedColumns_;
    bool mapsRows_ = false;
    bool hasHeader_ = false;
};
