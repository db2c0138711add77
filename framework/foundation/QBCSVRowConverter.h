#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <array>
#include <span>
#include <vector>

class QBCSVTable;

// Turns the field views of QBCSVStreamReader into the rows CSVRowsWithSeparator
// gives (see QBCSVReader.h): lists of texts, or, with hasHeader or createHeader,
// maps from column name to text, naming the columns the same way. For a caller
// that streams rows and keeps only some of them.
class QBCSVRowConverter {
public:
    QBCSVRowConverter(bool hasHeader, bool createHeader) : hasHeader_(hasHeader), createHeader_(createHeader) {}

    // Whether rows become maps.
    bool mapsRows() const { return hasHeader_ || createHeader_; }

    QStringList list(std::span<const QStringView> fields);
    // The row's map; false (and no map) for the row that names the columns. A map
    // that no one else shares is filled again in place when its columns fit.
    bool map(std::span<const QStringView> fields, QVariantMap* row);
    // The row as a list or a map, as mapsRows() says; false for the naming row.
    bool row(std::span<const QStringView> fields, QVariant* row);
    // The row's texts at the end of the table, whose header follows this one's; false
    // (and nothing appended) for the naming row.
    bool appendRow(std::span<const QStringView> fields, QBCSVTable* table);

    // Once a row has been mapped, the column names so far.
    bool hasHeader() const { return haveHeader_; }
    const QStringList& header() const { return names_; }

private:
    QString text(qsizetype column, QStringView field);
    void nameColumns(std::span<const QStringView> fields);
    // Whether names were added.
    bool extendHeader(std::span<const QStringView> fields);
    void sortNames();
    bool refill(std::span<const QStringView> fields, QVariantMap* row);

    // The texts of a column repeat (categories, payees, empty memos): a field equal
    // to one met lately in its column shares that text instead of allocating its own.
    static constexpr qsizetype maximumSharedLength = 24;
    static constexpr size_t recentCount = 256;
    using RecentTexts = std::array<QString, recentCount>;
    std::vector<RecentTexts> recent_;

    bool hasHeader_;
    bool createHeader_;
    bool haveHeader_ = false;
    QStringList names_;
    // The header's indexes in the order of their names, so that a row's map is
    // built by appending at its end instead of searching it for every field.
    std::vector<qsizetype> sortedColumns_;
};
