#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <span>
#include <string>
#include <vector>

// Reads a text row by row in the framework's CSV dialect (see QBCSVReader.h) in
// one pass, handing out each row's fields as views: into the text itself for a
// field written as one run (quoted or not), into the reader's own buffer for a
// field that quotes cut into pieces or that holds a doubled quote. Nothing is
// allocated per field; a caller that keeps a field copies it (fieldText()).
//
// The views of a row stay valid until the next readRow() and while the text
// lives. Rows without fields (blank lines) are skipped.
class QBCSVStreamReader {
public:
    // The separator is one character; an empty one splits no fields.
    QBCSVStreamReader(QStringView text, QStringView separator);

    // Reads the next row; false at the end of the text.
    bool readRow();
    std::span<const QStringView> fields() const { return fields_; }

    // Every row in turn, until the end or until onRow answers false.
    using RowHandler = std::function<bool(std::span<const QStringView> fields)>;
    static void readRows(QStringView text, QStringView separator, const RowHandler& onRow);

    // A field as a text of its own; an empty field is an empty, not a null, text.
    static QString fieldText(QStringView field)
    {
        return field.isEmpty() ? QString(QLatin1String("")) : field.toString();
    }

private:
    // Where a finished field lies: in the text, or in buffer_ while the row is read
    // (the buffer may still grow, so views are made when the row ends).
    struct Span {
        qsizetype start;
        qsizetype length;
        bool buffered;
    };

    void appendToField(qsizetype start, qsizetype length);
    void endField();
    bool isStop(char16_t c) const
    {
        return c < 0x80 ? asciiStops_[c] : (hasWideSeparator_ && c == separator_);
    }
    void skipWhiteSpace();
    qsizetype endOfRun() const;
    void makeViews();

    QStringView text_;
    char16_t separator_ = 0;
    bool hasSeparator_ = false;
    bool hasWideSeparator_ = false;
    bool asciiStops_[0x80] = {};
    qsizetype position_ = 0;

    // The field being read.
    qsizetype fieldStart_ = 0;
    qsizetype fieldLength_ = 0;
    bool fieldBuffered_ = false;

    std::vector<Span> spans_;
    std::vector<QStringView> fields_;
    std::u16string buffer_;
};
