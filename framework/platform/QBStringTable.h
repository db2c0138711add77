#pragma once

#include "platform/QBError.h"

#include <QHash>
#include <QString>

// One table of localised texts, read from a ".strings" file:
//
//     /* A comment, or // to the end of the line. */
//     "key" = "value";
//     "key with \"quotes\"" = "Tab\there, newline\n, \\ and \U00E9";
//     simple.key = "unquoted keys and values may use letters, digits and _ . - $ / :";
//     "key only";             (the value is the key itself)
//
// The file is UTF-8 (a UTF-16 file must start with its byte-order mark). Escapes:
// \" \' \\ \n \t \r \0 and \Uxxxx (four hexadecimal digits). When a key occurs
// twice the later entry wins and the duplicate is logged.
class QBStringTable {
public:
    QBStringTable() = default;

    // Parses the text of a table; on a syntax error answers false and says where.
    bool parse(const QByteArray& bytes, QBError* error = nullptr);
    // Reads and parses a file (a resource path such as ":/framework/strings/Foo.strings").
    bool load(const QString& path, QBError* error = nullptr);

    bool contains(const QString& key) const { return entries_.contains(key); }
    // The text for the key, or a null text when the table lacks it.
    QString value(const QString& key) const { return entries_.value(key); }
    qsizetype count() const { return entries_.size(); }

private:
    QHash<QString, QString> entries_;
};

inline const QString QBStringTableErrorDomain = QStringLiteral("QBStringTableErrorDomain");
