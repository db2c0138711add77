#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/QBError.h"

class QBUTF8FileDecoder;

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
    ~QBCSVStreamReader();

    // Reads the next row; false at the end of the text.
    bool readRow();
    std::span<const QStringView> fields() const { return fields_; }

    // Every row in turn, until the end or until onRow answers false.
    using RowHandler = std::function<bool(std::span<const QStringView> fields)>;
    static void readRows(QStringView text, QStringView separator, const RowHandler& onRow);

    // The rows of the file at path, its text decoded in the encoding as
    // CSVTextFromFile decodes it, with the same errors and before any row. A
    // valid UTF-8 file is read and decoded a chunk at a time into reused buffers,
    // so the views of a row are valid only until onRow returns; other files are
    // decoded whole first. False with the error when the file cannot be read or
    // decoded (a read failing half-way stops after the rows before it).
    static bool readFile(const QString& path, qint64 encoding, QStringView separator, const RowHandler& onRow,
                         QBError* error = nullptr);
    // The size of readFile()'s reads; the previous one. For tests of rows cut by
    // the reads' boundaries.
    static qsizetype setFileChunkSizeForTesting(qsizetype bytes);

    // The fields with each "\r\n" inside them made "\n", as in a text whose line ends were
    // rewritten before it was read: the fields holding one are copied into texts, the others
    // are returned as they are. The result views fields, texts or views.
    static std::span<const QStringView> withUnixLineEnds(std::span<const QStringView> fields,
                                                         std::vector<QString>& texts, std::vector<QStringView>& views);

    // A field as a text of its own; an empty field is an empty, not a null, text.
    static QString fieldText(QStringView field)
    {
        return field.isEmpty() ? QString(QLatin1String("")) : field.toString();
    }

private:
    QBCSVStreamReader(QBUTF8FileDecoder& decoder, QStringView separator, QBError* error);

    enum class Scan {
        Row,
        BlankLine,
        Cut, // the text read so far ends inside the row
        End,
    };

    // Where a field lies: in the text, or in buffer_ while the row is read (the
    // buffer may still grow, so views are made when the row ends).
    struct Field {
        qsizetype start = 0;
        qsizetype length = 0;
        bool buffered = false;
    };

    Field appendPiece(Field field, qsizetype start, qsizetype length);
    void growFields();
    qsizetype afterWhiteSpace(qsizetype position) const;
    void markStops(qsizetype position);
    qsizetype nextStop(qsizetype position);
    void makeViews();
    void setSeparator(QStringView separator);
    Scan scanRow();
    void readMore(qsizetype rowStart);

    QStringView text_;
    // The whole text is there, or the decoder's file has no more of it.
    bool complete_ = true;
    bool failed_ = false;
    QBUTF8FileDecoder* decoder_ = nullptr;
    QBError* error_ = nullptr;
    // The decoded text of a file being read: the unfinished row, then the latest chunk.
    std::unique_ptr<char16_t[]> chunk_;
    qsizetype chunkCapacity_ = 0;

    char16_t separator_ = 0;
    bool hasSeparator_ = false;
    qsizetype position_ = 0;
    // The stop characters (quote, line feed, carriage return, separator) among the
    // 64 characters from stopsStart_, one bit each: one look at the text finds the
    // ends of several fields.
    qsizetype stopsStart_ = -64;
    quint64 stops_ = 0;

    // The row's fields so far: the first fieldCount_ (the vector only grows).
    std::vector<Field> spans_;
    size_t fieldCount_ = 0;
    std::vector<QStringView> fields_;
    std::u16string buffer_;
};
