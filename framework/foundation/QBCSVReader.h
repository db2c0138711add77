#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "foundation/QBCSVTable.h"
#include "platform/QBError.h"

inline const QString QBCSVReaderErrorDomain = QStringLiteral("QBCSVReaderErrorDomain");
enum : int {
    QBCSVReaderUnreadableFileError = 1,
};

namespace QB {
// The text of a CSV file in the encoding (a string-encoding number, as
// QBStringFromData takes it), decoded as QBStringFromData decodes the file's
// bytes, with the same errors; a file that cannot be read fails with
// QBCSVReaderUnreadableFileError. Valid UTF-8 is decoded in one pass straight
// into the text's own buffer.
std::optional<QString> CSVTextFromFile(const QString& path, qint64 encoding, QBError* error = nullptr);

// Splits a text into rows of fields in the framework's CSV dialect:
// - a field is the text between separators; a double quote opens or closes
//   quoting anywhere in it, and a doubled quote inside quotes is one quote;
// - white space after a separator is dropped, before one it stays;
// - a run of line breaks ends a row (blank lines make no rows); inside quotes
//   it stays in the field as written;
// - an unterminated quote takes the rest of the text into its field.
// Every text gives a result (there is no invalid input); NUL and any other
// character are field content.
//
// Without hasHeader and createHeader each row is a QStringList. With either, each
// row is a QVariantMap from header name to field text, and the header names go
// to *header (left untouched for a text without rows):
// - hasHeader: the first row names the columns; an empty name becomes its index,
//   a repeated one gets " (2)", " (3)" ...;
// - createHeader: names are made as columns appear: the index, then the first
//   non-empty field of the column in parentheses ("0 (Date)").
// A row longer than the header extends it with made names; made names are kept
// unique too, so no field is lost under another column's name.
// The separator is one character; an empty separator splits no fields.
QVariantList CSVRowsWithSeparator(const QString& text, const QString& separator, bool hasHeader, bool createHeader,
                                  QStringList* header = nullptr);
// The same rows kept flat (see QBCSVTable): rowValues() is what CSVRowsWithSeparator
// answers, header() what it sets.
QBCSVTable CSVTableWithSeparator(const QString& text, const QString& separator, bool hasHeader, bool createHeader);
} // namespace QB
